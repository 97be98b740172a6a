// The system calls of the Windows file layer, as a table: the opens,
// transfers, flushes, changes of length, renames, copies, removals and
// checked closes of data files go through it, so that a test can make any
// one of them fail (a rename, a flush, a write that finds the disk full)
// without a disk that really fails. Each entry has its call's signature and
// GetLastError convention; the table holds the calls themselves unless a
// test has replaced an entry.
#ifndef QDPROJECTDB_PLATFORM_WINDOWS_CALLS_H_
#define QDPROJECTDB_PLATFORM_WINDOWS_CALLS_H_

#include "platform/windows_parts.h"

namespace qdprojectdb::platform::windows {

struct SystemCalls {
    HANDLE(WINAPI* createFile)
    (LPCSTR path, DWORD access, DWORD sharing, LPSECURITY_ATTRIBUTES security, DWORD disposition,
     DWORD flags, HANDLE model);
    BOOL(WINAPI* readFile)(HANDLE file, LPVOID out, DWORD n, LPDWORD done, LPOVERLAPPED at);
    BOOL(WINAPI* writeFile)(HANDLE file, LPCVOID data, DWORD n, LPDWORD done, LPOVERLAPPED at);
    BOOL(WINAPI* flushFileBuffers)(HANDLE file);
    // Changes of length and renames through a handle.
    BOOL(WINAPI* setFileInformation)
    (HANDLE file, FILE_INFO_BY_HANDLE_CLASS kind, LPVOID information, DWORD size);
    BOOL(WINAPI* getFileInformation)(HANDLE file, LPBY_HANDLE_FILE_INFORMATION information);
    BOOL(WINAPI* getFileSize)(HANDLE file, PLARGE_INTEGER size);
    BOOL(WINAPI* moveFile)(LPCSTR from, LPCSTR to, DWORD flags);
    BOOL(WINAPI* copyFile)(LPCSTR from, LPCSTR to, BOOL failIfExists);
    BOOL(WINAPI* deleteFile)(LPCSTR path);
    // The checked close of a file that was written; quiet closes call the
    // system directly.
    BOOL(WINAPI* closeHandle)(HANDLE handle);
};

// The table in use; tests replace entries (and put them back) while no
// other thread uses the file layer.
extern SystemCalls systemCalls;
inline SystemCalls& Calls() { return systemCalls; }

}  // namespace qdprojectdb::platform::windows

#endif  // QDPROJECTDB_PLATFORM_WINDOWS_CALLS_H_
