// The pages of a Jet file: the header page with its masked fields and
// password, positioned reads of single pages (decoded when the file's pages
// are encoded), the row offset table every data page carries, and the text
// encodings of stored values.
//
// Everything read from a file is checked before it is used; a fault throws
// Damage, which the driver turns into the engine's exception with the file and
// table named.
#ifndef QDPROJECTDB_ENGINE_JET_JET_FILE_H_
#define QDPROJECTDB_ENGINE_JET_JET_FILE_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace qdprojectdb::platform {
class File;
}  // namespace qdprojectdb::platform

namespace qdprojectdb::engine::jet {

// A fault found in the file: the page it lies on and what is wrong.
struct Damage {
    uint32_t page;
    std::string what;
};
[[noreturn]] void ThrowDamage(uint32_t page, std::string what);

// A number as decimal text, for messages (through the C library: the
// standard library's conversions would add template symbols to the exports).
std::string Decimal(uint64_t value);

inline uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t Get32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline uint64_t Get64(const uint8_t* p) {
    return static_cast<uint64_t>(Get32(p)) | (static_cast<uint64_t>(Get32(p + 4)) << 32);
}

// Page types (byte 0 of every page).
constexpr uint8_t kDataPage = 0x01;
constexpr uint8_t kTableDefinitionPage = 0x02;
constexpr uint8_t kUsageBitmapPage = 0x05;
constexpr uint8_t kLastPageType = kUsageBitmapPage;  // 0x03 and 0x04 are index pages

// A row pointer, as usage maps, overflow rows and long values hold it: the
// row number in the low byte, the page above it.
struct RowPointer {
    uint32_t page;
    uint8_t row;
};
inline RowPointer SplitRowPointer(uint32_t value) {
    return RowPointer{value >> 8, static_cast<uint8_t>(value & 0xFF)};
}

// Flags of a row offset table entry.
constexpr uint16_t kRowNotInScan = 0x8000;  // deleted, or the target of an overflow row
constexpr uint16_t kRowOverflow = 0x4000;   // the row holds a pointer to its data
constexpr uint16_t kRowOffsetMask = 0x1FFF;

// One open Jet file. Shared by the catalog and every cursor on it; reading
// pages does not change it, so cursors on several threads may share it.
class JetFile {
public:
    JetFile(const JetFile&) = delete;
    JetFile& operator=(const JetFile&) = delete;
    ~JetFile();

    // Reads the header page of file. Throws EngineException for a
    // file whose version this reader does not read, and Damage for a header
    // that cannot be read.
    static std::shared_ptr<JetFile> Open(std::unique_ptr<platform::File> file);

    bool jet3() const { return jet3_; }
    // Whether columns may be calculated: files of the 2010 format and later.
    bool hasCalculatedColumns() const { return version_ >= kFirstCalculatedVersion; }
    size_t pageSize() const { return pageSize_; }
    uint32_t pageCount() const { return pageCount_; }
    uint64_t fileSize() const { return static_cast<uint64_t>(pageCount_) * pageSize_; }
    // The code page of Jet 3 text (1252 when the header names none).
    int32_t codePage() const { return codePage_; }
    // The database password as stored (UTF-16); empty when there is none.
    const std::u16string& password() const { return password_; }
    // Whether the pages after the header are stored encoded.
    bool pagesEncoded() const { return key_ != 0; }

    // Reads page into buffer (pageSize() bytes), decoded. Throws Damage for a
    // page past the end of the file or a read that fails.
    void ReadPage(uint32_t page, uint8_t* buffer) const;

    // Row offsets of a data page.
    size_t RowCountOffset() const { return jet3_ ? 8 : 12; }
    size_t RowTableOffset() const { return jet3_ ? 10 : 14; }

    // Stored text as UTF-16: Jet 3 bytes in the file's code page; Jet 4
    // UCS-2, or compressed Unicode when the value begins FF FE. False for
    // text that cannot be stored so (an odd number of UCS-2 bytes).
    bool DecodeText(const uint8_t* bytes, size_t n, std::u16string* out) const;
    // Stored text of ASCII characters alone (0x01..0x7F): Jet 3 text in a
    // code page that keeps ASCII as it is, or Jet 4 compressed Unicode that
    // never changes mode. *text gets the characters, which hosts receive as
    // these same bytes in every code page and code set. False for any other
    // text, which takes DecodeText.
    bool AsciiText(const uint8_t* bytes, size_t n, std::string_view* text) const;

private:
    JetFile() = default;

    // The header's version byte of the 2010 format.
    static constexpr int kFirstCalculatedVersion = 3;

    std::unique_ptr<platform::File> file_;
    int version_ = 0;  // the header's: 0 Jet 3, 1 Jet 4, 2 and later the later format
    bool jet3_ = false;
    size_t pageSize_ = 0;
    uint32_t pageCount_ = 0;
    int32_t codePage_ = 1252;
    bool codePageKeepsAscii_ = true;  // Jet 3: bytes below 0x80 are ASCII
    uint32_t key_ = 0;                // encoding key of the pages; 0 when they are stored plain
    std::u16string password_;
};

// The bytes of row `row` of a data page (already read, pageSize bytes):
// [*start, *end). Throws Damage (naming pageNumber) when the row offset
// table or the row lies outside the page. *flags gets the entry's flags.
void LocateRow(const JetFile& file, const uint8_t* page, uint32_t pageNumber, unsigned row,
               size_t* start, size_t* end, uint16_t* flags);
// The number of rows a data page claims, checked against the page.
unsigned RowCountOf(const JetFile& file, const uint8_t* page, uint32_t pageNumber);

}  // namespace qdprojectdb::engine::jet

#endif  // QDPROJECTDB_ENGINE_JET_JET_FILE_H_
