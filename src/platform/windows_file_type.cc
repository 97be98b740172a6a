// The type of a file by its attributes, the making and removing of files by
// name, and the paths handed to SQLite, whose Windows file layer takes UTF-8.
#include <string>

#include "platform/codepage.h"
#include "platform/codepage_system.h"
#include "platform/file_type.h"
#include "platform/windows_parts.h"

namespace qdprojectdb::platform::file_type {

Status CheckRegularFile(std::string_view operation, std::string_view nativePath) {
    const std::string terminated(nativePath);
    if (terminated.find('\0') != std::string::npos) {
        return windows::Failure(operation, nativePath, ERROR_FILE_NOT_FOUND);
    }
    const DWORD attributes = ::GetFileAttributesA(terminated.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        return windows::Failure(operation, nativePath, ::GetLastError());
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return windows::Failure(operation, nativePath, ERROR_DIRECTORY);
    }
    if ((attributes & FILE_ATTRIBUTE_DEVICE) != 0) {
        return Status::Failed(operation, nativePath, "is not a regular file");
    }
    // A device name ("NUL", "COM1") has attributes too: only a disk file is
    // one to hand on.
    windows::ScopedHandle file(::CreateFileA(terminated.c_str(), 0,
                                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                             nullptr, OPEN_EXISTING, 0, nullptr));
    if (file.valid() && ::GetFileType(file.get()) != FILE_TYPE_DISK) {
        return Status::Failed(operation, nativePath, "is not a regular file");
    }
    return Status();
}

// CREATE_NEW: an existing file fails the call and keeps its bytes.
Status CreateEmptyFile(std::string_view operation, std::string_view nativePath) {
    const std::string terminated(nativePath);
    if (terminated.find('\0') != std::string::npos) {
        return windows::Failure(operation, nativePath, ERROR_INVALID_NAME);
    }
    HANDLE file = ::CreateFileA(terminated.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return windows::Failure(operation, nativePath, ::GetLastError());
    }
    (void)::CloseHandle(file);  // empty: nothing written that a failed close could lose
    return Status();
}

void RemoveFileIfThere(std::string_view nativePath) {
    const std::string terminated(nativePath);
    if (terminated.find('\0') == std::string::npos) (void)::DeleteFileA(terminated.c_str());
}

// The path is in the process's multibyte code page; a single-byte process
// (code page 0) names files in the system's ANSI code page, as the *A calls
// read them.
std::string PathForSqlite(std::string_view nativePath) {
    int32_t codePage = MultibyteCodePage();
    std::u16string wide;
    bool converted;
    if (codePage == kCodePageSingleByte) {
        converted = system::CodePageToWide(static_cast<int32_t>(::GetACP()), nativePath, &wide);
    } else {
        converted = MultibyteToWide(codePage, nativePath, &wide);
    }
    if (!converted) return std::string(nativePath);
    std::string utf8;
    WideToUtf8(wide, &utf8);
    return utf8;
}

}  // namespace qdprojectdb::platform::file_type
