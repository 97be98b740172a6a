// The type of a file by stat, and the making and removing of files by name.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/file_type.h"

namespace qdprojectdb::platform::file_type {

Status CheckRegularFile(std::string_view operation, std::string_view nativePath) {
    const std::string terminated(nativePath);
    if (terminated.find('\0') != std::string::npos) {
        return Status::FromErrno(operation, nativePath, ENOENT);  // names no file at all
    }
    struct stat info;
    if (::stat(terminated.c_str(), &info) != 0) {
        return Status::FromErrno(operation, nativePath, errno);
    }
    if (S_ISDIR(info.st_mode)) return Status::FromErrno(operation, nativePath, EISDIR);
    if (!S_ISREG(info.st_mode)) {
        return Status::Failed(operation, nativePath, "is not a regular file");
    }
    return Status();
}

Status CreateEmptyFile(std::string_view operation, std::string_view nativePath) {
    const std::string terminated(nativePath);
    if (terminated.find('\0') != std::string::npos) {
        return Status::FromErrno(operation, nativePath, EINVAL);
    }
    int fd;
    do {
        fd = ::open(terminated.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return Status::FromErrno(operation, nativePath, errno);
    (void)::close(fd);  // empty: nothing written that a failed close could lose
    return Status();
}

std::string PathForSqlite(std::string_view nativePath) { return std::string(nativePath); }

void RemoveFileIfThere(std::string_view nativePath) {
    const std::string terminated(nativePath);
    if (terminated.find('\0') == std::string::npos) (void)::unlink(terminated.c_str());
}

}  // namespace qdprojectdb::platform::file_type
