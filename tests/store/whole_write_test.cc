// Data files are replaced whole: a writer killed at any moment, a disk that
// fills during a write, a reader or a copy racing a writer, and every failure
// of a platform call leave each file old or new, never torn, never empty.
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "qdprojectdb/qdprojectdb.h"
#include "qdprojectdb/qdprojectdb.hpp"

#include "platform/env.h"
#include "store/data_files.h"
#include "store/listing.h"
#include "store/project_lifecycle.h"
#include "support/testing.h"
#include "testutil/fault_env.h"
#include "testutil/forwarding_env.h"
#include "testutil/temp_folder.h"

namespace qdprojectdb::store {
namespace {

namespace support = platform::test_support;

namespace fs = std::filesystem;
using testing::FaultEnv;
using testing::MakeProjectLayout;
using testing::ReadFile;
using testing::WriteFile;

// The tests build items as this many header bytes followed by a body, and expect a body write to
// keep those first bytes as they were.
constexpr size_t kHeader = 64;

// Version v of a file: its size and every byte tell v, so a torn file shows.
std::string Version(int v, size_t base = 200000) {
    // Version(3, 20000) is 23000 bytes of 'D'. The letter repeats every 26 versions, so 1 and 27
    // are both all 'B', and their sizes (21000 and 47000 at this base) tell them apart.
    return std::string(base + static_cast<size_t>(v) * 1000, static_cast<char>('A' + v % 26));
}
// Which version bytes are, or -1 for none.
int VersionOf(const std::string& bytes, size_t base = 200000) {
    // Without this check the unsigned subtraction below would wrap round for a short file; an
    // empty one gives -1 here.
    if (bytes.size() < base) return -1;
    // The division rounds down, so a wrong size still yields a candidate: 201500 bytes at base
    // 200000 gives 1. The full comparison then rejects it, because Version(1) has 201000 bytes.
    const int v = static_cast<int>((bytes.size() - base) / 1000);
    return bytes == Version(v, base) ? v : -1;
}

// Names in folder that a replacement left behind.
std::vector<std::string> Leftovers(const std::string& folder) {
    std::vector<std::string> left;
    // The iterator throws when folder does not exist, so a caller that is not sure of the folder
    // has to look first.
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (platform::IsReplacementName(name)) left.push_back(name);
    }
    return left;
}

class WholeWrites : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = MakeProjectLayout(temp_.path(), "P1");
        // A fatal failure here keeps the test body from running, so the tests can rely on project_
        // being open on P1.
        ASSERT_EQ(project_.DBProjectOpen(temp_.path().c_str(), "P1"), 0);
    }
    std::string Others(const std::string& name = "") const {
        return folder_ + Sep("/Resource/Others") + (name.empty() ? "" : "/" + name);
    }
    int32_t Write(QDDatabaseProject& project, const std::string& dataPath,
                  const std::string& bytes) {
        // The cast only fits the call's parameter type. The bytes may belong to a const or
        // temporary string, so the call must not change them.
        return project.DBProjectWrite(dataPath.c_str(), static_cast<int32_t>(bytes.size()),
                                      const_cast<char*>(bytes.data()));
    }

    // Declared first and therefore destroyed last, after project_ has gone.
    testing::TempFolder temp_;
    std::string folder_;
    QDDatabaseProject project_;
};

