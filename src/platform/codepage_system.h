// What the code-page services ask of the system, behind a small interface
// so that each system supplies its own (posix_codepage.cc: nl_langinfo and
// iconv; a Windows file: _getmbcp, _setmbcp and MultiByteToWideChar), while
// the tables, the lead-byte rules, the comparisons and the conversions that
// need no system (single-byte code pages, UTF-8) stay in codepage.cc. Only
// src/platform includes this header.
#ifndef QDPROJECTDB_PLATFORM_CODEPAGE_SYSTEM_H_
#define QDPROJECTDB_PLATFORM_CODEPAGE_SYSTEM_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace qdprojectdb::platform {

// Windows-1252 at 0x80-0x9F (it differs from Latin-1 only there). The five
// bytes it leaves unassigned map to the same code point, as
// MultiByteToWideChar maps them.
extern const char16_t kWestern80To9F[32];

// UTF-16 as UTF-8, each lone surrogate becoming '?'; appended to out.
void WideToUtf8(std::u16string_view text, std::string* out);
bool IsHighSurrogate(char16_t c);
bool IsLowSurrogate(char16_t c);

namespace system {

// The multibyte code page before any host set one: on POSIX the one that the
// calling thread's LC_CTYPE code set stands for; cheap, as it is asked on
// every path and listing entry.
int32_t DefaultMultibyteCodePage();
// Tells the system that a host chose codePage (one SetMultibyteCodePage
// accepts), where the system keeps a code page of its own (_setmbcp); -1:
// the choice is forgotten, the system's own from before comes back.
void MultibyteCodePageSet(int32_t codePage);

// Whether byte leads a double-byte character in the code page in which the
// system's own file calls read 8-bit paths: on Windows the ANSI code page of
// the *A calls, whatever code page a host set; never on POSIX, whose file
// names are bytes.
bool IsPathLeadByte(unsigned char byte);

// Text in a double-byte code page (932, 936, 949, 950, 54936) as UTF-16.
// False when it cannot be converted.
bool DoubleByteToWide(int32_t codePage, std::string_view text, std::u16string* out);
// UTF-16 in a double-byte code page, appended to out, one '?' for each
// character the code page cannot hold.
void WideToDoubleByte(int32_t codePage, std::u16string_view text, std::string* out);
// UTF-16 in the encoding of the system's own text setting (on POSIX the
// LC_CTYPE code set), appended to out, one '?' for each character it cannot
// hold; text is not all ASCII.
void WideToSystemText(std::u16string_view text, std::string* out);
// Text in a Windows code page other than 1252 as UTF-16 into out (emptied
// first), U+FFFD for each byte sequence the code page leaves undefined.
// False, with out empty, when this system cannot convert the code page.
bool CodePageToWide(int32_t codePage, std::string_view text, std::u16string* out);

}  // namespace system
}  // namespace qdprojectdb::platform

#endif  // QDPROJECTDB_PLATFORM_CODEPAGE_SYSTEM_H_
