// The type of a file, by stat.
#include <errno.h>
#include <sys/stat.h>

#include <string>

#include "platform/file_type.h"

namespace qdprojectdb::platform {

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

}  // namespace qdprojectdb::platform
