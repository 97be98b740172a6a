// Application projects: the project folders of the Birch, Cedar and Maple
// programming tools, opened through a project handle. A data item is named by
// a data name, a file type code and a sub-type code, and is made of one or
// more files of the tool; the host moves it in and out as an array of
// STGROVEDATA entries, one per file, in the order that ResolveFiles names them.
//
// QDDatabaseApplicationProject does what the three tools share: the project
// path, listing, whole-file reads and writes, and moving a multi-file item in
// and out of the host's buffers. Each tool's class says which files exist, how
// a name maps to a type code, which files make an item and where they lie.
//
// An object keeps nothing open between calls and serves one caller at a time.
#ifndef QDPROJECTDB_APPPROJECT_APPLICATION_PROJECT_H_
#define QDPROJECTDB_APPPROJECT_APPLICATION_PROJECT_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "qdprojectdb/qdprojectdb.h"

#include "platform/env.h"
#include "platform/result.h"

namespace qdprojectdb::appproject {

// A listed comment: 32 characters and a NUL (STFILEINFO::comment).
constexpr size_t kCommentBufferSize = 33;
using CommentBuffer = char[kCommentBufferSize];

// Names of tool files are 8.3 names: at most 12 bytes.
constexpr size_t kMaxToolFileName = 12;

// The extension of a file name: the part from its first dot on, dot included;
// empty when the name has no dot.
std::string_view ExtensionOf(std::string_view name);

// Whether a data name would leave the tool's folders once it becomes part of a
// path: it holds a separator or is "." or ".." (the rule of data file names,
// store::CheckNameStaysInFolder).
bool LeavesFolder(std::string_view dataName);

// Whether a data name that has an extension has the given one (compared
// without regard to case in the process's code page); a name without an
// extension fits every type.
bool ExtensionFits(std::string_view dataName, std::string_view extension, platform::Env& env);

// The data name, with the extension appended when it has none.
std::string WithExtension(std::string_view dataName, std::string_view extension);

// The comment kept in bytes 4 to 35 of a tool file: 32 blanks and a NUL first,
// then as many of those bytes as the file has. A file that cannot be opened
// leaves the blanks. Never fails.
void ReadStoredComment(platform::Env& env, platform::Path path, CommentBuffer& comment);

// Whether one of names is longer than an 8.3 name may be.
bool AnyNameTooLong(const std::vector<std::string>& names);

}  // namespace qdprojectdb::appproject

class QDDatabaseApplicationProject {
public:
    using Result = qdprojectdb::Result;

    explicit QDDatabaseApplicationProject(qdprojectdb::platform::Env& env);
    QDDatabaseApplicationProject(const QDDatabaseApplicationProject&) = delete;
    QDDatabaseApplicationProject& operator=(const QDDatabaseApplicationProject&) = delete;

    // The type and sub-type codes of a listed file name; type 0 leaves the file
    // out of listings. Here: type 10, sub-type 0. Returns 0.
    virtual Result ClassifyFile(std::string_view fileName, uint16_t* type, uint8_t* subType);
    // The comment of the file at path. Here: 32 blanks. Returns 0.
    virtual Result ReadComment(std::string_view path,
                               qdprojectdb::appproject::CommentBuffer& comment);
    // The files of a data item. On success *count is their number (at least 1)
    // and, when names is given, *folder is the folder that holds them (ending
    // in a separator) and *names holds *count names without folder. A failure
    // is a result code that Read and Write pass on; *count may be set then too.
    // Here: one file, the data name, in the project folder.
    virtual Result ResolveFiles(std::string_view dataName, uint16_t type, uint8_t subType,
                                std::string* folder, int32_t* count,
                                std::vector<std::string>* names);
    // Reads the whole file at path. Without a buffer *size becomes its length;
    // with one, *size is the capacity on entry and the bytes read on return.
    // DBERR_FILE_NOT_FOUND when it cannot be opened, DBERR_BUFFER_SIZE when it
    // is longer than the capacity or than a 32-bit size can tell (also
    // without a buffer), DBERR_FILE_READ when the disk fails; *size is
    // unchanged on failure.
    virtual Result ReadDataFile(std::string_view path, int32_t* size, void* buffer);
    // Creates or replaces the file at path with size bytes, after checking the
    // free space of the project's volume for the whole new file. DBERR_WRITE
    // when that cannot be asked or the disk fails, DBERR_DISK_FULL (also when
    // the volume fills during the write), DBERR_FILE_CREATE.
    virtual Result WriteDataFile(std::string_view path, int32_t size, const void* buffer);
    // Lists folder (ending in a separator) + pattern: names that begin with a
    // dot, have no dot, or are longer than 12 bytes are passed over, and so is
    // what ClassifyFile gives type 0 (and every symbolic link); an entry that
    // is no regular file gets a blank comment. Without records *count becomes the number
    // of files; with records, *count on entry is their capacity and on return
    // the number written (comments included). A folder that cannot be listed
    // is empty. With sizes (as many as records), each record's file size goes
    // beside it whole. DBERR_BUFFER_SIZE when count is null.
    virtual Result ListFiles(std::string_view folder, std::string_view pattern, int32_t* count,
                             STFILEINFO* records, uint64_t* sizes = nullptr);
    virtual ~QDDatabaseApplicationProject();
    // Sets the project path to folder, a separator where one is needed, and
    // name. DBERR_PATH_TOO_LONG beyond 150 bytes (path left as it was). Touches
    // nothing on disk.
    virtual Result Open(std::string_view folder, std::string_view name);
    // Returns 0: nothing is held between calls.
    virtual Result Close();
    // Reads a data item. Without entries *count becomes its number of files.
    // With entries (one per file), each entry whose data is null gets its
    // file's length in size; the others get the file's bytes, size being the
    // capacity on entry and the bytes read on return. An optional companion
    // file that cannot be opened comes back with size 0. Stops at the first
    // failure; entries before it keep what they got.
    virtual Result Read(std::string_view dataName, uint16_t type, uint8_t subType, int32_t* count,
                        STGROVEDATA* entries);
    // Writes the first count files of a data item from entries; an entry with
    // null data is left alone. DBERR_BUFFER_SIZE, before anything is written,
    // when count exceeds the item's files or entries is null. Files written
    // before a failure stay written.
    virtual Result Write(std::string_view dataName, uint16_t type, uint8_t subType, int32_t count,
                         const STGROVEDATA* entries);
    // Lists the project: here the project folder itself.
    // With sizes, each record's file size whole beside it, as ListFiles.
    virtual Result FileListRead(int32_t* count, STFILEINFO* records, uint64_t* sizes = nullptr);

    // The project folder; empty until Open succeeds.
    const std::string& ApplicationPath() const { return applicationPath; }

protected:
    qdprojectdb::platform::Env& env() const { return env_; }
    // applicationPath + "\", the folder of every flat project's files.
    std::string ProjectFolder() const;
    // A path below the project folder (it begins with applicationPath):
    // nothing below the folder is followed. Any other path is given whole,
    // as a host named it.
    qdprojectdb::platform::Path InProject(std::string_view path) const;

    std::string applicationPath;  // set once by Open, never changed after

private:
    qdprojectdb::platform::Env& env_;
};

#endif  // QDPROJECTDB_APPPROJECT_APPLICATION_PROJECT_H_
