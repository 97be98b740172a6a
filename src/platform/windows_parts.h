// What the Windows files of the platform layer share: <windows.h> with the
// settings they all compile with, the translation of the system's error
// numbers, and the pieces WindowsEnv forwards to. Only src/platform/windows_*
// files include this header.
#ifndef QDPROJECTDB_PLATFORM_WINDOWS_PARTS_H_
#define QDPROJECTDB_PLATFORM_WINDOWS_PARTS_H_

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <memory>
#include <string>
#include <string_view>

#include "platform/env.h"
#include "platform/failure.h"

namespace qdprojectdb::platform::windows {

// The errno value that stands for a Win32 error (ERROR_SHARING_VIOLATION is
// EWOULDBLOCK, "held by another process", as a held lock is on POSIX), so
// that failures read the same on both systems.
int ErrnoOf(DWORD error);
// A failure of operation on path for the Win32 error.
Status Failure(std::string_view operation, std::string_view path, DWORD error);

// Owns one handle of CreateFileA; closes it quietly unless released.
class ScopedHandle {
public:
    explicit ScopedHandle(HANDLE handle = INVALID_HANDLE_VALUE) : handle_(handle) {}
    ScopedHandle(const ScopedHandle&) = delete;
    ScopedHandle& operator=(const ScopedHandle&) = delete;
    ~ScopedHandle() { Reset(); }
    HANDLE get() const { return handle_; }
    bool valid() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
    void Reset(HANDLE handle = INVALID_HANDLE_VALUE) {
        if (valid()) (void)::CloseHandle(handle_);  // nothing written that could be lost
        handle_ = handle;
    }
    HANDLE Release() {
        HANDLE handle = handle_;
        handle_ = INVALID_HANDLE_VALUE;
        return handle;
    }

private:
    HANDLE handle_;
};

// The File of a regular file opened in place for Env::OpenShared, owning
// handle (windows_env.cc).
std::unique_ptr<File> NewSharedFile(HANDLE handle, std::string_view path);

}  // namespace qdprojectdb::platform::windows

#endif  // QDPROJECTDB_PLATFORM_WINDOWS_PARTS_H_