// A child writes new versions of two items without pause; it is killed at a
// random moment, and each item is then one whole version.
TEST_F(WholeWrites, KilledWriterLeavesEachFileOldOrNew) {
    if (!support::CanRunFunctionsInChildren()) GTEST_SKIP() << "no forked writers on this system";
    const std::string header(kHeader, 'H');
    ASSERT_EQ(Write(project_, "DeviceMemory!All!ALL.MDM", Version(0)), 0);
    // The All form puts the header in place once. The children then write only the body of this
    // item, so the header must survive every kill.
    ASSERT_EQ(Write(project_, "DeviceMemory!All!BODY.MDM", header + Version(0)), 0);
    // The fixed seed repeats the same delays on each run; where in a write the kill lands still
    // depends on scheduling.
    std::mt19937 random(20261224);
    for (int trial = 0; trial < 40; ++trial) {
        SCOPED_TRACE(trial);
        support::ChildProcess child;
        ASSERT_TRUE(child.Start([&] {
            QDDatabaseProject writer;
            // A writer that cannot open the project returns instead of looping, which the check on
            // Wait below is there to report.
            if (writer.DBProjectOpen(temp_.path().c_str(), "P1") != 0) return 2;
            // v runs 1 to 40 and starts again at 1 (40 % 40 + 1), so version 0 on disk can only be
            // the parent's first write.
            for (int v = 1;; v = v % 40 + 1) {
                (void)Write(writer, "DeviceMemory!All!ALL.MDM", Version(v));
                (void)Write(writer, "DeviceMemory!Body!BODY.MDM", Version(v));
            }
        }));
        // Waits 200 to 3199 microseconds. A short wait may kill the child before its first write,
        // and the item then rightly holds what an earlier turn left.
        std::this_thread::sleep_for(std::chrono::microseconds(200 + random() % 3000));
        child.Kill();
        // The wait comes before the files are read, so that the child is no longer writing while
        // they are checked.
        EXPECT_EQ(child.Wait(), -1) << "the writer ended before it was killed";
        EXPECT_GE(VersionOf(ReadFile(Others("ALL.MDM"))), 0);
        const std::string body = ReadFile(Others("BODY.MDM"));
        EXPECT_EQ(body.substr(0, kHeader), header);
        // substr throws when its start lies beyond the end. The min turns a file shorter than the
        // header into an empty body, which VersionOf reports as -1, so the test fails with a
        // message and no exception.
        EXPECT_GE(VersionOf(body.substr(std::min(body.size(), kHeader))), 0);
    }
    // The next write of each item clears what a killed writer left.
    ASSERT_EQ(Write(project_, "DeviceMemory!All!ALL.MDM", Version(1)), 0);
    ASSERT_EQ(Write(project_, "DeviceMemory!Body!BODY.MDM", Version(1)), 0);
    EXPECT_TRUE(Leftovers(Others()).empty());
}

// One process replaces an item again and again (and deletes it between); two
// others read it and copy it onto another item. Every read that succeeds,
// and every copy's destination, is one whole version.
TEST_F(WholeWrites, ReadersAndCopiesRacingAWriterSeeWholeFiles) {
    if (!support::CanRunFunctionsInChildren()) GTEST_SKIP() << "no forked children on this system";
    ASSERT_EQ(Write(project_, "DeviceMemory!All!ITEM.MDM", Version(0, 20000)), 0);
    testing::MakeFolders(temp_.Join("P2/Resource/Others"));
    // Fixed before any child starts, so that all three work towards the same end and overlap for
    // most of the time.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(600);
    std::vector<std::unique_ptr<support::ChildProcess>> children;
    for (int role = 0; role < 3; ++role) {
        children.push_back(std::make_unique<support::ChildProcess>());
        // Role 0 writes, role 1 reads and role 2 copies. role is captured by value because the
        // loop changes it.
        ASSERT_TRUE(children.back()->Start([&, role] {
            // The open holds Project.inf for a moment: another child's open may
            // meet it.
            QDDatabaseProject handle;
            while (handle.DBProjectOpen(temp_.path().c_str(), "P1") != 0) {
                std::this_thread::sleep_for(std::chrono::microseconds(100));
            }
            int bad = 0;
            std::vector<char> buffer(200000);
            // Versions 1 to 50 at base 20000 are 21000 to 70000 bytes, so each fits the reader's
            // buffer of 200000.
            for (int v = 1; std::chrono::steady_clock::now() < deadline; v = v % 50 + 1) {
                if (role == 0) {
                    // At versions 7, 14 and so on the item is missing for a moment, and the write
                    // after it has to create the file instead of replacing it. Reads and copies
                    // that fail in that gap are not counted as bad.
                    if (v % 7 == 0) (void)handle.DBProjectDelete("DeviceMemory!All!ITEM.MDM");
                    (void)Write(handle, "DeviceMemory!All!ITEM.MDM", Version(v, 20000));
                } else if (role == 1) {
                    // size goes in as the buffer's capacity and comes back as the number of bytes
                    // read, so it is set afresh each turn. Otherwise a short version would limit
                    // the next read.
                    int32_t size = static_cast<int32_t>(buffer.size());
                    if (handle.DBProjectRead("DeviceMemory!All!ITEM.MDM", &size, buffer.data()) ==
                            0 &&
                        VersionOf(std::string(buffer.data(), static_cast<size_t>(size)), 20000) <
                            0) {
                        ++bad;
                    }
                } else {
                    // Mode 2 lets the copy replace the file that the previous turn left. Only this
                    // child writes the P2 item, so reading it back afterwards races nobody.
                    if (handle.DBProjectCopy(temp_.path().c_str(), "P1",
                                             "DeviceMemory!All!ITEM.MDM", temp_.path().c_str(),
                                             "P2", 2) == 0 &&
                        VersionOf(ReadFile(temp_.Join("P2/Resource/Others/ITEM.MDM")), 20000) < 0) {
                        ++bad;
                    }
                }
            }
            // The child's memory is its own, so the return value is the only way its count of bad
            // reads reaches the parent.
            return bad == 0 ? 0 : 1;
        }));
    }
    for (auto& child : children) EXPECT_EQ(child->Wait(), 0) << "a torn or empty read";
}

