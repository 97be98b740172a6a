// Path separators and the conversion of library paths to native ones.
#ifndef QDPROJECTDB_PLATFORM_PATH_H_
#define QDPROJECTDB_PLATFORM_PATH_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace qdprojectdb::platform {

// Whether c separates path elements where the library looks for a separator:
// '\' on every platform, and '/' too on POSIX, so hosts may pass folders with
// either. Callers rule out a '\' that is the trail byte of a double-byte
// character themselves (IsSeparatorAt does both).
bool IsPathSeparator(char c);

// Whether the byte at index of path is a separator: IsPathSeparator, except a
// '\' that is the trail byte of a double-byte character in the current code
// page, which belongs to its character. REQUIRES: index < path.size().
bool IsSeparatorAt(std::string_view path, size_t index);

// Whether a single name (of a data file, or a name that becomes one) would
// reach outside the folder it is meant for: it holds '\\' or '/' (on every
// system, a '\\' that is the trail byte of a double-byte character in the
// current code page aside) or is "." or "..". On Windows also a name that
// holds a '\\' that the system's ANSI code page reads as a separator (the *A
// calls split a path by it, whatever code page the host set), that holds ':'
// (a stream of another file, or a drive), that names a device (CON, PRN,
// AUX, NUL, COM1-COM9, LPT1-LPT9, in any case, with or without an
// extension), or that EndsInTrimmedCharacter.
bool NameLeavesFolder(std::string_view name);

// Whether the system reads name as another name: on Windows it ends in '.'
// or ' ', which Win32 drops from the last element of a path but keeps in the
// elements before it, so that one name would stand for two files or
// folders. Never on POSIX, whose names are bytes.
bool EndsInTrimmedCharacter(std::string_view name);
// Whether some element of names (the part of a path that the library puts
// below a host's folder, such as a project name, which may hold separators)
// EndsInTrimmedCharacter. Every '\\' and '/' counts as a separator here: an
// element cut at a trail byte ends in a lead byte, never in '.' or ' '.
bool AnyElementEndsInTrimmedCharacter(std::string_view names);

// Whether path is absolute by the system's own rule. POSIX: it begins with
// a separator. Windows: a drive letter, ':' and a separator ("C:\\x"), or
// two separators ("\\\\server\\share", "\\\\?\\C:\\x"); a drive-relative
// "C:x" and a rooted "\\x" without drive depend on the current folder of a
// drive and are not.
bool IsAbsolutePath(std::string_view path);

// Whether path names a network share: it begins with two separators
// ("\\\\server\\share"), which have no local volume to ask about.
bool IsNetworkPath(std::string_view path);

// The last element of a library path (after its last separator).
std::string_view LastElement(std::string_view path);
// The folder of a library path, without its last separator ("." for a path
// of one element): where the names in it are flushed.
std::string FolderOf(std::string_view path);
// The folder of a pattern path and the pattern after its last separator; a
// pattern in the root keeps the root's separator as its folder, a pattern
// without separator has an empty folder.
void SplitPattern(std::string_view path, std::string_view* folder, std::string_view* pattern);

// The path as the operating system takes it: on POSIX each '\' that is not
// the trail byte of a double-byte character (current code page) becomes '/'.
std::string ToNativePath(std::string_view path);
// The same into out, which takes path.size() bytes; no NUL is added.
void CopyAsNativePath(std::string_view path, char* out);

}  // namespace qdprojectdb::platform

#endif  // QDPROJECTDB_PLATFORM_PATH_H_
