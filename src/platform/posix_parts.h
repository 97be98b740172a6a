// Pieces of the POSIX environment kept in their own files; PosixEnv forwards
// to them. Only src/platform includes this header.
#ifndef QDPROJECTDB_PLATFORM_POSIX_PARTS_H_
#define QDPROJECTDB_PLATFORM_POSIX_PARTS_H_

#include <memory>
#include <string_view>

#include "platform/env.h"

namespace qdprojectdb::platform::posix {

// Whether paths below a given folder are resolved with openat2 where the
// kernel has it (the default) or an element at a time with O_NOFOLLOW, as on
// a kernel without it; for tests of the path that does without
// (posix_env.cc).
void AllowOpenat2(bool allowed);

// The File of a regular file opened in place for Env::OpenShared, owning fd
// (posix_env.cc).
std::unique_ptr<File> NewSharedFile(int fd, std::string_view path);

}  // namespace qdprojectdb::platform::posix

#endif  // QDPROJECTDB_PLATFORM_POSIX_PARTS_H_
