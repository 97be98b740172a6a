// Sets the process's multibyte code page for one test and puts the one before
// back afterwards.
#ifndef QDPROJECTDB_TESTS_TESTUTIL_CODE_PAGE_SCOPE_H_
#define QDPROJECTDB_TESTS_TESTUTIL_CODE_PAGE_SCOPE_H_

#include <cstdint>

#include "platform/codepage.h"

namespace qdprojectdb::testing {

class CodePageScope {
public:
    explicit CodePageScope(int32_t codePage)
        : saved_(platform::MultibyteCodePage()), set_(platform::SetMultibyteCodePage(codePage)) {}
    CodePageScope(const CodePageScope&) = delete;
    CodePageScope& operator=(const CodePageScope&) = delete;
    ~CodePageScope() { (void)platform::SetMultibyteCodePage(saved_); }
    bool set() const { return set_; }  // false: the code page is not one we know

private:
    int32_t saved_;
    bool set_;
};

}  // namespace qdprojectdb::testing

#endif  // QDPROJECTDB_TESTS_TESTUTIL_CODE_PAGE_SCOPE_H_
