/*
 * Defines the one table behind Calls(), matching entries to the fields of SystemCalls by position
 * alone.
 */
#include "platform/posix_calls.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>

namespace qdprojectdb::platform::posix {

// fsync and close have the same type, so swapping them would still compile.
SystemCalls systemCalls = {
    [](int folder, const char* path, int flags, mode_t mode) {
        // The C library's openat is variadic, so its address does not fit the four-parameter
        // pointer.
        return ::openat(folder, path, flags, mode);
    },
    [](int folder, const char* path, struct open_how* how, size_t size) {
        // syscall() turns a kernel error into -1 with errno, like the wrapped calls.
        return ::syscall(SYS_openat2, folder, path, how, size);
    },
    ::flock,
    ::fstat,
    ::fstatat,
    ::pread,
    ::pwrite,
    ::read,
    ::write,
    [](int in, off_t* inOffset, int out, off_t* outOffset, size_t n, unsigned flags) {
        return ::copy_file_range(in, inOffset, out, outOffset, n, flags);
    },
    ::ftruncate,
    ::fsync,
    ::fchmod,
    ::futimens,
    ::renameat2,
    ::linkat,
    ::unlinkat,
    ::mkdirat,
    ::close,
};

}  // namespace qdprojectdb::platform::posix
