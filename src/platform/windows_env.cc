// The Windows environment: files, folders, listings and free space through
// the Win32 calls the library was written against (CreateFileA, FindFirstFileA,
// CopyFileA, GetDiskFreeSpaceA, ...); the registry and module loading forward
// to their own files.
//
// Exclusive sharing is the system's own: every data file is opened with share
// mode 0, so a second open of a held file fails with a sharing violation in
// this process as in any other, and a held file can be neither removed nor
// replaced. Below the folder a host named, every element of a path is looked
// at before the path is used: ".." and names that Windows reads as something
// else (devices, streams) are refused, and a reparse point (a symbolic link
// or junction) on the way is refused as a link is on POSIX; the last element
// is opened with FILE_FLAG_OPEN_REPARSE_POINT and refused when it is one.
//
// Win32 error numbers become errno values (windows::ErrnoOf) before they are
// noted, so a failure's cause reads as it does on POSIX.
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/codepage.h"
#include "platform/codepage_system.h"
#include "platform/env.h"
#include "platform/env_rules.h"
#include "platform/failure.h"
#include "platform/path.h"
#include "platform/positioned_file.h"
#include "platform/replacement.h"
#include "platform/replacement_file.h"
#include "platform/sorted_listing.h"
#include "platform/walk.h"
#include "platform/windows_calls.h"
#include "platform/windows_parts.h"

namespace qdprojectdb::platform {

namespace windows {

int ErrnoOf(DWORD error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_DRIVE:
        case ERROR_BAD_NETPATH:
        case ERROR_BAD_NET_NAME:
        case ERROR_NO_MORE_FILES:
            return ENOENT;
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
            return EWOULDBLOCK;
        case ERROR_ACCESS_DENIED:
        case ERROR_WRITE_PROTECT:
        case ERROR_CURRENT_DIRECTORY:
            return EACCES;
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS:
            return EEXIST;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return ENOSPC;
        case ERROR_DIR_NOT_EMPTY:
            return ENOTEMPTY;
        case ERROR_DIRECTORY:
            return ENOTDIR;
        case ERROR_FILENAME_EXCED_RANGE:
        case ERROR_BUFFER_OVERFLOW:
            return ENAMETOOLONG;
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY:
            return ENOMEM;
        case ERROR_CANT_RESOLVE_FILENAME:
            return ELOOP;
        case ERROR_NEGATIVE_SEEK:
        case ERROR_SEEK:
            return EINVAL;
        case ERROR_READ_FAULT:
        case ERROR_WRITE_FAULT:
        case ERROR_CRC:
            return EIO;
        default:
            return EINVAL;
    }
}

Status Failure(std::string_view operation, std::string_view path, DWORD error) {
    return Status::FromErrno(operation, path, ErrnoOf(error));
}

}  // namespace windows

