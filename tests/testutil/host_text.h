// Expected text written as UTF-8, in the form the library hands it to hosts:
// for tests that compare what a database holds with UTF-8 expectations on a
// system whose host text is not UTF-8 (Windows, where it is the system's ANSI
// code page while no code page is set).
#ifndef QDPROJECTDB_TESTS_TESTUTIL_HOST_TEXT_H_
#define QDPROJECTDB_TESTS_TESTUTIL_HOST_TEXT_H_

#include <string>
#include <string_view>

namespace qdprojectdb::testing {

// utf8 converted as the library converts stored text for hosts
// (platform::WideToHostText) in the code page and locale in force: every
// character the target cannot hold becomes '?'. A byte that begins no
// well-formed UTF-8 character counts as U+FFFD.
std::string HostTextFromUtf8(std::string_view utf8);

}  // namespace qdprojectdb::testing

#endif  // QDPROJECTDB_TESTS_TESTUTIL_HOST_TEXT_H_
