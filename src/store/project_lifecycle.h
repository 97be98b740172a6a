// Making, copying and removing projects and single data files on disk.
#ifndef QDPROJECTDB_STORE_PROJECT_LIFECYCLE_H_
#define QDPROJECTDB_STORE_PROJECT_LIFECYCLE_H_

#include <cstdint>
#include <string_view>

#include "qdprojectdb/qdprojectdb.hpp"

#include "platform/env.h"
#include "platform/result.h"

namespace qdprojectdb::store {

// A project needs this many free bytes on its drive to be created.
constexpr uint64_t kCreateFreeBytes = 79936;

// Makes folder\name with the project layout (Project.inf, ProjectDB.mdb from
// the template or made new, the resource folders) and leaves it open on the
// handle. DBERR_ALREADY_OPEN, DBERR_PATH_TOO_LONG, DBERR_BAD_FILE_NAME (no
// project name, or one MakeProjectPath refuses), DBERR_FILE_CREATE (free
// space unknown, or Project.inf cannot be made), DBERR_DISK_FULL,
// DBERR_ALREADY_EXISTS (the folder already holds a project: nothing in it is
// touched), DBERR_NOT_FOUND (no project database could be made).
Result CreateProject(QDDatabaseProject& project, std::string_view folder, std::string_view name,
                     platform::Env& env);

// Copies a whole project (single-token path, or kind "Project") or one data
// file of a kind, in copy mode 0 (check only), 1 (no overwrite) or 2
// (overwrite). Sets copySourcePath and copyDestinationPath. A project name
// that MakeProjectPath would refuse is DBERR_BAD_FILE_NAME.
Result CopyProject(QDDatabaseProject& project, std::string_view sourceFolder,
                   std::string_view sourceName, std::string_view dataPath,
                   std::string_view destinationFolder, std::string_view destinationName,
                   int32_t mode, platform::Env& env);

// Removes the project folder\name. DBERR_PATH_TOO_LONG, DBERR_BAD_FILE_NAME (no
// project name, or one MakeProjectPath refuses), DBERR_NOT_FOUND (also for an
// empty folder and name, which name no project), DBERR_REMOVE.
Result DeleteProject(std::string_view folder, std::string_view name, platform::Env& env);

// Removes one data file of the open project, or the whole open project
// (single-token path, or kind "Project"); the handle stays open.
// DBERR_NOT_FOUND when no project is open.
Result DeleteData(QDDatabaseProject& project, std::string_view dataPath, platform::Env& env);

}  // namespace qdprojectdb::store

#endif  // QDPROJECTDB_STORE_PROJECT_LIFECYCLE_H_