// Free space as the system tells it, after which another process takes the
// volume's last bytes: the write itself then runs out of space.
class FillingEnv : public testing::ForwardingEnv {
public:
    explicit FillingEnv(std::string filler) : filler_(std::move(filler)) {}
    platform::Status GetFreeBytes(platform::Path path, uint64_t* freeBytes) override {
        // The real figure is taken before the disk is filled, so the caller is told of space that
        // is gone by the time it writes. A check made beforehand passes, and the failure falls on
        // the write itself.
        platform::Status status = ForwardingEnv::GetFreeBytes(path, freeBytes);
        Fill();
        return status;
    }
    // The same trick for the query that comes with an open file, so the fill happens whichever
    // form a write path asks. It answers by path and leaves file unused.
    platform::Status GetFreeBytesBeside(platform::Path path, platform::File& file,
                                        uint64_t* freeBytes) override {
        platform::Status status = ForwardingEnv::GetFreeBytes(path, freeBytes);
        Fill();
        return status;
    }

private:
    // Another process takes the space, as another program would.
    void Fill() {
        // The child is waited for, so the volume is full before the query returns. If it cannot
        // start, nothing is filled, and the test's check for an error code shows it.
        support::ChildProcess child;
        if (!child.Start([this] {
                std::ofstream out(filler_, std::ios::binary | std::ios::app);
                const std::vector<char> block(4096, 'f');
                // Flushing every block makes a full disk show in the stream at once, and the first
                // failed write or flush ends the loop.
                while (out.write(block.data(), static_cast<std::streamsize>(block.size())) &&
                       out.flush()) {
                }
                return 0;
            })) {
            return;
        }
        (void)child.Wait();
    }
    std::string filler_;
};

