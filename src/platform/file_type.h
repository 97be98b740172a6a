// The few file calls of callers that hand a file to a library of their own
// (the database engine) instead of opening it through Env: what a path
// names, asked without opening it, and the making and removing of the file
// that the library then opens by name.
#ifndef QDPROJECTDB_PLATFORM_FILE_TYPE_H_
#define QDPROJECTDB_PLATFORM_FILE_TYPE_H_

#include <string>
#include <string_view>

#include "platform/failure.h"

namespace qdprojectdb::platform {

// Success when the native path (already in the system's form; symbolic links
// followed, as for any path a host names) is a regular file. A folder, FIFO,
// device or socket fails with its cause, as does a path that cannot be
// looked at: opening a FIFO waits for a writer and opening a device may act
// on it, so such paths must be refused before anyone opens them.
Status CheckRegularFile(std::string_view operation, std::string_view nativePath);

// Makes a new, empty file at the native path, or fails (an existing file
// included, which is left untouched).
Status CreateEmptyFile(std::string_view operation, std::string_view nativePath);

// Removes the file at the native path if there is one; for undoing what
// failed half-way, so nothing is reported.
void RemoveFileIfThere(std::string_view nativePath);

// The native path (in the process's multibyte code page) as SQLite's open
// and file layer take it: the same bytes on POSIX, UTF-8 on Windows. Every
// path handed to SQLite goes through it.
std::string PathForSqlite(std::string_view nativePath);

}  // namespace qdprojectdb::platform

#endif  // QDPROJECTDB_PLATFORM_FILE_TYPE_H_
