// The process's multibyte code page, its lead-byte tables, conversion to
// UTF-16 and the comparisons without regard to case.
//
// The lead-byte tables are the library's own rather than the C library's, so
// that the answer does not depend on which locales a machine has installed.
#include "platform/codepage.h"

#include <errno.h>
#include <iconv.h>
#include <langinfo.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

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

// The code page a host set, or kNotSet while it follows LC_CTYPE.
constexpr int32_t kNotSet = -1;
std::atomic<int32_t> setCodePage{kNotSet};

// Whether the code-set name equals want, ignoring ASCII case, '-' and '_'
// ("Shift_JIS", "SHIFT-JIS" and "shiftjis" are one name). want is upper
// case without punctuation.
bool CodeSetIs(const char* name, const char* want) {
    for (;; ++name) {
        char c = *name;
        if (c == '-' || c == '_') continue;
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c != *want) return false;
        if (c == '\0') return true;
        ++want;
    }
}

// The code page that the calling thread's LC_CTYPE code set stands for.
int32_t CodePageFromLocale() {
    const char* codeSet = nl_langinfo(CODESET);
    if (codeSet == nullptr) return kCodePageSingleByte;
    struct Name {
        const char* codeSet;
        int32_t codePage;
    };
    static constexpr Name kNames[] = {
        {"GB18030", kCodePageGb18030}, {"SHIFTJIS", kCodePageShiftJis}, {"SJIS", kCodePageShiftJis},
        {"CP932", kCodePageShiftJis},  {"GBK", kCodePageGbk},           {"CP936", kCodePageGbk},
        {"CP949", kCodePageKorean},    {"UHC", kCodePageKorean},        {"BIG5", kCodePageBig5},
        {"CP950", kCodePageBig5},
    };
    for (const Name& n : kNames) {
        if (CodeSetIs(codeSet, n.codeSet)) return n.codePage;
    }
    return kCodePageSingleByte;
}

// Owns one conversion descriptor of iconv.
class IconvHandle {
public:
    IconvHandle(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    IconvHandle(const IconvHandle&) = delete;
    IconvHandle& operator=(const IconvHandle&) = delete;
    ~IconvHandle() {
        if (ok()) (void)iconv_close(cd_);  // nothing to report from a destructor
    }

    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
    iconv_t get() const { return cd_; }

private:
    iconv_t cd_;
};

const char* IconvNameOf(int32_t codePage) {
    switch (codePage) {
        case kCodePageShiftJis:
            return "CP932";
        case kCodePageGbk:
            return "CP936";
        case kCodePageKorean:
            return "CP949";
        case kCodePageBig5:
            return "CP950";
        case kCodePageGb18030:
            return "GB18030";
        default:
            return nullptr;
    }
}

bool ConvertWithIconv(const char* codeSet, std::string_view text, std::u16string* out) {
    IconvHandle converter("UTF-16LE", codeSet);
    if (!converter.ok()) return false;
    // No code page here gives more than two UTF-16 bytes per input byte (a
    // four-byte GB18030 sequence becomes at most a surrogate pair); the loop
    // grows the buffer anyway should a converter disagree.
    std::vector<char> wide(text.size() * 2 + 4);
    char* in = const_cast<char*>(text.data());  // iconv's signature; never written
    size_t inLeft = text.size();
    size_t used = 0;
    while (true) {
        char* outPos = wide.data() + used;
        size_t outLeft = wide.size() - used;
        size_t done = iconv(converter.get(), &in, &inLeft, &outPos, &outLeft);
        used = wide.size() - outLeft;
        if (done != static_cast<size_t>(-1)) break;
        if (errno != E2BIG) return false;  // EILSEQ or an incomplete last character
        wide.resize(wide.size() * 2);
    }
    out->clear();
    out->reserve(used / 2);
    for (size_t i = 0; i + 1 < used; i += 2) {
        out->push_back(static_cast<char16_t>(static_cast<unsigned char>(wide[i]) |
                                             (static_cast<unsigned char>(wide[i + 1]) << 8)));
    }
    return true;
}

// Windows-1252 differs from Latin-1 only in 0x80-0x9F. The five bytes it
// leaves unassigned map to the same code point, as MultiByteToWideChar maps
// them (the C library's converter would refuse them).
constexpr char16_t kWestern80To9F[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

char FoldUpper(unsigned char c) {
    return static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
}

// CodePageFromLocale, remembered per thread for the code set it was worked
// out from: names are compared on every path and listing entry, and
// matching the code set name each time would cost more than the comparison.
int32_t CachedCodePageFromLocale() {
    thread_local const char* lastCodeSet = nullptr;
    thread_local char lastName[48] = {};
    thread_local int32_t lastCodePage = kCodePageSingleByte;
    const char* codeSet = nl_langinfo(CODESET);
    if (codeSet != nullptr && codeSet == lastCodeSet &&
        std::strncmp(codeSet, lastName, sizeof lastName) == 0) {
        return lastCodePage;
    }
    const int32_t codePage = CodePageFromLocale();
    if (codeSet != nullptr && std::strlen(codeSet) < sizeof lastName) {
        std::strcpy(lastName, codeSet);
        lastCodeSet = codeSet;
        lastCodePage = codePage;
    }
    return codePage;
}

}  // namespace

int32_t MultibyteCodePage() {
    int32_t codePage = setCodePage.load(std::memory_order_relaxed);
    return codePage != kNotSet ? codePage : CachedCodePageFromLocale();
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
            return true;
        default:
            return false;
    }
}

