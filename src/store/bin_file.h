// The file wrapper under every disk access of the project store and the
// application projects, and the folder utilities beside it: joining paths,
// making folder chains, copying and removing project folders, free space.
//
// A wrapper lives on the stack for one operation: open or create one file,
// work, close, let it go. Every platform failure becomes a result code.
#ifndef QDPROJECTDB_STORE_BIN_FILE_H_
#define QDPROJECTDB_STORE_BIN_FILE_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/env.h"
#include "platform/result.h"

namespace qdprojectdb::store {

class QDDatabaseBinFile {
public:
    explicit QDDatabaseBinFile(platform::Env& env);
    QDDatabaseBinFile(const QDDatabaseBinFile&) = delete;
    QDDatabaseBinFile& operator=(const QDDatabaseBinFile&) = delete;
    virtual ~QDDatabaseBinFile();  // closes a file still open

    // Opens an existing file for reading and writing, shared with nobody;
    // never creates or truncates. Failure: DBERR_FILE_OPEN, wrapper closed.
    Result Open(platform::Path path);
    // The same for a caller that only reads (OpenMode::kExistingToRead):
    // nothing may be written through it.
    Result OpenToRead(platform::Path path);
    // Creates path (making the folders along it) or truncates it, shared with
    // nobody. DBERR_BAD_FILE_NAME when the path has no folder part,
    // DBERR_FOLDER_CREATE from the folder chain, DBERR_FILE_CREATE when the
    // file cannot be opened (a path ending in a separator gets this after its
    // folders were made).
    Result Create(platform::Path path);
    // Opens new content for path as OpenMode::kReplace does (making the
    // folders along it, as Create): Read and GetLength see the old file,
    // Write the new content, and Close puts it in place whole. Failures as
    // Create's. Without makeFolders a missing folder fails the open.
    Result Replace(platform::Path path, bool makeFolders = true);
    // Takes over a file opened elsewhere (by a folder listing, say) as if
    // Open had opened it; an empty one leaves the wrapper closed.
    void Adopt(std::unique_ptr<platform::File> file);
    // Reads up to *count bytes; *count becomes the bytes read (fewer at the
    // end). Failure: DBERR_FILE_READ, *count unchanged.
    Result Read(void* buffer, int32_t* count);
    // Writes count bytes. Failure: DBERR_WRITE, or DBERR_DISK_FULL when the
    // volume took nothing more.
    Result Write(const void* buffer, int32_t count);
    // Positions at offset from the start. Failure (a negative offset among
    // them): DBERR_FILE_SEEK.
    Result Seek(int64_t offset);
    // The length in bytes, whole: files may pass 4 GiB. -9 on failure.
    int64_t GetLength();
    // Sets the length. Failure: DBERR_WRITE (or DBERR_DISK_FULL); callers
    // that go on regardless ignore it visibly.
    Result SetLength(uint64_t length);
    // Under write-through, puts what was written to a file opened with Open
    // or Create on the disk (a replacement flushes itself when closed);
    // otherwise nothing. Failure: DBERR_WRITE (or DBERR_DISK_FULL).
    Result Flush();
    // Closes the file. Failure: DBERR_FILE_CLOSE, or DBERR_DISK_FULL when a
    // replacement found the volume full. Closing a closed wrapper returns 0.
    Result Close();
    // Lets the file go without closing it as written: a replacement is
    // dropped and leaves the old file as it was. For a write that failed.
    void Abandon() { file_.reset(); }
    bool IsOpen() const { return file_ != nullptr; }
    // Free bytes of the volume of folder, the folder that holds this open
    // file, which answers without a walk of the path. Failure (a closed
    // wrapper among them): DBERR_WRITE.
    Result GetFreeBytesBeside(platform::Path folder, uint64_t* freeBytes);

    // Copies the files of a project folder (the four folders of the layout,
    // no recursion, no symbolic links) in mode 0 (check only), 1 (only onto
    // a folder without a project database) or 2 (overwrite), Project.inf
    // last, so that a copy that stops half-way never opens as a project.
    // Both folders are taken as given. DBERR_FILE_NOT_FOUND,
    // DBERR_ALREADY_EXISTS, DBERR_COPY.
    Result CopyProjectTree(std::string_view source, std::string_view destination, int32_t mode);
    // Empties and removes the folders of a project folder (taken as given),
    // carrying one result through the stages; symbolic links go as entries.
    // A layout folder already missing counts as removed, and the project's
    // markers go last, so a removal that stopped half-way finishes when run
    // again. DBERR_NOT_FOUND (also for a folder holding none of Project.inf,
    // ProjectDB.mdb and Resource: nothing is removed), DBERR_REMOVE.
    Result RemoveProjectTree(std::string_view projectFolder);

    // Removes one file. Failure: DBERR_REMOVE.
    static Result Remove(platform::Path path, platform::Env& env);
    // Makes every missing folder along path; under write-through each one
    // made is then flushed, the deepest first, and at last the folder that
    // holds the first one made. Failure: DBERR_FOLDER_CREATE (a folder cannot
    // be made, or an element exists and is no folder), DBERR_WRITE (made, but
    // a flush failed); folders made before the failure stay.
    static Result CreateFolderChain(platform::Path path, platform::Env& env);
    // folder + separator + name, always exactly one separator inserted (the
    // one AppendSeparator adds).
    static std::string JoinPath(std::string_view folder, std::string_view name);
    // Appends the separator that follows a folder: '\', or on POSIX '/' after
    // a folder that ends in a lone lead byte of the current code page, where
    // a '\' would be read as its trail byte and the next name would run on
    // from the folder's last element. '/' is never a trail byte.
    static void AppendSeparator(std::string* folder);

private:
    Result OpenExisting(platform::Path path, platform::OpenMode mode);
    Result OpenMaking(platform::Path path, platform::OpenMode mode, bool makeFolders = true);

    platform::Env& env_;
    std::unique_ptr<platform::File> file_;
};

// Create on a path that ends in a separator, as creation and copy make their
// folders: the folders along it are made, then the open fails. Its result is
// not examined (a folder that cannot be made shows at the first file made in
// it), except that under write-through a folder made but not flushed makes it
// false.
bool MakeFolders(QDDatabaseBinFile& maker, platform::Path path);

// Under write-through, puts the entries of folder on the disk; otherwise
// nothing. False when the flush failed.
bool FlushFolder(platform::Path folder, platform::Env& env);

// The folder that holds the last element of path (path up to its last
// separator, the root's separator kept); "." (the working folder) when path
// has none.
platform::Path FolderOf(platform::Path path);

// DBERR_DISK_FULL when failed says the volume was full, else otherwise: for
// callers that report failures with a code of their own.
Result UnlessDiskFull(Result failed, Result otherwise);

// DBERR_DISK_FULL, with "FOLDER: not enough free space" as the cause.
Result DiskFull(std::string_view folder);

// Free bytes of the volume of folder. Failure: DBERR_WRITE.
Result GetDriveFreeBytes(platform::Path folder, uint64_t* freeBytes, platform::Env& env);

}  // namespace qdprojectdb::store

#endif  // QDPROJECTDB_STORE_BIN_FILE_H_
