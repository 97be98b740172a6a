#include "engine/jet/jet_table.h"

#include <unordered_set>

namespace qdprojectdb::engine::jet {
namespace {

// Where the fields of a table definition lie, from the start of its first
// page, and the sizes of its repeated parts.
// (The row count the definition keeps is not read: it is only a hint, stale
// in some intact files; rows are counted as they are found.)
struct DefinitionLayout {
    size_t columnCount;
    size_t physicalIndexCount;
    size_t ownedPagesMap;
    size_t indexBlocks;  // the physical-index blocks, then the columns
    size_t indexBlockSize;
    size_t columnSize;
    size_t logicalIndexCount;
    // After the column names: the physical index definitions, the logical
    // ones, then the logical indexes' names.
    size_t physicalIndexSize;
    size_t physicalIndexColumns;  // in the physical definition: the column slots
    size_t physicalIndexFlags;
    size_t logicalIndexSize;
    size_t logicalIndexFields;  // in the logical definition: the index's number
};

constexpr DefinitionLayout kJet3Definition{25, 31, 35, 43, 8, 18, 27, 39, 0, 38, 20, 0};
constexpr DefinitionLayout kJet4Definition{45, 51, 55, 63, 12, 25, 47, 52, 4, 46, 28, 4};

// In a physical-index block: the unique-key count.
constexpr size_t kUniqueKeyCountInBlock = 4;
// In a physical index definition, after its column slots (3 bytes each: the
// column number, 0xFFFF for an unused slot, then the column's flags): the
// usage map's row pointer, then the first index page.
constexpr size_t kUsageMapAfterColumns = 30;
constexpr size_t kFirstPageAfterColumns = 34;
constexpr uint16_t kUnusedIndexSlot = 0xFFFF;

}  // namespace

// The definition's bytes: the first page whole, then each continuation page
// from byte 8 on.
std::vector<uint8_t> JoinDefinitionPages(const JetFile& file, uint32_t first,
                                         std::vector<uint32_t>* pages) {
    const size_t pageSize = file.pageSize();
    std::vector<uint8_t> page(pageSize);
    file.ReadPage(first, page.data());
    if (page[0] != kTableDefinitionPage) {
        ThrowDamage(first, "page " + Decimal(first) + " is not a table definition");
    }
    std::vector<uint8_t> joined(page);
    std::unordered_set<uint32_t> seen{first};
    if (pages != nullptr) pages->assign(1, first);
    for (uint32_t next = Get32(&page[4]); next != 0; next = Get32(&page[4])) {
        if (!seen.insert(next).second) {
            ThrowDamage(next, "the table definition's pages loop back to page " + Decimal(next));
        }
        file.ReadPage(next, page.data());
        if (page[0] != kTableDefinitionPage) {
            ThrowDamage(next, "the table definition goes on to page " + Decimal(next) +
                                  ", which is not a table definition page");
        }
        joined.insert(joined.end(), page.begin() + 8, page.end());
        if (pages != nullptr) pages->push_back(next);
    }
    return joined;
}

namespace {

// The bits of a usage map from a page number on, least significant bit
// first: each set bit is one page.
void AddMarkedPages(const JetFile& file, uint32_t mapPage, uint64_t firstPage, const uint8_t* bits,
                    size_t n, std::vector<uint32_t>* pages) {
    for (size_t i = 0; i < n; ++i) {
        if (bits[i] == 0) continue;
        for (int bit = 0; bit < 8; ++bit) {
            if ((bits[i] & (1u << bit)) == 0) continue;
            // Computed in 64 bits so that a large start page cannot wrap around and pass the check
            // below. With firstPage 100, byte 2 and bit 3 give page 100 + 16 + 3 = 119.
            const uint64_t page = firstPage + i * 8 + static_cast<unsigned>(bit);
            if (page >= file.pageCount()) {
                ThrowDamage(mapPage, "the usage map marks page " + Decimal(page) +
                                         ", past the end of the file (" +
                                         Decimal(file.pageCount()) + " pages)");
            }
            pages->push_back(static_cast<uint32_t>(page));
        }
    }
}

// Where byte `at` of the joined definition lies: continuation pages
// contribute their bytes from 8 on.
DefinitionPlace PlaceOf(const TableDef& table, size_t pageSize, size_t at) {
    if (at < pageSize) return {table.definitionPages[0], static_cast<uint32_t>(at)};
    const size_t perPage = pageSize - 8;
    const size_t k = (at - pageSize) / perPage + 1;
    return {table.definitionPages[k], static_cast<uint32_t>(8 + (at - pageSize) % perPage)};
}

// A name as the definition stores it at `at`: a length (1 byte in Jet 3, 2 in
// Jet 4), then the name in the file's text. Moves at past it.
std::u16string ReadName(const JetFile& file, const std::vector<uint8_t>& def, uint32_t page,
                        size_t* at, const char* what) {
    const size_t lengthSize = file.jet3() ? 1 : 2;
    auto fail = [&] { ThrowDamage(page, std::string(what) + " run past the table definition"); };
    if (*at + lengthSize > def.size()) fail();
    const size_t length = file.jet3() ? def[*at] : Get16(&def[*at]);
    *at += lengthSize;
    if (*at + length > def.size()) fail();
    std::u16string name;
    if (file.jet3()) {
        (void)file.DecodeText(&def[*at], length, &name);  // never fails for Jet 3
    } else {
        if (length % 2 != 0) ThrowDamage(page, std::string(what) + ": one has an odd length");
        name.resize(length / 2);
        for (size_t i = 0; i < length / 2; ++i) {
            name[i] = static_cast<char16_t>(Get16(&def[*at + 2 * i]));
        }
    }
    *at += length;
    return name;
}

// The index definitions that follow the column names at `at`.
void ReadIndexes(const JetFile& file, const std::vector<uint8_t>& def,
                 const DefinitionLayout& layout, size_t at, TableDef* table) {
    const uint32_t page = table->page;
    auto fail = [page](const std::string& what) { ThrowDamage(page, what); };
    const uint64_t physicalCount = Get32(&def[layout.physicalIndexCount]);
    const uint64_t logicalCount = Get32(&def[layout.logicalIndexCount]);
    if (at + physicalCount * layout.physicalIndexSize + logicalCount * layout.logicalIndexSize >
        def.size()) {
        fail("the table definition claims " + Decimal(physicalCount) + " indexes and " +
             Decimal(logicalCount) + " index names, more than its pages hold");
    }
    table->physicalIndexes.resize(static_cast<size_t>(physicalCount));
    for (size_t i = 0; i < physicalCount; ++i) {
        PhysicalIndex& index = table->physicalIndexes[i];
        const uint8_t* d = &def[at] + layout.physicalIndexColumns;
        for (size_t slot = 0; slot < kMaxIndexColumns; ++slot) {
            const uint16_t number = Get16(d + 3 * slot);
            if (number == kUnusedIndexSlot) continue;
            IndexColumn key;
            key.number = number;
            key.ascending = (d[3 * slot + 2] & kIndexColumnAscending) != 0;
            key.column = table->columns.size();
            for (size_t c = 0; c < table->columns.size(); ++c) {
                if (table->columns[c].number == number) key.column = c;
            }
            if (key.column == table->columns.size()) {
                fail("index " + Decimal(i) + " keys on column number " + Decimal(number) +
                     ", which the table does not have");
            }
            index.columns.push_back(key);
        }
        index.usageMap = Get32(d + kUsageMapAfterColumns);
        index.firstPage = Get32(d + kFirstPageAfterColumns);
        index.firstPageAt = PlaceOf(*table, file.pageSize(),
                                    at + layout.physicalIndexColumns + kFirstPageAfterColumns);
        index.flags = def[at + layout.physicalIndexFlags];
        const size_t countAt =
            layout.indexBlocks + i * layout.indexBlockSize + kUniqueKeyCountInBlock;
        index.uniqueKeyCount = Get32(&def[countAt]);
        index.uniqueKeyCountAt = PlaceOf(*table, file.pageSize(), countAt);
        at += layout.physicalIndexSize;
    }
    table->logicalIndexes.resize(static_cast<size_t>(logicalCount));
    for (LogicalIndex& index : table->logicalIndexes) {
        // The number, the physical index, then the relation of a foreign key:
        // its type, the related index and table, the cascade flags; then the
        // index's kind.
        const uint8_t* d = &def[at] + layout.logicalIndexFields;
        index.number = Get32(d);
        index.physical = Get32(d + 4);
        index.relatedType = d[8];
        index.relatedIndex = Get32(d + 9);
        index.relatedTable = Get32(d + 13);
        index.cascadeUpdates = d[17];
        index.cascadeDeletes = d[18];
        index.kind = d[19];
        if (index.physical >= physicalCount) {
            fail("logical index " + Decimal(index.number) + " uses index " +
                 Decimal(index.physical) + " of " + Decimal(physicalCount));
        }
        at += layout.logicalIndexSize;
    }
    for (LogicalIndex& index : table->logicalIndexes) {
        index.name = ReadName(file, def, page, &at, "the index names");
    }
}

}  // namespace

bool TableDef::IsUnique(size_t physical) const {
    if (physicalIndexes[physical].unique()) return true;
    for (const LogicalIndex& index : logicalIndexes) {
        if (index.physical == physical && index.primaryKey()) return true;
    }
    return false;
}

size_t FixedSizeOf(uint8_t type) {
    switch (type) {
        case kColumnByte:
            return 1;
        case kColumnInteger:
            return 2;
        case kColumnLong:
        case kColumnSingle:
            return 4;
        case kColumnCurrency:
        case kColumnDouble:
        case kColumnDate:
        case kColumnBigInt:
            return 8;
        case kColumnGuid:
            return 16;
        case kColumnNumeric:
            return 17;
        // Boolean, Text, Binary and unknown codes end here as well, so 0 alone does not mark a
        // long value.
        default:
            return 0;
    }
}

TableDef ReadTableDef(const JetFile& file, uint32_t page) {
    TableDef table;
    table.page = page;
    const std::vector<uint8_t> def = JoinDefinitionPages(file, page, &table.definitionPages);
    const DefinitionLayout& layout = file.jet3() ? kJet3Definition : kJet4Definition;
    auto fail = [page](const std::string& what) { ThrowDamage(page, what); };
    if (def.size() < layout.indexBlocks) fail("the table definition is too short");

    table.ownedPagesMap = Get32(&def[layout.ownedPagesMap]);
    const size_t columnCount = Get16(&def[layout.columnCount]);
    const uint64_t indexCount = Get32(&def[layout.physicalIndexCount]);

    const uint64_t columnsAt = layout.indexBlocks + indexCount * layout.indexBlockSize;
    if (columnsAt + static_cast<uint64_t>(columnCount) * layout.columnSize > def.size()) {
        fail("the table definition claims " + Decimal(columnCount) + " columns and " +
             Decimal(indexCount) + " indexes, more than its pages hold");
    }
    size_t at = static_cast<size_t>(columnsAt);
    table.columns.resize(columnCount);
    for (Column& column : table.columns) {
        const uint8_t* d = &def[at];
        column.type = d[0];
        column.typeSize = static_cast<uint8_t>(FixedSizeOf(column.type));
        if (file.jet3()) {
            column.number = Get16(d + 1);
            column.varIndex = Get16(d + 3);
            column.sortOrder = Get16(d + 9);
            column.codePage = Get16(d + 11);
            column.flags = d[13];
            column.fixedOffset = Get16(d + 14);
            column.length = Get16(d + 16);
        } else {
            column.number = Get16(d + 5);
            column.varIndex = Get16(d + 7);
            if (column.type == kColumnNumeric) column.precision = d[11];
            column.scale = d[12];
            if (column.type == kColumnText || column.type == kColumnMemo) {
                column.sortOrder = Get16(d + 11);
                column.sortOrderVersion = d[14];
            }
            column.flags = d[15];
            column.calculated = file.hasCalculatedColumns() && (d[16] & kColumnCalculated) != 0;
            column.fixedOffset = Get16(d + 21);
            column.length = Get16(d + 23);
        }
        // (Booleans live in the null mask alone, whatever their flags say,
        // but for calculated ones.)
        if (!column.fixed() && (column.type != kColumnBoolean || column.calculated) &&
            column.number < table.firstVarNumber) {
            table.firstVarNumber = column.number;
        }
        at += layout.columnSize;
    }

    // The names, in the same order.
    for (Column& column : table.columns) {
        column.name = ReadName(file, def, page, &at, "the column names");
    }
    ReadIndexes(file, def, layout, at, &table);
    return table;
}

std::vector<uint32_t> ReadUsageMap(const JetFile& file, uint32_t mapPointer) {
    const RowPointer where = SplitRowPointer(mapPointer);
    const size_t pageSize = file.pageSize();
    std::vector<uint8_t> page(pageSize);
    if (where.page == 0) ThrowDamage(0, "the usage map is said to lie on the header page");
    file.ReadPage(where.page, page.data());
    if (page[0] != kDataPage) {
        ThrowDamage(where.page, "the usage map is said to lie on page " + Decimal(where.page) +
                                    ", which is not a data page");
    }
    size_t start = 0;
    size_t end = 0;
    uint16_t flags = 0;
    LocateRow(file, page.data(), where.page, where.row, &start, &end, &flags);
    // A copy, because page is reused for the bitmap pages below, which would overwrite the map
    // while it is still being read.
    const std::vector<uint8_t> map(page.begin() + static_cast<std::ptrdiff_t>(start),
                                   page.begin() + static_cast<std::ptrdiff_t>(end));
    std::vector<uint32_t> pages;
    if (map.empty()) ThrowDamage(where.page, "the usage map is empty");
    if (map[0] == 0) {
        // Inline: a start page, then one bit per page from there.
        if (map.size() < 5) ThrowDamage(where.page, "the inline usage map is too short");
        // A map of 9 bytes with start page 50 has 4 bytes of bits and covers pages 50 to 81.
        AddMarkedPages(file, where.page, Get32(&map[1]), &map[5], map.size() - 5, &pages);
    } else if (map[0] == 1) {
        // Reference: the numbers of bitmap pages, each covering a run of pages.
        const uint64_t pagesPerBitmap = static_cast<uint64_t>(pageSize - 4) * 8;
        // Stops when no whole 4-byte entry is left; odd bytes at the end are ignored.
        for (size_t i = 0; 1 + 4 * i + 4 <= map.size(); ++i) {
            const uint32_t bitmap = Get32(&map[1 + 4 * i]);
            // An empty entry marks no pages, but i still advances, so later entries keep their own
            // ranges.
            if (bitmap == 0) continue;
            file.ReadPage(bitmap, page.data());
            if (page[0] != kUsageBitmapPage) {
                ThrowDamage(bitmap, "the usage map refers to page " + Decimal(bitmap) +
                                        ", which is not a usage bitmap page");
            }
            // The entry's place, not its content, gives the first page covered: with 4096-byte
            // pages a bitmap covers 4092 * 8 = 32736 pages, so entry 2 starts at page 65472.
            AddMarkedPages(file, bitmap, i * pagesPerBitmap, &page[4], pageSize - 4, &pages);
        }
    } else {
        ThrowDamage(where.page, "the usage map has the unknown type " + Decimal(map[0]));
    }
    return pages;
}

}  // namespace qdprojectdb::engine::jet
