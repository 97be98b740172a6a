/*
 * Reads and changes the bitmaps that say which pages are free or belong to something. A map row
 * either holds a start page and the bits themselves, or lists bitmap pages that hold the bits.
 * Operations load the row from the store, change a copy and write it back, so no map contents are
 * cached between calls. UsageMapWriter turns to PageAllocator when a listed map needs a new bitmap
 * page, and the allocator records that page in the global map in turn.
 */
#include "engine/jet/usage_map_writer.h"

#include <algorithm>
#include <utility>

#include "engine/engine.h"
#include "engine/jet/data_page.h"
#include "engine/jet/jet_file.h"
#include "engine/jet/row_encoding.h"

namespace qdprojectdb::engine::jet {
namespace {

constexpr uint8_t kInlineMap = 0x00;
constexpr uint8_t kReferenceMap = 0x01;
constexpr size_t kInlineBitsAt = 5;  // the type byte, then the start page
// The global map of free pages: row 0 of page 1.
constexpr uint32_t kGlobalMapPage = 1;
// The global map grows by this many bytes (64 pages) at a time.
constexpr size_t kGlobalMapGrowth = 8;

// The bits follow a 4-byte header: a page of 4096 bytes holds 4092 * 8 = 32736 of them.
uint32_t PagesPerBitmap(const JetFile& file) {
    return static_cast<uint32_t>((file.pageSize() - 4) * 8);
}

// Low byte first, as Get32At reads it back. The four bytes must already exist in the string.
void Put32(std::string* bytes, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) (*bytes)[at + i] = static_cast<char>(value >> (8 * i));
}

uint32_t Get32At(const std::string& bytes, size_t at) {
    return Get32(reinterpret_cast<const uint8_t*>(bytes.data()) + at);
}

// Bits count from the lowest of each byte: bit 10 is mask 0x04 of the second byte.
bool BitAt(const std::string& bytes, size_t at, size_t bit) {
    return (static_cast<uint8_t>(bytes[at + bit / 8]) & (1u << (bit % 8))) != 0;
}

void SetBit(std::string* bytes, size_t at, size_t bit, bool set) {
    auto byte = static_cast<uint8_t>((*bytes)[at + bit / 8]);
    byte = set ? static_cast<uint8_t>(byte | (1u << (bit % 8)))
               : static_cast<uint8_t>(byte & ~(1u << (bit % 8)));
    (*bytes)[at + bit / 8] = static_cast<char>(byte);
}

std::string RowOf(const DataPage& page, unsigned row, uint16_t* flags) {
    return std::string(page.Row(row, flags));
}

}  // namespace

// The page is in the store before it is marked, since its number comes from the append. When Mark
// throws, the appended page remains among the store's changes.
uint32_t PageAllocator::Append(const uint8_t* page) {
    const uint32_t number = store_.Append(page);
    Mark(number, false);
    return number;
}

void PageAllocator::Free(uint32_t page) { Mark(page, true); }

void PageAllocator::Mark(uint32_t page, bool free) {
    DataPage global(store_, kGlobalMapPage);
    uint16_t flags = 0;
    std::string row = RowOf(global, 0, &flags);
    // Five bytes cover the type and start page of an inline map, and equally the type and first
    // slot of a reference map.
    if (row.size() < kInlineBitsAt)
        ThrowDamage(kGlobalMapPage, "the global usage map is too short");
    if (row[0] == kReferenceMap) {
        const uint32_t per = PagesPerBitmap(store_.file());
        // With 32736 pages to a bitmap, page 40000 falls in slot 1, at bit 7264.
        const size_t slot = page / per;
        if (1 + 4 * slot + 4 > row.size()) return;
        const uint32_t bitmap = Get32At(row, 1 + 4 * slot);
        if (bitmap == 0) return;  // no bits kept there: nothing says the page is free
        std::string bytes(store_.file().pageSize(), '\0');
        store_.Read(bitmap, reinterpret_cast<uint8_t*>(&bytes[0]));
        if (static_cast<uint8_t>(bytes[0]) != kUsageBitmapPage) {
            ThrowDamage(bitmap, "the global usage map refers to a page that is no bitmap");
        }
        SetBit(&bytes, 4, page - slot * per, free);
        store_.Write(bitmap, reinterpret_cast<const uint8_t*>(bytes.data()));
        return;
    }
    if (row[0] != kInlineMap)
        ThrowDamage(kGlobalMapPage, "the global usage map has an unknown type");
    const uint32_t start = Get32At(row, 1);
    // This test must come before the subtraction, which would wrap around for a smaller page.
    if (page < start) return;  // before the window: the map says nothing of it
    const size_t bit = page - start;
    if (bit >= (row.size() - kInlineBitsAt) * 8) {
        if (free) return;  // past the window: free already
        // The pages past the window count as free: the window grows to
        // cover the new page, the pages after it marked free.
        size_t bytes = bit / 8 + 1 - (row.size() - kInlineBitsAt);
        // Rounded up to whole growth steps: a 64-byte window asked for bit 530 lacks 3 bytes and
        // grows by 8.
        bytes = (bytes + kGlobalMapGrowth - 1) / kGlobalMapGrowth * kGlobalMapGrowth;
        if (!global.CanReplace(0, row.size() + bytes)) {
            ThrowRefusal(kEngineReadOnly,
                         "the file has grown past what its global usage map can record");
        }
        // All ones keeps the newly covered pages free, as they counted before; the bit of page
        // itself is cleared just below.
        row.append(bytes, '\xFF');
    }
    SetBit(&row, kInlineBitsAt, bit, free);
    // The flags read with the row go back with it, so that only its bytes change.
    global.Replace(0, row, flags);
    global.Store();
}

