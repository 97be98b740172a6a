// The POSIX environment: files, folders, listings and free space here; the
// settings store and module loading forward to their own files.
//
// Every path that reaches a system call goes through a Place first, so the
// library's '\' separators become '/' and the part of a path below its given
// folder is resolved from a descriptor of that folder without following a
// link (openat2 with RESOLVE_NO_SYMLINKS where the kernel has it, an element
// at a time with O_NOFOLLOW where not); the last element is then named
// relative to the folder that holds it, with O_NOFOLLOW or
// AT_SYMLINK_NOFOLLOW. Locks are flock locks: they belong to the open file
// description, so a second open of a held file fails in this process as in
// any other, which is the exclusive sharing the library relies on. fcntl
// locks are per process and would let a second open in this process through.
//
// Every failure notes its cause (operation, native path, system error);
// cleanup after a failure uses the plain calls, so it never overwrites it.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/codepage.h"
#include "platform/env.h"
#include "platform/env_rules.h"
#include "platform/failure.h"
#include "platform/path.h"
#include "platform/positioned_file.h"
#include "platform/posix_calls.h"
#include "platform/posix_parts.h"
#include "platform/replacement.h"
#include "platform/replacement_file.h"
#include "platform/sorted_listing.h"
#include "platform/walk.h"

