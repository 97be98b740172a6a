/*
 * Gives the file layer's call table its starting entries.
 */
#include "platform/windows_calls.h"

namespace qdprojectdb::platform::windows {

// Filled by position, so the order must match the members of SystemCalls.
SystemCalls systemCalls = {
    ::CreateFileA,
    ::ReadFile,
    ::WriteFile,
    ::FlushFileBuffers,
    ::SetFileInformationByHandle,
    ::GetFileInformationByHandle,
    ::GetFileSizeEx,
    ::MoveFileExA,
    ::CopyFileA,
    ::DeleteFileA,
    ::CloseHandle,
};

}  // namespace qdprojectdb::platform::windows