UsageMapWriter::UsageMapWriter(PageStore& store, PageAllocator& allocator, uint32_t mapPointer)
    : store_(store),
      allocator_(allocator),
      mapPage_(SplitRowPointer(mapPointer).page),
      mapRow_(SplitRowPointer(mapPointer).row) {
    if (mapPage_ == 0) ThrowDamage(0, "a usage map is said to lie on the header page");
}

// Callers may rely on a known type byte and, in an inline map, on a whole start page. A reference
// row can be as short as its type byte, so those who walk its slots check the length themselves.
std::string UsageMapWriter::LoadRow() {
    DataPage page(store_, mapPage_);
    uint16_t flags = 0;
    std::string row = RowOf(page, mapRow_, &flags);
    if (row.empty() || (row[0] == kInlineMap && row.size() < kInlineBitsAt) ||
        (row[0] != kInlineMap && row[0] != kReferenceMap)) {
        ThrowDamage(mapPage_, "a usage map of page " + Decimal(mapPage_) + " cannot be read");
    }
    return row;
}

// The old row is read just for its flags, which the replacement keeps.
void UsageMapWriter::StoreRow(const std::string& row) {
    DataPage page(store_, mapPage_);
    uint16_t flags = 0;
    (void)page.Row(mapRow_, &flags);
    page.Replace(mapRow_, row, flags);
    page.Store();
}

bool UsageMapWriter::IsReference() { return LoadRow()[0] == kReferenceMap; }

// Both forms are walked from the lowest bit up, which gives the increasing order that Contains
// needs for its binary search.
std::vector<uint32_t> UsageMapWriter::Pages() {
    const std::string row = LoadRow();
    std::vector<uint32_t> pages;
    if (row[0] == kInlineMap) {
        // Held in 64 bits so that start + bit cannot wrap; page numbers beyond 32 bits are
        // dropped.
        const uint64_t start = Get32At(row, 1);
        for (size_t bit = 0; bit < (row.size() - kInlineBitsAt) * 8; ++bit) {
            if (BitAt(row, kInlineBitsAt, bit) && start + bit <= UINT32_MAX) {
                pages.push_back(static_cast<uint32_t>(start + bit));
            }
        }
        return pages;
    }
    const uint32_t per = PagesPerBitmap(store_.file());
    std::string bytes(store_.file().pageSize(), '\0');
    for (size_t slot = 0; 1 + 4 * slot + 4 <= row.size(); ++slot) {
        const uint32_t bitmap = Get32At(row, 1 + 4 * slot);
        // A slot of 0 has no bitmap page, so none of its pages is marked.
        if (bitmap == 0) continue;
        store_.Read(bitmap, reinterpret_cast<uint8_t*>(&bytes[0]));
        if (static_cast<uint8_t>(bytes[0]) != kUsageBitmapPage) {
            ThrowDamage(bitmap, "a usage map refers to page " + Decimal(bitmap) +
                                    ", which is not a usage bitmap page");
        }
        for (size_t bit = 0; bit < per; ++bit) {
            if (bit % 8 == 0 && bytes[4 + bit / 8] == '\0') {
                // Together with the loop's own step this reaches the next byte: from bit 16 to 23,
                // then 24.
                bit += 7;  // a byte of pages none of which is marked
                continue;
            }
            const uint64_t page = static_cast<uint64_t>(slot) * per + bit;
            if (BitAt(bytes, 4, bit) && page <= UINT32_MAX)
                pages.push_back(static_cast<uint32_t>(page));
        }
    }
    return pages;
}

