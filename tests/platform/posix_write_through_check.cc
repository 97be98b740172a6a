// Under write-through every path that returns 0 has put on the disk what it
// made, in an order that survives a power cut at any moment: a file's bytes
// are flushed before its name appears (the rename that puts it in place) and
// before the folder that names it is flushed; a folder made is flushed, then
// the folder that holds it; a folder that lost an entry is flushed after the
// removal.
//
// The system calls that write, flush, rename, link, make and remove are
// recorded by this program's own definitions of them, which stand in for the
// C library's (the library, SQLite's shared library included, binds to them)
// and pass each call on to the kernel. Files are told apart by device and
// inode, so a temporary file renamed into place is the file it became.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "qdprojectdb/qdprojectdb.hpp"

#include "platform/env.h"
#include "testutil/temp_folder.h"

namespace {

enum class Kind : char { kWrite, kSync, kPlace, kRemove };

using Id = std::pair<uint64_t, uint64_t>;  // device, inode

struct Event {
    Kind kind;
    Id entry;   // the file written or flushed, the entry placed (unset for a removal)
    Id folder;  // the folder an entry was placed in or removed from
};

constexpr size_t kMaxEvents = size_t{1} << 16;
Event events[kMaxEvents];
std::atomic<size_t> eventCount{0};
std::atomic<bool> recording{false};

Id IdOf(const struct stat& info) {
    return {static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino)};
}

void Record(Kind kind, Id entry, Id folder = {}) {
    const size_t at = eventCount.fetch_add(1);
    if (at < kMaxEvents) events[at] = {kind, entry, folder};
}

// Records kind for the file or folder open as fd.
void RecordFd(Kind kind, int fd) {
    if (!recording.load()) return;
    struct stat info;
    if (::syscall(SYS_newfstatat, fd, "", &info, AT_EMPTY_PATH) != 0) return;
    if (S_ISREG(info.st_mode) || S_ISDIR(info.st_mode)) Record(kind, IdOf(info));
}

// The folder that holds the last element of path, relative to dirfd.
bool FolderOf(int dirfd, const char* path, Id* folder) {
    const char* slash = std::strrchr(path, '/');
    char prefix[4096];
    if (slash == nullptr) {
        std::strcpy(prefix, ".");
    } else {
        const size_t length = slash == path ? 1 : static_cast<size_t>(slash - path);
        if (length >= sizeof prefix) return false;
        std::memcpy(prefix, path, length);
        prefix[length] = '\0';
    }
    struct stat info;
    if (::syscall(SYS_newfstatat, dirfd, prefix, &info, 0) != 0) return false;
    *folder = IdOf(info);
    return true;
}

bool EntryAt(int dirfd, const char* path, int flags, Id* entry) {
    struct stat info;
    if (::syscall(SYS_newfstatat, dirfd, path, &info, flags) != 0) return false;
    *entry = IdOf(info);
    return true;
}

// An entry placed in its folder (renamed, linked or made), asked about
// before the call for a rename or link, after it for a folder made.
struct Placing {
    bool known = false;
    Id entry, folder;
};

Placing Before(int fromFd, const char* from, int flags, int toFd, const char* to) {
    Placing placing;
    if (!recording.load()) return placing;
    placing.known =
        EntryAt(fromFd, from, flags, &placing.entry) && FolderOf(toFd, to, &placing.folder);
    return placing;
}

long Placed(long rc, const Placing& placing) {
    if (rc == 0 && placing.known) Record(Kind::kPlace, placing.entry, placing.folder);
    return rc;
}

long Made(long rc, int dirfd, const char* path) {
    Placing placing;
    if (rc == 0 && recording.load()) {
        placing.known = EntryAt(dirfd, path, AT_SYMLINK_NOFOLLOW, &placing.entry) &&
                        FolderOf(dirfd, path, &placing.folder);
    }
    return Placed(rc, placing);
}

