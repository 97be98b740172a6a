// The one interface between the library and the operating system: files and
// folders with their listings, free space, the files handed to the database
// engine, the settings store in place of the registry, and module loading.
// Code pages live beside it in codepage.h.
//
// Paths cross this interface as 8-bit text in the process's multibyte code
// page, formed by the library with '\' as separator; the implementation turns
// each '\' that is not the trail byte of a double-byte character into the
// native separator at the system call.
//
// Where the host's folders end: every path call takes a Path, which says how
// much of the text is given. The given part is a folder a host named (a
// project folder, a tool project's folder) with everything above it, and is
// taken as the system resolves it, symbolic links and all. Below it the
// platform resolves each element itself, from a descriptor of the given
// folder, and follows no symbolic link: a link met there is refused (ELOOP)
// by every call that would go through it, and a ".." element is refused too.
// A call that names the entry itself (removal, description) handles a link
// as an entry of its own. The library forms every path below a project or a
// tool project as Path(whole, length of the project folder); a plain string
// is given whole.
//
// Every file and path call that can fail returns a Status (failure.h): its
// result code and its cause, which is also noted as the thread's last
// failure.
//
// Env::Default() is safe to use from any thread; a File or FolderListing
// serves one caller at a time.
#ifndef QDPROJECTDB_PLATFORM_ENV_H_
#define QDPROJECTDB_PLATFORM_ENV_H_

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/failure.h"
#include "platform/result.h"

namespace qdprojectdb::platform {

// A path and the length of its given part (see above).
class Path {
public:
    Path(std::string_view text) : text_(text), given_(text.size()) {}  // NOLINT: given whole
    Path(const std::string& text) : Path(std::string_view(text)) {}    // NOLINT: given whole
    Path(const char* text) : Path(std::string_view(text)) {}           // NOLINT: given whole
    // The first given bytes of text (at most all of them) are given.
    Path(std::string_view text, size_t given) : text_(text), given_(std::min(given, text.size())) {}

    std::string_view text() const { return text_; }
    size_t given() const { return given_; }
    // The first length bytes, with as much of the given part as they hold.
    Path Prefix(size_t length) const { return Path(text_.substr(0, length), given_); }

private:
    std::string_view text_;
    size_t given_;
};

// Whether every replacement of a file (OpenMode::kReplace, CopySingleFile) also
// flushes the new file and its folder to the disk before it reports success,
// so that it survives a power cut; off by default. Process-wide. The library
// flushes what it writes in place or makes by other calls with File::Sync
// and Env::SyncFolder while this is on.
void SetWriteThrough(bool on);
bool WriteThrough();

// Attribute bits as a folder listing reports them.
constexpr uint32_t kAttributeReadOnly = 0x01;
constexpr uint32_t kAttributeHidden = 0x02;
constexpr uint32_t kAttributeDirectory = 0x10;
constexpr uint32_t kAttributeArchive = 0x20;

// How NewFile opens a file. Each opens for reading and writing, shared with
// nobody: the open fails while another open file description, in this process
// or another, holds the file.
enum class OpenMode {
    // The file must exist; it is neither created nor truncated. Once the
    // lock is held the name must still lead to the file, so that a write
    // never goes into a file another writer's replacement took off its name.
    kExisting,
    // As kExisting, for a caller that only reads: the name is not looked up
    // again, so a file replaced meanwhile is read whole as it was, one
    // version earlier. Nothing is ever written through it.
    kExistingToRead,
    kCreate,    // created when missing, truncated to 0 once the lock is held
    // New content for the file, which appears only whole: writes go to a
    // temporary file in the same folder (a name of ReplacementNameOf, a dot
    // name, which listings leave to the platform) that is its writer's alone
    // and held before anyone can take it for a leftover; Close() renames it
    // over the file while the old file (when there is one) is held, with the
    // old file's permission bits, and only where the name still leads to the
    // old file (a file that was missing must still be missing: another
    // writer's new file is never overwritten unseen). Read and GetLength see
    // the old file (nothing for a new one); Write, SetLength and Seek work on
    // the new content. A failed Write or SetLength spoils the replacement:
    // Close() then fails and, like a file let go without Close(), leaves the
    // old file exactly as it was and removes the temporary file. A temporary
    // file that a killed writer left, held by nobody, is removed by a later
    // replacement of the same file that meets it.
    kReplace,
};

// The suffix of a replacement's temporary file.
constexpr std::string_view kReplacementSuffix = ".qdtmp";
// The temporary names a replacement of one file tries first, in order, before
// it draws random ones: a killed writer's leftover lies under one of these, so
// the next writer meets it.
constexpr uint32_t kReplacementSlots = 4;
// The name of the temporary file that replaces the file name on a writer's
// attempt-th try: ".NAME.XXXXXXXX.qdtmp", XXXXXXXX eight hexadecimal digits
// (the slot number for the first kReplacementSlots tries, then random). At
// 17 bytes or more it is longer than any data name (12 bytes), so no item is
// ever another item's temporary file.
std::string ReplacementNameOf(std::string_view name, uint32_t attempt);
// Whether name has the form of ReplacementNameOf's names.
bool IsReplacementName(std::string_view name);
// The name of the file that the temporary file name replaces; empty when
// name is none.
std::string_view ReplacedNameOf(std::string_view name);

// One open file, positioned at 0 when opened. Move-only through unique_ptr;
// the destructor closes quietly. After a write, call Close() and check it.
class File {
public:
    File() = default;
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    virtual ~File() = default;

