// A file held open with an exclusive lock by a second process, as another
// program on the same project would hold it (support/testing.h).
#ifndef QDPROJECTDB_TESTS_TESTUTIL_HELD_FILE_H_
#define QDPROJECTDB_TESTS_TESTUTIL_HELD_FILE_H_

#include "support/testing.h"

namespace qdprojectdb::testing {

using HeldByOtherProcess = platform::test_support::FileHeldElsewhere;

}  // namespace qdprojectdb::testing

#endif  // QDPROJECTDB_TESTS_TESTUTIL_HELD_FILE_H_
