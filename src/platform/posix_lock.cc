// Files that several processes share on POSIX: a database file opened in
// place for its one writer while readers keep reading it, locks on bytes of
// a file that readers and the writer hold (open file description locks,
// which each open holds apart from every other, as Windows locks are held),
// and the test of whether another program holds a file.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "platform/env.h"
#include "platform/env_rules.h"
#include "platform/path.h"
#include "platform/posix_calls.h"
#include "platform/posix_parts.h"

namespace qdprojectdb::platform {
namespace {

using posix::Calls;

// Owns a descriptor; closes it quietly unless closed with a check.
class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() {
        if (fd_ >= 0) (void)::close(fd_);
    }
    int get() const { return fd_; }
    int Release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

int OpenNamed(const std::string& native, int flags) {
    int fd;
    do {
        fd = Calls().openat(AT_FDCWD, native.c_str(), flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK,
                            0666);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// A regular file at native, opened with flags; -1 with errno otherwise.
int OpenRegular(const std::string& native, int flags) {
    Fd fd(OpenNamed(native, flags));
    if (fd.get() < 0) return -1;
    struct stat info;
    if (Calls().fstat(fd.get(), &info) != 0) return -1;
    if (!S_ISREG(info.st_mode)) {
        errno = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
        return -1;
    }
    return fd.Release();
}

class PosixLockFile final : public LockFile {
public:
    explicit PosixLockFile(int fd) : fd_(fd) {}

    LockOutcome TryLock(uint64_t offset, LockKind kind) override {
        if (Set(kind == LockKind::kShared ? F_RDLCK : F_WRLCK, offset)) return LockOutcome::kTaken;
        return errno == EAGAIN || errno == EACCES ? LockOutcome::kHeld : LockOutcome::kRefused;
    }
    void Unlock(uint64_t offset) override { (void)Set(F_UNLCK, offset); }

private:
    bool Set(short type, uint64_t offset) {
        struct flock lock = {};
        lock.l_type = type;
        lock.l_whence = SEEK_SET;
        lock.l_start = static_cast<off_t>(offset);
        lock.l_len = 1;
        int result;
        do {
            result = ::fcntl(fd_.get(), F_OFD_SETLK, &lock);
        } while (result != 0 && errno == EINTR);
        return result == 0;
    }

    Fd fd_;
};

}  // namespace

Status Env::OpenShared(std::string_view path, bool create, std::unique_ptr<File>* file) {
    file->reset();
    const std::string native = ToNativePath(path);
    if (path.find('\0') != std::string_view::npos) return FailedWith(Op::kOpen, native, EINVAL);
    const int fd = OpenRegular(native, O_RDWR | (create ? O_CREAT : 0));
    if (fd < 0) return FailedWith(Op::kOpen, native, errno);
    *file = posix::NewSharedFile(fd, native);
    return Status();
}

Status Env::OpenLockFile(std::string_view path, bool create, std::unique_ptr<LockFile>* lockFile) {
    constexpr std::string_view kOperation = "open lock file";
    lockFile->reset();
    const std::string native = ToNativePath(path);
    if (path.find('\0') != std::string_view::npos) {
        return Status::FromErrno(kOperation, native, EINVAL);
    }
    int fd = OpenRegular(native, O_RDWR | (create ? O_CREAT : 0));
    // Where it may not be written (its modes, a read-only volume), shared
    // locks can still be had; any other failure is the open's.
    const bool notWritable = errno == EACCES || errno == EPERM || errno == EROFS;
    if (fd < 0 && !create && notWritable) fd = OpenRegular(native, O_RDONLY);
    if (fd < 0) return Status::FromErrno(kOperation, native, errno);
    *lockFile = std::make_unique<PosixLockFile>(fd);
    return Status();
}

Status Env::IsHeldElsewhere(std::string_view path, bool* held) {
    constexpr std::string_view kOperation = "look at lock";
    const std::string native = ToNativePath(path);
    if (path.find('\0') != std::string_view::npos) {
        return Status::FromErrno(kOperation, native, EINVAL);
    }
    Fd fd(OpenNamed(native, O_RDONLY));
    if (fd.get() < 0) {
        if (errno != ENOENT) return Status::FromErrno(kOperation, native, errno);
        *held = false;
        return Status();
    }
    // A record lock of any process on any byte (programs of the other
    // system, run here, lock byte ranges so), asked without taking one.
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    if (::fcntl(fd.get(), F_OFD_GETLK, &lock) != 0) {
        return Status::FromErrno(kOperation, native, errno);
    }
    if (lock.l_type != F_UNLCK) {
        *held = true;
        return Status();
    }
    // A whole-file lock, tried and let go at once.
    if (Calls().flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK) return Status::FromErrno(kOperation, native, errno);
        *held = true;
        return Status();
    }
    (void)Calls().flock(fd.get(), LOCK_UN);
    *held = false;
    return Status();
}

}  // namespace qdprojectdb::platform
