// Index pages written from entries and indexes kept exact while a table's
// rows change, on copies of real Jet 3 and Jet 4 files: every index walked
// afterwards and its entries compared with the table's rows made into keys
// again, outside readers on the written files, unique keys and required
// fields refused with the file unchanged, and tables whose stored entries
// are not reproduced refused before anything is written.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/engine.h"
#include "engine/jet/data_page.h"
#include "engine/jet/index_check.h"
#include "engine/jet/index_pages.h"
#include "engine/jet/index_writer.h"
#include "engine/jet/jet_file.h"
#include "engine/jet/jet_index.h"
#include "engine/jet/jet_rows.h"
#include "engine/jet/jet_table.h"
#include "engine/jet/memory_page_store.h"
#include "engine/jet/row_encoding.h"
#include "engine/jet/table_writer.h"
#include "jet_test_files.h"
#include "testutil/temp_folder.h"

namespace qdprojectdb::engine::jet {
namespace {

// Written files read by the outside readers there are: mdb-count counts
// each file's changed table's rows, and the checker, run once over all of
// them, finds no fault in that table or its indexes (other tables of a
// file may carry faults of their own).
class OutsideReaders {
public:
    void Add(const std::string& image, const std::string& table, size_t rows) {
        const std::string path = folder_.Join("written" + std::to_string(written_.size()) + ".mdb");
        std::ofstream(path, std::ios::binary) << image;
        written_.push_back({path, table});
        std::string out;
        if (!RunCommand("mdb-count '" + path + "' '" + table + "'", &out))
            return;  // none installed
        EXPECT_EQ(out, std::to_string(rows) + "\n") << table;
    }
    // Runs the checker over the files added.
    void Check() {
        std::string command = JetCheckCommand(), out;
        if (written_.empty() || command.empty()) return;
        for (const auto& file : written_) command += " '" + file.first + "'";
        RunCommand(command, &out, true);
        for (const auto& file : written_) ExpectCheckerFindsNoFault(out, file.first, file.second);
    }

private:
    testing::TempFolder folder_;
    std::vector<std::pair<std::string, std::string>> written_;  // path, table
};

// The pages of every index of the table, in increasing order.
std::vector<uint32_t> IndexPages(PageStore& store, uint32_t tablePage) {
    std::shared_ptr<JetFile> file = OpenStoreView(store);
    const TableDef table = ReadTableDef(*file, tablePage);
    std::vector<uint32_t> all;
    for (const PhysicalIndex& index : table.physicalIndexes) {
        const std::vector<uint32_t> pages = ReadUsageMap(*file, index.usageMap);
        all.insert(all.end(), pages.begin(), pages.end());
    }
    std::sort(all.begin(), all.end());
    return all;
}

// Whether the global map (row 0 of page 1; inline in these files) marks
// page free.
bool MarkedFree(PageStore& store, uint32_t page) {
    uint16_t flags = 0;
    const DataPage global(store, 1);
    const std::string_view map = global.Row(0, &flags);
    EXPECT_EQ(map[0], 0) << "a reference map";
    const uint32_t bit = page - Get32(reinterpret_cast<const uint8_t*>(map.data()) + 1);
    return 5 + bit / 8 < map.size() && (static_cast<uint8_t>(map[5 + bit / 8]) >> (bit % 8) & 1);
}

// Every index of every table of the corpus written again from its own
// entries reads back as the same entries, on pages its usage map lists.
TEST(JetIndexPages, RebuildsEveryCorpusIndexFromItsEntries) {
    REQUIRE_JET_DATA();
    // Pages whose bytes up to the end of their entries are the original's,
    // and whose bytes are the original's whole (the original leaves old
    // bytes past the entries).
    size_t indexes = 0, pagesWritten = 0, sameEntryBytes = 0, sameWhole = 0;
    for (const char* name : kPlainFiles) {
        SCOPED_TRACE(name);
        MemoryPageStore original(Corpus(name));
        MemoryPageStore store(Corpus(name));
        std::vector<uint8_t> before(original.file().pageSize()), after(before.size());
        for (const CatalogTable& entry : Tables(OpenStoreView(store), true)) {
            const TableDef table = ReadTableDef(*OpenStoreView(store), entry.page);
            for (size_t i = 0; i < table.physicalIndexes.size(); ++i) {
                const std::vector<IndexEntry> stored =
                    ReadIndexEntries(store, table, table.physicalIndexes[i]);
                WriteIndex(store, table, i, stored);
                std::shared_ptr<JetFile> view = OpenStoreView(store);
                const TableDef again = ReadTableDef(*view, entry.page);
                const PhysicalIndex& index = again.physicalIndexes[i];
                std::vector<uint32_t> pages;
                const std::vector<IndexEntry> read = ReadIndexEntries(*view, again, index, &pages);
                ASSERT_EQ(read.size(), stored.size());
                for (size_t e = 0; e < read.size(); ++e) ASSERT_TRUE(read[e].SameEntry(stored[e]));
                std::sort(pages.begin(), pages.end());
                EXPECT_EQ(pages, ReadUsageMap(*view, index.usageMap));
                EXPECT_EQ(index.uniqueKeyCount, DistinctKeys(stored));
                ++indexes;
                for (const uint32_t page : pages) {
                    original.Read(page, before.data());
                    store.Read(page, after.data());
                    const size_t end = before.size() - Get16(&before[2]);
                    ++pagesWritten;
                    sameEntryBytes +=
                        std::equal(before.begin(), before.begin() + end, after.begin());
                    sameWhole += before == after;
                }
            }
        }
    }
    EXPECT_GT(indexes, 300u);
    // All but the pages of one index changed after its leaves were split.
    EXPECT_GE(sameEntryBytes + 3, pagesWritten);
    if (std::getenv("QD_JET_INDEX_REPORT") != nullptr) {
        std::printf(
            "%zu indexes rebuilt on %zu pages: %zu the same up to their entries' end, "
            "%zu the same whole\n",
            indexes, pagesWritten, sameEntryBytes, sameWhole);
    }
}

struct ChangeCase {
    const char* file;
    const char16_t* table;
    const char* tableName;
};

const ChangeCase kChangeCases[] = {
    {"testIndexCodesV1997.mdb", u"Table1", "Table1"},  // text keys, two levels
    {"testIndexCodesV1997.mdb", u"Table12_desc_asc", "Table12_desc_asc"},
    {"testIndexCodesV1997.mdb", u"Table4", "Table4"},
    {"compIndexTestV1997.mdb", u"Table1", "Table1"},
    {"compIndexTestV2003.mdb", u"Table1", "Table1"},
    {"testIndexCodesV2000-2009.mdb", u"Table1_desc", "Table1_desc"},
    {"testIndexCodesV2000-2009.mdb", u"Table13", "Table13"},
    {"testIndexPropertiesV2003.mdb", u"TableIgnoreNulls2", "TableIgnoreNulls2"},
    {"testIndexPropertiesV2003.mdb", u"TableUnique2_temp", "TableUnique2_temp"},
    {"testUnicodeCompV2003.mdb", u"Table", "Table"},
};

// A third of the rows deleted, a third updated to the values of a deleted
// row and inserted again with their own, then a sixth of them deleted:
// keys move between rows, never clash, and every index stays exact.
TEST(JetIndexWriter, KeepsEveryIndexExactThroughChanges) {
    REQUIRE_JET_DATA();
    OutsideReaders outside;
    for (const ChangeCase& c : kChangeCases) {
        SCOPED_TRACE(std::string(c.file) + " " + c.tableName);
        MemoryPageStore store(Corpus(c.file));
        const uint32_t page = TablePage(store, c.table);
        const std::vector<TableRow> rows = ReadRows(store, page);
        ASSERT_GE(rows.size(), 3u);
        IndexedTableWriter t(store, page);
        size_t refused = 0;
        for (size_t i = 0; i < rows.size(); i += 3) t.rows().Delete(rows[i].pointer);
        for (size_t i = 1; i < rows.size(); i += 3) {
            try {
                t.rows().Update(rows[i].pointer, rows[i - 1].values);
                std::vector<WriteValue> values = rows[i].values;
                t.rows().Insert(&values);
            } catch (const EngineException& e) {
                ++refused;  // a Jet 3 byte no character stands for
                ASSERT_EQ(e.engineCode(), kEngineError) << e.what();
            }
        }
        for (size_t i = 2; i < rows.size(); i += 6) t.rows().Delete(rows[i].pointer);
        t.Flush();
        EXPECT_LT(refused, rows.size() / 10 + 1);
        ExpectIndexesExact(store, page);
        const size_t count = ReadRows(store, page).size();
        EXPECT_EQ(t.rows().storedRowCount(), count);
        outside.Add(store.Image(), c.tableName, count);
    }
    outside.Check();
}

// A text index of long keys grows from one leaf to four levels and back to
// one leaf; the pages it no longer needs leave its usage map.
TEST(JetIndexWriter, GrowsAnIndexToSeveralLevelsAndBack) {
    REQUIRE_JET_DATA();
    struct Case {
        const char* file;
        const char16_t* table;
        const char* tableName;
        size_t rows;
    };
    const Case cases[] = {
        {"testIndexCodesV1997.mdb", u"Table14", "Table14", 260},
        {"testV2000.mdb", u"Table1", "Table1", 1500},
    };
    OutsideReaders outside;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        MemoryPageStore store(Corpus(c.file));
        const uint32_t page = TablePage(store, c.table);
        IndexedTableWriter t(store, page);
        for (const TableRow& row : ReadRows(store, page)) t.rows().Delete(row.pointer);
        t.Flush();
        const TableDef& table = t.rows().table();
        auto depth = [&]() {
            std::shared_ptr<JetFile> view = OpenStoreView(store);
            const TableDef now = ReadTableDef(*view, page);
            size_t deepest = 0;
            std::vector<uint8_t> bytes(view->pageSize());
            for (const PhysicalIndex& index : now.physicalIndexes) {
                size_t levels = 1;
                for (uint32_t at = index.firstPage;; ++levels) {
                    view->ReadPage(at, bytes.data());
                    const IndexPage parsed = ParseIndexPage(*view, bytes.data(), at, page);
                    if (parsed.leaf) break;
                    at = parsed.entries.empty() ? parsed.tail : parsed.entries[0].child;
                }
                deepest = std::max(deepest, levels);
            }
            return deepest;
        };
        EXPECT_EQ(depth(), 1u);
        const uint32_t filePages = store.pageCount();
        std::vector<uint32_t> pointers;
        for (size_t n = 0; n < c.rows; ++n) {
            std::vector<WriteValue> values(table.columns.size());
            for (size_t i = 0; i < table.columns.size(); ++i) {
                const Column& column = table.columns[i];
                if (column.type != kColumnText) continue;
                // The row's number first, its lowest digit first, so that
                // little of each key is shared; then letters to the length.
                const size_t characters = store.file().jet3() ? column.length : column.length / 2u;
                std::u16string text;
                for (size_t k = n; text.size() < 3; k /= 26)
                    text += static_cast<char16_t>(u'a' + k % 26);
                while (text.size() < characters)
                    text += static_cast<char16_t>(u'a' + (n * 31 + text.size() * 7 + i) % 26);
                values[i] = WriteValue::Text(text);
            }
            pointers.push_back(t.rows().Insert(&values));
            if (n % 97 == 0) t.Flush();  // a commit now and then
        }
        t.Flush();
        EXPECT_GE(depth(), 3u);
        ExpectIndexesExact(store, page);
        outside.Add(store.Image(), c.tableName, c.rows);
        EXPECT_GT(store.pageCount(), filePages);
        const std::vector<uint32_t> grown = IndexPages(store, page);
        for (uint32_t pointer : pointers) t.rows().Delete(pointer);
        t.Flush();
        EXPECT_EQ(depth(), 1u);
        ExpectIndexesExact(store, page);
        // The pages the indexes no longer use are free in the global map.
        const std::vector<uint32_t> kept = IndexPages(store, page);
        EXPECT_EQ(kept.size(), t.rows().table().physicalIndexes.size());
        for (uint32_t number : grown) {
            EXPECT_EQ(MarkedFree(store, number),
                      !std::binary_search(kept.begin(), kept.end(), number))
                << number;
        }
    }
    outside.Check();
}

// Keys added at the front of an index, commit after commit, keep its leaves
// well filled; then one row's change writes the leaf it falls on and the
// pages above it, not the whole index.
TEST(JetIndexWriter, WritesOnlyThePagesAChangeFallsOn) {
    REQUIRE_JET_DATA();
    MemoryPageStore grown(Corpus("compIndexTestV2003.mdb"));  // one descending Long index
    const uint32_t page = TablePage(grown, u"Table1");
    auto rowOf = [](const TableDef& table, int64_t key) {
        std::vector<WriteValue> values(table.columns.size());
        values[table.physicalIndexes[0].columns[0].column] = WriteValue::Integer(key);
        return values;
    };
    {
        IndexedTableWriter t(grown, page);
        for (int64_t key = 1000; key < 4000; ++key) {
            std::vector<WriteValue> values = rowOf(t.rows().table(), key);
            t.rows().Insert(&values);
            if (key % 50 == 0) t.Flush();
        }
        t.Flush();
    }
    ExpectIndexesExact(grown, page);
    std::shared_ptr<JetFile> view = OpenStoreView(grown);
    const TableDef table = ReadTableDef(*view, page);
    const std::vector<IndexEntry> entries =
        ReadIndexEntries(*view, table, table.physicalIndexes[0]);
    const size_t pages = IndexPages(grown, page).size();
    EXPECT_LE(pages, 2 * ShapeIndexTree(*view, entries).pageCount());

    MemoryPageStore store(grown.Image());
    IndexedTableWriter t(store, page);
    std::vector<WriteValue> values = rowOf(t.rows().table(), 2500);
    t.rows().Insert(&values);
    const size_t rowPages = store.pagesChanged();
    t.Flush();
    ExpectIndexesExact(store, page);
    EXPECT_GE(pages, 10u);
    EXPECT_LE(store.pagesChanged() - rowPages, 2u);  // the leaf, and the root when it changes
}

// A change that would duplicate a unique key or leave a required field
// empty is refused before anything is written.
TEST(JetIndexWriter, RefusesDuplicateKeysAndMissingRequiredValues) {
    REQUIRE_JET_DATA();
    const ChangeCase cases[] = {
        {"testV1997.mdb", u"Table1", "Table1"},
        {"testV2000.mdb", u"Table1", "Table1"},
        {"testIndexPropertiesV2003.mdb", u"TableUnique1_temp", "TableUnique1_temp"},
    };
    for (const ChangeCase& c : cases) {
        SCOPED_TRACE(c.file);
        MemoryPageStore store(Corpus(c.file));
        const uint32_t page = TablePage(store, c.table);
        const std::vector<TableRow> rows = ReadRows(store, page);
        ASSERT_GE(rows.size(), 2u);
        IndexedTableWriter t(store, page);
        const std::string before = store.Image();
        const TableDef& table = t.rows().table();
        size_t key = 0;  // the primary key's field
        for (const LogicalIndex& logical : table.logicalIndexes) {
            if (logical.primaryKey())
                key = table.physicalIndexes[logical.physical].columns[0].column;
        }
        auto expectRefused = [&](const std::function<void()>& change, const std::string& names) {
            try {
                change();
                ADD_FAILURE() << "not refused";
            } catch (const EngineException& e) {
                EXPECT_EQ(e.engineCode(), kEngineConstraint);
                EXPECT_NE(std::string(e.what()).find(names), std::string::npos) << e.what();
            }
            t.Flush();
            EXPECT_TRUE(store.Image() == before);
        };
        std::vector<WriteValue> copy = rows[0].values;
        expectRefused([&] { t.rows().Insert(&copy); }, "unique index");
        expectRefused([&] { t.rows().Update(rows[1].pointer, rows[0].values); }, "unique index");
        std::vector<WriteValue> keyless = rows[0].values;
        keyless[key] = WriteValue::Null();
        std::string field;
        for (char16_t ch : table.columns[key].name) field += static_cast<char>(ch);
        expectRefused([&] { t.rows().Insert(&keyless); }, "field " + field + " is required");
        expectRefused([&] { t.rows().Update(rows[0].pointer, keyless); }, "is required");
        // The row's own key again is no clash.
        t.rows().Update(rows[0].pointer, rows[0].values);
        t.Flush();
        ExpectIndexesExact(store, page, false);
    }
}

// Tables whose stored entries are not made again exactly are refused before
// anything is written: a key of a type not reproduced, and an index left
// stale by a change made without it.
TEST(JetIndexWriter, RefusesTablesWhoseEntriesAreNotReproduced) {
    REQUIRE_JET_DATA();
    {
        MemoryPageStore store(Corpus("testV1997.mdb"));
        const uint32_t page = TablePage(store, u"MSysQueries");
        try {
            IndexWriter indexes(store, page);
            ADD_FAILURE() << "not refused";
        } catch (const EngineException& e) {
            EXPECT_EQ(e.engineCode(), kEngineReadOnly);
            EXPECT_NE(std::string(e.what()).find("not reproducible"), std::string::npos)
                << e.what();
        }
    }
    MemoryPageStore store(Corpus("testV1997.mdb"));
    const uint32_t page = TablePage(store, u"Table1");
    const std::vector<TableRow> rows = ReadRows(store, page);
    TableWriter unindexed(store, page);
    std::vector<WriteValue> values = rows[0].values;
    values[unindexed.table().physicalIndexes[0].columns[0].column] = WriteValue::Text(u"zz");
    unindexed.Update(rows[0].pointer, values);
    const std::string before = store.Image();
    try {
        IndexWriter indexes(store, page);
        ADD_FAILURE() << "not refused";
    } catch (const EngineException& e) {
        EXPECT_EQ(e.engineCode(), kEngineReadOnly);
        EXPECT_NE(std::string(e.what()).find("index "), std::string::npos) << e.what();
    }
    EXPECT_TRUE(store.Image() == before);
}

}  // namespace
}  // namespace qdprojectdb::engine::jet