    // Reads up to n bytes at the position into buffer and advances. Stores the
    // count read (less than n only at the end of the file). Failure:
    // DBERR_FILE_READ, *bytesRead unchanged.
    virtual Status Read(void* buffer, size_t n, size_t* bytesRead) = 0;
    // Writes all n bytes at the position and advances. Failure: DBERR_WRITE,
    // or DBERR_DISK_FULL when the volume took nothing more (part of the bytes
    // may have landed).
    virtual Status Write(const void* buffer, size_t n) = 0;
    // Moves the position to offset bytes from the start. Failure (a negative
    // offset among them): DBERR_FILE_SEEK.
    virtual Status Seek(int64_t offset) = 0;
    // The file's length in bytes. Failure: DBERR_FILE_READ.
    virtual Status GetLength(uint64_t* length) = 0;
    // Makes the file exactly length bytes long. Failure: DBERR_WRITE, or
    // DBERR_DISK_FULL as for Write.
    virtual Status SetLength(uint64_t length) = 0;
    // Puts what was written to the file, and its length, on the disk before
    // it returns (a replacement's new content, which Close flushes itself
    // under write-through). Failure: DBERR_WRITE, or DBERR_DISK_FULL as for
    // Write.
    virtual Status Sync() = 0;
    // Releases the lock and the descriptor (and puts a replacement in place).
    // Failure: DBERR_FILE_CLOSE, or DBERR_DISK_FULL when a replacement found
    // the volume full; the file counts as closed either way. Closing a closed
    // file returns 0.
    virtual Status Close() = 0;
    // Reads up to n bytes at offset into buffer, leaving the position alone,
    // and stores the count read (less than n only at the end of the file).
    // Implementations that override it are safe to call from several threads
    // at once; this default goes through Seek and Read, and is not.
    // Failure: DBERR_FILE_READ or DBERR_FILE_SEEK, *bytesRead unchanged.
    virtual Status ReadAt(uint64_t offset, void* buffer, size_t n, size_t* bytesRead) {
        if (offset > static_cast<uint64_t>(INT64_MAX)) return DBERR_FILE_SEEK;
        Status result = Seek(static_cast<int64_t>(offset));
        return result.ok() ? Read(buffer, n, bytesRead) : result;
    }
};

// The most first bytes FolderListing::NextWithHead reads of a file.
constexpr size_t kMaxListedHead = 64;

// One entry of a folder listing.
struct FolderEntry {
    std::string name;     // name without folder
    uint32_t attributes;  // kAttribute... bits
    uint64_t size;        // bytes; 0 for a folder
    uint16_t fatDate;     // last write, local time, FAT date (years from 1980)
    uint16_t fatTime;     // last write, local time, FAT time (two-second steps)
    bool regularFile;     // a regular file: the only kind the library opens
};

// What a listed entry is, told without following it (NextAnyEntry).
enum class EntryKind : uint8_t {
    kFile,    // a regular file
    kFolder,  // a folder
    kLink,    // a symbolic link, never followed
    kOther,   // a device node, FIFO or socket: never opened
};

// The entries of one folder that match a pattern, in name order (bytes
// compared after folding ASCII letters to upper case, the same on every
// machine). "." and ".." come first when the pattern matches them, as on the
// platform whose listings the library mirrors; callers skip names that begin
// with '.'. Symbolic links are left out by every call but NextAnyName, so a
// count and a fill agree; a device node, FIFO or socket is listed but never
// opened.
class FolderListing {
public:
    FolderListing() = default;
    FolderListing(const FolderListing&) = delete;
    FolderListing& operator=(const FolderListing&) = delete;
    virtual ~FolderListing() = default;