void ResetMultibyteCodePageForTesting() { setCodePage.store(kNotSet, std::memory_order_relaxed); }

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
    const char* codeSet = IconvNameOf(codePage);
    if (codeSet == nullptr) return false;
    if (text.empty()) {
        out->clear();
        return true;
    }
    return ConvertWithIconv(codeSet, text, out);
}

// Characters compare by value: a double-byte character as lead * 256 + trail
// (so it sorts after every single byte, as _mbsicmp orders them), a single
// byte after folding ASCII letters to upper case. A lead byte at the very end
// has no trail and counts as a single byte.
int CompareNoCaseMultibyte(std::string_view a, std::string_view b) {
    const LeadTable& lead = LeadBytesOf(MultibyteCodePage());
    size_t i = 0;
    size_t j = 0;
    while (i < a.size() && j < b.size()) {
        auto ca = static_cast<unsigned char>(a[i]);
        auto cb = static_cast<unsigned char>(b[j]);
        unsigned va;
        unsigned vb;
        if (lead[ca] && i + 1 < a.size()) {
            va = ca * 256u + static_cast<unsigned char>(a[i + 1]);
            i += 2;
        } else {
            va = static_cast<unsigned char>(FoldUpper(ca));
            i += 1;
        }
        if (lead[cb] && j + 1 < b.size()) {
            vb = cb * 256u + static_cast<unsigned char>(b[j + 1]);
            j += 2;
        } else {
            vb = static_cast<unsigned char>(FoldUpper(cb));
            j += 1;
        }
        if (va != vb) return va < vb ? -1 : 1;
    }
    if (i < a.size()) return 1;
    if (j < b.size()) return -1;
    return 0;
}

// As _stricmp: ASCII letters fold to lower case, every byte stands alone.
int CompareNoCaseAscii(std::string_view a, std::string_view b) {
    const size_t n = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < n; ++i) {
        auto ca = static_cast<unsigned char>(a[i]);
        auto cb = static_cast<unsigned char>(b[i]);
        if (ca >= 'A' && ca <= 'Z') ca = static_cast<unsigned char>(ca - 'A' + 'a');
        if (cb >= 'A' && cb <= 'Z') cb = static_cast<unsigned char>(cb - 'A' + 'a');
        if (ca != cb) return ca < cb ? -1 : 1;
    }
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

// A lead byte takes the next byte as its trail, whatever that byte is, as the
// run-time library's scan does. In GB18030 a lead byte followed by a digit, a
// lead byte and a digit is one four-byte character; its last three bytes
// count as trail bytes too (none of them can be 0x5C).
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
        if (!lead[c] || i + 1 >= text.size()) {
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

}  // namespace qdprojectdb::platform

// --- Text of database files --------------------------------------------------
//
// Database values convert one at a time, often many per row, so both
// directions go by hand where that is simple (ASCII, 1252, UTF-8) and keep
// one iconv converter per thread and code set otherwise: opening a converter
// costs far more than converting a short value.
namespace qdprojectdb::platform {
namespace {

constexpr char16_t kReplacement = 0xFFFD;

// One iconv converter, kept for the calling thread until a different pair of
// code sets is asked for.
class CachedConverter {
public:
    CachedConverter() = default;
    CachedConverter(const CachedConverter&) = delete;
    CachedConverter& operator=(const CachedConverter&) = delete;
    ~CachedConverter() { Close(); }

    // The converter from one code set to another, reset to its initial
    // state; null when iconv has no such conversion.
    iconv_t Get(const std::string& to, const std::string& from) {
        if (!open_ || to != to_ || from != from_) {
            Close();
            cd_ = iconv_open(to.c_str(), from.c_str());
            if (cd_ == reinterpret_cast<iconv_t>(-1)) return nullptr;
            open_ = true;
            to_ = to;
            from_ = from;
        }
        (void)iconv(cd_, nullptr, nullptr, nullptr, nullptr);  // back to the initial state
        return cd_;
    }

private:
    void Close() {
        if (open_) (void)iconv_close(cd_);  // nothing to report
        open_ = false;
    }

