// ASCII letters and their case, the one rule every layer shares: names of
// files, kinds, fields, code sets and keywords compare without regard to the
// case of 'A'-'Z' only. Every other byte or code unit (a lead or trail byte,
// a letter beyond ASCII) stays as it is. Header-only and without
// dependencies, so that the lowest layer can use it too.
#ifndef QDPROJECTDB_PLATFORM_ASCII_H_
#define QDPROJECTDB_PLATFORM_ASCII_H_

#include <cstddef>
#include <string_view>

namespace qdprojectdb::platform {

// Whether c is an ASCII letter or digit: 'A'-'Z', 'a'-'z', '0'-'9'.
constexpr bool IsAsciiLetterOrDigit(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// c with 'a'-'z' made 'A'-'Z'; for char, unsigned char and char16_t alike.
template <typename Char>
constexpr Char UpperAscii(Char c) {
    return c >= Char{'a'} && c <= Char{'z'} ? static_cast<Char>(c - 'a' + 'A') : c;
}

// c with 'A'-'Z' made 'a'-'z'.
template <typename Char>
constexpr Char LowerAscii(Char c) {
    return c >= Char{'A'} && c <= Char{'Z'} ? static_cast<Char>(c - 'A' + 'a') : c;
}

// Whether a and b are equal once their ASCII letters fold alike.
constexpr bool EqualNoCaseAscii(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (UpperAscii(a[i]) != UpperAscii(b[i])) return false;
    }
    return true;
}

// As _stricmp: ASCII letters fold to lower case (which places '_' and the
// other bytes between 'Z' and 'a' before the letters), every byte stands
// alone and compares unsigned. 0 when equal; otherwise the sign of the first
// difference, a shorter name first when one begins the other.
constexpr int CompareNoCaseAscii(std::string_view a, std::string_view b) {
    const size_t n = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < n; ++i) {
        const auto ca = LowerAscii(static_cast<unsigned char>(a[i]));
        const auto cb = LowerAscii(static_cast<unsigned char>(b[i]));
        if (ca != cb) return ca < cb ? -1 : 1;
    }
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

}  // namespace qdprojectdb::platform

#endif  // QDPROJECTDB_PLATFORM_ASCII_H_