    // Fills entry with the next match; false when there is none left. An entry
    // that vanished since the folder was read is passed over.
    virtual bool Next(FolderEntry* entry) = 0;
    // The next match's name alone, without asking the system about the entry
    // (for counting); false when there is none left.
    virtual bool NextName(std::string* name) = 0;
    // The same, symbolic links included: for removal, which must see every
    // entry to empty a folder.
    virtual bool NextAnyName(std::string* name) = 0;
    // The same with the entry's kind and, for a regular file, its size (0
    // for the other kinds), asked without following a link: for checkers
    // that must see what a folder holds. An entry that vanished since the
    // folder was read is passed over.
    virtual bool NextAnyEntry(std::string* name, EntryKind* kind, uint64_t* size) = 0;
    // For a caller that reads the first bytes of every file it lists (the
    // comment in a data file's header): the next match whose name wanted
    // accepts, the others passed over unasked. A wanted regular file is
    // opened as Env::NewFile opens an existing file, its first bytes (up to
    // headSize, at most kMaxListedHead) are read into head while it is held,
    // and *entry describes the open file. An entry that is no regular file,
    // or cannot be opened so (held by another open, read-only) or read, gets
    // *headBytes 0 and *entry as Next gives it. Nothing stays open when the
    // call returns. False when no wanted match is left.
    virtual bool NextWithHead(const std::function<bool(std::string_view)>& wanted,
                              size_t headSize, FolderEntry* entry, char* head,
                              size_t* headBytes) = 0;
};

// A key of the settings store that stands in for HKEY_LOCAL_MACHINE.
class RegistryKey {
public:
    RegistryKey() = default;
    RegistryKey(const RegistryKey&) = delete;
    RegistryKey& operator=(const RegistryKey&) = delete;
    virtual ~RegistryKey() = default;

    // Reads a value as RegQueryValueExA does: *size is the capacity of buffer
    // on entry and the bytes stored, terminator included, on return. False
    // when the value is missing or does not fit (buffer then unspecified).
    virtual bool QueryValue(std::string_view name, char* buffer, uint32_t* size) = 0;
};

// How a byte of a lock file is held.
enum class LockKind { kShared, kExclusive };
// What became of a try for a lock.
enum class LockOutcome {
    kTaken,
    kHeld,     // another open holds the byte in a way that conflicts
    kRefused,  // the system takes no such lock here (a volume without locks)
};

// Locks on bytes of a file (a lock file of our own, or a database file at
// offsets past any content it can have), which the processes working on
// one file agree on; taking them never reads or writes the file. Each open
// holds its locks apart from every other open, in this process or another;
// they go when it is destroyed or its process ends.
class LockFile {
public:
    LockFile() = default;
    LockFile(const LockFile&) = delete;
    LockFile& operator=(const LockFile&) = delete;
    virtual ~LockFile() = default;

