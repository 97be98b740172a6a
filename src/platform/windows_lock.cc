// Files that several processes share on Windows: a database file opened in
// place for its one writer while readers keep reading it, locks on bytes of
// a file that readers and the writer hold (LockFileEx, held by each handle
// apart), and the test of whether another program holds a file.
#include <algorithm>
#include <cerrno>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "platform/env.h"
#include "platform/env_rules.h"
#include "platform/windows_calls.h"
#include "platform/windows_parts.h"

namespace qdprojectdb::platform {
namespace {

using windows::Calls;
using windows::ErrnoOf;
using windows::ScopedHandle;

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

OVERLAPPED At(uint64_t offset) {
    OVERLAPPED at = {};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    return at;
}

// A regular file at path, opened with that access; an invalid handle with
// the last error set otherwise.
HANDLE OpenRegular(const std::string& path, DWORD access, DWORD disposition) {
    ScopedHandle handle(Calls().createFile(path.c_str(), access, kShareAll, nullptr, disposition,
                                           FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!handle.valid()) return INVALID_HANDLE_VALUE;
    if (::GetFileType(handle.get()) != FILE_TYPE_DISK) {
        ::SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    return handle.Release();
}

class WindowsLockFile final : public LockFile {
public:
    explicit WindowsLockFile(HANDLE handle) : handle_(handle) {}

    LockOutcome TryLock(uint64_t offset, LockKind kind) override {
        OVERLAPPED at = At(offset);
        const DWORD flags = LOCKFILE_FAIL_IMMEDIATELY |
                            (kind == LockKind::kExclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0);
        if (::LockFileEx(handle_.get(), flags, 0, 1, 0, &at)) return LockOutcome::kTaken;
        const DWORD error = ::GetLastError();
        return error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING ? LockOutcome::kHeld
                                                                          : LockOutcome::kRefused;
    }
    void Unlock(uint64_t offset) override {
        OVERLAPPED at = At(offset);
        (void)::UnlockFileEx(handle_.get(), 0, 1, 0, &at);
    }

private:
    ScopedHandle handle_;
};

}  // namespace

Status Env::OpenShared(std::string_view path, bool create, std::unique_ptr<File>* file) {
    file->reset();
    const std::string terminated(path);
    if (path.find('\0') != std::string_view::npos) {
        return FailedWith(Op::kOpen, terminated, EINVAL);
    }
    HANDLE handle =
        OpenRegular(terminated, GENERIC_READ | GENERIC_WRITE, create ? OPEN_ALWAYS : OPEN_EXISTING);
    if (handle == INVALID_HANDLE_VALUE) {
        return FailedWith(Op::kOpen, terminated, ErrnoOf(::GetLastError()));
    }
    *file = windows::NewSharedFile(handle, terminated);
    return Status();
}

Status Env::OpenLockFile(std::string_view path, bool create, std::unique_ptr<LockFile>* lockFile) {
    constexpr std::string_view kOperation = "open lock file";
    lockFile->reset();
    const std::string terminated(path);
    if (path.find('\0') != std::string_view::npos) {
        return Status::FromErrno(kOperation, terminated, EINVAL);
    }
    HANDLE handle =
        OpenRegular(terminated, GENERIC_READ | GENERIC_WRITE, create ? OPEN_ALWAYS : OPEN_EXISTING);
    // Where it may not be written (its attributes, a read-only volume,
    // another program's hold), shared locks can still be had; any other
    // failure is the open's.
    const DWORD error = ::GetLastError();
    const bool notWritable = error == ERROR_ACCESS_DENIED || error == ERROR_WRITE_PROTECT ||
                             error == ERROR_SHARING_VIOLATION;
    if (handle == INVALID_HANDLE_VALUE && !create && notWritable) {
        handle = OpenRegular(terminated, GENERIC_READ, OPEN_EXISTING);
    }
    if (handle == INVALID_HANDLE_VALUE) {
        return windows::Failure(kOperation, terminated, ::GetLastError());
    }
    *lockFile = std::make_unique<WindowsLockFile>(handle);
    return Status();
}

Status Env::IsHeldElsewhere(std::string_view path, bool* held) {
    constexpr std::string_view kOperation = "look at lock";
    const std::string terminated(path);
    if (path.find('\0') != std::string_view::npos) {
        return Status::FromErrno(kOperation, terminated, EINVAL);
    }
    // An open shared with nobody is refused while anyone has the file open;
    // it reads nothing and changes nothing.
    ScopedHandle handle(Calls().createFile(terminated.c_str(), GENERIC_READ, 0, nullptr,
                                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (handle.valid()) {
        *held = false;
        return Status();
    }
    const DWORD error = ::GetLastError();
    if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION) {
        *held = true;
        return Status();
    }
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
        *held = false;
        return Status();
    }
    return windows::Failure(kOperation, terminated, error);
}

}  // namespace qdprojectdb::platform