// A small tmpfs of this test's own: another process fills it after the free
// space was asked, and every write fails with the old file exactly as it was.
TEST_F(WholeWrites, DiskFilledDuringTheWriteKeepsTheOldFile) {
    const std::string mountPoint = temp_.Join("small");
    testing::MakeFolders(mountPoint);
    support::SmallVolume volume;
    if (std::string why; !volume.Mount(mountPoint, 2 << 20, &why)) {
        GTEST_SKIP() << "no small volume of our own here: " << why;
    }

    const std::string project = MakeProjectLayout(mountPoint, "P1");
    QDDatabaseProject handle;
    ASSERT_EQ(handle.DBProjectOpen(mountPoint.c_str(), "P1"), 0);
    const std::string old = std::string(kHeader, 'h') + Version(3, 100000);
    const std::string file = project + Sep("/Resource/Others/ITEM.MDM");
    const std::string filler = mountPoint + Sep("/filler");
    const std::string bigger = Version(4, 300000);
    for (const char* form : {"All", "Body", "Header"}) {
        SCOPED_TRACE(form);
        ASSERT_EQ(Write(handle, "DeviceMemory!All!ITEM.MDM", old), 0);
        FillingEnv env(filler);
        handle.workPath = project + "\\Resource\\Others";
        Result result = DBERR_NONE;
        if (std::strcmp(form, "All") == 0) {
            result = WriteAll(handle, "DeviceMemory", "ITEM.MDM",
                              static_cast<int32_t>(bigger.size()), bigger.data(), env);
        } else if (std::strcmp(form, "Body") == 0) {
            result = WriteBody(handle, "DeviceMemory", "ITEM.MDM",
                               static_cast<int32_t>(bigger.size()), bigger.data(), env);
        } else {
            // A new file's header needs space too.
            STFILEHEADER header;
            std::memset(&header, 'n', sizeof header);
            result = WriteHeader(handle, "DeviceMemory", "NEW.MDM", 64, &header, env);
            EXPECT_FALSE(testing::PathExists(project + Sep("/Resource/Others/NEW.MDM")));
        }
        EXPECT_EQ(result.code(), DBERR_DISK_FULL);
        EXPECT_EQ(ReadFile(file), old);
        EXPECT_TRUE(Leftovers(project + Sep("/Resource/Others")).empty());
        fs::remove(filler);
    }
}

// The new file is written beside the old one, which stays until the rename:
// on a small volume a write whose growth would fit in place, but whose whole
// new file does not, is DBERR_DISK_FULL before anything is written.
TEST_F(WholeWrites, GrowthThatFitsOnlyInPlaceIsDiskFull) {
    const std::string mountPoint = temp_.Join("small");
    testing::MakeFolders(mountPoint);
    support::SmallVolume volume;
    if (std::string why; !volume.Mount(mountPoint, 2 << 20, &why)) {
        GTEST_SKIP() << "no small volume of our own here: " << why;
    }
    const std::string project = MakeProjectLayout(mountPoint, "P1");
    QDDatabaseProject handle;
    ASSERT_EQ(handle.DBProjectOpen(mountPoint.c_str(), "P1"), 0);
    const std::string old = std::string(kHeader, 'h') + Version(1, 1200000);
    const std::string others = project + Sep("/Resource/Others");
    // Even the same bytes again would not fit beside themselves now.
    ASSERT_EQ(Write(handle, "DeviceMemory!All!ITEM.MDM", old), 0);
    for (const char* form : {"All", "Body"}) {
        SCOPED_TRACE(form);
        const uint64_t freeBytes = fs::space(mountPoint).available;
        // Far below the old size plus the free space, far above the free space.
        const uint64_t grown = old.size() + 64 * 1024;
        ASSERT_LT(freeBytes, grown) << "the whole new file must not fit";
        ASSERT_GT(freeBytes, grown - old.size());
        const std::string bigger = Version(2, static_cast<size_t>(grown));
        const std::string dataPath = std::string("DeviceMemory!") + form + "!ITEM.MDM";
        EXPECT_EQ(Write(handle, dataPath, bigger), DBERR_DISK_FULL);
        EXPECT_EQ(ReadFile(others + Sep("/ITEM.MDM")), old);
        EXPECT_TRUE(Leftovers(others).empty());
        EXPECT_EQ(fs::space(mountPoint).available, freeBytes) << "nothing was written";
    }
}

