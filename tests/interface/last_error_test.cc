// The thread's last failure as hosts ask for it.
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "qdprojectdb/qdprojectdb.h"

#include "platform/failure.h"

namespace {

using qdprojectdb::platform::ClearLastFailure;
using qdprojectdb::platform::Status;

// The failure recorded here is 48 characters long, so its full size is 49 with the terminator.
TEST(LastErrorText, SizeProtocolAndCut) {
    (void)Status::Failed("open", "/srv/plc/P1/Project.inf", "held by another process");
    // The text joins the second and third arguments with ": "; the first, "open", does not appear
    // in it.
    const std::string want = "/srv/plc/P1/Project.inf: held by another process";

    int32_t size = 0;
    ASSERT_EQ(QDGetLastErrorText(nullptr, &size), DBERR_NONE);
    EXPECT_EQ(size, static_cast<int32_t>(want.size() + 1));

    std::string text(64, 'x');
    size = 64;
    ASSERT_EQ(QDGetLastErrorText(text.data(), &size), DBERR_NONE);
    EXPECT_EQ(size, static_cast<int32_t>(want.size() + 1));
    EXPECT_EQ(std::string(text.c_str()), want);

    char small[5] = {'x', 'x', 'x', 'x', 'x'};
    size = 5;
    ASSERT_EQ(QDGetLastErrorText(small, &size), DBERR_NONE);
    // A short buffer is no error here: five bytes hold four characters and the terminator, and
    // size reports what was stored, not the full size.
    EXPECT_EQ(size, 5);
    EXPECT_EQ(std::string(small), "/srv");

    EXPECT_EQ(QDGetLastErrorText(small, nullptr), DBERR_BUFFER_SIZE);
    size = -1;
    EXPECT_EQ(QDGetLastErrorText(small, &size), DBERR_BUFFER_SIZE);
    // The failure belongs to the thread, so it is dropped here to keep it from reaching a later
    // test on the same thread.
    ClearLastFailure();
}

TEST(LastErrorText, EmptyAfterSuccessAndKeptPerThread) {
    (void)Status::Failed("open", "a", "b");
    std::thread other([] {
        int32_t size = 0;
        ASSERT_EQ(QDGetLastErrorText(nullptr, &size), DBERR_NONE);
        EXPECT_EQ(size, 1);  // another thread's failure is not this one's
    });
    other.join();

    // This thread's failure from above is still pending; closing a project that was never opened
    // counts as a success.
    QDDatabaseProject* project = ObjectNew();
    ASSERT_NE(project, nullptr);
    EXPECT_EQ(DBProjectClose(project), DBERR_NONE);  // a success clears the text
    ObjectDelete(project);
    int32_t size = 0;
    ASSERT_EQ(QDGetLastErrorText(nullptr, &size), DBERR_NONE);
    EXPECT_EQ(size, 1);
}

}  // namespace