    // Takes a lock of that kind on the byte at offset, which this open does
    // not hold; never waits.
    virtual LockOutcome TryLock(uint64_t offset, LockKind kind) = 0;
    // Lets go of the lock this open holds on the byte at offset.
    virtual void Unlock(uint64_t offset) = 0;
};

class Env {
public:
    Env() = default;
    Env(const Env&) = delete;
    Env& operator=(const Env&) = delete;
    virtual ~Env() = default;

    // The environment of this operating system; never destroyed.
    static Env& Default();

    // Opens path with exclusive sharing. Failure: DBERR_FILE_OPEN
    // (kExisting, kExistingToRead) or DBERR_FILE_CREATE (kCreate, kReplace); *file is left
    // empty. Only a regular file is opened.
    virtual Status NewFile(Path path, OpenMode mode, std::unique_ptr<File>* file) = 0;
    // Opens a regular file for reading and writing in place, shared with
    // every other open (OpenForReading's readers among them) and taking no
    // lock: for a database file whose writers agree through a LockFile.
    // With create, a missing file is made empty; a file is never truncated.
    // Failure: DBERR_FILE_OPEN; *file is left empty.
    virtual Status OpenShared(std::string_view path, bool create, std::unique_ptr<File>* file);
    // Opens the regular file at path for its locks, made empty when missing
    // if create is set (never truncated); a file this process may only read
    // is opened for shared locks alone. Failure: the cause; *lockFile is left
    // empty.
    virtual Status OpenLockFile(std::string_view path, bool create,
                                std::unique_ptr<LockFile>* lockFile);
    // Whether another program holds the existing file at path: on POSIX a
    // record lock or a flock on it, on Windows any open (an open shared with
    // nobody is refused). Asked without changing the file; a missing file is
    // not held. Failure: the cause when it cannot be told.
    virtual Status IsHeldElsewhere(std::string_view path, bool* held);
    // Opens an existing regular file for reading only, without taking or
    // honouring any lock, for readers of files that others may hold (database
    // files). Anything else (a folder, a FIFO, a device) is refused at once,
    // without waiting for it. Writes to the file fail. Failure:
    // DBERR_FILE_OPEN; *file is left empty.
    virtual Status OpenForReading(std::string_view path, std::unique_ptr<File>* file) = 0;

    // The kAttribute... bits of path (a symbolic link below the given part
    // is described as a file); fails when it does not exist.
    virtual Status GetAttributes(Path path, uint32_t* attributes) = 0;
    // Makes one folder whose parent exists; fails when it cannot be made.
    virtual Status CreateFolder(Path path) = 0;
    // Puts the entries of a folder (names made, renamed or removed in it) on
    // the disk before it returns, for write-through; fails when the folder
    // cannot be opened or flushed.
    virtual Status SyncFolder(Path path) = 0;
    // Removes an empty folder; fails otherwise.
    virtual Status RemoveFolder(Path path) = 0;
    // Removes one file (a symbolic link below the given part: the link
    // itself); fails when it is missing, a folder, held by another open, or
    // read-only.
    virtual Status RemoveFile(Path path) = 0;
    // Copies a regular file, keeping its modification time; the destination
    // is replaced as OpenMode::kReplace replaces a file, so it appears only
    // whole. With failIfExists an existing destination makes it fail;
    // otherwise the destination is overwritten. Fails when the source cannot
    // be read (held exclusively included) or the destination cannot be
    // written (held included).
    virtual Status CopySingleFile(Path source, Path destination, bool failIfExists) = 0;
    // Copies the files named (single names, neither "." nor "..") from the
    // folder from into the folder to, each as CopySingleFile copies it without
    // failIfExists; both folders are resolved once. Stops at the first
    // failure, leaving the files copied before it; no name, no work.
    virtual Status CopyFiles(Path from, Path to, const std::vector<std::string>& names) = 0;
    // Lists folder\namePattern, the pattern being the part after the last
    // separator ('*' and '?', without regard to case; "*.*" matches every
    // name). False when the folder cannot be read; an existing folder with no
    // match gives a listing without entries.
    virtual Status ListFolder(Path pattern, std::unique_ptr<FolderListing>* listing) = 0;
    // How many of the entries that ListFolder(pattern) would give have a name
    // that wanted accepts, without ordering them or asking about any. False
    // when the folder cannot be listed (*count then unchanged). This default
    // counts through ListFolder.
    virtual Status CountFolder(Path pattern, const std::function<bool(std::string_view)>& wanted,
                               size_t* count) {
        std::unique_ptr<FolderListing> listing;
        if (Status listed = ListFolder(pattern, &listing); !listed) return listed;
        size_t matches = 0;
        for (std::string name; listing->NextName(&name);) {
            if (wanted(name)) ++matches;
        }
        *count = matches;
        return Status();
    }
    // Free bytes for an unprivileged writer on the volume of path. False when
    // the volume cannot be asked about.
    virtual Status GetFreeBytes(Path path, uint64_t* freeBytes) = 0;
    // The same answer for a path whose folder holds file, a file this Env
    // opened: the open file lets the system answer without walking the path.
    // This default asks about the path.
    virtual Status GetFreeBytesBeside(Path path, File& file, uint64_t* freeBytes) {
        (void)file;
        return GetFreeBytes(path, freeBytes);
    }