    bool open_ = false;
    iconv_t cd_{};
    std::string to_;
    std::string from_;
};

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

// Through iconv, one '?' for each character the target refuses.
void WideThroughIconv(const std::string& codeSet, std::u16string_view text, std::string* out) {
    thread_local CachedConverter converter;
    iconv_t cd = converter.Get(codeSet, "UTF-16LE");
    if (cd == nullptr) {  // no such code set here: ASCII is what every one shares
        for (size_t i = 0; i < text.size(); ++i) {
            const char16_t c = text[i];
            if (IsHighSurrogate(c) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) ++i;
            out->push_back(c < 0x80 ? static_cast<char>(c) : '?');
        }
        return;
    }
    std::string wide;
    wide.reserve(text.size() * 2);
    for (char16_t c : text) {
        wide.push_back(static_cast<char>(c & 0xFF));
        wide.push_back(static_cast<char>(c >> 8));
    }
    char* in = wide.data();
    size_t inLeft = wide.size();
    char buffer[256];
    while (true) {
        char* outPos = buffer;
        size_t outLeft = sizeof buffer;
        size_t done = iconv(cd, inLeft > 0 ? &in : nullptr, &inLeft, &outPos, &outLeft);
        out->append(buffer, static_cast<size_t>(outPos - buffer));
        if (done != static_cast<size_t>(-1)) {
            if (inLeft == 0) break;
            continue;
        }
        if (errno == E2BIG) continue;
        // EILSEQ (no such character there) or EINVAL (a surrogate cut off at
        // the end): one character becomes '?'.
        out->push_back('?');
        size_t skip = 2;
        if (inLeft >= 4) {
            char16_t first = static_cast<char16_t>(static_cast<unsigned char>(in[0]) |
                                                   (static_cast<unsigned char>(in[1]) << 8));
            char16_t second = static_cast<char16_t>(static_cast<unsigned char>(in[2]) |
                                                    (static_cast<unsigned char>(in[3]) << 8));
            if (IsHighSurrogate(first) && IsLowSurrogate(second)) skip = 4;
        }
        skip = std::min(skip, inLeft);
        in += skip;
        inLeft -= skip;
        if (inLeft == 0) break;
    }
}

// What LC_CTYPE's code set is, remembered per thread for the name it was
// worked out from.
struct LocaleTarget {
    enum Kind { kAscii, kUtf8, kOther } kind = kAscii;
    std::string codeSet;
};

const LocaleTarget& CurrentLocaleTarget() {
    thread_local std::string lastName;
    thread_local LocaleTarget target;
    const char* codeSet = nl_langinfo(CODESET);
    std::string name = codeSet != nullptr ? codeSet : "";
    if (name != lastName || target.codeSet.empty()) {
        lastName = name;
        target.codeSet = name.empty() ? "ANSI_X3.4-1968" : name;
        if (CodeSetIs(target.codeSet.c_str(), "UTF8")) {
            target.kind = LocaleTarget::kUtf8;
        } else if (CodeSetIs(target.codeSet.c_str(), "ANSIX3.41968") ||
                   CodeSetIs(target.codeSet.c_str(), "ASCII") ||
                   CodeSetIs(target.codeSet.c_str(), "USASCII")) {
            target.kind = LocaleTarget::kAscii;
        } else {
            target.kind = LocaleTarget::kOther;
        }
    }
    return target;
}

}  // namespace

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
        WideThroughIconv(IconvNameOf(codePage), text, out);
        return;
    }
    const LocaleTarget& target = CurrentLocaleTarget();
    switch (target.kind) {
        case LocaleTarget::kUtf8:
            WideToUtf8(text, out);
            return;
        case LocaleTarget::kAscii:
            eachByte([](char16_t c) { return c < 0x80 ? static_cast<char>(c) : '?'; });
            return;
        case LocaleTarget::kOther:
            WideThroughIconv(target.codeSet, text, out);
            return;
    }
}

void CodePageToWide(int32_t codePage, std::string_view text, std::u16string* out) {
    out->clear();
    out->reserve(text.size());
    char codeSet[16];
    const char* known = IconvNameOf(codePage);
    std::snprintf(codeSet, sizeof codeSet, "%s", known != nullptr ? known : "");
    if (known == nullptr)
        std::snprintf(codeSet, sizeof codeSet, "CP%d", static_cast<int>(codePage));
    thread_local CachedConverter converter;
    iconv_t cd = codePage == kCodePageWestern ? nullptr : converter.Get("UTF-16LE", codeSet);
    if (cd == nullptr) {
        for (char c : text) {
            auto byte = static_cast<unsigned char>(c);
            char16_t wide = byte;
            if (byte >= 0x80 && byte <= 0x9F) {
                wide = kWestern80To9F[byte - 0x80];
                if (wide == byte) wide = kReplacement;  // the five bytes 1252 leaves undefined
            }
            out->push_back(wide);
        }
        return;
    }
    char* in = const_cast<char*>(text.data());  // iconv's signature; never written
    size_t inLeft = text.size();
    char buffer[512];
    while (inLeft > 0) {
        char* outPos = buffer;
        size_t outLeft = sizeof buffer;
        size_t done = iconv(cd, &in, &inLeft, &outPos, &outLeft);
        for (char* p = buffer; p + 1 < outPos; p += 2) {
            out->push_back(static_cast<char16_t>(static_cast<unsigned char>(p[0]) |
                                                 (static_cast<unsigned char>(p[1]) << 8)));
        }
        if (done != static_cast<size_t>(-1) || errno == E2BIG) continue;
        // A byte that begins no character of the code page, or a character
        // cut off at the end: one replacement, then on past that byte.
        out->push_back(kReplacement);
        ++in;
        --inLeft;
        (void)iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
}

}  // namespace qdprojectdb::platform