long Removed(int dirfd, const char* path, int flags) {
    Id folder;
    const bool known = recording.load() && FolderOf(dirfd, path, &folder);
    const long rc = ::syscall(SYS_unlinkat, dirfd, path, flags);
    if (rc == 0 && known) Record(Kind::kRemove, {}, folder);
    return rc;
}

}  // namespace

// The stand-ins. Each passes its call on unchanged and records it once it is
// known to have happened (a write is recorded before, which errs on the safe
// side). Visible to the shared libraries, whatever the build hides.
#pragma GCC visibility push(default)
extern "C" {

ssize_t write(int fd, const void* buffer, size_t n) {
    RecordFd(Kind::kWrite, fd);
    return ::syscall(SYS_write, fd, buffer, n);
}
ssize_t pwrite(int fd, const void* buffer, size_t n, off_t offset) {
    RecordFd(Kind::kWrite, fd);
    return ::syscall(SYS_pwrite64, fd, buffer, n, offset);
}
ssize_t pwrite64(int fd, const void* buffer, size_t n, off64_t offset) {
    RecordFd(Kind::kWrite, fd);
    return ::syscall(SYS_pwrite64, fd, buffer, n, offset);
}
int ftruncate(int fd, off_t length) noexcept {
    RecordFd(Kind::kWrite, fd);
    return static_cast<int>(::syscall(SYS_ftruncate, fd, length));
}
ssize_t copy_file_range(int in, off64_t* inOffset, int out, off64_t* outOffset, size_t n,
                        unsigned int flags) {
    RecordFd(Kind::kWrite, out);
    return ::syscall(SYS_copy_file_range, in, inOffset, out, outOffset, n, flags);
}
int fsync(int fd) {
    const long rc = ::syscall(SYS_fsync, fd);
    if (rc == 0) RecordFd(Kind::kSync, fd);
    return static_cast<int>(rc);
}
int fdatasync(int fd) {
    const long rc = ::syscall(SYS_fdatasync, fd);
    if (rc == 0) RecordFd(Kind::kSync, fd);
    return static_cast<int>(rc);
}
int renameat2(int fromFd, const char* from, int toFd, const char* to, unsigned int flags) noexcept {
    const Placing placing = Before(fromFd, from, AT_SYMLINK_NOFOLLOW, toFd, to);
    return static_cast<int>(
        Placed(::syscall(SYS_renameat2, fromFd, from, toFd, to, flags), placing));
}
int renameat(int fromFd, const char* from, int toFd, const char* to) noexcept {
    return renameat2(fromFd, from, toFd, to, 0);
}
int rename(const char* from, const char* to) noexcept {
    return renameat2(AT_FDCWD, from, AT_FDCWD, to, 0);
}
int linkat(int fromFd, const char* from, int toFd, const char* to, int flags) noexcept {
    const int follow = (flags & AT_SYMLINK_FOLLOW) != 0 ? 0 : AT_SYMLINK_NOFOLLOW;
    const Placing placing = Before(fromFd, from, follow | (flags & AT_EMPTY_PATH), toFd, to);
    return static_cast<int>(Placed(::syscall(SYS_linkat, fromFd, from, toFd, to, flags), placing));
}
int mkdirat(int dirfd, const char* path, mode_t mode) noexcept {
    return static_cast<int>(Made(::syscall(SYS_mkdirat, dirfd, path, mode), dirfd, path));
}
int mkdir(const char* path, mode_t mode) noexcept { return mkdirat(AT_FDCWD, path, mode); }
int unlinkat(int dirfd, const char* path, int flags) noexcept {
    return static_cast<int>(Removed(dirfd, path, flags));
}
int unlink(const char* path) noexcept { return unlinkat(AT_FDCWD, path, 0); }
int rmdir(const char* path) noexcept { return unlinkat(AT_FDCWD, path, AT_REMOVEDIR); }

}  // extern "C"
#pragma GCC visibility pop