    // The calls below go to each system's functions (file_type.h,
    // registry.h, module.h); test Envs override them.
    //
    // Files handed by name to a library with a file layer of its own (the
    // database engine), which opens them itself. Paths are native (the
    // system's form), taken as a host names them, symbolic links followed.
    //
    // Success when nativePath is a regular file. A folder, FIFO, device or
    // socket fails with its cause, as does a path that cannot be looked at:
    // opening a FIFO waits for a writer and opening a device may act on it,
    // so such paths are refused before anyone opens them.
    virtual Status CheckRegularFile(std::string_view operation, std::string_view nativePath);
    // Makes a new, empty file, or fails (an existing file included, which is
    // left untouched).
    virtual Status CreateEmptyFile(std::string_view operation, std::string_view nativePath);
    // Removes the file if there is one; for undoing what failed half-way, so
    // nothing is reported.
    virtual void RemoveFileIfThere(std::string_view nativePath);
    // The native path (in the process's multibyte code page) as SQLite's open
    // and file layer take it: the same bytes on POSIX, UTF-8 on Windows.
    virtual std::string PathForSqlite(std::string_view nativePath);

    // Opens a key of HKEY_LOCAL_MACHINE for reading values ("SOFTWARE\A\B",
    // compared without regard to case). False when the key does not exist.
    virtual bool OpenRegistryKey(std::string_view key, std::unique_ptr<RegistryKey>* out);
    // The settings store's calls behind the exported set-up calls, with the
    // codes of registry.h: the file that holds the store ("" the default),
    // one value read whole, and the changes.
    virtual int32_t UseRegistryFile(std::string_view path);
    virtual int32_t GetRegistryValue(std::string_view key, std::string_view name,
                                     std::string* value);
    virtual int32_t SetRegistryValue(std::string_view key, std::string_view name,
                                     std::string_view value);
    virtual int32_t DeleteRegistryValue(std::string_view key, std::string_view name);
    virtual int32_t DeleteRegistryKey(std::string_view key);

    // Loads a shared library; null when it cannot be loaded. Modules stay
    // loaded until the process ends.
    virtual void* LoadModule(std::string_view path);
    // The address of an exported symbol, or null.
    virtual void* FindSymbol(void* module, const char* name);
};

// Whether the process's standard stream (0 input, 1 output, 2 error) is a
// terminal, for hosts that show progress to a person only; false for any
// other number.
bool IsTerminal(int stream);

}  // namespace qdprojectdb::platform

#endif  // QDPROJECTDB_PLATFORM_ENV_H_
