// Placeholder path conversion. Replaced by the real one.
#include "platform/path.h"

namespace qdprojectdb::platform {
bool IsPathSeparator(char c) { return c == '\\' || c == '/'; }
std::string ToNativePath(std::string_view path) {
    std::string native(path);
    for (char& c : native) {
        if (c == '\\') c = '/';
    }
    return native;
}
}  // namespace qdprojectdb::platform
