// The file-backed settings store on POSIX: reading the file, and each change
// read, made and replaced under an flock on a lock file beside it. The format
// and the changes are registry_file.cc's.
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/codepage.h"
#include "platform/failure.h"
#include "platform/path.h"
#include "platform/posix_parts.h"
#include "platform/registry.h"
#include "platform/registry_file.h"

namespace qdprojectdb::platform {
namespace registry_file {
namespace {

int32_t CodeOfErrno(int error, int32_t otherwise) {
    switch (error) {
        case EACCES:
        case EPERM:
        case EROFS:
            return kErrorAccessDenied;
        case ENOSPC:
        case EDQUOT:
            return kErrorDiskFull;
        case ENOENT:
        case ENOTDIR:
            return kErrorPathNotFound;
        default:
            return otherwise;
    }
}

// The code for a failed system call on the registry file, with its cause
// (the file and the system's reason) kept as the thread's last failure.
int32_t Failed(const std::string& path, int error, int32_t otherwise) {
    (void)Status::FromErrno("registry", path, error);  // noted as it is made
    return CodeOfErrno(error, otherwise);
}

// Owns one descriptor.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        if (fd_ >= 0) (void)::close(fd_);  // nothing to report from a destructor
    }

    int get() const { return fd_; }
    // Closes now and reports whether the close succeeded.
    bool Close() {
        int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }

private:
    int fd_;
};

// Reads the whole file; a missing file reads as empty. kErrorNone or a code.
int32_t ReadWhole(const std::string& path, std::string* content) {
    content->clear();
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR) return kErrorNone;
        return Failed(path, errno, kErrorReadFault);
    }
    Descriptor file(fd);
    char buffer[8192];
    while (true) {
        ssize_t n = ::read(file.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return Failed(path, errno, kErrorReadFault);
        if (n == 0) return kErrorNone;
        content->append(buffer, static_cast<size_t>(n));
    }
}

// Removes the temporary file unless the rename took it.
class TemporaryFile {
public:
    explicit TemporaryFile(std::string path) : path_(std::move(path)) {}
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    ~TemporaryFile() {
        if (!path_.empty()) (void)::unlink(path_.c_str());  // best effort on a failed write
    }
    void Release() { path_.clear(); }

private:
    std::string path_;
};

// The folder of a native file path ("" for a bare name).
std::string FolderOf(const std::string& path) {
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return std::string();
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// Replaces the file with the store: a temporary file beside it, flushed to
// disk, then renamed over it, so readers see the old file or the new one and
// never half of either.
int32_t Save(const std::string& path, const Store& store) {
    const std::string content = Format(store);
    const std::string folder = FolderOf(path);

    std::string temporary = path + ".XXXXXX";
    int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) return Failed(path, errno, kErrorWriteFault);
    Descriptor file(fd);
    TemporaryFile cleanup(temporary);

    // mkostemp makes the file private; the registry is for every user to read
    // (keep the mode an existing file has).
    struct stat info;
    mode_t mode = ::stat(path.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0644;
    if (::fchmod(file.get(), mode) != 0) return Failed(path, errno, kErrorWriteFault);

    size_t written = 0;
    while (written < content.size()) {
        ssize_t n = ::write(file.get(), content.data() + written, content.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return Failed(path, errno, kErrorWriteFault);
        written += static_cast<size_t>(n);
    }
    if (::fsync(file.get()) != 0) return Failed(path, errno, kErrorWriteFault);
    if (!file.Close()) return Failed(path, errno, kErrorWriteFault);
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        return Failed(path, errno, kErrorWriteFault);
    }
    cleanup.Release();

    // Make the rename itself durable; the new file is in place either way.
    int dirFd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        Descriptor dir(dirFd);
        (void)::fsync(dir.get());  // some file systems refuse fsync on a folder
    }
    return kErrorNone;
}

// An exclusive flock on the lock file beside the registry file (its name
// followed by ".lock"), held for one read, change and replace, so that
// writers in every process take turns and none replaces the file with a
// store read before another's change. Readers need no lock: the file is only
// ever replaced whole. The lock file stays: removing it would let a writer
// that still holds the old one and a writer that made a new one go at once.
class WriterLock {
public:
    WriterLock() = default;
    WriterLock(const WriterLock&) = delete;
    WriterLock& operator=(const WriterLock&) = delete;

    // Waits for the lock; kErrorNone or a code, with the cause noted.
    int32_t Take(const std::string& registryPath) {
        const std::string path = registryPath + ".lock";
        int fd;
        do {
            fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
        } while (fd < 0 && errno == EINTR);
        if (fd < 0 && errno == EACCES) {
            // Another user's lock file: a lock needs no write access. When
            // there is none to open, the refusal to make it is the cause.
            do {
                fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
            } while (fd < 0 && errno == EINTR);
            if (fd < 0 && errno == ENOENT) errno = EACCES;
        }
        if (fd < 0) return Failed(path, errno, kErrorWriteFault);
        file_ = std::make_unique<Descriptor>(fd);
        int locked;
        do {
            locked = ::flock(fd, LOCK_EX);
        } while (locked != 0 && errno == EINTR);
        if (locked != 0) return Failed(path, errno, kErrorWriteFault);
        return kErrorNone;
    }

private:
    std::unique_ptr<Descriptor> file_;  // closing it releases the lock
};

}  // namespace

// A path that hosts may name with either separator.
int32_t Load(const std::string& path, Store* store) {
    std::string content;
    int32_t error = ReadWhole(ToNativePath(path), &content);
    if (error != kErrorNone) return error;
    *store = Parse(content);
    return kErrorNone;
}

int32_t Modify(const std::string& registryPath, const std::function<int32_t(Store*)>& change) {
    const std::string path = ToNativePath(registryPath);
    WriterLock lock;  // fails with kErrorPathNotFound where the folder has gone
    if (int32_t error = lock.Take(path); error != kErrorNone) return error;
    Store store;
    if (int32_t error = Load(path, &store); error != kErrorNone) return error;
    if (int32_t error = change(&store); error != kErrorNone) return error;
    return Save(path, store);
}

int32_t CheckFolderOf(const std::string& registryPath) {
    const std::string folder = FolderOf(ToNativePath(registryPath));
    struct stat info;
    if (::stat(folder.empty() ? "." : folder.c_str(), &info) != 0) {
        return Failed(folder, errno, kErrorReadFault);
    }
    if (!S_ISDIR(info.st_mode)) return Failed(folder, ENOTDIR, kErrorPathNotFound);
    return kErrorNone;
}

}  // namespace registry_file

bool RegistryOpenKey(std::string_view key, std::unique_ptr<RegistryKey>* out) {
    return registry_file::FileOpenKey(key, out);
}

int32_t RegistrySetValue(std::string_view key, std::string_view name, std::string_view value) {
    return registry_file::FileSetValue(key, name, value);
}

int32_t RegistryGetValue(std::string_view key, std::string_view name, std::string* value) {
    return registry_file::FileGetValue(key, name, value);
}

int32_t RegistryDeleteValue(std::string_view key, std::string_view name) {
    return registry_file::FileDeleteValue(key, name);
}

int32_t RegistryDeleteKey(std::string_view key) { return registry_file::FileDeleteKey(key); }

}  // namespace qdprojectdb::platform