namespace qdprojectdb {
namespace {

namespace fs = std::filesystem;
using testing::MakeProjectLayout;
using testing::TempFolder;
using testing::WriteFile;

// Every entry below a folder (the folder itself included), by path.
std::map<std::string, Id> Snapshot(const std::string& root) {
    std::map<std::string, Id> entries;
    struct stat info;
    if (::lstat(root.c_str(), &info) == 0) entries[root] = IdOf(info);
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const std::string path = entry.path().string();
        if (::lstat(path.c_str(), &info) == 0) entries[path] = IdOf(info);
    }
    return entries;
}

// What a path under write-through left unflushed, as sentences; none when it
// flushed everything in order. removals: whether to hold removed entries to
// a flush of the folder that held them.
std::vector<std::string> Unflushed(const std::map<std::string, Id>& before,
                                   const std::map<std::string, Id>& after,
                                   const std::vector<Event>& trace, bool removals) {
    std::vector<std::string> problems;
    const auto last = [&](Kind kind, const Id& id, bool byFolder) {
        long found = -1;
        for (size_t i = 0; i < trace.size(); ++i) {
            const Event& e = trace[i];
            if (e.kind == kind && (byFolder ? e.folder : e.entry) == id)
                found = static_cast<long>(i);
        }
        return found;
    };
    const auto syncAfter = [&](const Id& id, long from) {
        for (size_t i = static_cast<size_t>(from + 1); i < trace.size(); ++i) {
            if (trace[i].kind == Kind::kSync && trace[i].entry == id) return static_cast<long>(i);
        }
        return -1L;
    };
    for (const auto& [path, id] : after) {
        const auto old = before.find(path);
        const bool fresh = old == before.end() || old->second != id;
        const long lastWrite = last(Kind::kWrite, id, false);
        const long placed = last(Kind::kPlace, id, false);
        if (!fresh && lastWrite < 0) continue;  // untouched
        const auto parent = after.find(fs::path(path).parent_path().string());
        // A folder is made, then flushed; a file is written, then flushed
        // before its name appears.
        const bool folder = fs::is_directory(fs::symlink_status(path));
        const long synced = syncAfter(id, folder ? placed : lastWrite);
        if (synced < 0) {
            problems.push_back(path + ": never flushed after it was " +
                               (folder ? "made" : "written"));
            continue;
        }
        if (!folder && placed >= 0 && synced > placed) {
            problems.push_back(path + ": renamed into place before it was flushed");
        }
        if (!fresh || parent == after.end()) continue;
        if (syncAfter(parent->second, std::max(synced, placed)) < 0) {
            problems.push_back(parent->first + ": not flushed after it got " + path);
        }
    }
    if (removals) {
        for (const auto& [path, id] : before) {
            if (after.count(path) != 0) continue;
            const auto parent = after.find(fs::path(path).parent_path().string());
            if (parent == after.end()) continue;  // went with its folder
            if (syncAfter(parent->second, last(Kind::kRemove, parent->second, true)) < 0) {
                problems.push_back(parent->first + ": not flushed after " + path + " was removed");
            }
        }
    }
    return problems;
}

class WriteThroughOrder : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = MakeProjectLayout(temp_.path(), "P1");
        WriteFile(folder_ + "/Resource/Others/OLD.MDM", std::string(64, 'h') + "old body");
        WriteFile(folder_ + "/Resource/POU/Body/OLD.MPM", std::string(64, 'h') + "program");
        ASSERT_EQ(project_.DBProjectOpen(temp_.path().c_str(), "P1"), 0);
    }
    void TearDown() override { platform::SetWriteThrough(false); }

    // Runs call with write-through on (or off) and the calls recorded; the
    // entries below the temporary folder before and after, and the trace.
    int32_t Run(bool through, const std::function<int32_t()>& call,
                std::vector<std::string>* problems, bool removals = false) {
        const auto before = Snapshot(temp_.path());
        platform::SetWriteThrough(through);
        eventCount.store(0);
        recording.store(true);
        const int32_t result = call();
        recording.store(false);
        platform::SetWriteThrough(false);
        const size_t count = eventCount.load();
        EXPECT_LE(count, kMaxEvents) << "the trace overflowed";
        const std::vector<Event> trace(events, events + std::min(count, kMaxEvents));
        *problems = Unflushed(before, Snapshot(temp_.path()), trace, removals);
        return result;
    }

    int32_t Write(const char* dataPath, const std::string& bytes) {
        return project_.DBProjectWrite(dataPath, static_cast<int32_t>(bytes.size()),
                                       const_cast<char*>(bytes.data()));
    }

    TempFolder temp_;
    std::string folder_;
    QDDatabaseProject project_;
};

