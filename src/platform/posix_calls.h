// The system calls of the POSIX file layer, as a table: every call that
// opens, locks, describes, reads, writes, truncates, flushes, renames, links
// or removes a file goes through it, so that a test can make any one of them
// fail (a rename, an fsync, a write that finds the volume full) without a
// volume that really fails. Each entry has its system call's signature and
// errno convention; the table holds the system calls themselves unless a
// test has replaced an entry.
#ifndef QDPROJECTDB_PLATFORM_POSIX_CALLS_H_
#define QDPROJECTDB_PLATFORM_POSIX_CALLS_H_

#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/types.h>

namespace qdprojectdb::platform::posix {

struct SystemCalls {
    int (*openat)(int folder, const char* path, int flags, mode_t mode);
    // openat2(2), which the C library does not wrap: ENOSYS where the kernel
    // has none.
    long (*openat2)(int folder, const char* path, struct open_how* how, size_t size);
    int (*flock)(int fd, int operation);
    int (*fstat)(int fd, struct stat* info);
    int (*fstatat)(int folder, const char* path, struct stat* info, int flags);
    ssize_t (*pread)(int fd, void* out, size_t n, off_t offset);
    ssize_t (*pwrite)(int fd, const void* data, size_t n, off_t offset);
    ssize_t (*read)(int fd, void* out, size_t n);
    ssize_t (*write)(int fd, const void* data, size_t n);
    ssize_t (*copy_file_range)(int in, off_t* inOffset, int out, off_t* outOffset, size_t n,
                               unsigned flags);
    int (*ftruncate)(int fd, off_t length);
    int (*fsync)(int fd);
    int (*fchmod)(int fd, mode_t mode);
    int (*futimens)(int fd, const struct timespec times[2]);
    int (*renameat2)(int fromFolder, const char* from, int toFolder, const char* to,
                     unsigned flags);
    int (*linkat)(int fromFolder, const char* from, int toFolder, const char* to, int flags);
    int (*unlinkat)(int folder, const char* path, int flags);
    int (*mkdirat)(int folder, const char* path, mode_t mode);
    // The checked close of a file that was written; quiet closes call the
    // system directly.
    int (*close)(int fd);
};

// The table in use; tests replace entries (and put them back) while no
// other thread uses the file layer.
extern SystemCalls systemCalls;
inline SystemCalls& Calls() { return systemCalls; }

}  // namespace qdprojectdb::platform::posix

#endif  // QDPROJECTDB_PLATFORM_POSIX_CALLS_H_
