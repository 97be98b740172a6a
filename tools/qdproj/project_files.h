// What verify and diff see of a project: every entry of its folders, links
// and the other kinds included, never followed; paths in the library's form
// and in the system's own; and a progress line for long runs.
#ifndef QDPROJ_PROJECT_FILES_H_
#define QDPROJ_PROJECT_FILES_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "qdprojectdb/qdprojectdb.h"

namespace qdproj {

// One entry of a folder (QDFOLDERENTRY).
struct FolderItem {
    std::string name;
    int32_t kind = QD_ENTRY_OTHER;  // QD_ENTRY_...
    uint64_t size = 0;              // bytes of a regular file
};

// Every entry of folder\below in listing order (QDListFolder): the library's
// result code, its cause left for ReportFailure.
int32_t ListFolderItems(const std::string& folder, const std::string& below,
                        std::vector<FolderItem>* items);

// The project folder that the library forms of folder and name, by the rule
// of DBProjectOpen, whether or not a project is there: DBERR_NONE, or the
// code that refused the pair (DBERR_PATH_TOO_LONG).
int32_t ProjectFolderPath(const std::string& folder, const std::string& name, std::string* path);

// A library path (with '\') in the system's own form (QDGetNativePath).
std::string NativePath(const std::string& libraryPath);

// path, '\' and relative, the way the library joins a folder and a name.
std::string JoinLibraryPath(const std::string& path, const std::string& relative);

// "\"path\": NATIVE, \"library_path\": LIBRARY", for a JSON object.
std::string JsonPathFields(const std::string& libraryPath);

// A count on stderr that a long run keeps up to date ("qdproj diff: 2304 of
// 10000 files"), shown when forced or when stderr is a terminal and the run
// has kProgressFrom steps or more; wiped when the run ends.
class Progress {
public:
    static constexpr size_t kProgressFrom = 2000;

    Progress(const char* what, size_t total, bool forced);
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;
    ~Progress();

    void Step();

private:
    void Show();

    std::string what_;
    size_t total_;
    size_t done_ = 0;
    bool shown_;
    size_t width_ = 0;  // of the last line shown
};

}  // namespace qdproj

#endif  // QDPROJ_PROJECT_FILES_H_