// Every platform call of every write path fails in turn: each gives a result
// code, leaks nothing, and leaves every file old or new; a whole-project copy
// that fails has no Project.inf. The paths that flush under write-through run
// with it too, so that each flush fails in turn.
TEST_F(WholeWrites, EveryFailedCallLeavesFilesOldOrNew) {
    const std::string gone = "(gone)";
    const std::string oldBytes = std::string(kHeader, 'o') + "old body";
    const std::string newBytes = std::string(kHeader, 'n') + "new body, longer";
    const std::string body = newBytes.substr(kHeader);
    uint8_t defaultHeader[kHeaderSize];
    MakeDefaultHeader(defaultHeader);
    STFILEHEADER newHeader;
    std::memcpy(&newHeader, newBytes.data(), sizeof newHeader);
    const std::string copied = temp_.Join("P2/Resource/Others/A.MDM");
    const std::string projectCopy = temp_.Join("P3/Resource/Others/A.MDM");
    struct Case {
        std::string name;
        std::function<Result(FaultEnv&)> run;
        std::string file;  // the file the path changes
        std::string before, after;
        bool destinationThere = false;  // P2 holds A.MDM before the copy
        bool writeThrough = false;
    };
    std::vector<Case> cases = {
        {"WriteAll",
         [&](FaultEnv& env) {
             return WriteAll(project_, "DeviceMemory", "A.MDM",
                             static_cast<int32_t>(newBytes.size()), newBytes.data(), env);
         },
         Others("A.MDM"), oldBytes, newBytes},
        {"WriteBody",
         [&](FaultEnv& env) {
             return WriteBody(project_, "DeviceMemory", "A.MDM", static_cast<int32_t>(body.size()),
                              body.data(), env);
         },
         Others("A.MDM"), oldBytes, oldBytes.substr(0, kHeader) + body},
        {"WriteBody of a new file",
         [&](FaultEnv& env) {
             return WriteBody(project_, "DeviceMemory", "NEW.MDM",
                              static_cast<int32_t>(body.size()), body.data(), env);
         },
         Others("NEW.MDM"), gone,
         std::string(reinterpret_cast<const char*>(defaultHeader), kHeaderSize) + body},
        {"WriteHeader",
         [&](FaultEnv& env) {
             return WriteHeader(project_, "DeviceMemory", "A.MDM", 64, &newHeader, env);
         },
         Others("A.MDM"), oldBytes, newBytes.substr(0, kHeader) + oldBytes.substr(kHeader)},
        {"ReadList",
         [&](FaultEnv& env) {
             std::vector<char> records(10 * sizeof(STFILEINFO));
             int32_t size = static_cast<int32_t>(records.size());
             return ReadList(project_, "DeviceMemory", &size, records.data(), env);
         },
         Others("A.MDM"), oldBytes, oldBytes},
        {"create",
         [&](FaultEnv& env) {
             QDDatabaseProject created;
             return CreateProject(created, temp_.path(), "NEWP", env);
         },
         temp_.Join("NEWP/Project.inf"), gone, ""},
        {"delete one file",
         [&](FaultEnv& env) { return DeleteData(project_, "DeviceMemory!All!A.MDM", env); },
         Others("A.MDM"), oldBytes, gone},
    };
    for (int32_t mode : {0, 1, 2}) {
        const auto copyOne = [&, mode](FaultEnv& env) {
            return CopyProject(project_, temp_.path(), "P1", "DeviceMemory!All!A.MDM", temp_.path(),
                               "P2", mode, env);
        };
        const auto copyAll = [&, mode](FaultEnv& env) {
            return CopyProject(project_, temp_.path(), "P1", "Project", temp_.path(), "P3", mode,
                               env);
        };
        const std::string suffix = " in mode " + std::to_string(mode);
        cases.push_back(
            {"copy one file" + suffix, copyOne, copied, gone, mode == 0 ? gone : oldBytes});
        cases.push_back({"copy over a file" + suffix, copyOne, copied, "destination's old",
                         mode == 2 ? oldBytes : "destination's old", true});
        cases.push_back(
            {"copy the project" + suffix, copyAll, projectCopy, gone, mode == 0 ? gone : oldBytes});
    }
    for (const char* flushing :
         {"WriteHeader", "WriteBody of a new file", "create", "delete one file",
          "copy one file in mode 1", "copy the project in mode 1"}) {
        for (size_t i = 0, n = cases.size(); i < n; ++i) {
            if (cases[i].name != flushing) continue;
            cases.push_back(cases[i]);
            cases.back().name += " with write-through";
            cases.back().writeThrough = true;
        }
    }
    struct WriteThroughScope {
        explicit WriteThroughScope(bool on) { platform::SetWriteThrough(on); }
        ~WriteThroughScope() { platform::SetWriteThrough(false); }
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const WriteThroughScope scope(c.writeThrough);
        FaultEnv env;
        Result clean = DBERR_NONE;
        for (int n = 0;; ++n) {
            SCOPED_TRACE(n);
            for (const char* made : {"P2", "P3", "NEWP"}) fs::remove_all(temp_.Join(made));
            MakeProjectLayout(temp_.path(), "P2");
            if (c.destinationThere) WriteFile(copied, "destination's old");
            fs::remove(Others("NEW.MDM"));
            WriteFile(Others("A.MDM"), oldBytes);
            project_.workPath = folder_ + "\\Resource\\Others";
            env.FailCall(n);  // 0: the clean run, which every other is held against
            const Result result = c.run(env);
            EXPECT_EQ(env.liveFiles(), 0);
            EXPECT_EQ(env.liveListings(), 0);
            const std::string now = testing::PathExists(c.file) ? ReadFile(c.file) : gone;
            if (n == 0) {
                clean = result;
                EXPECT_EQ(now, c.after);
            } else if (result.ok()) {
                EXPECT_EQ(now, c.after) << "success means the new file";
            } else {
                EXPECT_TRUE(now == c.before || now == c.after) << now;
            }
            if (!result.ok() && c.name.rfind("copy the project", 0) == 0) {
                EXPECT_FALSE(testing::PathExists(temp_.Join("P3/Project.inf")));
            }
            for (const char* folder : {"P1", "P2", "P3"}) {
                const std::string others = temp_.Join(std::string(folder) + Sep("/Resource/Others"));
                if (testing::PathExists(others)) {
                    EXPECT_TRUE(Leftovers(others).empty()) << folder;
                }
            }
            if (n > 0 && !env.injected()) {
                EXPECT_EQ(result.code(), clean.code());
                break;
            }
        }
    }
}

