#include "engine/jet/jet_file.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "engine/engine.h"
#include "platform/codepage.h"
#include "platform/env.h"

namespace qdprojectdb::engine::jet {
namespace {

constexpr size_t kJet3PageSize = 2048;
constexpr size_t kJet4PageSize = 4096;
constexpr size_t kVersionOffset = 0x14;
constexpr size_t kMaskedOffset = 0x18;
constexpr size_t kCodePageOffset = 0x3C;
constexpr size_t kKeyOffset = 0x3E;
constexpr size_t kPasswordOffset = 0x42;
constexpr size_t kCreationDateOffset = 0x72;
// The newest version byte this reader knows (the 2019 format).
constexpr int kNewestVersion = 6;

// RC4, for the masked header fields and encoded pages.
class Rc4 {
public:
    Rc4(const uint8_t* key, size_t keyLength) {
        for (int i = 0; i < 256; ++i) state_[i] = static_cast<uint8_t>(i);
        uint8_t j = 0;
        for (int i = 0; i < 256; ++i) {
            j = static_cast<uint8_t>(j + state_[i] + key[static_cast<size_t>(i) % keyLength]);
            std::swap(state_[i], state_[j]);
        }
    }

    // XORs n bytes with the key stream.
    void Apply(uint8_t* data, size_t n) {
        for (size_t k = 0; k < n; ++k) {
            i_ = static_cast<uint8_t>(i_ + 1);
            j_ = static_cast<uint8_t>(j_ + state_[i_]);
            std::swap(state_[i_], state_[j_]);
            data[k] ^= state_[static_cast<uint8_t>(state_[i_] + state_[j_])];
        }
    }

private:
    std::array<uint8_t, 256> state_;
    uint8_t i_ = 0;
    uint8_t j_ = 0;
};

void ApplyRc4(uint32_t key, uint8_t* data, size_t n) {
    const uint8_t keyBytes[4] = {static_cast<uint8_t>(key), static_cast<uint8_t>(key >> 8),
                                 static_cast<uint8_t>(key >> 16), static_cast<uint8_t>(key >> 24)};
    Rc4(keyBytes, sizeof keyBytes).Apply(data, n);
}

// The header fields from 0x18 on are XOR-ed with the key stream of this key.
constexpr uint32_t kHeaderMaskKey = 0x6B39DAC7;

[[noreturn]] void ThrowUnreadable(int32_t code, std::string what) {
    throw EngineException(EngineException::kNoLibraryError, code, std::move(what));
}

// Compressed Unicode (after its FF FE): one byte per character, a 0x00 byte
// switching to two bytes per character and back.
bool DecodeCompressed(const uint8_t* bytes, size_t n, std::u16string* out) {
    bool compressed = true;
    size_t i = 0;
    while (i < n) {
        if (bytes[i] == 0) {
            compressed = !compressed;
            ++i;
        } else if (compressed) {
            out->push_back(bytes[i]);
            ++i;
        } else {
            if (i + 1 >= n) return false;
            out->push_back(static_cast<char16_t>(Get16(bytes + i)));
            i += 2;
        }
    }
    return true;
}

// The Windows code pages that Jet 3 text is written in: each reads the
// bytes below 0x80 as ASCII.
bool KeepsAscii(int32_t codePage) {
    return codePage == 874 || codePage == 932 || codePage == 936 || codePage == 949 ||
           codePage == 950 || (codePage >= 1250 && codePage <= 1258);
}

bool AllAscii(const uint8_t* bytes, size_t n) {
    // Eight bytes at a time: a byte of 0x01..0x7F keeps its high bit clear,
    // and so does the byte less one; a zero byte or one of 0x80 and above
    // sets one of them (no borrow crosses a byte until a zero byte is met).
    constexpr uint64_t kOnes = 0x0101010101010101;
    constexpr uint64_t kHighBits = 0x8080808080808080;
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t word;
        std::memcpy(&word, bytes + i, sizeof word);
        if (((word | (word - kOnes)) & kHighBits) != 0) return false;
    }
    bool ascii = true;
    for (; i < n; ++i) ascii &= bytes[i] != 0 && bytes[i] < 0x80;
    return ascii;
}

}  // namespace

void ThrowDamage(uint32_t page, std::string what) { throw Damage{page, std::move(what)}; }

std::string Decimal(uint64_t value) {
    char buffer[24];
    std::snprintf(buffer, sizeof buffer, "%llu", static_cast<unsigned long long>(value));
    return buffer;
}

JetFile::~JetFile() = default;

