#include "platform/path.h"

#include <algorithm>

#include "platform/codepage.h"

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

bool IsNetworkPath(std::string_view path) {
    return path.size() >= 2 && IsSeparatorAt(path, 0) && IsSeparatorAt(path, 1);
}

std::string_view LastElement(std::string_view path) {
    for (size_t i = path.size(); i > 0; --i) {
        if (IsSeparatorAt(path, i - 1)) return path.substr(i);
    }
    return path;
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
