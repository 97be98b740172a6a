// What a path names, asked of the system without opening it, for callers
// that hand a file to a library of their own (the database engine) instead of
// opening it through Env.
#ifndef QDPROJECTDB_PLATFORM_FILE_TYPE_H_
#define QDPROJECTDB_PLATFORM_FILE_TYPE_H_

#include <string_view>

#include "platform/failure.h"

namespace qdprojectdb::platform {

// Success when the native path (already in the system's form; symbolic links
// followed, as for any path a host names) is a regular file. A folder, FIFO,
// device or socket fails with its cause, as does a path that cannot be
// looked at: opening a FIFO waits for a writer and opening a device may act
// on it, so such paths must be refused before anyone opens them.
Status CheckRegularFile(std::string_view operation, std::string_view nativePath);

}  // namespace qdprojectdb::platform

#endif  // QDPROJECTDB_PLATFORM_FILE_TYPE_H_
