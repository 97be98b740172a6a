// The code-page services of codepage_system.h on POSIX: the code page that
// LC_CTYPE's code set stands for (nl_langinfo) and the conversions that the
// library does not do by hand, through the C library's iconv.
//
// Database values convert one at a time, often many per row, so the
// conversions keep one iconv converter per thread and code set: opening a
// converter costs far more than converting a short value.
#include <errno.h>
#include <iconv.h>
#include <langinfo.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/ascii.h"
#include "platform/codepage.h"
#include "platform/codepage_system.h"

namespace qdprojectdb::platform {
namespace {

// Whether the code-set name equals want, ignoring ASCII case, '-' and '_'
// ("Shift_JIS", "SHIFT-JIS" and "shiftjis" are one name). want is upper
// case without punctuation.
bool CodeSetIs(const char* name, const char* want) {
    for (;; ++name) {
        char c = *name;
        if (c == '-' || c == '_') continue;
        c = UpperAscii(c);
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

namespace system {

int32_t DefaultMultibyteCodePage() { return CachedCodePageFromLocale(); }

void MultibyteCodePageSet(int32_t) {}  // the C library keeps no code page of its own

bool IsPathLeadByte(unsigned char) { return false; }

bool DoubleByteToWide(int32_t codePage, std::string_view text, std::u16string* out) {
    const char* codeSet = IconvNameOf(codePage);
    return codeSet != nullptr && ConvertWithIconv(codeSet, text, out);
}

void WideToDoubleByte(int32_t codePage, std::u16string_view text, std::string* out) {
    WideThroughIconv(IconvNameOf(codePage), text, out);
}

void WideToSystemText(std::u16string_view text, std::string* out) {
    const LocaleTarget& target = CurrentLocaleTarget();
    switch (target.kind) {
        case LocaleTarget::kUtf8:
            WideToUtf8(text, out);
            return;
        case LocaleTarget::kAscii:
            for (size_t i = 0; i < text.size(); ++i) {
                if (IsHighSurrogate(text[i]) && i + 1 < text.size() &&
                    IsLowSurrogate(text[i + 1])) {
                    ++i;
                }
                out->push_back(text[i] < 0x80 ? static_cast<char>(text[i]) : '?');
            }
            return;
        case LocaleTarget::kOther:
            WideThroughIconv(target.codeSet, text, out);
            return;
    }
}

bool CodePageToWide(int32_t codePage, std::string_view text, std::u16string* out) {
    out->clear();
    out->reserve(text.size());
    char codeSet[16];
    const char* known = IconvNameOf(codePage);
    if (known != nullptr) {
        std::snprintf(codeSet, sizeof codeSet, "%s", known);
    } else {
        std::snprintf(codeSet, sizeof codeSet, "CP%d", static_cast<int>(codePage));
    }
    thread_local CachedConverter converter;
    iconv_t cd = converter.Get("UTF-16LE", codeSet);
    if (cd == nullptr) return false;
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
        out->push_back(0xFFFD);
        ++in;
        --inLeft;
        (void)iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    return true;
}

}  // namespace system
}  // namespace qdprojectdb::platform
