// Placeholder code pages: single-byte only. Replaced by the real tables.
#include "platform/codepage.h"

#include <cctype>

namespace qdprojectdb::platform {

int32_t MultibyteCodePage() { return 0; }
bool SetMultibyteCodePage(int32_t) { return false; }
bool IsLeadByte(int32_t, unsigned char) { return false; }
bool IsLeadByte(unsigned char) { return false; }
bool MultibyteToWide(int32_t, std::string_view text, std::u16string* out) {
    out->assign(text.begin(), text.end());
    return true;
}
int CompareNoCaseAscii(std::string_view a, std::string_view b) {
    size_t n = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < n; ++i) {
        int ca = std::toupper(static_cast<unsigned char>(a[i]));
        int cb = std::toupper(static_cast<unsigned char>(b[i]));
        if (ca != cb) return ca < cb ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}
int CompareNoCaseMultibyte(std::string_view a, std::string_view b) {
    return CompareNoCaseAscii(a, b);
}
bool IsTrailByteAt(std::string_view, size_t) { return false; }

}  // namespace qdprojectdb::platform
