#include "testutil/host_text.h"

#include <cstddef>
#include <cstdint>

#include "platform/codepage.h"

namespace qdprojectdb::testing {
namespace {

// utf8 as UTF-16; each byte that begins no well-formed UTF-8 character
// becomes U+FFFD.
std::u16string Utf8ToWide(std::string_view utf8) {
    std::u16string wide;
    wide.reserve(utf8.size());
    auto byteAt = [&](size_t i) { return static_cast<unsigned char>(utf8[i]); };
    for (size_t i = 0; i < utf8.size();) {
        const unsigned char lead = byteAt(i);
        // The length of the character lead begins, the bits it gives and
        // the smallest code point of that length (shorter forms are refused).
        size_t length = 1;
        char32_t c = lead;
        char32_t least = 0;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            c = lead & 0x1F;
            least = 0x80;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            c = lead & 0x0F;
            least = 0x800;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            c = lead & 0x07;
            least = 0x10000;
        } else if (lead >= 0x80) {
            length = 0;  // a trail byte or a byte no UTF-8 uses
        }
        bool formed = length != 0 && i + length <= utf8.size();
        for (size_t k = 1; formed && k < length; ++k) {
            const unsigned char trail = byteAt(i + k);
            formed = (trail & 0xC0) == 0x80;
            c = (c << 6) | (trail & 0x3F);
        }
        formed = formed && c >= least && c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF);
        if (!formed) {
            wide.push_back(u'\xFFFD');
            ++i;
            continue;
        }
        if (c >= 0x10000) {
            wide.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
            wide.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
        } else {
            wide.push_back(static_cast<char16_t>(c));
        }
        i += length;
    }
    return wide;
}

}  // namespace

std::string HostTextFromUtf8(std::string_view utf8) {
    std::string out;
    platform::WideToHostText(Utf8ToWide(utf8), &out);
    return out;
}

}  // namespace qdprojectdb::testing