std::shared_ptr<JetFile> JetFile::Open(std::unique_ptr<platform::File> file) {
    uint64_t length = 0;
    if (!file->GetLength(&length).ok()) ThrowDamage(0, "the file's length cannot be read");
    std::vector<uint8_t> header(kJet4PageSize);
    size_t got = 0;
    if (!file->ReadAt(0, header.data(), header.size(), &got).ok()) {
        ThrowDamage(0, "the header page cannot be read");
    }
    if (got <= kVersionOffset) ThrowDamage(0, "the file ends inside its header page");
    const int version = header[kVersionOffset];
    if (version > kNewestVersion) {
        ThrowDamage(
            0, "the header gives version " + Decimal(version) + ", which no known engine writes");
    }
    std::shared_ptr<JetFile> jet(new JetFile());
    jet->version_ = version;
    jet->jet3_ = version == 0;
    jet->pageSize_ = jet->jet3_ ? kJet3PageSize : kJet4PageSize;
    if (got < jet->pageSize_ || length < jet->pageSize_) {
        ThrowDamage(0, "the file ends inside its header page");
    }
    // A short last page is left out: every page anyone points to is checked
    // against this count, so a cut file shows as damage where it matters.
    const uint64_t pages = length / jet->pageSize_;
    jet->pageCount_ = pages > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(pages);

    ApplyRc4(kHeaderMaskKey, header.data() + kMaskedOffset, jet->jet3_ ? 126 : 128);
    const uint16_t codePage = Get16(&header[kCodePageOffset]);
    if (codePage != 0) jet->codePage_ = codePage;
    jet->codePageKeepsAscii_ = KeepsAscii(jet->codePage_);
    jet->key_ = Get32(&header[kKeyOffset]);
    if (jet->key_ != 0 && version >= 2) {
        ThrowUnreadable(kEngineNotADatabase,
                        "the file is encrypted in the later engine's way, which cannot be read");
    }

    if (jet->jet3_) {
        const uint8_t* stored = &header[kPasswordOffset];
        size_t n = 0;
        while (n < 20 && stored[n] != 0) ++n;
        if (n > 0) {
            platform::CodePageToWide(jet->codePage_,
                                     std::string_view(reinterpret_cast<const char*>(stored), n),
                                     &jet->password_);
        }
    } else {
        // Jet 4 masks the password once more with the creation date's whole
        // days, as a little-endian 32-bit number.
        double created = 0;
        std::memcpy(&created, &header[kCreationDateOffset], sizeof created);
        int32_t days = 0;
        if (created > -2147483648.0 && created < 2147483648.0) days = static_cast<int32_t>(created);
        const auto mask = static_cast<uint32_t>(days);
        uint8_t stored[40];
        for (size_t i = 0; i < sizeof stored; ++i) {
            stored[i] = static_cast<uint8_t>(header[kPasswordOffset + i] ^ (mask >> (8 * (i % 4))));
        }
        for (size_t i = 0; i + 1 < sizeof stored; i += 2) {
            const char16_t c = static_cast<char16_t>(Get16(stored + i));
            if (c == 0) break;
            jet->password_.push_back(c);
        }
    }
    jet->file_ = std::move(file);
    return jet;
}

void JetFile::ReadPage(uint32_t page, uint8_t* buffer) const {
    if (page >= pageCount_) {
        ThrowDamage(page, "page " + Decimal(page) + " lies past the end of the file (" +
                              Decimal(pageCount_) + " pages)");
    }
    size_t got = 0;
    if (!file_->ReadAt(static_cast<uint64_t>(page) * pageSize_, buffer, pageSize_, &got).ok() ||
        got != pageSize_) {
        ThrowDamage(page, "the page cannot be read");
    }
    if (key_ != 0 && page != 0) ApplyRc4(key_ ^ page, buffer, pageSize_);
}

bool JetFile::DecodeText(const uint8_t* bytes, size_t n, std::u16string* out) const {
    out->clear();
    if (jet3_) {
        platform::CodePageToWide(codePage_,
                                 std::string_view(reinterpret_cast<const char*>(bytes), n), out);
        return true;
    }
    if (n >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE)
        return DecodeCompressed(bytes + 2, n - 2, out);
    if (n % 2 != 0) return false;
    out->resize(n / 2);
    for (size_t i = 0; i < n / 2; ++i) (*out)[i] = static_cast<char16_t>(Get16(bytes + 2 * i));
    return true;
}

bool JetFile::AsciiText(const uint8_t* bytes, size_t n, std::string_view* text) const {
    if (jet3_) {
        if (!codePageKeepsAscii_ || !AllAscii(bytes, n)) return false;
        *text = std::string_view(reinterpret_cast<const char*>(bytes), n);
        return true;
    }
    if (n < 2 || bytes[0] != 0xFF || bytes[1] != 0xFE || !AllAscii(bytes + 2, n - 2)) return false;
    *text = std::string_view(reinterpret_cast<const char*>(bytes + 2), n - 2);
    return true;
}

unsigned RowCountOf(const JetFile& file, const uint8_t* page, uint32_t pageNumber) {
    const unsigned count = Get16(page + file.RowCountOffset());
    if (file.RowTableOffset() + 2 * static_cast<size_t>(count) > file.pageSize()) {
        ThrowDamage(pageNumber, "the page claims " + Decimal(count) +
                                    " rows, more than its row offset table can hold");
    }
    return count;
}

void LocateRow(const JetFile& file, const uint8_t* page, uint32_t pageNumber, unsigned row,
               size_t* start, size_t* end, uint16_t* flags) {
    const unsigned count = RowCountOf(file, page, pageNumber);
    if (row >= count) {
        ThrowDamage(pageNumber, "row " + Decimal(row) + " is pointed to, but the page has " +
                                    Decimal(count) + " rows");
    }
    const uint8_t* table = page + file.RowTableOffset();
    const uint16_t entry = Get16(table + 2 * row);
    const size_t first = entry & kRowOffsetMask;
    const size_t last = row == 0
                            ? file.pageSize()
                            : static_cast<size_t>(Get16(table + 2 * (row - 1)) & kRowOffsetMask);
    const size_t tableEnd = file.RowTableOffset() + 2 * static_cast<size_t>(count);
    if (first < tableEnd || first > last || last > file.pageSize()) {
        ThrowDamage(pageNumber, "row " + Decimal(row) + " lies outside its page (bytes " +
                                    Decimal(first) + " to " + Decimal(last) + ")");
    }
    *start = first;
    *end = last;
    *flags = static_cast<uint16_t>(entry & ~kRowOffsetMask);
}

}  // namespace qdprojectdb::engine::jet
