// Test fixtures on disk: a temporary folder that removes itself, and small
// builders that write exactly the bytes a case needs.
#ifndef QDPROJECTDB_TESTS_TESTUTIL_TEMP_FOLDER_H_
#define QDPROJECTDB_TESTS_TESTUTIL_TEMP_FOLDER_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace qdprojectdb::testing {

// A fresh folder under the test temp folder, removed with all its content
// when the object goes (read-only files and folders included).
class TempFolder {
public:
    TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    ~TempFolder();

    const std::string& path() const { return path_; }
    // path() + the separator + relative, with the system's separators
    // (relative may use '/' or '\').
    std::string Join(std::string_view relative) const;

private:
    std::string path_;
};

// The system's separator: '/' on POSIX, '\' on Windows, where only '\'
// separates the elements of the paths that the library forms.
extern const char kSeparator;
// path with each '/' as the system's separator: the part of a path that a
// test joins to a folder ("/Resource/A.MPM"), as hosts of the system write it.
std::string Sep(std::string_view path);

// Writes bytes to path (native separators), making missing folders.
void WriteFile(const std::string& path, std::string_view bytes);
// The whole content of path; empty when it cannot be read.
std::string ReadFile(const std::string& path);
bool PathExists(const std::string& path);
bool IsFolder(const std::string& path);
// Makes path (native separators) a file of size bytes that takes next to no
// room on disk: bytes at offset 0, zeros after them. False, with nothing
// left at path and the reason in *why, where the file system cannot hold
// such a file without writing it out (for a test to skip).
bool MakeSparseFile(const std::string& path, uint64_t size, std::string_view bytes,
                    std::string* why);
// Overwrites the bytes at offset of the existing file path (native separators).
void WriteAt(const std::string& path, uint64_t offset, std::string_view bytes);

// Makes path and every missing parent folder.
void MakeFolders(const std::string& path);
// A project folder layout by hand: Project.inf, ProjectDB.mdb (tiny), the
// resource folders. Returns the project folder path.
std::string MakeProjectLayout(const std::string& folder, const std::string& name);

}  // namespace qdprojectdb::testing

using qdprojectdb::testing::Sep;

#endif  // QDPROJECTDB_TESTS_TESTUTIL_TEMP_FOLDER_H_