namespace {

using windows::Calls;
using windows::ErrnoOf;
using windows::Failure;
using windows::ScopedHandle;

// Notes why op failed on path for a Win32 error and returns its result code.
Status FailedWithWin32(Op op, std::string_view path, DWORD error) {
    return FailedWith(op, path, ErrnoOf(error));
}

bool IsElementSeparator(char c) { return c == '\\' || c == '/'; }

// The system splits a path by its ANSI code page, whatever the library's
// multibyte code page is.
bool IsSystemLeadByte(unsigned char byte) { return system::IsPathLeadByte(byte); }
constexpr PathReading kSystemReading{IsElementSeparator, IsSystemLeadByte};

// A path made ready for the *A calls: NUL-free, and below its given part
// checked an element at a time before any use. The last element is left to
// the caller, which opens or asks about it without following it (beneath()).
class Target {
public:
    Status Find(const Path& path, std::string_view operation) {
        const std::string_view text = path.text();
        path_.assign(text);
        if (text.find('\0') != std::string_view::npos) {
            return Status::Failed(operation, text, "holds a NUL byte");
        }
        Beneath below;
        if (Status read = below.Read(text, path.given(), kSystemReading, operation); !read) {
            return read;
        }
        beneath_ = below.any();
        namesFolder_ = below.namesFolder();
        // A folder on the way that is a reparse point would lead elsewhere:
        // refused as a symbolic link is.
        std::string folder;
        const bool entered = below.EnterFolders([&](size_t, size_t end) {
            folder.assign(text.substr(0, end));
            const DWORD attributes = ::GetFileAttributesA(folder.c_str());
            return attributes == INVALID_FILE_ATTRIBUTES ||
                   (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
        });
        if (!entered) return Status::FromErrno(operation, text, ELOOP);
        return Status();
    }

    const char* c_str() const { return path_.c_str(); }
    const std::string& text() const { return path_; }
    bool beneath() const { return beneath_; }
    // Whether the path ends in a separator below its given part: it names a
    // folder, never a file.
    bool namesFolder() const { return namesFolder_; }
    // The flags that keep the last element from being followed.
    DWORD openFlags() const { return beneath_ ? FILE_FLAG_OPEN_REPARSE_POINT : 0; }
    Status RefuseFolder(std::string_view operation) const {
        if (!namesFolder_) return Status();
        return Status::FromErrno(operation, path_, EISDIR);
    }

private:
    std::string path_;
    bool beneath_ = false;
    bool namesFolder_ = false;
};

// The largest count handed to one ReadFile or WriteFile.
constexpr DWORD kMaxTransfer = DWORD{1} << 30;

OVERLAPPED At(uint64_t offset) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    return at;
}

// Reads up to n bytes at offset into out; false with the Win32 error in
// *error. *got is the count read, less than n only at the end of the file.
bool ReadFullyAt(HANDLE file, char* out, size_t n, uint64_t offset, size_t* got, DWORD* error) {
    size_t total = 0;
    while (total < n) {
        OVERLAPPED at = At(offset + total);
        DWORD done = 0;
        const DWORD ask = static_cast<DWORD>(std::min<size_t>(n - total, kMaxTransfer));
        if (!Calls().readFile(file, out + total, ask, &done, &at)) {
            const DWORD failed = ::GetLastError();
            if (failed == ERROR_HANDLE_EOF) break;
            *error = failed;
            return false;
        }
        if (done == 0) break;  // end of file
        total += done;
    }
    *got = total;
    return true;
}

// Writes all n bytes at offset; false with the Win32 error in *error.
bool WriteAt(HANDLE file, const char* data, size_t n, uint64_t offset, DWORD* error) {
    while (n > 0) {
        OVERLAPPED at = At(offset);
        DWORD done = 0;
        const DWORD ask = static_cast<DWORD>(std::min<size_t>(n, kMaxTransfer));
        if (!Calls().writeFile(file, data, ask, &done, &at)) {
            *error = ::GetLastError();
            return false;
        }
        if (done == 0) {  // no progress: the volume takes nothing more
            *error = ERROR_DISK_FULL;
            return false;
        }
        data += done;
        n -= done;
        offset += done;
    }
    return true;
}

bool SetLengthOf(HANDLE file, uint64_t length) {
    FILE_END_OF_FILE_INFO end{};
    end.EndOfFile.QuadPart = static_cast<LONGLONG>(length);
    return Calls().setFileInformation(file, FileEndOfFileInfo, &end, sizeof end) != 0;
}

// What an open file is: a regular file of a disk, not a reparse point.
// Fills *info; false with the reason noted for operation.
Status CheckOpenedFile(HANDLE file, std::string_view operation, std::string_view path,
                       BY_HANDLE_FILE_INFORMATION* info) {
    if (::GetFileType(file) != FILE_TYPE_DISK) {
        return Status::Failed(operation, path, "is no regular file");
    }
    if (!Calls().getFileInformation(file, info)) {
        return Failure(operation, path, ::GetLastError());
    }
    if ((info->dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return Status::FromErrno(operation, path, EISDIR);
    }
    if ((info->dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        return Status::FromErrno(operation, path, ELOOP);
    }
    return Status();
}

uint64_t SizeOf(DWORD high, DWORD low) { return (static_cast<uint64_t>(high) << 32) | low; }

// The errno value for a failed open of path: a folder is refused as access
// denied, and is named as what it is, as on POSIX.
int OpenErrnoOf(const std::string& path, DWORD error) {
    if (error == ERROR_ACCESS_DENIED) {
        const DWORD attributes = ::GetFileAttributesA(path.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            return EISDIR;
        }
    }
    return ErrnoOf(error);
}

// Opens a data file for reading and writing, shared with nobody.
HANDLE OpenExclusive(const char* path, DWORD openFlags, DWORD disposition) {
    return Calls().createFile(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, disposition,
                              FILE_ATTRIBUTE_NORMAL | openFlags, nullptr);
}
HANDLE OpenExclusive(const Target& target, DWORD disposition) {
    return OpenExclusive(target.c_str(), target.openFlags(), disposition);
}

// An open handle of a data file, for PositionedFile: every transfer names
// its offset, so a seek costs no system call.
class OpenHandle : public ScopedHandle {
public:
    using Native = HANDLE;
    using ScopedHandle::ScopedHandle;

    bool open() const { return valid(); }
    Status ReadAt(uint64_t offset, void* out, size_t n, size_t* got, std::string_view path) {
        DWORD error = 0;
        if (!ReadFullyAt(get(), static_cast<char*>(out), n, offset, got, &error)) {
            return FailedWithWin32(Op::kRead, path, error);
        }
        return Status();
    }
    Status WriteAt(uint64_t offset, const void* data, size_t n, std::string_view path) {
        DWORD error = 0;
        if (!platform::WriteAt(get(), static_cast<const char*>(data), n, offset, &error)) {
            return FailedWithWin32(Op::kWrite, path, error);
        }
        return Status();
    }
    Status AskLength(uint64_t* length, std::string_view path) {
        LARGE_INTEGER size;
        if (!Calls().getFileSize(get(), &size)) {
            return FailedWithWin32(Op::kLength, path, ::GetLastError());
        }
        *length = static_cast<uint64_t>(size.QuadPart);
        return Status();
    }
    Status SetLength(uint64_t length, std::string_view path) {
        if (!SetLengthOf(get(), length)) {
            return FailedWithWin32(Op::kSetLength, path, ::GetLastError());
        }
        return Status();
    }
    Status Sync(std::string_view path) {
        if (!Calls().flushFileBuffers(get())) {
            return FailedWithWin32(Op::kSync, path, ::GetLastError());
        }
        return Status();
    }
    Status Close(std::string_view path) {
        if (!Calls().closeHandle(Release())) {
            return FailedWithWin32(Op::kClose, path, ::GetLastError());
        }
        return Status();
    }
    // Asked about by path here (Env::GetFreeBytesBeside's default).
    bool GetVolumeFreeBytes(uint64_t*) const {
        errno = ENOSYS;
        return false;
    }
};
using WindowsFile = PositionedFile<OpenHandle>;

}  // namespace

std::unique_ptr<File> windows::NewSharedFile(HANDLE handle, std::string_view path) {
    return std::make_unique<WindowsFile>(handle, path);
}

namespace {

// The folder part of a path and its last element (the path split at its
// last separator).
void SplitLast(const std::string& path, std::string* folder, std::string* name) {
    size_t cut = std::string::npos;
    for (size_t i = 0; i < path.size(); ++i) {
        const auto c = static_cast<unsigned char>(path[i]);
        if (IsElementSeparator(path[i])) {
            cut = i;
        } else if (IsSystemLeadByte(c) && i + 1 < path.size()) {
            ++i;
        }
    }
    if (cut == std::string::npos) {
        folder->clear();
        *name = path;
    } else {
        *folder = path.substr(0, cut + 1);
        *name = path.substr(cut + 1);
    }
}

// The replacement of one file on Windows. An open by name shared with nobody
// holds the file it opened, which no rename can take off its name meanwhile:
// the open is the lock, and a name needs no check that it still leads to the
// file. The temporary file is made new and shared with nobody, so it is
// never another writer's, and Commit renames that very file through its
// handle.
class WindowsReplacement final : public HandleReplacement<OpenHandle> {
public:
    ~WindowsReplacement() override { Discard(); }

    Status Begin(const Target& target, std::string_view operation, bool expectNone) {
        std::string name;
        SplitLast(target.text(), &folder_, &name);
        openFlags_ = target.openFlags();
        return Replacement::Begin(target.text(), name, operation, expectNone);
    }

    const std::string& temporaryPath() const { return temporaryPath_; }
    // Lets go of the temporary file's handle, for a caller that fills it by
    // name (CopyFileA); the file itself stays until Commit or Discard.
    void LetTempGo() { temp_.Reset(); }

private:
    static bool Failed(SystemError* error) {
        *error = ::GetLastError();
        return false;
    }

    Status FailureOf(std::string_view operation, SystemError error) const override {
        return Failure(operation, path(), error);
    }

    Met OpenOld(SystemError* error) override {
        old_.Reset(OpenExclusive(path().c_str(), openFlags_, OPEN_EXISTING));
        if (old_.open()) return Met::kDone;
        *error = ::GetLastError();
        return *error == ERROR_FILE_NOT_FOUND ? Met::kNothing : Met::kFailed;
    }
    Status LockOld(std::string_view operation) override {
        BY_HANDLE_FILE_INFORMATION info;
        if (Status checked = CheckOpenedFile(old_.get(), operation, path(), &info); !checked) {
            return checked;
        }
        oldLength_ = SizeOf(info.nFileSizeHigh, info.nFileSizeLow);
        return Status();
    }
    Met CreateTemp(SystemError* error) override {
        temporaryPath_ = folder_ + temporary();
        temp_.Reset(Calls().createFile(
            temporaryPath_.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
            FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
        if (temp_.open()) return Met::kDone;
        *error = ::GetLastError();
        // Held by a writer at work, or a leftover, or anything else there.
        return *error == ERROR_FILE_EXISTS || *error == ERROR_ALREADY_EXISTS ||
                       *error == ERROR_ACCESS_DENIED || *error == ERROR_SHARING_VIOLATION
                   ? Met::kOther
                   : Met::kFailed;
    }
    // DeleteFileA fails on a file another open holds, and a folder or link
    // planted there is passed by.
    bool RemoveLeftover() override {
        const DWORD attributes = ::GetFileAttributesA(temporaryPath_.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES ||
            (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
            return false;
        }
        if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) {
            (void)::SetFileAttributesA(temporaryPath_.c_str(),
                                       attributes & ~FILE_ATTRIBUTE_READONLY);
        }
        return Calls().deleteFile(temporaryPath_.c_str()) != 0;
    }
    // A temporary file filled by name is held again for the flush and the
    // rename.
    bool HoldTempAgain(SystemError* error) override {
        if (temp_.open()) return true;
        temp_.Reset(Calls().createFile(temporaryPath_.c_str(),
                                       GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr,
                                       OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
        return temp_.open() || Failed(error);
    }
    bool SyncTemp(SystemError* error) override {
        return Calls().flushFileBuffers(temp_.get()) || Failed(error);
    }
    Met Rename(bool noReplace, SystemError* error) override {
        // The old file must be let go for the rename to replace it: a plain
        // rename never replaces an open file. A writer that opens it in that
        // moment and still holds it makes the rename fail; one that writes in
        // place and lets go within that moment is replaced unseen.
        old_.Reset();
        if (RenameHeld(noReplace)) return Met::kDone;
        *error = ::GetLastError();
        if (*error == ERROR_ALREADY_EXISTS) *error = ERROR_FILE_EXISTS;
        return Met::kFailed;
    }
    bool CloseTemp(SystemError* error) override {
        return Calls().closeHandle(temp_.Release()) || Failed(error);
    }
    // A file shared with nobody is removed by name once let go.
    void RemoveTemp() override {
        temp_.Reset();
        (void)Calls().deleteFile(temporaryPath_.c_str());
    }

    // Renames the held temporary file to the file's name through its own
    // handle, so that what goes in place is this writer's file; a system
    // without the call moves it by name once it is let go.
    bool RenameHeld(bool noReplace) {
        // The call takes the system's own form of a whole path.
        std::wstring target;
        const int wide = ::MultiByteToWideChar(CP_ACP, 0, path().c_str(), -1, nullptr, 0);
        if (wide > 0) {
            std::wstring given(static_cast<size_t>(wide), L'\0');
            if (::MultiByteToWideChar(CP_ACP, 0, path().c_str(), -1, &given[0], wide) > 0) {
                const DWORD full = ::GetFullPathNameW(given.c_str(), 0, nullptr, nullptr);
                std::wstring whole(full, L'\0');
                if (full > 0 &&
                    ::GetFullPathNameW(given.c_str(), full, &whole[0], nullptr) + 1 == full) {
                    whole.resize(full - 1);
                    target = L"\\??\\" + whole;
                }
            }
        }
        if (!target.empty()) {
            std::vector<char> storage(sizeof(FILE_RENAME_INFO) +
                                      (target.size() + 1) * sizeof(WCHAR));
            auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(storage.data());
            rename->ReplaceIfExists = noReplace ? FALSE : TRUE;
            rename->RootDirectory = nullptr;
            rename->FileNameLength = static_cast<DWORD>(target.size() * sizeof(WCHAR));
            std::memcpy(rename->FileName, target.c_str(), (target.size() + 1) * sizeof(WCHAR));
            if (Calls().setFileInformation(temp_.get(), FileRenameInfo, rename,
                                           static_cast<DWORD>(storage.size()))) {
                return true;
            }
            const DWORD error = ::GetLastError();
            if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS ||
                error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION) {
                return false;
            }
        }
        temp_.Reset();
        DWORD flags = noReplace ? 0 : MOVEFILE_REPLACE_EXISTING;
        if (WriteThrough()) flags |= MOVEFILE_WRITE_THROUGH;
        return Calls().moveFile(temporaryPath_.c_str(), path().c_str(), flags) != 0;
    }

    std::string folder_;  // with its separator, or empty
    std::string temporaryPath_;
    DWORD openFlags_ = 0;
};

// The listing's attribute bits of an entry the system describes: the rules
// every system shares, and the system's own hidden bit.
uint32_t AttributesOfEntry(DWORD attributes, std::string_view name) {
    const bool reparse = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    const bool folder = !reparse && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    uint32_t bits = AttributesOf(folder, (attributes & FILE_ATTRIBUTE_READONLY) == 0, name);
    if ((attributes & FILE_ATTRIBUTE_HIDDEN) != 0) bits |= kAttributeHidden;
    return bits;
}

// The kind of a listed entry, kept before its name.
enum Kind : char { kFile = 'f', kFolder = 'd', kLink = 'l', kDevice = 'v' };

Kind KindOf(DWORD attributes) {
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return kLink;
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return kFolder;
    if ((attributes & FILE_ATTRIBUTE_DEVICE) != 0) return kDevice;
    return kFile;
}

// The local FAT date and time of a file time: FileTimeToLocalFileTime, then
// FileTimeToDosDateTime; a time that it cannot hold (before 1980, after 2107)
// is pinned to the nearest end by the shared rule.
void StampOf(const FILETIME& written, uint16_t* fatDate, uint16_t* fatTime) {
    FILETIME local;
    WORD date = 0, time = 0;
    if (::FileTimeToLocalFileTime(&written, &local) &&
        ::FileTimeToDosDateTime(&local, &date, &time)) {
        *fatDate = date;
        *fatTime = time;
        return;
    }
    SYSTEMTIME broken;
    if (!::FileTimeToLocalFileTime(&written, &local) || !::FileTimeToSystemTime(&local, &broken)) {
        ToFatDateTime(nullptr, fatDate, fatTime);
        return;
    }
    LocalTime when{broken.wYear, broken.wMonth, broken.wDay,
                   broken.wHour, broken.wMinute, broken.wSecond};
    ToFatDateTime(&when, fatDate, fatTime);
}

// A listing holds the matching names only, packed in one buffer (each
// after the byte of its kind); each entry is described when Next reaches it
// (GetFileAttributesExA: the find data's attributes, size and time once
// more), so a folder of thousands of files costs little more than their
// names, and an entry that vanished meanwhile is passed over. NextWithHead
// opens each wanted file as NewFile would and describes the open file.
class WindowsFolderListing final : public SortedListing {
public:
    WindowsFolderListing(std::string folder, ListedNames names)
        : SortedListing(std::move(names), kLink), folder_(std::move(folder)) {}

private:
    bool DescribeAny(const char* name, EntryKind* kind, uint64_t* size) override {
        path_.assign(folder_).append(name);
        WIN32_FILE_ATTRIBUTE_DATA data;
        if (!::GetFileAttributesExA(path_.c_str(), GetFileExInfoStandard, &data)) return false;
        const Kind found = KindOf(data.dwFileAttributes);
        *size = found == kFile ? SizeOf(data.nFileSizeHigh, data.nFileSizeLow) : 0;
        *kind = found == kFile     ? EntryKind::kFile
                : found == kFolder ? EntryKind::kFolder
                : found == kLink   ? EntryKind::kLink
                                   : EntryKind::kOther;
        return true;
    }

    bool DescribeWithHead(const char* name, unsigned char kind, FolderEntry* entry, char* head,
                          size_t headSize, size_t* headBytes) override {
        *headBytes = 0;
        if (kind == kFile && ReadHead(name, entry, head, headSize, headBytes)) return true;
        return Describe(name, entry);
    }

    // Asks the system about one entry by name; false when it has vanished
    // or has become a reparse point.
    bool Describe(const char* name, FolderEntry* entry) override {
        path_.assign(folder_).append(name);
        WIN32_FILE_ATTRIBUTE_DATA data;
        if (!::GetFileAttributesExA(path_.c_str(), GetFileExInfoStandard, &data)) return false;
        if (KindOf(data.dwFileAttributes) == kLink) return false;
        Fill(name, data.dwFileAttributes, SizeOf(data.nFileSizeHigh, data.nFileSizeLow),
             data.ftLastWriteTime, entry);
        return true;
    }

    void Fill(const char* name, DWORD attributes, uint64_t size, const FILETIME& written,
              FolderEntry* entry) {
        entry->name = name;
        entry->attributes = AttributesOfEntry(attributes, entry->name);
        const Kind kind = KindOf(attributes);
        entry->size = kind == kFolder ? 0 : size;
        entry->regularFile = kind == kFile;
        Stamp(
            static_cast<int64_t>((uint64_t{written.dwHighDateTime} << 32) | written.dwLowDateTime),
            [&written](uint16_t* fatDate, uint16_t* fatTime) {
                StampOf(written, fatDate, fatTime);
            },
            entry);
    }

    // Opens the file as Env::NewFile opens an existing one and reads its
    // head while it is held; false, with nothing filled, when it cannot be
    // had (held, read-only, gone), which lists it with a blank head.
    bool ReadHead(const char* name, FolderEntry* entry, char* head, size_t headSize,
                  size_t* headBytes) {
        path_.assign(folder_).append(name);
        ScopedHandle file(Calls().createFile(
            path_.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
            FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
        if (!file.valid()) return false;
        BY_HANDLE_FILE_INFORMATION info;
        if (::GetFileType(file.get()) != FILE_TYPE_DISK ||
            !Calls().getFileInformation(file.get(), &info) ||
            (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) !=
                0) {
            return false;
        }
        Fill(name, info.dwFileAttributes, SizeOf(info.nFileSizeHigh, info.nFileSizeLow),
             info.ftLastWriteTime, entry);
        size_t got = 0;
        DWORD error = 0;
        if (ReadFullyAt(file.get(), head, headSize, 0, &got, &error)) *headBytes = got;
        return true;
    }

    std::string folder_;  // with its separator at the end
    std::string path_;
};

// Closes a FindFirstFileA search.
class ScopedFind {
public:
    explicit ScopedFind(HANDLE find) : find_(find) {}
    ScopedFind(const ScopedFind&) = delete;
    ScopedFind& operator=(const ScopedFind&) = delete;
    ~ScopedFind() {
        if (find_ != INVALID_HANDLE_VALUE) (void)::FindClose(find_);
    }

private:
    HANDLE find_;
};

constexpr std::string_view kCopy = "copy";

// The source of a copy: an existing regular file, not a reparse point below
// the given part.
Status CheckCopySource(const Target& source) {
    const DWORD attributes = ::GetFileAttributesA(source.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        return Failure(kCopy, source.text(), ::GetLastError());
    }
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 && source.beneath()) {
        return Status::FromErrno(kCopy, source.text(), ELOOP);
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return Status::FromErrno(kCopy, source.text(), EISDIR);
    }
    if ((attributes & FILE_ATTRIBUTE_DEVICE) != 0) {
        return Status::Failed(kCopy, source.text(), "is no regular file");
    }
    return Status();
}

// Copies source to destination with CopyFileA, into a temporary file beside
// the destination that then takes its place, so the destination appears
// only whole; the held destination keeps its bytes, and a copy onto the
// source itself fails against the hold. CopyFileA keeps the source's
// modification time; the copy is left writable, as on every system.
Status CopyChecked(const Target& source, const Target& destination, bool failIfExists) {
    if (failIfExists && ::GetFileAttributesA(destination.c_str()) != INVALID_FILE_ATTRIBUTES) {
        return Status::FromErrno(kCopy, destination.text(), EEXIST);
    }
    WindowsReplacement replacement;
    if (Status begun = replacement.Begin(destination, kCopy, failIfExists); !begun) return begun;
    replacement.LetTempGo();
    if (!Calls().copyFile(source.c_str(), replacement.temporaryPath().c_str(), FALSE)) {
        const DWORD error = ::GetLastError();
        Status failed = Failure(kCopy, source.text(), error);
        replacement.Discard();
        return failed;
    }
    const DWORD attributes = ::GetFileAttributesA(replacement.temporaryPath().c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
        (void)::SetFileAttributesA(replacement.temporaryPath().c_str(),
                                   attributes & ~FILE_ATTRIBUTE_READONLY);
    }
    return replacement.Commit(kCopy, failIfExists);
}

// The disposition class and flags of Windows 10 (1709 and later), which
// mingw-w64 declares only for builds that require that version.
constexpr auto kFileDispositionInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(21);
constexpr DWORD kDispositionDelete = 0x1;
constexpr DWORD kDispositionPosixSemantics = 0x2;
struct DispositionEx {
    DWORD flags;
};

// Renames the open file within its folder to name (a single element: the
// system keeps it in the same folder), never over another file.
bool RenameInItsFolder(HANDLE file, const std::wstring& name) {
    const size_t bytes = name.size() * sizeof(wchar_t);
    std::vector<char> buffer(offsetof(FILE_RENAME_INFO, FileName) + bytes + sizeof(wchar_t));
    auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    rename->ReplaceIfExists = FALSE;
    rename->RootDirectory = nullptr;
    rename->FileNameLength = static_cast<DWORD>(bytes);
    std::memcpy(rename->FileName, name.c_str(), bytes + sizeof(wchar_t));
    return Calls().setFileInformation(file, FileRenameInfo, rename,
                                      static_cast<DWORD>(buffer.size())) != 0;
}

// A name of the file's folder for a file on its way out: a dot name longer
// than any data name, a new one for each call in this process.
std::wstring AsideName() {
    static std::atomic<unsigned> next{0};
    char name[48];
    std::snprintf(name, sizeof name, ".qd-removed-%08lx-%08x",
                  static_cast<unsigned long>(::GetCurrentProcessId()), next++);
    return std::wstring(name, name + std::strlen(name));
}

// Removes a regular file so that its name is free at once. DeleteFileA only
// marks a file for removal while another program holds it open with delete
// sharing: the name stays until that program lets go, and blocks the next
// write. So the file is opened for deletion (a holder that shares no
// deletion, as the library's own opens, makes that fail with a sharing
// violation, as DeleteFileA would) and removed with the system's POSIX
// semantics, which free the name at once. Where the system or its file
// system has none (before Windows 10 1709, FAT, Wine), the file is renamed
// aside to a hidden name of its folder first, then marked for removal: only
// that name stays until the holder lets go.
Status RemoveFreeingTheName(const Target& target, std::string_view operation) {
    ScopedHandle file(Calls().createFile(
        target.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
        OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!file.valid()) return Failure(operation, target.text(), ::GetLastError());
    DispositionEx posix{kDispositionDelete | kDispositionPosixSemantics};
    if (Calls().setFileInformation(file.get(), kFileDispositionInfoEx, &posix, sizeof posix)) {
        return Status();
    }
    constexpr unsigned kAttempts = 16;  // names a crashed process may have left
    for (unsigned attempt = 0;; ++attempt) {
        if (RenameInItsFolder(file.get(), AsideName())) break;
        const DWORD error = ::GetLastError();
        if (error != ERROR_ALREADY_EXISTS || attempt + 1 == kAttempts) {
            return Failure(operation, target.text(), error);
        }
    }
    FILE_DISPOSITION_INFO disposition{TRUE};
    if (!Calls().setFileInformation(file.get(), FileDispositionInfo, &disposition,
                                    sizeof disposition)) {
        const DWORD error = ::GetLastError();
        std::u16string original;
        CodePageToWide(static_cast<int32_t>(::GetACP()), LastElement(target.text()), &original);
        (void)RenameInItsFolder(file.get(), std::wstring(original.begin(), original.end()));
        return Failure(operation, target.text(), error);  // back under its name, if it can be
    }
    return Status();
}

// A path joined from a folder and one name.
std::string Joined(std::string_view folder, std::string_view name) {
    std::string path(folder);
    if (!path.empty() && !IsElementSeparator(path.back())) path += '\\';
    path.append(name);
    return path;
}

// Finds path for operation and makes call(target) on what it names, a Win32
// call that is false with the reason in GetLastError.
template <typename Call>
Status ByName(Path path, std::string_view operation, Call call) {
    Target target;
    if (Status found = target.Find(path, operation); !found) return found;
    if (!call(target)) return Failure(operation, target.text(), ::GetLastError());
    return Status();
}

class WindowsEnv final : public Env {
public:
    Status NewFile(Path path, OpenMode mode, std::unique_ptr<File>* file) override {
        file->reset();
        const bool existing = mode == OpenMode::kExisting || mode == OpenMode::kExistingToRead;
        const Op op = existing ? Op::kOpen : Op::kCreate;
        Target target;
        Status found = target.Find(path, NameOf(op));
        if (found) found = target.RefuseFolder(NameOf(op));
        if (!found) return FailedAs(op, std::move(found));
        if (mode == OpenMode::kReplace) {
            auto replacement = std::make_unique<WindowsReplacement>();
            if (Status begun = replacement->Begin(target, NameOf(op), false); !begun) {
                return FailedAs(op, std::move(begun));
            }
            *file = std::make_unique<ReplacementFile>(std::move(replacement));
            return Status();
        }
        ScopedHandle handle(
            OpenExclusive(target, existing ? OPEN_EXISTING : OPEN_ALWAYS));
        if (!handle.valid()) {
            return FailedWith(op, target.text(), OpenErrnoOf(target.text(), ::GetLastError()));
        }
        BY_HANDLE_FILE_INFORMATION info;
        if (Status checked = CheckOpenedFile(handle.get(), NameOf(op), target.text(), &info);
            !checked) {
            return FailedAs(op, std::move(checked));
        }
        uint64_t length = SizeOf(info.nFileSizeHigh, info.nFileSizeLow);
        // Emptied only now that it is held: nobody else's file is cut.
        if (mode == OpenMode::kCreate && length != 0) {
            if (!SetLengthOf(handle.get(), 0)) {
                return FailedWithWin32(op, target.text(), ::GetLastError());
            }
            length = 0;
        }
        *file = std::make_unique<WindowsFile>(handle.Release(), length, target.text());
        return Status();
    }

    // Shared with every other reader and writer, as a database engine's
    // files are; a file that another holds with share mode 0 still fails.
    Status OpenForReading(std::string_view path, std::unique_ptr<File>* file) override {
        file->reset();
        const std::string terminated(path);
        if (path.find('\0') != std::string_view::npos) {
            return FailedWith(Op::kOpen, terminated, EINVAL);
        }
        ScopedHandle handle(
            Calls().createFile(terminated.c_str(), GENERIC_READ,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!handle.valid()) {
            return FailedWith(Op::kOpen, terminated, OpenErrnoOf(terminated, ::GetLastError()));
        }
        BY_HANDLE_FILE_INFORMATION info;
        if (::GetFileType(handle.get()) != FILE_TYPE_DISK ||
            !Calls().getFileInformation(handle.get(), &info)) {
            return FailedAs(Op::kOpen,
                            Status::Failed(NameOf(Op::kOpen), terminated, "is no regular file"));
        }
        *file = std::make_unique<WindowsFile>(
            handle.Release(), SizeOf(info.nFileSizeHigh, info.nFileSizeLow), terminated);
        return Status();
    }

    Status GetAttributes(Path path, uint32_t* attributes) override {
        DWORD found = INVALID_FILE_ATTRIBUTES;
        if (Status described = ByName(path, "describe",
                                      [&found](const Target& target) {
                                          found = ::GetFileAttributesA(target.c_str());
                                          return found != INVALID_FILE_ATTRIBUTES;
                                      });
            !described) {
            return described;
        }
        *attributes = AttributesOfEntry(found, LastElement(path.text()));
        return Status();
    }

    Status CreateFolder(Path path) override {
        return ByName(path, "create folder", [](const Target& target) {
            return ::CreateDirectoryA(target.c_str(), nullptr) != 0;
        });
    }

    // A folder opened for writing (FILE_FLAG_BACKUP_SEMANTICS opens a
    // folder) takes FlushFileBuffers, which on NTFS puts its entries on the
    // disk.
    Status SyncFolder(Path path) override {
        constexpr std::string_view kOperation = "flush folder";
        Target target;
        if (Status found = target.Find(path, kOperation); !found) return found;
        ScopedHandle folder(Calls().createFile(
            target.c_str(), GENERIC_READ | GENERIC_WRITE,
            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
            FILE_FLAG_BACKUP_SEMANTICS | target.openFlags(), nullptr));
        if (!folder.valid() || !Calls().flushFileBuffers(folder.get())) {
            return Failure(kOperation, target.text(), ::GetLastError());
        }
        return Status();
    }

    Status RemoveFolder(Path path) override {
        return ByName(path, "remove folder",
                      [](const Target& target) { return ::RemoveDirectoryA(target.c_str()) != 0; });
    }

    Status RemoveFile(Path path) override {
        constexpr std::string_view kOperation = "remove";
        Target target;
        if (Status found = target.Find(path, kOperation); !found) return found;
        const DWORD attributes = ::GetFileAttributesA(target.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES) {
            return Failure(kOperation, target.text(), ::GetLastError());
        }
        const bool reparse = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
        const bool folder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        if (reparse && target.beneath()) {
            // A link goes as an entry of its own, never what it points to.
            const BOOL removed =
                folder ? ::RemoveDirectoryA(target.c_str()) : Calls().deleteFile(target.c_str());
            if (!removed) return Failure(kOperation, target.text(), ::GetLastError());
            return Status();
        }
        if (folder) return Status::FromErrno(kOperation, target.text(), EISDIR);
        if (target.namesFolder()) return Status::FromErrno(kOperation, target.text(), ENOTDIR);
        if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) {
            return Status::Failed(kOperation, target.text(), "is read-only");
        }
        return RemoveFreeingTheName(target, kOperation);
    }

    Status CopySingleFile(Path source, Path destination, bool failIfExists) override {
        Target from, to;
        if (Status found = from.Find(source, kCopy); !found) return found;
        if (Status refused = from.RefuseFolder(kCopy); !refused) return refused;
        if (Status checked = CheckCopySource(from); !checked) return checked;
        if (Status found = to.Find(destination, kCopy); !found) return found;
        if (Status refused = to.RefuseFolder(kCopy); !refused) return refused;
        return CopyChecked(from, to, failIfExists);
    }

    Status CopyFiles(Path from, Path to, const std::vector<std::string>& names) override {
        if (names.empty()) return Status();
        Target fromFolder, toFolder;
        if (Status found = fromFolder.Find(from, kCopy); !found) return found;
        if (Status found = toFolder.Find(to, kCopy); !found) return found;
        for (const std::string& name : names) {
            const std::string sourcePath = Joined(fromFolder.text(), name);
            const std::string destinationPath = Joined(toFolder.text(), name);
            if (name.empty() || NameLeavesFolder(name)) {
                return Status::Failed(kCopy, sourcePath, "is no name of a file");
            }
            // One element below folders already looked at: the name alone
            // is left to check.
            Target source, destination;
            if (Status found = source.Find(Path(sourcePath, fromFolder.text().size()), kCopy);
                !found) {
                return found;
            }
            if (Status checked = CheckCopySource(source); !checked) return checked;
            if (Status found =
                    destination.Find(Path(destinationPath, toFolder.text().size()), kCopy);
                !found) {
                return found;
            }
            if (Status copied = CopyChecked(source, destination, false); !copied) return copied;
        }
        return Status();
    }

    Status ListFolder(Path pattern, std::unique_ptr<FolderListing>* listing) override {
        constexpr std::string_view kOperation = "list";
        listing->reset();
        Path listed(".");
        std::string_view namePattern;
        if (Status split = SplitListing(pattern, &listed, &namePattern); !split) return split;
        Target folder;
        if (Status found = folder.Find(listed, kOperation); !found) return found;
        if (folder.beneath()) {
            const DWORD attributes = ::GetFileAttributesA(folder.c_str());
            if (attributes != INVALID_FILE_ATTRIBUTES &&
                (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
                return Status::FromErrno(kOperation, folder.text(), ELOOP);
            }
        }
        const std::string folderPath = Joined(folder.text(), "");
        const std::string search = folderPath + "*";

        const LeadByteTable& lead = LeadBytes(MultibyteCodePage());
        const NamePattern matcher(namePattern, lead);
        ListedNames names;  // each with its Kind
        std::string folded;
        WIN32_FIND_DATAA data;
        HANDLE find = ::FindFirstFileExA(search.c_str(), FindExInfoBasic, &data,
                                         FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
        if (find == INVALID_HANDLE_VALUE) {
            const DWORD error = ::GetLastError();
            // A folder without entries (a drive's root) is no failure.
            if (error != ERROR_FILE_NOT_FOUND && error != ERROR_NO_MORE_FILES) {
                return Failure(kOperation, folder.text(), error);
            }
        } else {
            ScopedFind closer(find);
            do {
                const std::string_view name(data.cFileName);
                if (!matcher.Matches(name, &folded)) continue;
                if (!names.Add(name, folded, KindOf(data.dwFileAttributes))) {
                    return Status::Failed(kOperation, folder.text(), "holds too many names");
                }
            } while (::FindNextFileA(find, &data));
            if (const DWORD error = ::GetLastError(); error != ERROR_NO_MORE_FILES) {
                return Failure(kOperation, folder.text(), error);
            }
        }
        names.Sort(lead);
        *listing = std::make_unique<WindowsFolderListing>(folderPath, std::move(names));
        return Status();
    }

    // The first three characters of the path name the drive's root, as the
    // library has always asked; a network path has no drive to ask about.
    // A path without a drive asks about the current drive.
    Status GetFreeBytes(Path path, uint64_t* freeBytes) override {
        constexpr std::string_view kOperation = "free space";
        const std::string_view text = path.text();
        if (IsNetworkPath(text)) {
            return Status::Failed(kOperation, text, "is a network path");
        }
        if (text.find('\0') != std::string_view::npos) {
            return Status::Failed(kOperation, text, "holds a NUL byte");
        }
        std::string root;
        if (text.size() >= 2 && text[1] == ':') {
            root.assign(text.substr(0, 2)).push_back('\\');
        }
        DWORD sectorsPerCluster = 0, bytesPerSector = 0, freeClusters = 0, totalClusters = 0;
        if (!::GetDiskFreeSpaceA(root.empty() ? nullptr : root.c_str(), &sectorsPerCluster,
                                 &bytesPerSector, &freeClusters, &totalClusters)) {
            return Failure(kOperation, root.empty() ? text : root, ::GetLastError());
        }
        const uint32_t clusterBytes = sectorsPerCluster * bytesPerSector;  // 32 bits, as written
        *freeBytes = static_cast<uint64_t>(clusterBytes) * freeClusters;
        return Status();
    }
};

}  // namespace

// A console is a character device; a file or pipe is not.
bool IsTerminal(int stream) {
    static constexpr DWORD kStreams[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
    if (stream < 0 || stream > 2) return false;
    HANDLE handle = ::GetStdHandle(kStreams[stream]);
    return handle != nullptr && handle != INVALID_HANDLE_VALUE &&
           ::GetFileType(handle) == FILE_TYPE_CHAR;
}

Env& Env::Default() {
    static WindowsEnv* env = new WindowsEnv;  // never destroyed: usable during exit
    return *env;
}

}  // namespace qdprojectdb::platform
