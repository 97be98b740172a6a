#include "platform/path.h"

#include <algorithm>

#include "platform/ascii.h"
#include "platform/codepage.h"
#include "platform/codepage_system.h"

namespace qdprojectdb::platform {

bool IsPathSeparator(char c) {
#if defined(_WIN32)
    return c == '\\';
#else
    return c == '\\' || c == '/';
#endif
}

bool IsSeparatorAt(std::string_view path, size_t index) {
    char c = path[index];
    if (!IsPathSeparator(c)) return false;
    // '/' is never a trail byte (IsTrailByteAt), so only a '\' can be one.
    return c != '\\' || !IsTrailByteAt(path, index);
}

#if defined(_WIN32)
namespace {

bool IsDeviceName(std::string_view name) {
    // The device is named by what comes before the first '.', trailing
    // spaces dropped: "nul.txt" and "CON .x" are devices too.
    std::string_view base = name.substr(0, name.find('.'));
    while (!base.empty() && base.back() == ' ') base.remove_suffix(1);
    std::string folded;
    for (char c : base) folded.push_back(UpperAscii(c));
    if (folded == "CON" || folded == "PRN" || folded == "AUX" || folded == "NUL") return true;
    return folded.size() == 4 &&
           (folded.compare(0, 3, "COM") == 0 || folded.compare(0, 3, "LPT") == 0) &&
           folded[3] >= '1' && folded[3] <= '9';
}

// Whether the *A calls take a '\\' of name for a separator: they read the
// name in the system's ANSI code page, in which 0x5C may stand alone where
// the host's code page makes it the trail byte of a character.
bool SystemSplitsName(std::string_view name) {
    for (size_t i = 0; i < name.size(); ++i) {
        if (system::IsPathLeadByte(static_cast<unsigned char>(name[i])) && i + 1 < name.size()) {
            ++i;  // the trail byte, whatever it is, belongs to its character
        } else if (name[i] == '\\') {
            return true;
        }
    }
    return false;
}

}  // namespace
#endif

bool NameLeavesFolder(std::string_view name) {
    if (name == "." || name == "..") return true;
    for (size_t i = 0; i < name.size(); ++i) {
        // Both separators count on every system. A 0x5C that ends a
        // double-byte character is part of it; '/' never is.
        if ((name[i] == '\\' || name[i] == '/') && !IsTrailByteAt(name, i)) return true;
    }
#if defined(_WIN32)
    if (SystemSplitsName(name)) return true;
    if (name.find(':') != std::string_view::npos) return true;
    if (EndsInTrimmedCharacter(name)) return true;
    if (IsDeviceName(name)) return true;
#endif
    return false;
}

bool EndsInTrimmedCharacter(std::string_view name) {
#if defined(_WIN32)
    return !name.empty() && (name.back() == '.' || name.back() == ' ');
#else
    (void)name;  // POSIX keeps every byte of a name
    return false;
#endif
}

bool AnyElementEndsInTrimmedCharacter(std::string_view names) {
    size_t start = 0;
    for (size_t i = 0; i <= names.size(); ++i) {
        if (i < names.size() && names[i] != '\\' && names[i] != '/') continue;
        if (EndsInTrimmedCharacter(names.substr(start, i - start))) return true;
        start = i + 1;
    }
    return false;
}

bool IsAbsolutePath(std::string_view path) {
    if (path.empty()) return false;
#if defined(_WIN32)
    if (path.size() >= 2 && IsPathSeparator(path[0]) && IsPathSeparator(path[1])) return true;
    const char drive = static_cast<char>(path[0] | 0x20);
    return path.size() >= 3 && drive >= 'a' && drive <= 'z' && path[1] == ':' &&
           (path[2] == '\\' || path[2] == '/');
#else
    return IsPathSeparator(path[0]);
#endif
}

bool IsNetworkPath(std::string_view path) {
    return path.size() >= 2 && IsSeparatorAt(path, 0) && IsSeparatorAt(path, 1);
}

std::string_view LastElement(std::string_view path) {
    for (size_t i = path.size(); i > 0; --i) {
        if (IsSeparatorAt(path, i - 1)) return path.substr(i);
    }
    return path;
}

std::string FolderOf(std::string_view path) {
    const std::string_view name = LastElement(path);
    if (name.size() == path.size()) return ".";
    return std::string(path.substr(0, path.size() - name.size() - 1));
}

void SplitPattern(std::string_view path, std::string_view* folder, std::string_view* pattern) {
    for (size_t i = path.size(); i > 0; --i) {
        if (IsSeparatorAt(path, i - 1)) {
            *folder = i == 1 ? path.substr(0, 1) : path.substr(0, i - 1);
            *pattern = path.substr(i);
            return;
        }
    }
    *folder = std::string_view();
    *pattern = path;
}

std::string ToNativePath(std::string_view path) {
    std::string native(path.size(), '\0');
    CopyAsNativePath(path, native.data());
    return native;
}

void CopyAsNativePath(std::string_view path, char* out) {
    std::copy(path.begin(), path.end(), out);
#if !defined(_WIN32)
    // Every lead byte is above 0x7F. A path without such bytes has no trail
    // bytes, so each '\\' is a separator and the code page need not be asked.
    unsigned char high = 0;
    for (char c : path) high |= static_cast<unsigned char>(c);
    if (high < 0x80) {
        std::replace(out, out + path.size(), '\\', '/');
        return;
    }
    for (size_t i = 0; i < path.size(); ++i) {
        if (path[i] == '\\' && !IsTrailByteAt(path, i)) out[i] = '/';
    }
#endif
}

}  // namespace qdprojectdb::platform
