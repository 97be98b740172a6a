// The names of the data path: kinds, the folder that holds each kind, and the
// file names that data items may have.
#ifndef QDPROJECTDB_STORE_DATA_NAMES_H_
#define QDPROJECTDB_STORE_DATA_NAMES_H_

#include <cstddef>
#include <string_view>

#include "platform/result.h"
#include "qdprojectdb/qdprojectdb.hpp"

namespace qdprojectdb::store {

// Data file names are 8.3 names: at most 12 bytes.
constexpr size_t kMaxDataFileName = 12;

// The folders of a project's layout inside the project folder, parents
// first, each ending in a separator ("" is the project folder itself). Create
// on such a path makes the folder chain and then fails to make a file.
inline constexpr const char* kProjectLayoutFolders[] = {
    "", "Resource\\", "Resource\\POU\\", "Resource\\POU\\Body\\", "Resource\\Others\\"};

// The folder of a kind inside the project folder, as a suffix of the project
// path: "\Resource" for "Parameter", "\Resource\POU\Body" for "Program", ""
// for "Project", "\Resource\Others" for every other word.
std::string_view KindFolderSuffix(std::string_view kind);

// Whether kind is one of the handle's 13 kind names.
bool IsDataKind(const QDDatabaseProject& project, std::string_view kind);
// Whether kind is one of the 12 kinds that take whole files and bodies (every
// kind but "Project").
bool IsWritableDataKind(const QDDatabaseProject& project, std::string_view kind);

// Checks a data file name before any disk access: DBERR_NAME_TOO_LONG above
// 12 bytes; DBERR_BAD_FILE_NAME when it holds a separator or is "." or "..",
// so that no data path reaches outside its kind's folder.
Result CheckDataFileName(std::string_view name);

// The separator and dot test of CheckDataFileName alone, for names whose
// length the operation does not limit: DBERR_BAD_FILE_NAME or 0.
Result CheckNameStaysInFolder(std::string_view name);

}  // namespace qdprojectdb::store

#endif  // QDPROJECTDB_STORE_DATA_NAMES_H_
