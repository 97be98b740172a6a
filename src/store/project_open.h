// Opening and closing a project on a handle, and the project path rule that
// open, create and delete share.
#ifndef QDPROJECTDB_STORE_PROJECT_OPEN_H_
#define QDPROJECTDB_STORE_PROJECT_OPEN_H_

#include <cstddef>
#include <string>
#include <string_view>

#include "qdprojectdb/qdprojectdb.hpp"

#include "platform/env.h"
#include "platform/result.h"

namespace qdprojectdb::store {

// Longest project folder path, in bytes, that folder and name may form.
constexpr size_t kMaxProjectPath = 150;

// Whether a separator goes between folder and a name: the folder is not empty
// and does not already end in one. Under GB18030 the last wide character
// decides, unless the folder does not convert; otherwise the last byte,
// unless it is a 0x5C trail byte of a double-byte character.
bool NeedsSeparator(std::string_view folder);

// The project folder path: folder, the separator of
// QDDatabaseBinFile::AppendSeparator where NeedsSeparator asks for it, and
// name. DBERR_PATH_TOO_LONG beyond kMaxProjectPath bytes; DBERR_BAD_FILE_NAME
// when an element of name is one that the system would read as another
// (platform::AnyElementEndsInTrimmedCharacter: "P4 " on Windows), which
// would make two folders of one project (*projectFolder untouched either
// way). The folder is the host's and taken as given.
Result MakeProjectPath(std::string_view folder, std::string_view name, std::string* projectFolder);

// What creating and opening a project of the handle check first, in this
// order: the handle holds no project yet (DBERR_ALREADY_OPEN), the project
// path (MakeProjectPath's refusals), and a name (DBERR_BAD_FILE_NAME: without
// one the folder itself would become the project, and the handle would stay
// closed all the same).
Result ProjectPathToMake(const QDDatabaseProject& project, std::string_view folder,
                         std::string_view name, std::string* projectFolder);

// A path of the handle's project (it begins with projectPath) as the platform
// takes it: the project folder given, nothing below it followed. A path
// outside an open project is given whole, as a host named it.
platform::Path InProjectFolder(const QDDatabaseProject& project, std::string_view path);

// Makes folder\name the project of the handle once its Project.inf opens
// with exclusive sharing (and is closed again at once). DBERR_ALREADY_OPEN,
// DBERR_PATH_TOO_LONG, DBERR_BAD_FILE_NAME (no project name, or one that
// MakeProjectPath refuses), DBERR_FILE_OPEN; after the last,
// projectPath keeps the path that was tried.
Result OpenProject(QDDatabaseProject& project, std::string_view folder, std::string_view name,
                   platform::Env& env);

// Empties projectPath, projectName, projectFilePath and workPath.
void CloseProject(QDDatabaseProject& project);

}  // namespace qdprojectdb::store

#endif  // QDPROJECTDB_STORE_PROJECT_OPEN_H_
