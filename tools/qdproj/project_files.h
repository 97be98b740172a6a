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

#include "host_files.h"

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

// The folders that hold data files, with a kind word whose data paths read
// them: the first kind of the library's layout whose folder each is. The
// project folder comes first.
struct DataFolder {
    const char* relative;
    const char* kind;
};
const std::vector<DataFolder>& DataFolders();

// The kind word whose data paths read the files of the layout folder
// relative, or nullptr for a folder that holds no data files.
const char* KindOfFolder(const std::string& relative);

// Whether a data path can name the file: the lexer splits at '!' and trims
// blanks, and data names are short single names.
bool NameableByDataPath(const std::string& name);

// Whether the folder at path holds the marker that makes it a project
// (Project.inf as a file).
bool HoldsProject(const std::string& path);

// The project folder that the library forms of folder and name, by the rule
// of DBProjectOpen, whether or not a project is there: DBERR_NONE, or the
// code that refused the pair (DBERR_PATH_TOO_LONG).
int32_t ProjectFolderPath(const std::string& folder, const std::string& name, std::string* path);

// A library path (with '\') in the system's own form (QDGetNativePath).
std::string NativePath(const std::string& libraryPath);

// path, '\' and relative, the way the library joins a folder and a name.
std::string JoinLibraryPath(const std::string& path, const std::string& relative);

// A path in a project in both forms: the library's, '\' between its
// elements, and the system's own, in which each name stays as it is (a '\'
// inside a name on POSIX stays a '\', so that the path names that file).
struct ItemPath {
    std::string library;
    std::string native;

    ItemPath Child(const std::string& name) const {
        return {JoinLibraryPath(library, name), native + kHostSeparator + name};
    }
};

// A path the library formed of names that hold no separator (a project
// folder, a folder or file of the layout) in both forms.
ItemPath LibraryItemPath(const std::string& libraryPath);

// "\"path\": NATIVE, \"library_path\": LIBRARY", for a JSON object, and
// "\"path_bytes\": HEX" after them when the native path is not UTF-8.
std::string JsonPathFields(const ItemPath& path);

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