// The same below Env: each system call a write or a copy makes fails in
// turn at each of its calls, and the file is old or new every time.
TEST_F(WholeWrites, EveryFailedSystemCallLeavesFilesOldOrNew) {
    if (!support::CanFailSystemCalls()) GTEST_SKIP() << "no system calls to fail here";
    using support::SystemCall;
    const std::string oldBytes = std::string(kHeader, 'o') + "old body";
    const std::string newBytes = std::string(kHeader, 'n') + "new body, longer";
    const std::string body = newBytes.substr(kHeader);
    const std::string copied = temp_.Join("P2/Resource/Others/A.MDM");
    struct Case {
        std::string name;
        std::function<Result()> run;
        std::string file, before, after;
    };
    const std::vector<Case> cases = {
        {"WriteAll",
         [&] {
             return WriteAll(project_, "DeviceMemory", "A.MDM",
                             static_cast<int32_t>(newBytes.size()), newBytes.data(),
                             platform::Env::Default());
         },
         Others("A.MDM"), oldBytes, newBytes},
        {"WriteBody",
         [&] {
             return WriteBody(project_, "DeviceMemory", "A.MDM", static_cast<int32_t>(body.size()),
                              body.data(), platform::Env::Default());
         },
         Others("A.MDM"), oldBytes, oldBytes.substr(0, kHeader) + body},
        {"copy over a file",
         [&] {
             return CopyProject(project_, temp_.path(), "P1", "DeviceMemory!All!A.MDM",
                                temp_.path(), "P2", 2, platform::Env::Default());
         },
         copied, "destination's old", oldBytes},
    };
    const std::pair<SystemCall, int> failures[] = {
        {SystemCall::kOpen, EMFILE},      {SystemCall::kLock, ENOLCK},
        {SystemCall::kDescribe, EIO},     {SystemCall::kReadAt, EIO},
        {SystemCall::kWriteAt, ENOSPC},   {SystemCall::kCopyRange, ENOSPC},
        {SystemCall::kTruncate, ENOSPC},  {SystemCall::kSync, EIO},
        {SystemCall::kChangeMode, EPERM}, {SystemCall::kRename, EIO},
        {SystemCall::kRemove, EIO},       {SystemCall::kClose, EIO},
    };
    MakeProjectLayout(temp_.path(), "P2");
    for (const bool through : {false, true}) {
        platform::SetWriteThrough(through);
        for (const Case& c : cases) {
            for (const auto& [call, error] : failures) {
                for (int pass = 0;; ++pass) {
                    SCOPED_TRACE(c.name + ", call kind " + std::to_string(static_cast<int>(call)) +
                                 " failing after " + std::to_string(pass) +
                                 (through ? ", write-through" : ""));
                    WriteFile(Others("A.MDM"), oldBytes);
                    WriteFile(copied, "destination's old");
                    if (c.file != Others("A.MDM")) WriteFile(c.file, c.before);
                    project_.workPath = folder_ + "\\Resource\\Others";
                    Result result = DBERR_NONE;
                    bool failed = false;
                    {
                        support::FailingSystemCall failing(call, error, pass);
                        result = c.run();
                        failed = failing.failed();
                    }
                    const std::string now = ReadFile(c.file);
                    EXPECT_TRUE(now == c.before || now == c.after) << now;
                    if (result.ok()) {
                        EXPECT_EQ(now, c.after) << "success means the new file";
                    }
                    if (!failed) {
                        EXPECT_TRUE(result.ok()) << result.code();
                        break;
                    }
                    // What a failure left behind goes with the next write.
                    project_.workPath = folder_ + "\\Resource\\Others";
                    ASSERT_TRUE(c.run().ok());
                    EXPECT_TRUE(Leftovers(fs::path(c.file).parent_path().string()).empty());
                }
            }
        }
    }
    platform::SetWriteThrough(false);
}