namespace qdprojectdb::platform {
namespace {

using posix::Calls;

static_assert(sizeof(off_t) == 8, "files beyond 2 GiB need a 64-bit off_t");

// The reason for an entry that is neither a folder nor a regular file.
constexpr std::string_view kNotRegular = "is no regular file";

// A failure for an entry of the wrong kind: a folder, or something else.
Status WrongKind(std::string_view operation, std::string_view path, mode_t mode) {
    if (S_ISDIR(mode)) return Status::FromErrno(operation, path, EISDIR);
    if (S_ISLNK(mode)) return Status::FromErrno(operation, path, ELOOP);
    return Status::Failed(operation, path, kNotRegular);
}

// Owns one descriptor; closes it quietly unless Release()d.
class ScopedFd {
public:
    explicit ScopedFd(int fd = -1) : fd_(fd) {}
    ScopedFd(const ScopedFd&) = delete;
    ScopedFd& operator=(const ScopedFd&) = delete;
    ~ScopedFd() { Reset(); }
    int get() const { return fd_; }
    void Reset(int fd = -1) {
        if (fd_ >= 0) (void)::close(fd_);  // nothing was written that a failure could lose
        fd_ = fd;
    }
    int Release() {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_;
};

// Opens path relative to folder (AT_FDCWD: the working folder).
int OpenRetrying(int folder, const char* path, int flags, mode_t mode = 0) {
    int fd;
    do {
        fd = Calls().openat(folder, path, flags, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

bool LockRetrying(int fd, int operation) {
    int rc;
    do {
        rc = Calls().flock(fd, operation | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    return rc == 0;
}

bool TruncateRetrying(int fd, off_t length) {
    int rc;
    do {
        rc = Calls().ftruncate(fd, length);
    } while (rc != 0 && errno == EINTR);
    return rc == 0;
}

bool SyncRetrying(int fd) {
    int rc;
    do {
        rc = Calls().fsync(fd);
    } while (rc != 0 && errno == EINTR);
    return rc == 0;
}

// Whether name in folder (flags 0 or AT_SYMLINK_NOFOLLOW) leads to held, a
// file just locked: between an open by name and its lock another process may
// have renamed a new file over the name or removed it, and the lock is then
// on a file that nobody will read again. 1 yes, 0 elsewhere, -1 with errno
// (ENOENT: to nothing).
int NameLeadsTo(int folder, const char* name, int flags, const struct stat& held) {
    struct stat named;
    if (Calls().fstatat(folder, name, &named, flags) != 0) return -1;
    return named.st_dev == held.st_dev && named.st_ino == held.st_ino ? 1 : 0;
}

// How a native path reads: '/' separates its elements, and no byte of a
// double-byte character is one (no trail byte is 0x2F).
bool IsNativeSeparator(char c) { return c == '/'; }
bool NoLeadByte(unsigned char) { return false; }
constexpr PathReading kNativeReading{IsNativeSeparator, NoLeadByte};

// The flags of a folder opened only to name entries below it.
constexpr int kFolderFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;

// Opens name, a single element, in folder without following it (O_NOFOLLOW
// added); a descriptor, or -1 with errno.
int OpenElement(int folder, const char* name, int flags, mode_t mode) {
    const int fd = OpenRetrying(folder, name, flags | O_NOFOLLOW, mode);
    if (fd < 0 && errno == ENOTDIR) {
        // A folder's open refuses a link as no folder: say what it is.
        struct stat info;
        errno =
            Calls().fstatat(folder, name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode)
                ? ELOOP
                : ENOTDIR;
    }
    return fd;
}

// Opens path below folder in one call that follows no symbolic link and
// leaves folder by no way (openat2); -1 with errno, ENOSYS where the kernel
// has none (it is then not asked again) or the call is switched off.
std::atomic<bool> noOpenat2{false};

int OpenBeneathInOneCall(int folder, const char* path, int flags, mode_t mode) {
    if (noOpenat2.load(std::memory_order_relaxed)) {
        errno = ENOSYS;
        return -1;
    }
    struct open_how how {};
    how.flags = static_cast<uint64_t>(flags);
    how.mode = (flags & O_CREAT) != 0 ? mode : 0;
    how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_BENEATH;
    for (;;) {
        long fd = Calls().openat2(folder, path, &how, sizeof how);
        if (fd >= 0) return static_cast<int>(fd);
        if (errno == EINTR || errno == EAGAIN) continue;  // EAGAIN: a rename raced the walk
        if (errno == ENOSYS) noOpenat2.store(true, std::memory_order_relaxed);
        return -1;
    }
}

// Where a path leads: the folder that holds its last element, and that
// element. For a path given whole, the system resolves it as usual (the
// working folder and the whole path, or its folder opened and the last
// element when a caller needs the folder); for one with a part below its
// given folder, that part is walked (walk.h) without following a link, and
// the last element is to be named with O_NOFOLLOW or AT_SYMLINK_NOFOLLOW.
class Place {
public:
    // Finds path for operation; ownFolder: the folder is always opened, so
    // that a file beside the last element can be named (a replacement's).
    Status Find(const Path& path, std::string_view operation, bool ownFolder = false) {
        const std::string_view text = path.text();
        if (text.find('\0') != std::string_view::npos) {
            return Status::Failed(operation, text, "holds a NUL byte");
        }
        if (text.size() >= sizeof native_) return Status::FromErrno(operation, text, ENAMETOOLONG);
        CopyAsNativePath(text, native_);
        native_[text.size()] = '\0';
        size_ = text.size();
        std::memcpy(work_, native_, size_ + 1);
        const size_t given = path.given();
        if (Status read = below_.Read(native(), given, kNativeReading, operation); !read) {
            return read;
        }
        beneath_ = below_.any();

        if (!beneath_) {
            if (!ownFolder) {
                at_ = AT_FDCWD;
                leaf_ = work_;
                return Status();
            }
            // The folder of the last element, as the system resolves it.
            size_t end = size_;
            while (end > 1 && work_[end - 1] == '/') {
                work_[--end] = '\0';
                namesFolder_ = true;
            }
            char* slash = std::strrchr(work_, '/');
            if (slash == nullptr) return OpenGiven(".", work_, operation);
            if (slash == work_) return OpenGiven("/", slash + 1, operation);
            *slash = '\0';
            return OpenGiven(work_, slash + 1, operation);
        }

        // The part below the given folder, without the separators around it.
        namesFolder_ = below_.namesFolder();
        if (forFile_ && !folderWanted_ && namesFolder_) return RefuseFolder(operation);
        work_[below_.lastEnd()] = '\0';
        leaf_ = work_ + below_.lastStart();
        const bool foldersOnTheWay = below_.lastStart() > below_.firstStart();

        int base = AT_FDCWD;
        ScopedFd baseFd;
        if (given > 0) {
            const char saved = work_[given];
            work_[given] = '\0';
            baseFd.Reset(OpenRetrying(AT_FDCWD, work_, kFolderFlags));
            work_[given] = saved;
            if (baseFd.get() < 0) return Status::FromErrno(operation, native_, errno);
            base = baseFd.get();
        }
        if (forFile_ && foldersOnTheWay) {
            // OpenFile resolves the whole part below in one call.
            folder_.Reset(baseFd.Release());
            base_ = base == AT_FDCWD ? AT_FDCWD : folder_.get();
            resolveBelow_ = true;
            return Status();
        }
        if (foldersOnTheWay) {
            folder_.Reset(OpenBelow(base, false, kFolderFlags));
        } else if (base == AT_FDCWD) {
            folder_.Reset(OpenRetrying(AT_FDCWD, ".", kFolderFlags));
        } else {
            folder_.Reset(baseFd.Release());
        }
        if (folder_.get() < 0) return Status::FromErrno(operation, native_, errno);
        at_ = folder_.get();
        return Status();
    }

    // The same for a file to be opened (OpenFile) and nothing else: the
    // folder is then not opened on its own. A path that names a folder is
    // refused at once.
    Status FindFile(const Path& path, std::string_view operation) {
        forFile_ = true;
        return Find(path, operation);
    }
    // The same for a folder to be opened with OpenFile.
    Status FindFolder(const Path& path, std::string_view operation) {
        folderWanted_ = true;
        return FindFile(path, operation);
    }
    // Opens the file of FindFile with flags (O_NOFOLLOW added below the given
    // part); a descriptor, or -1 with errno.
    int OpenFile(int flags, mode_t mode = 0) {
        if (!resolveBelow_) return OpenRetrying(at_, leaf_, flags | noFollow(), mode);
        return OpenBelow(base_, true, flags, mode);
    }

    // Whether the path of FindFile still leads to held, a file OpenFile
    // opened: 1 yes, 0 elsewhere, -1 with errno (ENOENT: to nothing).
    int LeadsTo(const struct stat& held) const {
        if (!resolveBelow_) return NameLeadsTo(at_, leaf_, noFollowAt(), held);
        // The open refused every link below; a link put in since leads here
        // only when it leads to the very file.
        return NameLeadsTo(base_, work_ + below_.firstStart(), AT_SYMLINK_NOFOLLOW, held);
    }

    int at() const { return at_; }
    const char* leaf() const { return leaf_; }
    // Whether the last element lies below the given part: not to be followed.
    bool beneath() const { return beneath_; }
    int noFollow() const { return beneath_ ? O_NOFOLLOW : 0; }
    int noFollowAt() const { return beneath_ ? AT_SYMLINK_NOFOLLOW : 0; }
    // The whole native path, for the causes of failures.
    std::string_view native() const { return std::string_view(native_, size_); }
    // Whether the path ends in a separator: it names a folder, never a file.
    bool namesFolder() const { return namesFolder_; }
    // Refuses a path that names a folder where a file is meant.
    Status RefuseFolder(std::string_view operation) const {
        if (!namesFolder_) return Status();
        return Status::FromErrno(operation, native(), EISDIR);
    }
    // Takes the folder over (a replacement keeps it until it is done).
    int ReleaseFolder() { return folder_.Release(); }

private:
    // Opens, below base and without following a link, the last element
    // with flags (last) or the folder that holds it: in one call where the
    // kernel can, else an element at a time. -1 with errno.
    int OpenBelow(int base, bool last, int flags, mode_t mode = 0) {
        size_t end = below_.lastEnd();
        if (!last) {
            end = below_.lastStart();
            while (end > below_.firstStart() && work_[end - 1] == '/') --end;
        }
        const char saved = work_[end];
        work_[end] = '\0';
        const int fd = OpenBeneathInOneCall(base, work_ + below_.firstStart(), flags, mode);
        work_[end] = saved;
        if (fd >= 0 || errno != ENOSYS) return fd;
        ScopedFd current;
        int at = base;
        const bool entered = below_.EnterFolders([&](size_t start, size_t elementEnd) {
            const int folder = OpenElementOf(at, start, elementEnd, kFolderFlags, 0);
            if (folder < 0) return false;
            current.Reset(folder);
            at = folder;
            return true;
        });
        if (!entered) return -1;
        if (!last) return current.Release();
        return OpenElementOf(at, below_.lastStart(), below_.lastEnd(), flags, mode);
    }

    // OpenElement for the element of work_ from start to end.
    int OpenElementOf(int folder, size_t start, size_t end, int flags, mode_t mode) {
        const char saved = work_[end];
        work_[end] = '\0';
        const int fd = OpenElement(folder, work_ + start, flags, mode);
        work_[end] = saved;
        return fd;
    }

    Status OpenGiven(const char* folder, char* leaf, std::string_view operation) {
        folder_.Reset(OpenRetrying(AT_FDCWD, folder, kFolderFlags));
        if (folder_.get() < 0) return Status::FromErrno(operation, native_, errno);
        at_ = folder_.get();
        leaf_ = *leaf == '\0' ? "." : leaf;
        return Status();
    }

    char native_[PATH_MAX];
    char work_[PATH_MAX];
    size_t size_ = 0;
    Beneath below_;  // the part below the given folder, of work_
    ScopedFd folder_;
    int at_ = AT_FDCWD;
    const char* leaf_ = "";
    bool beneath_ = false;
    bool namesFolder_ = false;
    bool forFile_ = false;
    bool folderWanted_ = false;
    bool resolveBelow_ = false;  // FindFile: OpenFile resolves the whole part below base_
    int base_ = AT_FDCWD;        // the given folder
};

// What an unprivileged writer may still put on a volume, as ask (statvfs or
// fstatvfs) tells it; errno tells why when the volume cannot be asked.
template <typename Ask>
bool AskVolume(Ask ask, uint64_t* freeBytes) {
    struct statvfs volume;
    int rc;
    do {
        rc = ask(&volume);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) return false;
    *freeBytes = static_cast<uint64_t>(volume.f_bavail) * static_cast<uint64_t>(volume.f_frsize);
    return true;
}

// The largest count handed to one read or write; read(2) leaves counts above
// SSIZE_MAX undefined.
constexpr size_t kMaxTransfer = size_t{1} << 30;

// Reads up to n bytes at offset; the count read, or -1 with errno.
ssize_t ReadFullyAt(int fd, char* out, size_t n, uint64_t offset) {
    size_t total = 0;
    while (total < n) {
        ssize_t done = Calls().pread(fd, out + total, std::min(n - total, kMaxTransfer),
                                     static_cast<off_t>(offset + total));
        if (done < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        if (done == 0) break;  // end of file
        total += static_cast<size_t>(done);
    }
    return static_cast<ssize_t>(total);
}

// Writes all n bytes of data with writeSome(from, count), one write(2) or
// pwrite(2) that returns its count or -1 with errno; false with errno.
template <typename WriteSome>
bool WriteAllWith(const char* data, size_t n, WriteSome writeSome) {
    while (n > 0) {
        const ssize_t done = writeSome(data, std::min(n, kMaxTransfer));
        if (done < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (done == 0) {  // no progress: the volume takes nothing more
            errno = ENOSPC;
            return false;
        }
        data += done;
        n -= static_cast<size_t>(done);
    }
    return true;
}

// Writes all n bytes at the position of fd; false with errno.
bool WriteAll(int fd, const char* data, size_t n) {
    return WriteAllWith(
        data, n, [fd](const char* from, size_t count) { return Calls().write(fd, from, count); });
}

// Writes all n bytes at offset; false with errno.
bool WriteAt(int fd, const char* data, size_t n, uint64_t offset) {
    return WriteAllWith(data, n, [fd, &offset](const char* from, size_t count) {
        const ssize_t done = Calls().pwrite(fd, from, count, static_cast<off_t>(offset));
        if (done > 0) offset += static_cast<uint64_t>(done);
        return done;
    });
}

// An open descriptor of a data file, for PositionedFile: pread and pwrite
// name their offsets, so a seek costs no system call.
class Descriptor : public ScopedFd {
public:
    using Native = int;
    using ScopedFd::ScopedFd;

    bool open() const { return get() >= 0; }
    Status ReadAt(uint64_t offset, void* out, size_t n, size_t* got, std::string_view path) {
        const ssize_t read = ReadFullyAt(get(), static_cast<char*>(out), n, offset);
        if (read < 0) return FailedWith(Op::kRead, path, errno);
        *got = static_cast<size_t>(read);
        return Status();
    }
    Status WriteAt(uint64_t offset, const void* data, size_t n, std::string_view path) {
        if (!platform::WriteAt(get(), static_cast<const char*>(data), n, offset)) {
            return FailedWith(Op::kWrite, path, errno);
        }
        return Status();
    }
    Status AskLength(uint64_t* length, std::string_view path) {
        struct stat info;
        if (Calls().fstat(get(), &info) != 0) return FailedWith(Op::kLength, path, errno);
        *length = static_cast<uint64_t>(info.st_size);
        return Status();
    }
    Status SetLength(uint64_t length, std::string_view path) {
        if (!TruncateRetrying(get(), static_cast<off_t>(length))) {
            return FailedWith(Op::kSetLength, path, errno);
        }
        return Status();
    }
    Status Sync(std::string_view path) {
        if (!SyncRetrying(get())) return FailedWith(Op::kSync, path, errno);
        return Status();
    }
    Status Close(std::string_view path) {
        // Closing drops the flock. EINTR is not retried: Linux has released the
        // descriptor already, and a second close could hit another one.
        if (Calls().close(Release()) != 0 && errno != EINTR) {
            return FailedWith(Op::kClose, path, errno);
        }
        return Status();
    }
    bool GetVolumeFreeBytes(uint64_t* freeBytes) const {
        const int fd = get();
        return AskVolume([fd](struct statvfs* volume) { return ::fstatvfs(fd, volume); },
                         freeBytes);
    }
};
using PosixFile = PositionedFile<Descriptor>;

}  // namespace

std::unique_ptr<File> posix::NewSharedFile(int fd, std::string_view path) {
    return std::make_unique<PosixFile>(fd, path);
}

namespace {

// The flags of every open of a data file: for reading and writing, and
// O_NONBLOCK keeps the open of a FIFO from waiting for a peer (it is refused
// once open and changes nothing for regular files). No O_TRUNC: a file is
// only emptied once its lock is ours.
constexpr int kDataFileFlags = O_RDWR | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;

// Takes opened, just opened (or -1 with errno), into *fd as Env::NewFile
// promises: held exclusively, a regular file. *info describes the file once
// the lock is ours. path names it in causes.
Status LockOpened(int opened, Op op, std::string_view path, ScopedFd* fd, struct stat* info) {
    fd->Reset(opened);
    if (fd->get() < 0) return FailedWith(op, path, errno);
    if (!LockRetrying(fd->get(), LOCK_EX)) return FailedWith(op, path, errno);
    if (Calls().fstat(fd->get(), info) != 0) return FailedWith(op, path, errno);
    if (!S_ISREG(info->st_mode)) {
        return FailedAs(op, WrongKind(NameOf(op), path, info->st_mode));
    }
    return Status();
}

// The replacement of one file on POSIX: each file held by flock, and a name
// found to lead to the file held by comparing fstat and fstatat.
class PosixReplacement final : public HandleReplacement<Descriptor> {
public:
    ~PosixReplacement() override { Discard(); }

    // Begins the replacement of the file of place as the Begin below does,
    // taking the folder over; place must own its folder.
    Status Begin(Place& place, std::string_view operation, bool expectNone) {
        ownFolder_.Reset(place.ReleaseFolder());
        return Begin(ownFolder_.get(), place.leaf(), place.native(), place.noFollow(), operation,
                     expectNone);
    }

    // Begins the replacement of name in folder. The folder stays the
    // caller's and must outlive the replacement; path names the file in the
    // causes of failures, noFollow is O_NOFOLLOW or 0 for name.
    Status Begin(int folder, const char* name, std::string_view path, int noFollow,
                 std::string_view operation, bool expectNone) {
        folder_ = folder;
        noFollow_ = noFollow;
        return Replacement::Begin(path, name, operation, expectNone);
    }

    int temp() const { return temp_.get(); }

private:
    // The error of the call that just failed.
    static bool Failed(SystemError* error) {
        *error = static_cast<SystemError>(errno);
        return false;
    }
    static Met FailedMet(SystemError* error) {
        *error = static_cast<SystemError>(errno);
        return Met::kFailed;
    }

    Status FailureOf(std::string_view operation, SystemError error) const override {
        return Status::FromErrno(operation, path(), static_cast<int>(error));
    }

    Met OpenOld(SystemError* error) override {
        old_.Reset(OpenRetrying(folder_, name().c_str(), kDataFileFlags | noFollow_));
        if (old_.get() >= 0) return Met::kDone;
        if (errno == ENOENT) return Met::kNothing;
        return FailedMet(error);
    }
    Status LockOld(std::string_view operation) override {
        if (!LockRetrying(old_.get(), LOCK_EX) || Calls().fstat(old_.get(), &oldInfo_) != 0) {
            return Status::FromErrno(operation, path(), errno);
        }
        if (!S_ISREG(oldInfo_.st_mode)) return WrongKind(operation, path(), oldInfo_.st_mode);
        oldLength_ = static_cast<uint64_t>(oldInfo_.st_size);
        return Status();
    }
    Met OldStillNamed(SystemError* error) override {
        const int leads = NameLeadsTo(folder_, name().c_str(),
                                      noFollow_ != 0 ? AT_SYMLINK_NOFOLLOW : 0, oldInfo_);
        if (leads == 1) return Met::kDone;
        if (leads == 0) return Met::kOther;
        if (errno == ENOENT) return Met::kNothing;
        return FailedMet(error);
    }

    Met CreateTemp(SystemError* error) override {
        temp_.Reset(OpenRetrying(folder_, temporary().c_str(),
                                 O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666));
        if (temp_.get() >= 0) return Met::kDone;
        if (errno == EEXIST) return Met::kOther;
        return FailedMet(error);
    }
    Met LockTemp(SystemError* error) override {
        if (!LockRetrying(temp_.get(), LOCK_EX)) {
            if (errno == EWOULDBLOCK) return Met::kOther;
            return FailedMet(error);
        }
        if (Calls().fstat(temp_.get(), &tempInfo_) != 0) return FailedMet(error);
        return Met::kDone;
    }
    Met TempStillNamed(SystemError* error) override {
        const int leads = NameLeadsTo(folder_, temporary().c_str(), AT_SYMLINK_NOFOLLOW, tempInfo_);
        if (leads == 1) return Met::kDone;
        if (leads < 0) return FailedMet(error);
        *error = ESTALE;
        return Met::kOther;
    }
    bool TakeOldMode(SystemError* error) override {
        if (old_.get() >= 0 && Calls().fchmod(temp_.get(), oldInfo_.st_mode & 07777) != 0) {
            return Failed(error);
        }
        return true;
    }
    // The file removed is the one locked, so a writer that holds its file
    // never loses it; a writer's file not locked yet may go, and its writer
    // then finds it gone and takes another name.
    bool RemoveLeftover() override {
        const char* name = temporary().c_str();
        struct stat named;
        if (Calls().fstatat(folder_, name, &named, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(named.st_mode)) {
            return false;
        }
        ScopedFd left(
            OpenRetrying(folder_, name, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY));
        struct stat held;
        if (left.get() < 0 || !LockRetrying(left.get(), LOCK_EX) ||
            Calls().fstat(left.get(), &held) != 0 || !S_ISREG(held.st_mode) ||
            NameLeadsTo(folder_, name, AT_SYMLINK_NOFOLLOW, held) != 1) {
            return false;
        }
        return Calls().unlinkat(folder_, name, 0) == 0;
    }
    bool SyncTemp(SystemError* error) override {
        return SyncRetrying(temp_.get()) || Failed(error);
    }
    Met Rename(bool noReplace, SystemError* error) override {
        if (RenameOrLink(noReplace)) return Met::kDone;
        *error = static_cast<SystemError>(errno);
        return errno == EEXIST ? Met::kOther : Met::kFailed;
    }
    // renameat2, or where a file system lacks RENAME_NOREPLACE a link, which
    // fails alike on an existing name; the temporary name then goes.
    bool RenameOrLink(bool noReplace) {
        const char* temporaryName = temporary().c_str();
        if (Calls().renameat2(folder_, temporaryName, folder_, name().c_str(),
                              noReplace ? RENAME_NOREPLACE : 0) == 0) {
            return true;
        }
        if (!noReplace || errno != EINVAL) return false;
        if (Calls().linkat(folder_, temporaryName, folder_, name().c_str(), 0) != 0) return false;
        (void)Calls().unlinkat(folder_, temporaryName, 0);  // the file is in place either way
        return true;
    }
    bool SyncFolder(SystemError* error) override {
        ScopedFd folder(OpenRetrying(folder_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        return (folder.get() >= 0 && SyncRetrying(folder.get())) || Failed(error);
    }
    // The lock of the new file goes with its descriptor. EINTR is not
    // retried: Linux has released the descriptor already.
    bool CloseTemp(SystemError* error) override {
        return Calls().close(temp_.Release()) == 0 || errno == EINTR || Failed(error);
    }
    // Unlinked while still locked, so that no writer takes the name for a
    // leftover's meanwhile.
    void RemoveTemp() override { (void)Calls().unlinkat(folder_, temporary().c_str(), 0); }

    int folder_ = -1;  // the caller's, or ownFolder_
    int noFollow_ = 0;
    ScopedFd ownFolder_;
    struct stat oldInfo_ {};
    struct stat tempInfo_ {};  // the temporary file, once held under its name
};

uint32_t AttributesOfMode(uint32_t mode, std::string_view name) {
    return platform::AttributesOf(S_ISDIR(mode), (mode & S_IWUSR) != 0, name);
}

// FAT date and time of a modification time in local time.
void ToFatDateTimeOf(time_t when, uint16_t* fatDate, uint16_t* fatTime) {
    struct tm tm;
    if (::localtime_r(&when, &tm) == nullptr) {
        platform::ToFatDateTime(nullptr, fatDate, fatTime);
        return;
    }
    const LocalTime local{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                          tm.tm_hour,        tm.tm_min,     tm.tm_sec};
    platform::ToFatDateTime(&local, fatDate, fatTime);
}

// What a listing keeps of an entry's description.
struct EntryStat {
    uint32_t mode;
    uint64_t size;
    int64_t modified;  // seconds since the epoch
};

struct DirCloser {
    void operator()(DIR* dir) const { (void)::closedir(dir); }  // read-only: nothing to lose
};
using DirPtr = std::unique_ptr<DIR, DirCloser>;

// The kind of a directory entry as readdir tells it, asked about without
// following it where the file system does not tell (DT_UNKNOWN).
unsigned char KindOf(DIR* dir, const struct dirent* entry) {
    if (entry->d_type != DT_UNKNOWN) return entry->d_type;
    struct stat info;
    if (Calls().fstatat(::dirfd(dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0)
        return DT_UNKNOWN;
    return IFTODT(info.st_mode);
}

// A listing holds the folder open and the matching names only, packed in one
// buffer (each name after the byte of its kind, DT_...); each entry is asked
// about when Next reaches it, so a folder of thousands of files costs little
// more than their names.
class PosixFolderListing final : public SortedListing {
public:
    PosixFolderListing(DirPtr dir, ListedNames names)
        : SortedListing(std::move(names), DT_LNK), dir_(std::move(dir)) {}

private:
    bool DescribeAny(const char* name, EntryKind* kind, uint64_t* size) override {
        struct stat described;
        const int folder = ::dirfd(dir_.get());
        if (Calls().fstatat(folder, name, &described, AT_SYMLINK_NOFOLLOW) != 0) return false;
        *size = S_ISREG(described.st_mode) ? static_cast<uint64_t>(described.st_size) : 0;
        *kind = S_ISREG(described.st_mode)   ? EntryKind::kFile
                : S_ISDIR(described.st_mode) ? EntryKind::kFolder
                : S_ISLNK(described.st_mode) ? EntryKind::kLink
                                             : EntryKind::kOther;
        return true;
    }

    bool DescribeWithHead(const char* name, unsigned char type, FolderEntry* entry, char* head,
                          size_t headSize, size_t* headBytes) override {
        EntryStat info;
        size_t got = 0;
        if (!ReadHead(name, type == DT_REG, head, headSize, &info, &got)) return false;
        FillEntry(name, info, entry);
        *headBytes = got;
        return true;
    }

    static EntryStat StatOf(const struct stat& info) {
        return {info.st_mode, static_cast<uint64_t>(info.st_size), info.st_mtime};
    }

    // Asks the system about one entry by name, without following it; false
    // when it has vanished or has become a link.
    bool StatByName(const char* name, EntryStat* info) {
        struct stat described;
        const int folder = ::dirfd(dir_.get());
        if (Calls().fstatat(folder, name, &described, AT_SYMLINK_NOFOLLOW) != 0) return false;
        if (S_ISLNK(described.st_mode)) return false;
        *info = StatOf(described);
        return true;
    }

    bool Describe(const char* name, FolderEntry* entry) override {
        EntryStat info;
        if (!StatByName(name, &info)) return false;
        FillEntry(name, info, entry);
        return true;
    }

    void FillEntry(const char* name, const EntryStat& info, FolderEntry* entry) {
        entry->name = name;
        entry->attributes = AttributesOfMode(info.mode, entry->name);
        entry->size = S_ISDIR(info.mode) ? 0 : info.size;
        entry->regularFile = S_ISREG(info.mode);
        Stamp(
            info.modified,
            [&info](uint16_t* fatDate, uint16_t* fatTime) {
                ToFatDateTimeOf(static_cast<time_t>(info.modified), fatDate, fatTime);
            },
            entry);
    }

    // Opens, describes and reads one entry with a system call per step, as
    // Env::NewFile opens an existing file but quietly: a file that cannot be
    // had is described by name and listed with no head, which is no failure.
    // Only a regular file (by readdir) is opened, never through a link. False
    // when the entry vanished.
    bool ReadHead(const char* name, bool regular, char* head, size_t headSize, EntryStat* info,
                  size_t* headBytes) {
        *headBytes = 0;
        ScopedFd fd(regular ? OpenRetrying(::dirfd(dir_.get()), name, kDataFileFlags | O_NOFOLLOW)
                            : -1);
        struct stat described;
        if (fd.get() < 0 || !LockRetrying(fd.get(), LOCK_EX) ||
            Calls().fstat(fd.get(), &described) != 0) {
            return StatByName(name, info);
        }
        *info = StatOf(described);
        if (!S_ISREG(described.st_mode)) return true;
        // One read: a head shorter than asked for is the whole file.
        ssize_t got;
        do {
            got = Calls().read(fd.get(), head, headSize);
        } while (got < 0 && errno == EINTR);
        *headBytes = got > 0 ? static_cast<size_t>(got) : 0;
        return true;
    }

    DirPtr dir_;
};

// Moves the rest of in, length bytes long, to out: copy_file_range while the
// kernel takes it, then read/write, which also finishes whatever
// copy_file_range left (it may stop early on some file systems, or not
// exist). No one who honours the source's lock changes it meanwhile, so once
// length bytes went the copy is done. errno on failure.
bool CopyContent(int in, int out, uint64_t length) {
    uint64_t copied = 0;
    while (copied < length) {
        ssize_t done = Calls().copy_file_range(in, nullptr, out, nullptr, kMaxTransfer, 0);
        if (done > 0) {
            copied += static_cast<uint64_t>(done);
            continue;
        }
        if (done == 0) break;
        if (errno == EINTR) continue;
        if (errno == ENOSYS || errno == EXDEV || errno == EINVAL || errno == EOPNOTSUPP ||
            errno == EPERM || errno == ETXTBSY) {
            break;
        }
        return false;
    }
    if (copied >= length) return true;
    std::vector<char> buffer(size_t{64} * 1024);
    for (;;) {
        ssize_t got = Calls().read(in, buffer.data(), buffer.size());
        if (got < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (got == 0) return true;
        if (!WriteAll(out, buffer.data(), static_cast<size_t>(got))) return false;
    }
}

constexpr std::string_view kCopy = "copy";
constexpr int kCopySourceFlags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;

// Takes in, the source of a copy just opened (or -1 with errno): a regular
// file, held shared so that no writer changes it meanwhile.
Status HoldSource(int in, std::string_view path, struct stat* info) {
    if (in < 0 || Calls().fstat(in, info) != 0) return Status::FromErrno(kCopy, path, errno);
    if (!S_ISREG(info->st_mode)) return WrongKind(kCopy, path, info->st_mode);
    if (!LockRetrying(in, LOCK_SH)) return Status::FromErrno(kCopy, path, errno);
    return Status();
}

// Copies the held source in, as HoldSource described it, to name in folder
// (path for the causes), replacing the file there whole and keeping the
// source's modification time.
Status CopyHeld(int in, const struct stat& sourceInfo, int folder, const char* name,
                std::string_view path, int noFollow, bool failIfExists) {
    // The destination is held exclusively: a held destination keeps its
    // bytes, and a copy onto the source itself fails here, against our
    // shared lock.
    PosixReplacement replacement;
    if (Status begun = replacement.Begin(folder, name, path, noFollow, kCopy, failIfExists);
        !begun) {
        return begun;
    }
    if (!CopyContent(in, replacement.temp(), static_cast<uint64_t>(sourceInfo.st_size))) {
        const int error = errno;
        Status failed = Status::FromErrno(kCopy, replacement.path(), error);
        replacement.Discard();
        return failed;
    }
    // A destination owned by another user cannot take a time; its bytes
    // are what the copy promises, so that refusal does not fail it.
    struct timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1] = sourceInfo.st_mtim;
    (void)Calls().futimens(replacement.temp(), times);
    return replacement.Commit(kCopy, failIfExists);
}

// Opens folder itself as a place to name entries in, without a link below
// its given part.
Status OpenFolderOf(Path folder, Place* place, ScopedFd* opened) {
    if (Status found = place->FindFolder(folder, kCopy); !found) return found;
    opened->Reset(place->OpenFile(O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (opened->get() < 0) return Status::FromErrno(kCopy, place->native(), errno);
    return Status();
}

class PosixEnv final : public Env {
public:
    Status NewFile(Path path, OpenMode mode, std::unique_ptr<File>* file) override {
        file->reset();
        const bool existing = mode == OpenMode::kExisting || mode == OpenMode::kExistingToRead;
        const Op op = existing ? Op::kOpen : Op::kCreate;
        // Every data access opens a file: its native path is formed on the
        // stack.
        Place place;
        const bool replace = mode == OpenMode::kReplace;
        Status found =
            replace ? place.Find(path, NameOf(op), true) : place.FindFile(path, NameOf(op));
        if (found) found = place.RefuseFolder(NameOf(op));
        if (!found) return FailedAs(op, std::move(found));
        if (replace) {
            auto replacement = std::make_unique<PosixReplacement>();
            if (Status begun = replacement->Begin(place, NameOf(op), false); !begun) {
                return FailedAs(op, std::move(begun));
            }
            *file = std::make_unique<ReplacementFile>(std::move(replacement));
            return Status();
        }
        const int flags = kDataFileFlags | (mode == OpenMode::kCreate ? O_CREAT : 0);
        ScopedFd fd;
        struct stat info;
        // The file locked must be the one the name leads to: else a write
        // would go into a file that another writer's replacement or a
        // removal has taken off its name.
        for (int attempt = 0;; ++attempt) {
            if (Status held =
                    LockOpened(place.OpenFile(flags, 0666), op, place.native(), &fd, &info);
                !held.ok()) {
                return held;
            }
            if (mode == OpenMode::kExistingToRead) break;
            const int leads = place.LeadsTo(info);
            if (leads == 1) break;
            const int error = errno;
            fd.Reset();
            // Removed meanwhile: missing for kExisting, made anew for kCreate.
            if (leads < 0 && (error != ENOENT || existing)) {
                return FailedWith(op, place.native(), error);
            }
            if (attempt == kReopenAttempts) return FailedWith(op, place.native(), EWOULDBLOCK);
        }
        // Truncating costs the file system a journal entry even when nothing is
        // cut: a new, empty file is left as it is.
        if (mode == OpenMode::kCreate && info.st_size != 0) {
            if (!TruncateRetrying(fd.get(), 0)) return FailedWith(op, place.native(), errno);
            info.st_size = 0;
        }
        *file = std::make_unique<PosixFile>(fd.Release(), static_cast<uint64_t>(info.st_size),
                                            place.native());
        return Status();
    }

    // O_NONBLOCK: the open of a FIFO does not wait for a writer, so it can be
    // refused below like every other file that is not regular.
    Status OpenForReading(std::string_view path, std::unique_ptr<File>* file) override {
        file->reset();
        const std::string native = ToNativePath(path);
        if (path.find('\0') != std::string_view::npos) {
            return FailedWith(Op::kOpen, native, EINVAL);
        }
        ScopedFd fd(OpenRetrying(AT_FDCWD, native.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
        if (fd.get() < 0) return FailedWith(Op::kOpen, native, errno);
        struct stat info;
        if (Calls().fstat(fd.get(), &info) != 0) return FailedWith(Op::kOpen, native, errno);
        if (!S_ISREG(info.st_mode)) {
            return FailedAs(Op::kOpen, WrongKind(NameOf(Op::kOpen), native, info.st_mode));
        }
        *file = std::make_unique<PosixFile>(fd.Release(), static_cast<uint64_t>(info.st_size),
                                            native);
        return Status();
    }

    Status GetAttributes(Path path, uint32_t* attributes) override {
        struct stat info;
        if (Status described = ByName(path, "describe",
                                      [&info](const Place& place) {
                                          return Calls().fstatat(place.at(), place.leaf(), &info,
                                                                 place.noFollowAt());
                                      });
            !described) {
            return described;
        }
        *attributes = AttributesOfMode(info.st_mode, LastElement(path.text()));
        return Status();
    }

    Status CreateFolder(Path path) override {
        return ByName(path, "create folder", [](const Place& place) {
            return Calls().mkdirat(place.at(), place.leaf(), 0777);
        });
    }

    Status SyncFolder(Path path) override {
        constexpr std::string_view kOperation = "flush folder";
        Place place;
        if (Status found = place.FindFolder(path, kOperation); !found) return found;
        ScopedFd folder(place.OpenFile(O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (folder.get() < 0 || !SyncRetrying(folder.get())) {
            return Status::FromErrno(kOperation, place.native(), errno);
        }
        return Status();
    }

    Status RemoveFolder(Path path) override {
        return ByName(path, "remove folder", [](const Place& place) {
            return Calls().unlinkat(place.at(), place.leaf(), AT_REMOVEDIR);
        });
    }

    Status RemoveFile(Path path) override {
        constexpr std::string_view kOperation = "remove";
        Place place;
        if (Status found = place.Find(path, kOperation); !found) return found;
        for (int attempt = 0;; ++attempt) {
            struct stat info;
            if (Calls().fstatat(place.at(), place.leaf(), &info, place.noFollowAt()) != 0) {
                return Status::FromErrno(kOperation, place.native(), errno);
            }
            if (S_ISDIR(info.st_mode)) return Status::FromErrno(kOperation, place.native(), EISDIR);
            if (place.namesFolder()) return Status::FromErrno(kOperation, place.native(), ENOTDIR);
            // A link goes as an entry of its own, never what it points to, and
            // nothing but a regular file is ever opened.
            if (S_ISREG(info.st_mode)) {
                if ((info.st_mode & S_IWUSR) == 0) {
                    return Status::Failed(kOperation, place.native(), "is read-only");
                }
                // A file held by an open elsewhere stays, as a sharing violation
                // keeps it on Windows; the lock is kept until the name is gone,
                // and the name must still lead to the file locked: a writer
                // may have replaced it since.
                ScopedFd fd(
                    OpenRetrying(place.at(), place.leaf(),
                                 O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | place.noFollow()));
                struct stat held;
                if (fd.get() < 0 || !LockRetrying(fd.get(), LOCK_EX) ||
                    Calls().fstat(fd.get(), &held) != 0) {
                    return Status::FromErrno(kOperation, place.native(), errno);
                }
                const int leads = NameLeadsTo(place.at(), place.leaf(), place.noFollowAt(), held);
                if (leads < 0) return Status::FromErrno(kOperation, place.native(), errno);
                if (leads == 0) {
                    if (attempt == kReopenAttempts) {
                        return Status::FromErrno(kOperation, place.native(), EWOULDBLOCK);
                    }
                    continue;
                }
            }
            if (Calls().unlinkat(place.at(), place.leaf(), 0) != 0) {
                return Status::FromErrno(kOperation, place.native(), errno);
            }
            return Status();
        }
    }

    Status CopySingleFile(Path source, Path destination, bool failIfExists) override {
        Place from;
        if (Status found = from.FindFile(source, kCopy); !found) return found;
        if (Status refused = from.RefuseFolder(kCopy); !refused) return refused;
        ScopedFd in(from.OpenFile(kCopySourceFlags));
        struct stat sourceInfo;
        if (Status held = HoldSource(in.get(), from.native(), &sourceInfo); !held) return held;

        Place to;
        if (Status found = to.Find(destination, kCopy, true); !found) return found;
        if (Status refused = to.RefuseFolder(kCopy); !refused) return refused;
        if (failIfExists) {
            struct stat existing;
            if (Calls().fstatat(to.at(), to.leaf(), &existing, AT_SYMLINK_NOFOLLOW) == 0) {
                return Status::FromErrno(kCopy, to.native(), EEXIST);
            }
        }
        return CopyHeld(in.get(), sourceInfo, to.at(), to.leaf(), to.native(), to.noFollow(),
                        failIfExists);
    }

    Status CopyFiles(Path from, Path to, const std::vector<std::string>& names) override {
        if (names.empty()) return Status();
        Place fromPlace, toPlace;
        ScopedFd fromFolder, toFolder;
        if (Status opened = OpenFolderOf(from, &fromPlace, &fromFolder); !opened) return opened;
        if (Status opened = OpenFolderOf(to, &toPlace, &toFolder); !opened) return opened;
        std::string sourcePath, destinationPath;  // for the causes of failures
        for (const std::string& name : names) {
            sourcePath.assign(fromPlace.native()).append("/").append(name);
            destinationPath.assign(toPlace.native()).append("/").append(name);
            // One element below a folder already resolved: O_NOFOLLOW is all
            // that keeps a link from being followed.
            if (name.empty() || name == "." || name == ".." ||
                name.find_first_of(std::string_view("/\0", 2)) != std::string::npos) {
                return Status::Failed(kCopy, sourcePath, "is no name of a file");
            }
            ScopedFd in(
                OpenRetrying(fromFolder.get(), name.c_str(), kCopySourceFlags | O_NOFOLLOW));
            struct stat sourceInfo;
            if (Status held = HoldSource(in.get(), sourcePath, &sourceInfo); !held) return held;
            if (Status copied = CopyHeld(in.get(), sourceInfo, toFolder.get(), name.c_str(),
                                         destinationPath, O_NOFOLLOW, false);
                !copied) {
                return copied;
            }
        }
        return Status();
    }

    Status ListFolder(Path pattern, std::unique_ptr<FolderListing>* listing) override {
        listing->reset();
        const LeadByteTable& lead = LeadBytes(MultibyteCodePage());
        DirPtr dir;
        ListedNames names;
        Status read =
            ReadMatches(pattern, lead, &dir,
                        [&](std::string_view name, std::string_view folded, unsigned char kind) {
                            return names.Add(name, folded, kind);
                        });
        if (!read) return read;

        names.Sort(lead);
        *listing = std::make_unique<PosixFolderListing>(std::move(dir), std::move(names));
        return Status();
    }

    Status CountFolder(Path pattern, const std::function<bool(std::string_view)>& wanted,
                       size_t* count) override {
        const LeadByteTable& lead = LeadBytes(MultibyteCodePage());
        DirPtr dir;
        size_t matches = 0;
        size_t nameBytes = 0;  // as a listing would hold them, to fail where it fails
        Status read = ReadMatches(pattern, lead, &dir,
                                  [&](std::string_view name, std::string_view, unsigned char kind) {
                                      nameBytes += name.size() + 2;
                                      if (nameBytes > ListedNames::kMaxBytes) return false;
                                      if (kind != DT_LNK && wanted(name)) ++matches;
                                      return true;
                                  });
        if (!read) return read;
        *count = matches;
        return Status();
    }

    Status GetFreeBytesBeside(Path path, File& file, uint64_t* freeBytes) override {
        if (IsNetworkPath(path.text())) return NetworkPathFailure(path.text());
        if (auto* volumeFile = dynamic_cast<VolumeFile*>(&file)) {
            if (!volumeFile->GetVolumeFreeBytes(freeBytes)) {
                return Status::FromErrno("free space", ToNativePath(path.text()), errno);
            }
            return Status();
        }
        return GetFreeBytes(path, freeBytes);
    }

    Status GetFreeBytes(Path path, uint64_t* freeBytes) override {
        constexpr std::string_view kOperation = "free space";
        if (IsNetworkPath(path.text())) return NetworkPathFailure(path.text());
        // Below a given folder: the folder itself, reached without a link,
        // when it exists; else the volume of the given folder.
        if (path.given() < path.text().size()) {
            Place place;
            if (place.Find(path, kOperation)) {
                ScopedFd folder(OpenRetrying(place.at(), place.leaf(),
                                             O_PATH | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW));
                if (folder.get() >= 0 && AskVolume(
                                             [&folder](struct statvfs* volume) {
                                                 return ::fstatvfs(folder.get(), volume);
                                             },
                                             freeBytes)) {
                    return Status();
                }
            }
            path = Path(path.text().substr(0, path.given()));
        }
        std::string native = ToNativePath(path.text());
        if (path.text().find('\0') != std::string_view::npos) {
            return Status::Failed(kOperation, path.text(), "holds a NUL byte");
        }
        // Most paths name an existing folder: "folder/" resolves only when
        // folder is one, so a single call answers for them. Anything else
        // takes the walk below.
        char slashed[PATH_MAX];
        if (!native.empty() && native.size() + sizeof "/" <= sizeof slashed) {
            std::memcpy(slashed, native.data(), native.size());
            std::memcpy(slashed + native.size(), "/", sizeof "/");
            if (StatVolume(slashed, freeBytes)) return Status();
        }
        const std::string whole = native;
        bool absolute = !native.empty() && native[0] == '/';
        // Walk up to the nearest folder that exists: the volume is asked
        // about before a project folder is made.
        for (;;) {
            while (native.size() > 1 && native.back() == '/') native.pop_back();
            struct stat info;
            if (!native.empty() && ::stat(native.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
                break;
            }
            size_t slash = native.find_last_of('/');
            if (slash == std::string::npos) {
                native = absolute ? "/" : ".";
                break;
            }
            if (native == "/") return Status::FromErrno(kOperation, whole, ENOENT);
            native.resize(slash == 0 ? 1 : slash);
        }
        if (!StatVolume(native.c_str(), freeBytes))
            return Status::FromErrno(kOperation, native, errno);
        return Status();
    }

private:
    // Finds path for operation and makes call(place) on what it names, a
    // system call that returns 0, or -1 with errno.
    template <typename Call>
    static Status ByName(Path path, std::string_view operation, Call call) {
        Place place;
        if (Status found = place.Find(path, operation); !found) return found;
        if (call(place) != 0) return Status::FromErrno(operation, place.native(), errno);
        return Status();
    }

    // Opens the folder of a pattern path into *dir (without following a
    // link below the given part) and calls match(name, folded, kind) for
    // every name the pattern takes, folded with lead, kind a DT_... value.
    // Fails when the folder cannot be read or match returns false.
    template <typename Match>
    static Status ReadMatches(Path pattern, const LeadByteTable& lead, DirPtr* dir, Match match) {
        constexpr std::string_view kOperation = "list";
        Path listed(".");
        std::string_view namePattern;
        if (Status split = SplitListing(pattern, &listed, &namePattern); !split) return split;
        Place place;
        if (Status found = place.FindFolder(listed, kOperation); !found) return found;
        ScopedFd folder(place.OpenFile(O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (folder.get() < 0) return Status::FromErrno(kOperation, place.native(), errno);
        dir->reset(::fdopendir(folder.get()));
        if (!*dir) return Status::FromErrno(kOperation, place.native(), errno);
        (void)folder.Release();  // the listing owns it now

        const NamePattern wanted(namePattern, lead);
        std::string foldedName;
        for (;;) {
            errno = 0;
            struct dirent* entry = ::readdir(dir->get());
            if (entry == nullptr) {
                if (errno == 0) return Status();
                return Status::FromErrno(kOperation, place.native(), errno);
            }
            std::string_view name(entry->d_name);
            if (!wanted.Matches(name, &foldedName)) continue;
            if (!match(name, foldedName, KindOf(dir->get(), entry))) {
                return Status::Failed(kOperation, place.native(), "holds too many names");
            }
        }
    }

    static Status NetworkPathFailure(std::string_view path) {
        return Status::Failed("free space", ToNativePath(path), "is a network path");
    }

    // Free bytes for an unprivileged writer on the volume of path.
    static bool StatVolume(const char* path, uint64_t* freeBytes) {
        return AskVolume([path](struct statvfs* volume) { return ::statvfs(path, volume); },
                         freeBytes);
    }
};

}  // namespace

void posix::AllowOpenat2(bool allowed) { noOpenat2.store(!allowed); }

Env& Env::Default() {
    static PosixEnv* env = new PosixEnv;  // never destroyed: usable during exit
    return *env;
}

bool IsTerminal(int stream) { return stream >= 0 && stream <= 2 && ::isatty(stream) == 1; }

}  // namespace qdprojectdb::platform