TEST_F(WriteThroughOrder, EveryPathFlushesWhatItMadeAndTheFoldersThatNameIt) {
    const std::string header(64, 'n');
    const std::string tmp = temp_.path();
    struct Case {
        const char* name;
        std::function<int32_t()> call;
        bool removals = false;
    };
    const std::vector<Case> cases = {
        {"header of an existing item, in place",
         [&] { return Write("DeviceMemory!Header!OLD.MDM", header); }},
        {"header of a new item", [&] { return Write("DeviceMemory!Header!NEWH.MDM", header); }},
        {"body of an existing item", [&] { return Write("DeviceMemory!Body!OLD.MDM", "body"); }},
        {"body of a new item", [&] { return Write("DeviceMemory!Body!NEWB.MDM", "body"); }},
        {"whole item", [&] { return Write("DeviceMemory!All!OLD.MDM", header + "whole"); }},
        {"whole new program", [&] { return Write("Program!All!NEW.MPM", header + "new"); }},
        {"project created in folders that do not exist yet",
         [&] {
             QDDatabaseProject created;
             return created.DBProjectCreate((tmp + "/new/deeper").c_str(), "P2");
         }},
        {"project created beside another",
         [&] {
             QDDatabaseProject created;
             return created.DBProjectCreate(tmp.c_str(), "P3");
         }},
        {"project copied",
         [&] {
             return project_.DBProjectCopy(tmp.c_str(), "P1", "Project", tmp.c_str(), "P4", 1);
         }},
        {"project copied into folders that do not exist yet",
         [&] {
             return project_.DBProjectCopy(tmp.c_str(), "P1", "Project", (tmp + "/copies").c_str(),
                                           "P5", 1);
         }},
        {"project copied over itself elsewhere",
         [&] {
             return project_.DBProjectCopy(tmp.c_str(), "P1", "Project", tmp.c_str(), "P4", 2);
         }},
        {"one item copied",
         [&] {
             return project_.DBProjectCopy(tmp.c_str(), "P1", "DeviceMemory!All!OLD.MDM",
                                           tmp.c_str(), "P4", 2);
         }},
        {"one item deleted", [&] { return project_.DBProjectDelete("DeviceMemory!All!NEWB.MDM"); },
         true},
        {"project deleted",
         [&] {
             QDDatabaseProject other;
             return other.DBProjectDelete(tmp.c_str(), "P4");
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> problems;
        ASSERT_EQ(Run(true, c.call, &problems, c.removals), 0);
        EXPECT_TRUE(problems.empty()) << ::testing::PrintToString(problems);
    }
}

// The check itself finds what a path leaves unflushed: without write-through
// nothing is flushed.
TEST_F(WriteThroughOrder, WithoutWriteThroughTheCheckFindsTheUnflushed) {
    const std::string tmp = temp_.path();
    std::vector<std::string> problems;
    ASSERT_EQ(Run(
                  false, [&] { return Write("DeviceMemory!Header!OLD.MDM", std::string(64, 'x')); },
                  &problems),
              0);
    EXPECT_EQ(problems.size(), 1u) << ::testing::PrintToString(problems);
    ASSERT_EQ(Run(
                  false,
                  [&] {
                      QDDatabaseProject created;
                      return created.DBProjectCreate(tmp.c_str(), "P2");
                  },
                  &problems),
              0);
    // Folders, Project.inf, the database: each made and its folder unflushed.
    EXPECT_GE(problems.size(), 6u) << ::testing::PrintToString(problems);
}

}  // namespace
}  // namespace qdprojectdb