// Each system call a copy makes fails in turn at each of its calls: a file
// copied onto an old one and onto nothing, a folder's files, a whole project.
// A copy that fails gives the system's error (the store DBERR_COPY), holds
// nothing open, and leaves each destination old, absent or whole, never part
// of a file; a project copy that fails has no Project.inf. One that reports
// success is whole.
TEST_F(WholeWrites, EveryFailedSystemCallOfACopyLeavesEachDestinationOldOrWhole) {
    if (!support::CanFailSystemCalls()) GTEST_SKIP() << "no system calls to fail here";
    using support::SystemCall;
    const std::string gone = "(gone)";
    const std::string old = "destination's old";
    const std::string bytesA = std::string(300000, 'a') + "end of A";
    const std::string bytesB = std::string(70000, 'b') + "end of B";
    const std::string others2 = temp_.Join("P2/Resource/Others");
    const std::string others3 = temp_.Join("P3/Resource/Others");
    const auto below = [&](const std::string& path) {
        return platform::Path(path, temp_.path().size());
    };
    // What a copy gives: 0, or the error number of its Status or the store's
    // code.
    const auto codeOf = [](const platform::Status& status) {
        return status.ok() ? 0 : status.systemError();
    };
    struct Case {
        std::string name;
        std::function<int()> run;
        bool store;                                               // gives the store's code
        std::vector<std::pair<std::string, std::string>> before;  // destination, bytes
        std::vector<std::string> after;                           // what a whole copy leaves
    };
    const std::vector<Case> cases = {
        {"a file onto an old one",
         [&] {
             return codeOf(platform::Env::Default().CopySingleFile(
                 below(Others("A.MDM")), below(others2 + Sep("/A.MDM")), false));
         },
         false,
         {{others2 + Sep("/A.MDM"), old}},
         {bytesA}},
        {"a file onto nothing",
         [&] {
             return codeOf(platform::Env::Default().CopySingleFile(
                 below(Others("A.MDM")), below(others2 + Sep("/A.MDM")), true));
         },
         false,
         {{others2 + Sep("/A.MDM"), gone}},
         {bytesA}},
        {"a folder's files",
         [&] {
             return codeOf(platform::Env::Default().CopyFiles(below(Others()), below(others2),
                                                              {"A.MDM", "B.MDM"}));
         },
         false,
         {{others2 + Sep("/A.MDM"), old}, {others2 + Sep("/B.MDM"), gone}},
         {bytesA, bytesB}},
        {"the project",
         [&] {
             return CopyProject(project_, temp_.path(), "P1", "Project", temp_.path(), "P3", 1,
                                platform::Env::Default())
                 .code();
         },
         true,
         {{others3 + Sep("/A.MDM"), gone},
          {others3 + Sep("/B.MDM"), gone},
          {temp_.Join("P3/Project.inf"), gone}},
         {bytesA, bytesB, ""}},
    };
    // A copy_file_range that is refused every time (as between two volumes)
    // sends the copy through read and write; Windows copies with CopyFileA,
    // which makes none of those calls nor a change of permission bits.
    struct Failure {
        const char* name;
        SystemCall call;
        int error;
        bool copyRangeRefused = false;
        bool writeThrough = false;
        bool posixOnly = false;
    };
    const Failure failures[] = {
        {"copy range", SystemCall::kCopyRange, EIO},
        {"copy range on a full volume", SystemCall::kCopyRange, ENOSPC},
        {"read", SystemCall::kRead, EIO, true, false, true},
        {"write", SystemCall::kWrite, ENOSPC, true, false, true},
        {"change mode", SystemCall::kChangeMode, EPERM, false, false, true},
        {"sync", SystemCall::kSync, EIO, false, true},
        {"rename", SystemCall::kRename, EIO},
        {"rename under write-through", SystemCall::kRename, EIO, false, true},
    };
#if defined(_WIN32)
    constexpr bool kPosix = false;
#else
    constexpr bool kPosix = true;
#endif
    WriteFile(Others("A.MDM"), bytesA);
    WriteFile(Others("B.MDM"), bytesB);
    MakeProjectLayout(temp_.path(), "P2");
    for (const Case& c : cases) {
        for (const Failure& failure : failures) {
            if (failure.posixOnly && !kPosix) continue;  // a call this system's copy never makes
            platform::SetWriteThrough(failure.writeThrough);
            for (int pass = 0;; ++pass) {
                SCOPED_TRACE(c.name + ", " + failure.name + " failing after " +
                             std::to_string(pass) + " calls");
                fs::remove_all(temp_.Join("P3"));
                for (const auto& [path, bytes] : c.before) {
                    if (bytes == gone) {
                        fs::remove(path);
                    } else {
                        WriteFile(path, bytes);
                    }
                }
                const int64_t handles = support::OpenHandleCount();
                int code = 0;
                bool failed = false;
                {
                    std::unique_ptr<support::FailingSystemCall> refused;
                    if (failure.copyRangeRefused) {
                        refused = std::make_unique<support::FailingSystemCall>(
                            SystemCall::kCopyRange, EXDEV, 0, true);
                    }
                    support::FailingSystemCall failing(failure.call, failure.error, pass);
                    code = c.run();
                    failed = failing.failed();
                }
                EXPECT_EQ(support::OpenHandleCount(), handles) << "something stayed open";
                for (size_t i = 0; i < c.before.size(); ++i) {
                    const std::string& path = c.before[i].first;
                    const std::string now = testing::PathExists(path) ? ReadFile(path) : gone;
                    if (code == 0) {
                        EXPECT_EQ(now, c.after[i]) << path << ": success means the whole copy";
                    } else {
                        EXPECT_TRUE(now == c.before[i].second || now == c.after[i])
                            << path << " holds " << now.size() << " bytes";
                    }
                }
                for (const std::string& folder : {others2, others3}) {
                    if (testing::PathExists(folder)) {
                        EXPECT_TRUE(Leftovers(folder).empty()) << folder;
                    }
                }
                if (!failed) {
                    EXPECT_EQ(code, 0);
                    break;
                }
                // A copy may still succeed, whole, where the system has a
                // second way (Windows renames by name where the rename
                // through a handle failed).
                if (code == 0) continue;
                EXPECT_EQ(code, c.store ? DBERR_COPY : support::SystemErrorOf(failure.error));
                if (c.store) {
                    EXPECT_FALSE(testing::PathExists(temp_.Join("P3/Project.inf")));
                }
            }
        }
    }
    platform::SetWriteThrough(false);
}

}  // namespace
}  // namespace qdprojectdb::store
