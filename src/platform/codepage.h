// The process's multibyte code page and the services that depend on it: the
// lead-byte test, conversion to wide text and the class library's
// comparison without regard to case.
//
// The code page is process-wide state, as on the platform the library
// mirrors: a host sets it with QDSetMultibyteCodePage; until then it follows
// the C library's LC_CTYPE code set.
#ifndef QDPROJECTDB_PLATFORM_CODEPAGE_H_
#define QDPROJECTDB_PLATFORM_CODEPAGE_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/ascii.h"

namespace qdprojectdb::platform {

constexpr int32_t kCodePageSingleByte = 0;
constexpr int32_t kCodePageShiftJis = 932;
constexpr int32_t kCodePageGbk = 936;
constexpr int32_t kCodePageKorean = 949;
constexpr int32_t kCodePageBig5 = 950;
constexpr int32_t kCodePageWestern = 1252;
constexpr int32_t kCodePageGb18030 = 54936;

// What _getmbcp answers: the code page last set, or before any set the one
// that LC_CTYPE names (GB18030 54936, SHIFT_JIS/SJIS/CP932 932, GBK/CP936
// 936, CP949/UHC 949, BIG5/CP950 950; anything else, UTF-8 included, 0).
int32_t MultibyteCodePage();
// Sets the process's code page: 0, 1252, 932, 936, 949, 950 or 54936. False,
// with nothing changed, for any other value.
bool SetMultibyteCodePage(int32_t codePage);

// Lead bytes of a code page, indexed by byte: for loops that test many bytes.
using LeadByteTable = std::array<bool, 256>;
const LeadByteTable& LeadBytes(int32_t codePage);

// Whether byte is a lead byte of a double-byte character in codePage (the
// library's own tables; single-byte code pages have none).
bool IsLeadByte(int32_t codePage, unsigned char byte);
// The same for the current code page (_ismbblead).
bool IsLeadByte(unsigned char byte);

// Converts text in codePage to UTF-16, as MultiByteToWideChar does. False
// when the text cannot be converted (out then unspecified).
bool MultibyteToWide(int32_t codePage, std::string_view text, std::u16string* out);

// The class library's comparison without regard to case, multibyte aware in
// the current code page: ASCII letters fold, the two bytes of a double-byte
// character compare as they stand. 0 when equal; otherwise the sign of the
// first difference.
int CompareNoCaseMultibyte(std::string_view a, std::string_view b);
// CompareNoCaseAscii (_stricmp, byte by byte) is in platform/ascii.h.

// Whether the byte at index is the trail byte of a double-byte character in
// the current code page, scanning text from its start.
bool IsTrailByteAt(std::string_view text, size_t index);

// Text handed to hosts from stored UTF-16 (names and values of database
// files): in the process's multibyte code page when it is not 0, otherwise in
// the encoding that LC_CTYPE names (UTF-8 on a UTF-8 locale). Every character
// the target cannot hold, a lone surrogate included, becomes '?'.
void WideToHostText(std::u16string_view text, std::string* out);
// 8-bit text in a Windows code page (1252, 1251, 932, ...) as UTF-16, never
// failing: a byte sequence the code page leaves undefined becomes U+FFFD, and
// a code page this system cannot convert is read as 1252.
void CodePageToWide(int32_t codePage, std::string_view text, std::u16string* out);

// Forgets the code page set by SetMultibyteCodePage, so that it follows
// LC_CTYPE again and a test can start from a fresh process state. Never
// called by the library.
void ResetMultibyteCodePageForTesting();

}  // namespace qdprojectdb::platform

#endif  // QDPROJECTDB_PLATFORM_CODEPAGE_H_
