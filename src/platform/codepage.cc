// The process's multibyte code page, its lead-byte tables, conversion to
// UTF-16 and the comparisons without regard to case; what needs the system
// goes through codepage_system.h.
//
// The lead-byte tables are the library's own rather than the C library's, so
// that the answer does not depend on which locales a machine has installed.
#include "platform/codepage.h"

#include <array>
#include <atomic>
#include <string>

#include "platform/ascii.h"
#include "platform/codepage_system.h"

namespace qdprojectdb::platform {
namespace {

using LeadTable = LeadByteTable;

constexpr LeadTable MakeLeadTable(unsigned first1, unsigned last1, unsigned first2,
                                  unsigned last2) {
    LeadTable table{};
    for (unsigned b = first1; b <= last1 && b < 256; ++b) table[b] = true;
    for (unsigned b = first2; b <= last2 && b < 256; ++b) table[b] = true;
    return table;
}

constexpr LeadTable kNoLeadBytes{};
constexpr LeadTable kShiftJisLeadBytes = MakeLeadTable(0x81, 0x9F, 0xE0, 0xFC);
// GBK, GB18030, Unified Hangul Code and Big5 share the lead range 0x81-0xFE.
constexpr LeadTable kWideLeadBytes = MakeLeadTable(0x81, 0xFE, 1, 0);

const LeadTable& LeadBytesOf(int32_t codePage) {
    switch (codePage) {
        case kCodePageShiftJis:
            return kShiftJisLeadBytes;
        case kCodePageGbk:
        case kCodePageKorean:
        case kCodePageBig5:
        case kCodePageGb18030:
            return kWideLeadBytes;
        default:
            return kNoLeadBytes;
    }
}

// The code page a host set, or kNotSet while it follows the system's setting.
constexpr int32_t kNotSet = -1;
std::atomic<int32_t> setCodePage{kNotSet};

constexpr char16_t kReplacement = 0xFFFD;

char ByteOfWestern(char16_t c) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<char>(c);
    for (int i = 0; i < 32; ++i) {
        if (kWestern80To9F[i] == c) return static_cast<char>(0x80 + i);
    }
    return '?';
}

void AppendUtf8(char32_t c, std::string* out) {
    if (c < 0x80) {
        out->push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out->push_back(static_cast<char>(0xC0 | (c >> 6)));
        out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out->push_back(static_cast<char>(0xE0 | (c >> 12)));
        out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out->push_back(static_cast<char>(0xF0 | (c >> 18)));
        out->push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

}  // namespace

// Windows-1252 differs from Latin-1 only in 0x80-0x9F. The five bytes it
// leaves unassigned map to the same code point, as MultiByteToWideChar maps
// them (the C library's converter would refuse them).
const char16_t kWestern80To9F[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

void WideToUtf8(std::u16string_view text, std::string* out) {
    for (size_t i = 0; i < text.size(); ++i) {
        char16_t c = text[i];
        if (IsHighSurrogate(c) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
            AppendUtf8(
                0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) + (text[i + 1] - 0xDC00),
                out);
            ++i;
        } else if (IsHighSurrogate(c) || IsLowSurrogate(c)) {
            out->push_back('?');
        } else {
            AppendUtf8(c, out);
        }
    }
}

int32_t MultibyteCodePage() {
    int32_t codePage = setCodePage.load(std::memory_order_relaxed);
    return codePage != kNotSet ? codePage : system::DefaultMultibyteCodePage();
}

const LeadByteTable& LeadBytes(int32_t codePage) { return LeadBytesOf(codePage); }

bool SetMultibyteCodePage(int32_t codePage) {
    switch (codePage) {
        case kCodePageSingleByte:
        case kCodePageWestern:
        case kCodePageShiftJis:
        case kCodePageGbk:
        case kCodePageKorean:
        case kCodePageBig5:
        case kCodePageGb18030:
            setCodePage.store(codePage, std::memory_order_relaxed);
            system::MultibyteCodePageSet(codePage);
            return true;
        default:
            return false;
    }
}

void ResetMultibyteCodePageForTesting() {
    setCodePage.store(kNotSet, std::memory_order_relaxed);
    system::MultibyteCodePageSet(kNotSet);
}

bool IsLeadByte(int32_t codePage, unsigned char byte) { return LeadBytesOf(codePage)[byte]; }

bool IsLeadByte(unsigned char byte) { return IsLeadByte(MultibyteCodePage(), byte); }

// Code page 0 (single-byte, no code page chosen) converts as Latin-1: each
// byte becomes the code point of the same value, so every text converts and
// converts back unchanged. ASCII alone would refuse every byte above 0x7F.
bool MultibyteToWide(int32_t codePage, std::string_view text, std::u16string* out) {
    if (codePage == kCodePageSingleByte || codePage == kCodePageWestern) {
        const bool western = codePage == kCodePageWestern;
        out->clear();
        out->reserve(text.size());
        for (char c : text) {
            auto byte = static_cast<unsigned char>(c);
            out->push_back(western && byte >= 0x80 && byte <= 0x9F ? kWestern80To9F[byte - 0x80]
                                                                   : static_cast<char16_t>(byte));
        }
        return true;
    }
    if (&LeadBytesOf(codePage) == &kNoLeadBytes) return false;  // no code page served here
    if (text.empty()) {
        out->clear();
        return true;
    }
    return system::DoubleByteToWide(codePage, text, out);
}

namespace {

// The value by which the character at text[*at] compares, *at moved past
// it: a double-byte character as lead * 256 + trail (so it sorts after every
// single byte, as _mbsicmp orders them), a single byte after folding ASCII
// letters to upper case. A lead byte at the very end has no trail and counts
// as a single byte.
unsigned CharacterValue(std::string_view text, size_t* at, const LeadTable& lead) {
    const auto c = static_cast<unsigned char>(text[*at]);
    if (lead[c] && *at + 1 < text.size()) {
        const unsigned value = c * 256u + static_cast<unsigned char>(text[*at + 1]);
        *at += 2;
        return value;
    }
    *at += 1;
    return UpperAscii(c);
}

}  // namespace

int CompareNoCaseMultibyte(std::string_view a, std::string_view b) {
    const LeadTable& lead = LeadBytesOf(MultibyteCodePage());
    size_t i = 0;
    size_t j = 0;
    while (i < a.size() && j < b.size()) {
        const unsigned va = CharacterValue(a, &i, lead);
        const unsigned vb = CharacterValue(b, &j, lead);
        if (va != vb) return va < vb ? -1 : 1;
    }
    if (i < a.size()) return 1;
    if (j < b.size()) return -1;
    return 0;
}

// A lead byte takes the next byte as its trail, as the run-time library's
// scan does, except '/': no code page has it as a trail byte, and a path
// element must never run on past one, so a lead byte before it stands
// alone. In GB18030 a lead byte followed by a digit, a lead byte and a digit
// is one four-byte character; its last three bytes count as trail bytes too
// (none of them can be 0x5C).
bool IsTrailByteAt(std::string_view text, size_t index) {
    if (index >= text.size()) return false;
    const int32_t codePage = MultibyteCodePage();
    const LeadTable& lead = LeadBytesOf(codePage);
    if (&lead == &kNoLeadBytes) return false;  // single-byte: no trail bytes at all
    const bool fourByte = codePage == kCodePageGb18030;
    auto isDigit = [](unsigned char c) { return c >= 0x30 && c <= 0x39; };
    size_t i = 0;
    while (i < index) {
        auto c = static_cast<unsigned char>(text[i]);
        if (!lead[c] || i + 1 >= text.size() || text[i + 1] == '/') {
            i += 1;
            continue;
        }
        size_t length = 2;
        if (fourByte && i + 3 < text.size() && isDigit(static_cast<unsigned char>(text[i + 1])) &&
            lead[static_cast<unsigned char>(text[i + 2])] &&
            isDigit(static_cast<unsigned char>(text[i + 3]))) {
            length = 4;
        }
        if (index < i + length) return true;
        i += length;
    }
    return false;
}

void WideToHostText(std::u16string_view text, std::string* out) {
    out->clear();
    bool ascii = true;
    for (char16_t c : text) {
        if (c >= 0x80) {
            ascii = false;
            break;
        }
    }
    if (ascii) {  // the same bytes in every code page and code set served here
        out->reserve(text.size());
        for (char16_t c : text) out->push_back(static_cast<char>(c));
        return;
    }
    // A single-byte target, byte by byte; a surrogate pair is one character.
    auto eachByte = [&](char (*byteOf)(char16_t)) {
        out->reserve(text.size());
        for (size_t i = 0; i < text.size(); ++i) {
            if (IsHighSurrogate(text[i]) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
                ++i;
                out->push_back('?');
            } else {
                out->push_back(byteOf(text[i]));
            }
        }
    };
    const int32_t codePage = MultibyteCodePage();
    if (codePage == kCodePageWestern) {
        eachByte(ByteOfWestern);
        return;
    }
    if (codePage != kCodePageSingleByte) {
        system::WideToDoubleByte(codePage, text, out);
        return;
    }
    system::WideToSystemText(text, out);
}

void CodePageToWide(int32_t codePage, std::string_view text, std::u16string* out) {
    out->clear();
    if (codePage != kCodePageWestern && system::CodePageToWide(codePage, text, out)) return;
    out->clear();
    out->reserve(text.size());
    for (char c : text) {
        auto byte = static_cast<unsigned char>(c);
        char16_t wide = byte;
        if (byte >= 0x80 && byte <= 0x9F) {
            wide = kWestern80To9F[byte - 0x80];
            if (wide == byte) wide = kReplacement;  // the five bytes 1252 leaves undefined
        }
        out->push_back(wide);
    }
}

}  // namespace qdprojectdb::platform
