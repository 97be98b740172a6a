#include "platform/env_rules.h"

#include <cerrno>
#include <utility>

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

// A failure carries its code and its cause together, and no way of making or
// recoding one turns it into a success.
TEST(FailedWith, AFailureCarriesItsCodeAndCause) {
    ClearLastFailure();
    const Status read = FailedWith(Op::kRead, "X.MDM", EIO);
    EXPECT_FALSE(read.ok());
    EXPECT_EQ(read, DBERR_FILE_READ);
    EXPECT_EQ(Result(read), DBERR_FILE_READ);
    EXPECT_EQ(read.operation(), "read");
    EXPECT_EQ(read.path(), "X.MDM");
    EXPECT_EQ(read.systemError(), EIO);
    EXPECT_EQ(read.text(), LastFailureText());

    const Status step = FailedAs(Op::kWrite, Status::FromErrno("find", "X.MDM", ENOSPC));
    EXPECT_EQ(step.code(), DBERR_DISK_FULL);
    EXPECT_EQ(step.operation(), "find") << "the step's cause is kept";

    // A path call's failure carries a code of its own until its caller
    // chooses one; a code of success chooses nothing.
    Status removal = Status::Failed("remove", "X.MDM", "held");
    EXPECT_EQ(removal.code(), Status::kPathFailure);
    EXPECT_EQ(Status(removal).WithCode(DBERR_REMOVE), DBERR_REMOVE);
    EXPECT_FALSE(std::move(removal).WithCode(DBERR_NONE).ok());

    // A code alone is a failure without a cause, and notes none.
    ClearLastFailure();
    const Status code = DBERR_WRITE;
    EXPECT_FALSE(code);
    EXPECT_TRUE(code.text().empty());
    EXPECT_TRUE(LastFailureText().empty());
    EXPECT_TRUE(Status(DBERR_NONE).ok());
}

}  // namespace
}  // namespace qdprojectdb::platform
