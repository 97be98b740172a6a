#include "platform/path.h"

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
    // '/' is below every trail-byte range, so only a '\' can be one.
    return c != '\\' || !IsTrailByteAt(path, index);
}

std::string ToNativePath(std::string_view path) {
    std::string native(path);
#if !defined(_WIN32)
    // Without a lead byte there is no trail byte either, and every '\' is a
    // separator: the common case needs no scan per separator.
    const LeadByteTable& lead = LeadBytes(MultibyteCodePage());
    bool plain = true;
    for (char c : path) {
        if (lead[static_cast<unsigned char>(c)]) {
            plain = false;
            break;
        }
    }
    for (size_t i = 0; i < native.size(); ++i) {
        if (native[i] == '\\' && (plain || !IsTrailByteAt(path, i))) native[i] = '/';
    }
#endif
    return native;
}

}  // namespace qdprojectdb::platform
