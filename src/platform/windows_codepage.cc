// The code-page services of codepage_system.h on Windows: the C runtime's
// multibyte code page (_getmbcp, _setmbcp) and the system's conversions
// (MultiByteToWideChar, WideCharToMultiByte).
#include <mbctype.h>

#include <string>
#include <vector>

#include "platform/codepage.h"
#include "platform/codepage_system.h"
#include "platform/windows_parts.h"

namespace qdprojectdb::platform {
namespace {

// WideCharToMultiByte refuses a default character for these code pages:
// they hold every character.
bool HoldsEveryCharacter(UINT codePage) { return codePage == 54936 || codePage == CP_UTF8; }

// One character (a surrogate pair or a single unit) in codePage, or '?' when
// the code page has no such character.
void AppendCharacter(UINT codePage, const wchar_t* character, int units, std::string* out) {
    char bytes[8];
    BOOL usedDefault = FALSE;
    const bool every = HoldsEveryCharacter(codePage);
    const int n = ::WideCharToMultiByte(codePage, every ? 0 : WC_NO_BEST_FIT_CHARS, character,
                                        units, bytes, sizeof bytes, every ? nullptr : "?",
                                        every ? nullptr : &usedDefault);
    if (n <= 0 || usedDefault) {
        out->push_back('?');
    } else {
        out->append(bytes, static_cast<size_t>(n));
    }
}

// UTF-16 in codePage, appended to out, one '?' for each character the code
// page cannot hold (a lone surrogate among them). The whole text goes in one
// call; only text with a character the code page lacks goes a character at
// a time, so that each becomes exactly one '?'.
void WideToCodePage(UINT codePage, std::u16string_view text, std::string* out) {
    if (text.empty()) return;
    const auto* wide = reinterpret_cast<const wchar_t*>(text.data());
    const int units = static_cast<int>(text.size());
    bool lone = false;
    for (size_t i = 0; i < text.size(); ++i) {
        if (IsHighSurrogate(text[i]) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
            ++i;
        } else if (IsHighSurrogate(text[i]) || IsLowSurrogate(text[i])) {
            lone = true;
            break;
        }
    }
    const bool every = HoldsEveryCharacter(codePage);
    if (!lone) {
        BOOL usedDefault = FALSE;
        const DWORD flags = every ? 0 : WC_NO_BEST_FIT_CHARS;
        const int needed = ::WideCharToMultiByte(codePage, flags, wide, units, nullptr, 0, nullptr,
                                                 nullptr);
        if (needed > 0) {
            std::string converted(static_cast<size_t>(needed), '\0');
            const int n = ::WideCharToMultiByte(codePage, flags, wide, units, converted.data(),
                                                needed, every ? nullptr : "?",
                                                every ? nullptr : &usedDefault);
            if (n == needed && !usedDefault) {
                out->append(converted);
                return;
            }
        }
    }
    for (size_t i = 0; i < text.size(); ++i) {
        if (IsHighSurrogate(text[i]) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
            AppendCharacter(codePage, wide + i, 2, out);
            ++i;
        } else if (IsHighSurrogate(text[i]) || IsLowSurrogate(text[i])) {
            out->push_back('?');
        } else {
            AppendCharacter(codePage, wide + i, 1, out);
        }
    }
}

// Text in codePage as UTF-16 into out; flags for MultiByteToWideChar.
bool ToWide(UINT codePage, DWORD flags, std::string_view text, std::u16string* out) {
    out->clear();
    if (text.empty()) return true;
    const int bytes = static_cast<int>(text.size());
    const int needed = ::MultiByteToWideChar(codePage, flags, text.data(), bytes, nullptr, 0);
    if (needed <= 0) return false;
    std::vector<wchar_t> wide(static_cast<size_t>(needed));
    if (::MultiByteToWideChar(codePage, flags, text.data(), bytes, wide.data(), needed) != needed) {
        return false;
    }
    out->assign(wide.begin(), wide.end());
    return true;
}

}  // namespace

namespace system {

int32_t DefaultMultibyteCodePage() { return _getmbcp(); }

// The library's answer stands even where the run-time library has no such
// code page (54936 under some Windows versions and Wine): _setmbcp then
// fails and leaves its own as it was.
void MultibyteCodePageSet(int32_t codePage) {
    static const int before = _getmbcp();  // the run-time library's own, before any set
    (void)_setmbcp(codePage < 0 ? before : static_cast<int>(codePage));
}

bool IsPathLeadByte(unsigned char byte) {
    return byte >= 0x80 && ::IsDBCSLeadByteEx(CP_ACP, byte) != 0;
}

bool DoubleByteToWide(int32_t codePage, std::string_view text, std::u16string* out) {
    return ToWide(static_cast<UINT>(codePage), MB_ERR_INVALID_CHARS, text, out);
}

void WideToDoubleByte(int32_t codePage, std::u16string_view text, std::string* out) {
    WideToCodePage(static_cast<UINT>(codePage), text, out);
}

// The system's own text setting is its ANSI code page.
void WideToSystemText(std::u16string_view text, std::string* out) {
    WideToCodePage(CP_ACP, text, out);
}

// The system would give a byte sequence that the code page leaves undefined
// the code page's own default character (U+30FB for 932); the library's
// answer is U+FFFD. So text that does not convert whole goes a character at
// a time: the shortest run of one to four bytes that converts is the next
// character, and a byte that begins none becomes U+FFFD.
bool CodePageToWide(int32_t codePage, std::string_view text, std::u16string* out) {
    out->clear();
    if (codePage <= 0 || !::IsValidCodePage(static_cast<UINT>(codePage))) return false;
    const auto page = static_cast<UINT>(codePage);
    if (ToWide(page, MB_ERR_INVALID_CHARS, text, out)) return true;
    out->clear();
    std::u16string character;
    for (size_t i = 0; i < text.size();) {
        size_t length = 1;
        for (; length <= 4 && i + length <= text.size(); ++length) {
            if (ToWide(page, MB_ERR_INVALID_CHARS, text.substr(i, length), &character)) break;
        }
        if (length > 4 || i + length > text.size()) {
            out->push_back(0xFFFD);
            ++i;
            continue;
        }
        out->append(character);
        i += length;
    }
    return true;
}

}  // namespace system
}  // namespace qdprojectdb::platform
