// Each system's implementation of Env's calls for files handed by name to a
// library with a file layer of its own (env.h says what each does). The
// system's Env forwards to these; everyone else calls them through an Env,
// so that a test's Env can fail them.
#ifndef QDPROJECTDB_PLATFORM_FILE_TYPE_H_
#define QDPROJECTDB_PLATFORM_FILE_TYPE_H_

#include <string>
#include <string_view>

#include "platform/failure.h"

namespace qdprojectdb::platform::file_type {

Status CheckRegularFile(std::string_view operation, std::string_view nativePath);
Status CreateEmptyFile(std::string_view operation, std::string_view nativePath);
void RemoveFileIfThere(std::string_view nativePath);
std::string PathForSqlite(std::string_view nativePath);

}  // namespace qdprojectdb::platform::file_type

#endif  // QDPROJECTDB_PLATFORM_FILE_TYPE_H_
