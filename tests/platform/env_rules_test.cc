#include "platform/env_rules.h"

#include <cerrno>

#include <gtest/gtest.h>

#include "platform/failure.h"

namespace qdprojectdb::platform {
namespace {

// Each operation has one result code whatever the cause, except that a
// write, length change, flush or close that found the volume full says so.
TEST(FailedWith, AFullVolumeIsDiskFullForWritesOnly) {
    struct Case {
        const char* name;
        Op op;
        int error;
        int32_t want;
    } cases[] = {
        {"write, no space", Op::kWrite, ENOSPC, DBERR_DISK_FULL},
        {"set length, no space", Op::kSetLength, ENOSPC, DBERR_DISK_FULL},
        {"flush, no space", Op::kSync, ENOSPC, DBERR_DISK_FULL},
        {"close, no space", Op::kClose, ENOSPC, DBERR_DISK_FULL},
#ifdef EDQUOT
        {"write, quota spent", Op::kWrite, EDQUOT, DBERR_DISK_FULL},
#endif
        {"write, disk error", Op::kWrite, EIO, DBERR_WRITE},
        {"flush, disk error", Op::kSync, EIO, DBERR_WRITE},
        {"close, disk error", Op::kClose, EIO, DBERR_FILE_CLOSE},
        {"create, no space", Op::kCreate, ENOSPC, DBERR_FILE_CREATE},
        {"read, no space", Op::kRead, ENOSPC, DBERR_FILE_READ},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FailedWith(c.op, "X.MDM", c.error).code(), c.want);
        EXPECT_EQ(LastFailureText(), "X.MDM: " + ReasonOfErrno(c.error)) << "the cause is kept";
    }
}

}  // namespace
}  // namespace qdprojectdb::platform