bool UsageMapWriter::Contains(uint32_t page) {
    const std::vector<uint32_t> pages = Pages();
    return std::binary_search(pages.begin(), pages.end(), page);
}

// Writes the bitmap page itself, but puts a newly allocated page's number only into *row; the
// caller has to store the row, or the map would not find that bitmap.
void UsageMapWriter::SetInReference(std::string* row, uint32_t page, bool set) {
    const JetFile& file = store_.file();
    const uint32_t per = PagesPerBitmap(file);
    const size_t slot = page / per;
    // A row of 69 bytes has 17 slots, which with 4096-byte pages reach up to page 556511. Clearing
    // a page beyond that is no error, as it cannot be marked.
    if (1 + 4 * slot + 4 > row->size()) {
        if (!set) return;
        ThrowRefusal(kEngineReadOnly,
                     "page " + Decimal(page) + " lies past what a usage map can list");
    }
    uint32_t bitmap = Get32At(*row, 1 + 4 * slot);
    std::string bytes(file.pageSize(), '\0');
    if (bitmap == 0) {
        if (!set) return;
        bytes[0] = static_cast<char>(kUsageBitmapPage);
        bytes[1] = 0x01;
        // Appended while still blank to learn its number. The bit is then set and the page written
        // again below; the early return cannot apply, since set is true here and the bit is clear.
        bitmap = allocator_.Append(reinterpret_cast<const uint8_t*>(bytes.data()));
        Put32(row, 1 + 4 * slot, bitmap);
    } else {
        store_.Read(bitmap, reinterpret_cast<uint8_t*>(&bytes[0]));
        if (static_cast<uint8_t>(bytes[0]) != kUsageBitmapPage) {
            ThrowDamage(bitmap, "a usage map refers to page " + Decimal(bitmap) +
                                    ", which is not a usage bitmap page");
        }
    }
    if (BitAt(bytes, 4, page - slot * per) == set) return;  // the page stays as it is
    SetBit(&bytes, 4, page - slot * per, set);
    store_.Write(bitmap, reinterpret_cast<const uint8_t*>(bytes.data()));
}

void UsageMapWriter::Add(uint32_t page) {
    std::string row = LoadRow();
    if (row[0] == kReferenceMap) {
        const std::string before = row;
        SetInReference(&row, page, true);
        // The row differs only if a slot received a new bitmap page; otherwise the change lies
        // wholly in the bitmap page.
        if (row != before) StoreRow(row);
        return;
    }
    const uint32_t start = Get32At(row, 1);
    const size_t bits = (row.size() - kInlineBitsAt) * 8;
    if (page >= start && page - start < bits) {
        if (BitAt(row, kInlineBitsAt, page - start)) return;
        SetBit(&row, kInlineBitsAt, page - start, true);
        StoreRow(row);
        return;
    }
    std::vector<uint32_t> pages = Pages();
    pages.push_back(page);
    std::sort(pages.begin(), pages.end());
    // Rounds down to a multiple of 8: with lowest page 1003 the window starts at 1000, and 512
    // bits then reach page 1511. In an empty map the new page alone decides the start.
    const uint32_t newStart = pages.front() & ~7u;
    if (pages.back() - newStart < bits) {
        // The window moves.
        std::fill(row.begin() + kInlineBitsAt, row.end(), '\0');
        Put32(&row, 1, newStart);
        for (uint32_t p : pages) SetBit(&row, kInlineBitsAt, p - newStart, true);
        StoreRow(row);
        return;
    }
    // The pages no longer fit one window: the row becomes a list of bitmap
    // pages, of the same length.
    std::string reference(row.size(), '\0');
    reference[0] = static_cast<char>(kReferenceMap);
    // The old inline row stays stored until all pages are entered. Pages sharing a slot use the
    // bitmap that the first of them allocated, as reference carries its number along.
    for (uint32_t p : pages) SetInReference(&reference, p, true);
    StoreRow(reference);
}

// Removing a page that is not marked changes nothing. Neither the window nor the map's form
// changes here, even when no page is left.
void UsageMapWriter::Remove(uint32_t page) {
    std::string row = LoadRow();
    if (row[0] == kReferenceMap) {
        // Clearing never alters the row, so it need not be stored.
        SetInReference(&row, page, false);
        return;
    }
    const uint32_t start = Get32At(row, 1);
    if (page < start || page - start >= (row.size() - kInlineBitsAt) * 8) return;
    if (!BitAt(row, kInlineBitsAt, page - start)) return;
    SetBit(&row, kInlineBitsAt, page - start, false);
    StoreRow(row);
}

}  // namespace qdprojectdb::engine::jet
