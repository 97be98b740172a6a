/*
 * Stores values outside their row and frees them again. Write puts a value into one row, or splits
 * it into linked rows, and returns a header with the length, the kind and the first row's pointer.
 * Free decodes that header and follows the pointers, with DeleteRow removing one row at a time.
 */
#include "engine/jet/long_values.h"

#include <unordered_set>
#include <vector>

#include "engine/jet/data_page.h"

namespace qdprojectdb::engine::jet {
namespace {

constexpr uint32_t kInlineKind = 0x80000000;
constexpr uint32_t kOneRowKind = 0x40000000;
constexpr uint32_t kKindMask = 0xC0000000;
constexpr uint32_t kLengthMask = 0x3FFFFFFF;

std::string Header(uint32_t lengthAndKind, uint32_t pointer) {
    std::string out(kLongValueHeaderSize, '\0');
    // Both numbers are stored low byte first: 300 becomes 2C 01 00 00. The last four bytes of the
    // header stay zero.
    for (int i = 0; i < 4; ++i) {
        out[i] = static_cast<char>(lengthAndKind >> (8 * i));
        out[4 + i] = static_cast<char>(pointer >> (8 * i));
    }
    return out;
}

}  // namespace

std::string InlineLongValue(std::string_view data) {
    // Five bytes of data give 0x80000005, the length in the low 30 bits and the kind in the top
    // two.
    std::string out = Header(static_cast<uint32_t>(data.size()) | kInlineKind, 0);
    out.append(data.data(), data.size());
    return out;
}

size_t LongestLongValueRow(const JetFile& file) { return LongestRow(file) - 4; }

LongValueWriter::LongValueWriter(PageStore& store, PageAllocator& allocator, uint32_t ownedMap,
                                 uint32_t freeMap)
    : store_(store), pages_(store, allocator, kLongValueOwner, ownedMap, freeMap) {}

std::string LongValueWriter::Write(std::string_view data) {
    const JetFile& file = store_.file();
    const size_t longestRow = LongestLongValueRow(file);
    if (data.size() <= longestRow) {
        return Header(static_cast<uint32_t>(data.size()) | kOneRowKind, pages_.AddRow(data, 0));
    }
    // A chain: each row holds the pointer to the next and a piece. Written
    // from the last piece back, so each row knows its successor.
    const size_t piece = longestRow - 4;
    // Rounds up. If a row holds 2000 bytes, a piece is 1996, and 5000 bytes need 3 pieces, the
    // last with 1008.
    const size_t pieces = (data.size() + piece - 1) / piece;
    // The last row gets pointer 0, which marks the end of the chain.
    uint32_t next = 0;
    for (size_t i = pieces; i-- > 0;) {
        const size_t at = i * piece;
        const size_t n = std::min(piece, data.size() - at);
        std::string row(4, '\0');
        for (int b = 0; b < 4; ++b) row[b] = static_cast<char>(next >> (8 * b));
        row.append(data.data() + at, n);
        next = pages_.AddRow(row, 0);
    }
    return Header(static_cast<uint32_t>(data.size()), next);
}

std::string LongValueWriter::DeleteRow(uint32_t pointer) {
    const RowPointer where = SplitRowPointer(pointer);
    // Checked before the page is loaded, since the pointer comes from stored data.
    if (where.page == 0 || where.page >= store_.pageCount()) {
        ThrowDamage(where.page, "a long value points to page " + Decimal(where.page) +
                                    ", which the file does not hold");
    }
    DataPage page(store_, where.page);
    if (page.owner() != kLongValueOwner) {
        ThrowDamage(where.page, "a long value points to page " + Decimal(where.page) +
                                    ", which holds no long values");
    }
    uint16_t flags = 0;
    // Copied out before the deletion, because Free still needs the next pointer in a chained row.
    std::string bytes(page.Row(where.row, &flags));
    if ((flags & kRowNotInScan) != 0) {
        ThrowDamage(where.page, "a long value points to a deleted row");
    }
    page.Delete(where.row);
    page.DropDeletedTail();
    page.Store();
    pages_.Changed(page);
    return bytes;
}

void LongValueWriter::Free(std::string_view stored) {
    // Anything shorter than a header, such as an empty value, owns no rows.
    if (stored.size() < kLongValueHeaderSize) return;
    const auto* p = reinterpret_cast<const uint8_t*>(stored.data());
    const uint32_t header = Get32(p);
    const uint32_t length = header & kLengthMask;
    switch (header & kKindMask) {
        case kInlineKind:
            return;
        case kOneRowKind:
            (void)DeleteRow(Get32(p + 4));
            return;
        case 0: {
            std::unordered_set<uint32_t> seen;
            uint32_t pointer = Get32(p + 4);
            size_t freed = 0;
            // Stops once the stated length is freed, at a zero pointer, or at a pointer met
            // before, so a chain that loops cannot run forever.
            while (freed < length && pointer != 0 && seen.insert(pointer).second) {
                const std::string row = DeleteRow(pointer);
                if (row.size() < 4) ThrowDamage(pointer >> 8, "a long value's row is too short");
                pointer = Get32(reinterpret_cast<const uint8_t*>(row.data()));
                // The pointer's four bytes are not part of the value's length.
                freed += row.size() - 4;
            }
            return;
        }
        default:
            ThrowDamage(0, "a long value has an unknown kind");
    }
}

}  // namespace qdprojectdb::engine::jet
