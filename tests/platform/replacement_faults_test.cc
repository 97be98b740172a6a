// A replacement and a copy, with each system call below Env failing in turn
// at each of its calls: the file is old or new afterwards, never torn, never
// gone, and a temporary file left behind goes with the next replacement.
#include <cerrno>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/env.h"
#include "support/testing.h"
#include "testutil/temp_folder.h"

namespace qdprojectdb::platform {
namespace {

namespace fs = std::filesystem;
namespace support = test_support;
using support::SystemCall;
using testing::ReadFile;
using testing::TempFolder;
using testing::WriteFile;

// Each call, with the error a real failure of it gives.
struct Failure {
    const char* name;
    SystemCall call;
    int error;
};
const Failure kFailures[] = {
    {"open", SystemCall::kOpen, EMFILE},
    {"lock", SystemCall::kLock, ENOLCK},
    {"describe", SystemCall::kDescribe, EIO},
    {"read at", SystemCall::kReadAt, EIO},
    {"write at", SystemCall::kWriteAt, ENOSPC},
    {"read", SystemCall::kRead, EIO},
    {"write", SystemCall::kWrite, ENOSPC},
    {"copy range", SystemCall::kCopyRange, EIO},
    {"truncate", SystemCall::kTruncate, EIO},
    {"sync", SystemCall::kSync, EIO},
    {"change mode", SystemCall::kChangeMode, EPERM},
    {"set times", SystemCall::kSetTimes, EPERM},
    {"rename", SystemCall::kRename, EIO},
    {"link", SystemCall::kLink, EIO},
    {"remove", SystemCall::kRemove, EIO},
    {"close", SystemCall::kClose, EIO},
};

const std::string kGone = "(gone)";
const std::string kOld = "old bytes";
const std::string kNew = std::string(70000, 'n') + "new bytes, longer";

class ReplacementFaults : public ::testing::Test {
protected:
    void SetUp() override {
        if (!support::CanFailSystemCalls()) GTEST_SKIP() << "no system calls to fail here";
    }
    void TearDown() override { SetWriteThrough(false); }

    // What path holds, kGone for nothing.
    static std::string Content(const std::string& path) {
        return fs::exists(path) ? ReadFile(path) : kGone;
    }
    // The temporary files left in folder.
    static std::vector<std::string> Leftovers(const std::string& folder) {
        std::vector<std::string> left;
        for (const auto& entry : fs::directory_iterator(folder)) {
            const std::string name = entry.path().filename().string();
            if (IsReplacementName(name)) left.push_back(name);
        }
        return left;
    }

    // Runs change with each call failing at each of its calls, with and
    // without write-through; before is what file holds when change starts.
    // change returns whether it reported success.
    void FailEveryCall(const std::string& file, const std::string& before,
                       const std::function<bool()>& change) {
        const std::string folder = fs::path(file).parent_path().string();
        for (bool through : {false, true}) {
            SetWriteThrough(through);
            for (const Failure& failure : kFailures) {
                for (int pass = 0;; ++pass) {
                    SCOPED_TRACE(std::string(failure.name) + " after " + std::to_string(pass) +
                                 (through ? " calls, write-through" : " calls"));
                    if (before == kGone) {
                        fs::remove(file);
                    } else {
                        WriteFile(file, before);
                    }
                    bool done;
                    bool failed;
                    {
                        support::FailingSystemCall failing(failure.call, failure.error, pass);
                        done = change();
                        failed = failing.failed();
                    }
                    const std::string after = Content(file);
                    EXPECT_TRUE(after == before || after == kNew) << after.substr(0, 40);
                    if (done) {
                        EXPECT_EQ(after, kNew);
                    }
                    if (!failed) {
                        EXPECT_TRUE(done);
                    }
                    // A writer whose own new temporary file cannot be locked
                    // or described leaves it under its name (another writer
                    // may have taken the name meanwhile), as does a failed
                    // removal; every other failure cleans up at once.
                    if (failure.call != SystemCall::kRemove && failure.call != SystemCall::kLock &&
                        failure.call != SystemCall::kDescribe) {
                        EXPECT_TRUE(Leftovers(folder).empty());
                    }
                    // A leftover, held by nobody, goes with the next
                    // replacement.
                    ASSERT_TRUE(change());
                    EXPECT_EQ(Content(file), kNew);
                    EXPECT_TRUE(Leftovers(folder).empty());
                    if (!failed) break;
                }
            }
        }
    }

    TempFolder temp_;
};

bool Replace(const std::string& folder, const std::string& file, const std::string& bytes) {
    std::unique_ptr<File> out;
    if (!Env::Default().NewFile(Path(file, folder.size()), OpenMode::kReplace, &out).ok()) {
        return false;
    }
    const Result wrote = out->Write(bytes.data(), bytes.size());
    const Result closed = out->Close();
    return wrote.ok() && closed.ok();
}

TEST_F(ReplacementFaults, EachFailedCallLeavesTheFileOldOrNew) {
    const std::string file = temp_.Join("A.MDM");
    for (const std::string& before : {kOld, kGone}) {
        SCOPED_TRACE(before == kGone ? "a new file" : "an existing file");
        FailEveryCall(file, before, [&] { return Replace(temp_.path(), file, kNew); });
    }
}

TEST_F(ReplacementFaults, EachFailedCallLeavesACopysDestinationOldOrNew) {
    const std::string source = temp_.Join("SOURCE.MDM");
    WriteFile(source, kNew);
    const std::string destination = temp_.Join("COPY.MDM");
    for (const std::string& before : {kOld, kGone}) {
        SCOPED_TRACE(before == kGone ? "a new destination" : "an existing destination");
        FailEveryCall(destination, before, [&] {
            return Env::Default()
                .CopySingleFile(Path(source, temp_.path().size()),
                                Path(destination, temp_.path().size()), false)
                .ok();
        });
        EXPECT_EQ(ReadFile(source), kNew);
    }
}

}  // namespace
}  // namespace qdprojectdb::platform
