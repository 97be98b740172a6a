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
};

constexpr DefinitionLayout kJet3Definition{25, 31, 35, 43, 8, 18};
constexpr DefinitionLayout kJet4Definition{45, 51, 55, 63, 12, 25};

}  // namespace

std::vector<uint8_t> JoinDefinitionPages(const JetFile& file, uint32_t first) {
    const size_t pageSize = file.pageSize();
    std::vector<uint8_t> page(pageSize);
    file.ReadPage(first, page.data());
    if (page[0] != kTableDefinitionPage) {
        ThrowDamage(first, "page " + Decimal(first) + " is not a table definition");
    }
    std::vector<uint8_t> joined(page);
    std::unordered_set<uint32_t> seen{first};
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

}  // namespace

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
        default:
            return 0;
    }
}

TableDef ReadTableDef(const JetFile& file, uint32_t page) {
    const std::vector<uint8_t> def = JoinDefinitionPages(file, page);
    const DefinitionLayout& layout = file.jet3() ? kJet3Definition : kJet4Definition;
    auto fail = [page](const std::string& what) { ThrowDamage(page, what); };
    if (def.size() < layout.indexBlocks) fail("the table definition is too short");

    TableDef table;
    table.page = page;
    table.ownedPagesMap = Get32(&def[layout.ownedPagesMap]);
    const size_t columnCount = Get16(&def[layout.columnCount]);
    const uint64_t indexCount = Get32(&def[layout.physicalIndexCount]);

    uint64_t at = layout.indexBlocks + indexCount * layout.indexBlockSize;
    if (at + static_cast<uint64_t>(columnCount) * layout.columnSize > def.size()) {
        fail("the table definition claims " + Decimal(columnCount) + " columns and " +
             Decimal(indexCount) + " indexes, more than its pages hold");
    }
    table.columns.resize(columnCount);
    for (Column& column : table.columns) {
        const uint8_t* d = &def[at];
        column.type = d[0];
        column.typeSize = static_cast<uint8_t>(FixedSizeOf(column.type));
        if (file.jet3()) {
            column.number = Get16(d + 1);
            column.varIndex = Get16(d + 3);
            column.flags = d[13];
            column.fixedOffset = Get16(d + 14);
            column.length = Get16(d + 16);
        } else {
            column.number = Get16(d + 5);
            column.varIndex = Get16(d + 7);
            column.scale = d[12];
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

    // The names, in the same order: a length, then the name's bytes.
    const size_t lengthSize = file.jet3() ? 1 : 2;
    for (Column& column : table.columns) {
        if (at + lengthSize > def.size()) fail("the column names run past the table definition");
        const size_t length = file.jet3() ? def[at] : Get16(&def[at]);
        at += lengthSize;
        if (at + length > def.size()) fail("the column names run past the table definition");
        if (file.jet3()) {
            (void)file.DecodeText(&def[at], length, &column.name);  // never fails for Jet 3
        } else {
            if (length % 2 != 0) fail("a column name has an odd number of bytes");
            column.name.resize(length / 2);
            for (size_t i = 0; i < length / 2; ++i) {
                column.name[i] = static_cast<char16_t>(Get16(&def[at + 2 * i]));
            }
        }
        at += length;
    }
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
    const std::vector<uint8_t> map(page.begin() + static_cast<std::ptrdiff_t>(start),
                                   page.begin() + static_cast<std::ptrdiff_t>(end));
    std::vector<uint32_t> pages;
    if (map.empty()) ThrowDamage(where.page, "the usage map is empty");
    if (map[0] == 0) {
        // Inline: a start page, then one bit per page from there.
        if (map.size() < 5) ThrowDamage(where.page, "the inline usage map is too short");
        AddMarkedPages(file, where.page, Get32(&map[1]), &map[5], map.size() - 5, &pages);
    } else if (map[0] == 1) {
        // Reference: the numbers of bitmap pages, each covering a run of pages.
        const uint64_t pagesPerBitmap = static_cast<uint64_t>(pageSize - 4) * 8;
        for (size_t i = 0; 1 + 4 * i + 4 <= map.size(); ++i) {
            const uint32_t bitmap = Get32(&map[1 + 4 * i]);
            if (bitmap == 0) continue;
            file.ReadPage(bitmap, page.data());
            if (page[0] != kUsageBitmapPage) {
                ThrowDamage(bitmap, "the usage map refers to page " + Decimal(bitmap) +
                                        ", which is not a usage bitmap page");
            }
            AddMarkedPages(file, bitmap, i * pagesPerBitmap, &page[4], pageSize - 4, &pages);
        }
    } else {
        ThrowDamage(where.page, "the usage map has the unknown type " + Decimal(map[0]));
    }
    return pages;
}

}  // namespace qdprojectdb::engine::jet
