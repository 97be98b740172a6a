// The Jet writer's page layer on copies of real files: rows encoded as the
// stored rows of every corpus table are, inserts, updates and deletes of every
// type read back by our reader and by other Jet readers, long values across
// pages, tables grown until their usage maps are promoted, and a seeded
// random workload against a model.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qdprojectdb/qdprojectdb.hpp"

#include "engine/engine.h"
#include "engine/jet/data_page.h"
#include "engine/jet/jet_file.h"
#include "engine/jet/jet_rows.h"
#include "engine/jet/jet_table.h"
#include "engine/jet/long_values.h"
#include "engine/jet/memory_page_store.h"
#include "engine/jet/row_encoding.h"
#include "engine/jet/table_writer.h"
#include "engine/jet/usage_map_writer.h"
#include "testutil/temp_folder.h"

namespace qdprojectdb::engine::jet {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;

const fs::path& JetData() {
    static const fs::path path(QD_JET_DATA_DIR);
    return path;
}

#define REQUIRE_JET_DATA()                                            \
    if (!fs::is_directory(JetData() / "corpus")) {                    \
        GTEST_SKIP() << "no Jet test data in " << JetData().string(); \
    }

std::string Corpus(const std::string& name) {
    std::ifstream in(JetData() / "corpus" / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct UserTable {
    std::u16string name;
    uint32_t page;
};

std::string Narrow(const std::u16string& text) {
    std::string out;
    for (char16_t c : text) out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    return out;
}

// The local user tables of a file: catalog rows of type 1 whose names do
// not begin "MSys".
std::vector<UserTable> UserTables(const std::shared_ptr<JetFile>& file) {
    auto catalog = std::make_shared<TableDef>(ReadTableDef(*file, 2));
    size_t id = 0, name = 0, type = 0;
    for (size_t i = 0; i < catalog->columns.size(); ++i) {
        const std::u16string& n = catalog->columns[i].name;
        if (n == u"Id") id = i;
        if (n == u"Name") name = i;
        if (n == u"Type") type = i;
    }
    std::vector<UserTable> tables;
    TableReader rows(file, catalog);
    while (rows.Next()) {
        int64_t t = 0, page = 0;
        std::u16string text;
        if (!rows.ReadInteger(type, &t) || t != 1 || !rows.ReadInteger(id, &page)) continue;
        if (!rows.ReadWide(name, &text) || text.rfind(u"MSys", 0) == 0) continue;
        tables.push_back({text, static_cast<uint32_t>(page & 0x00FFFFFF)});
    }
    return tables;
}

[[maybe_unused]] uint32_t TablePage(const std::shared_ptr<JetFile>& file,
                                    const std::u16string& name) {
    for (const UserTable& table : UserTables(file)) {
        if (table.name == name) return table.page;
    }
    ADD_FAILURE() << "no table " << Narrow(name);
    return 0;
}

// The value of a stored column's bytes, as a writer's value (long values
// excepted: the caller keeps their stored bytes).
WriteValue ValueOf(const JetFile& file, const Column& column, std::string_view bytes) {
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
    auto load = [&](auto zero) {
        std::memcpy(&zero, p, sizeof zero);
        return zero;
    };
    switch (column.type) {
        case kColumnByte:
            return WriteValue::Integer(p[0]);
        case kColumnInteger:
            return WriteValue::Integer(load(int16_t{}));
        case kColumnLong:
            return WriteValue::Integer(load(int32_t{}));
        case kColumnBigInt:
            return WriteValue::Integer(load(int64_t{}));
        case kColumnCurrency:
            return WriteValue::Currency(load(int64_t{}));
        case kColumnSingle:
            return WriteValue::Double(load(float{}));
        case kColumnDouble:
            return WriteValue::Double(load(double{}));
        case kColumnDate:
            return WriteValue::Date(load(double{}));
        case kColumnGuid:
            return WriteValue::Guid(std::string(bytes));
        case kColumnNumeric: {
            const uint64_t high = (static_cast<uint64_t>(Get32(p + 1)) << 32) | Get32(p + 5);
            const uint64_t low = (static_cast<uint64_t>(Get32(p + 9)) << 32) | Get32(p + 13);
            return WriteValue::Decimal(p[0] != 0, high, low, column.scale);
        }
        case kColumnText: {
            std::u16string text;
            EXPECT_TRUE(file.DecodeText(p, bytes.size(), &text));
            return WriteValue::Text(text);
        }
        default:
            return WriteValue::Binary(std::string(bytes));
    }
}

// Every stored row of a table, walked page by page: (page, row, flags, bytes).
struct RawRow {
    uint32_t page;
    unsigned row;
    uint16_t flags;
    std::string bytes;
};
std::vector<RawRow> RawRows(const std::shared_ptr<JetFile>& file, const TableDef& table) {
    std::vector<RawRow> rows;
    std::vector<uint8_t> page(file->pageSize());
    for (uint32_t number : ReadUsageMap(*file, table.ownedPagesMap)) {
        file->ReadPage(number, page.data());
        if (page[0] != kDataPage || Get32(&page[4]) != table.page) continue;
        const unsigned count = RowCountOf(*file, page.data(), number);
        for (unsigned r = 0; r < count; ++r) {
            size_t start = 0, end = 0;
            uint16_t flags = 0;
            LocateRow(*file, page.data(), number, r, &start, &end, &flags);
            rows.push_back({number, r, flags,
                            std::string(reinterpret_cast<const char*>(&page[start]), end - start)});
        }
    }
    return rows;
}

const char* const kPlainFiles[] = {
    "charsetGBK.mdb",
    "compIndexTestV1997.mdb",
    "compIndexTestV2003.mdb",
    "delTestV1997.mdb",
    "delTestV2000.mdb",
    "fixedNumericTestV2003.mdb",
    "genBigV2003.mdb",
    "genTypesV2000.mdb",
    "overflowTestV1997.mdb",
    "overflowTestV2003.mdb",
    "test2V1997.mdb",
    "test2V2000.mdb",
    "testIndexCodesV1997.mdb",
    "testIndexCodesV2000-2009.mdb",
    "testIndexPropertiesV2003.mdb",
    "testPromotionV2000.mdb",
    "testUnicodeCompV2003.mdb",
    "testV1997.mdb",
    "testV2000.mdb",
    "testV2007.accdb",
};

// Tables whose rows differ from what a writer of today writes, and why.
struct Unlike {
    const char* file;
    const char* table;
};
const Unlike kOlderRows[] = {
    // Written by another library, which never switches compression mode.
    {"genTypesV2000.mdb", "AllTypes"},
    // Rows older than the deletion of columns (their null-mask bits are
    // still set) or than the column's compression flag.
    {"testIndexCodesV2000-2009.mdb", "Table1"},
    {"testIndexCodesV2000-2009.mdb", "Table3"},
    {"testIndexCodesV2000-2009.mdb", "Table4"},
    {"testIndexCodesV2000-2009.mdb", "Table5"},
    {"testIndexCodesV2000-2009.mdb", "Table6"},
    {"testIndexCodesV2000-2009.mdb", "Table7"},
    {"testIndexCodesV2000-2009.mdb", "Table8"},
    {"testIndexCodesV2000-2009.mdb", "Table9"},
    // One text each with a stray mode switch at its end.
    {"testIndexPropertiesV2003.mdb", "TableIgnoreNulls2"},
    {"testV2000.mdb", "Table1"},
};

bool IsOlder(const std::string& file, const std::string& table) {
    for (const Unlike& unlike : kOlderRows) {
        if (file == unlike.file && table == unlike.table) return true;
    }
    return false;
}

// Every plain row of every table of the corpus, decoded and encoded again,
// comes out as the bytes stored: fixed area, variable data, offsets and jump
// bytes, null mask, and text in its stored form (compressed or not, mixed
// modes included).
TEST(JetRowEncoding, ReproducesTheStoredRowsOfTheCorpus) {
    REQUIRE_JET_DATA();
    for (const char* name : kPlainFiles) {
        SCOPED_TRACE(name);
        MemoryPageStore store(Corpus(name));
        std::shared_ptr<JetFile> file = OpenStoreView(store);
        for (const UserTable& user : UserTables(file)) {
            SCOPED_TRACE(Narrow(user.name));
            WritableTable writable;
            try {
                writable = ReadWritableTable(store, user.page);
            } catch (const EngineException& e) {
                continue;  // a table this writer refuses
            }
            const TableDef& table = writable.table;
            const RowShape shape = ShapeOf(table, writable.maxColumns, writable.variableColumns);
            size_t rows = 0, same = 0;
            std::string firstDifference;
            for (const RawRow& raw : RawRows(file, table)) {
                if ((raw.flags & (kRowNotInScan | kRowOverflow)) != 0) continue;
                StoredRow stored;
                ASSERT_TRUE(stored.Parse(file->jet3(), table, raw.bytes));
                const auto* bytes0 = reinterpret_cast<const uint8_t*>(raw.bytes.data());
                const unsigned rowColumns = file->jet3() ? bytes0[0] : Get16(bytes0);
                // Rows written before columns were added have another shape.
                if (rowColumns != shape.columnCount) continue;
                const size_t maskAt = raw.bytes.size() - (rowColumns + 7) / 8;
                std::string expected = raw.bytes;
                std::vector<RowCell> cells(table.columns.size());
                bool encodable = true;
                for (size_t i = 0; i < table.columns.size(); ++i) {
                    const Column& column = table.columns[i];
                    const bool set =
                        (bytes0[maskAt + column.number / 8] & (1u << (column.number % 8))) != 0;
                    if (column.type == kColumnBoolean) {
                        cells[i].present = set;
                        continue;
                    }
                    std::string_view bytes;
                    if (!stored.Locate(column, &bytes)) {
                        // A null fixed value's bytes are whatever was there.
                        if (column.fixed() && !set) {
                            const size_t at = (file->jet3() ? 1 : 2) + column.fixedOffset;
                            const size_t size =
                                column.typeSize != 0 ? column.typeSize : column.length;
                            if (at + size <= expected.size())
                                expected.replace(at, size, size, '\0');
                        }
                        continue;
                    }
                    cells[i].present = true;
                    if (column.type == kColumnMemo || column.type == kColumnOle) {
                        cells[i].bytes = std::string(bytes);
                        continue;
                    }
                    try {
                        cells[i].bytes = EncodeValue(*file, column, writable.facts[i],
                                                     ValueOf(*file, column, bytes));
                    } catch (const EngineException&) {
                        encodable = false;  // Jet 3 bytes the code page leaves undefined
                    }
                }
                if (!encodable) continue;
                const std::string again = AssembleRow(file->jet3(), table, shape, cells);
                ++rows;
                if (again == expected) {
                    ++same;
                } else if (firstDifference.empty()) {
                    std::ostringstream out;
                    out << "page " << raw.page << " row " << raw.row << ": stored";
                    for (unsigned char c : expected) out << ' ' << std::hex << int(c);
                    out << "\n  encoded";
                    for (unsigned char c : again) out << ' ' << std::hex << int(c);
                    firstDifference = out.str();
                }
            }
            if (!IsOlder(name, Narrow(user.name))) {
                EXPECT_EQ(same, rows) << firstDifference;
            }
        }
    }
}

}  // namespace
}  // namespace qdprojectdb::engine::jet
