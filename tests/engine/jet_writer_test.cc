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
#include <iterator>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "qdprojectdb/qdprojectdb.hpp"

#include "engine/engine.h"
#include "engine/jet/data_page.h"
#include "engine/jet/index_writer.h"
#include "engine/jet/jet_file.h"
#include "engine/jet/jet_rows.h"
#include "engine/jet/jet_table.h"
#include "engine/jet/long_values.h"
#include "engine/jet/memory_page_store.h"
#include "engine/jet/row_encoding.h"
#include "engine/jet/table_writer.h"
#include "engine/jet/usage_map_writer.h"
#include "jet_test_files.h"
#include "platform/codepage.h"
#include "testutil/temp_folder.h"

namespace qdprojectdb::engine::jet {
namespace {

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
        for (const CatalogTable& user : Tables(file, false)) {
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
                                                     DecodeValue(*file, column, bytes, raw.page));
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

// A row as the writer takes it, with the pointer of its first place.
struct Row {
    uint32_t pointer;
    std::vector<WriteValue> values;
    uint32_t dataAt = 0;  // where its bytes lie (an overflow row's target)
};

// Every row of a table with its values, in scan order (overflow rows where
// their first place is).
std::vector<Row> ExistingRows(PageStore& store, const TableDef& table) {
    const std::shared_ptr<JetFile> file = OpenStoreView(store);
    std::vector<Row> rows;
    for (const RawRow& raw : RawRows(file, table)) {
        if ((raw.flags & kRowNotInScan) != 0) continue;
        const uint32_t pointer = (raw.page << 8) | raw.row;
        uint32_t dataAt = pointer;
        std::string bytes = raw.bytes;
        if ((raw.flags & kRowOverflow) != 0) {
            dataAt = Get32(reinterpret_cast<const uint8_t*>(raw.bytes.data()));
            uint16_t flags = 0;
            bytes = std::string(DataPage(store, dataAt >> 8).Row(dataAt & 0xFF, &flags));
        }
        rows.push_back({pointer, DecodeRow(store, table, bytes, dataAt >> 8), dataAt});
    }
    return rows;
}

std::string Hex(std::string_view bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

std::string Hex16(const std::u16string& text) {
    std::string bytes;
    for (char16_t c : text) {
        bytes += static_cast<char>(c >> 8);
        bytes += static_cast<char>(c & 0xFF);
    }
    return Hex(bytes);
}

// One column's value in a form both the model and the reader give: the
// reader's FieldValue text, and the exact characters of Text and Memo.
std::string Canonical(const Column& column, const WriteValue& value) {
    if (column.type == kColumnBoolean) {
        return value.kind != ValueKind::kNull && value.integer != 0 ? "T" : "F";
    }
    if (value.kind == ValueKind::kNull) return "N";
    FieldValue field;
    switch (column.type) {
        case kColumnText:
        case kColumnMemo:
            return "t" + Hex16(value.text);
        case kColumnSingle:
            field.SetDouble(static_cast<float>(value.real));
            break;
        case kColumnDouble:
            field.SetDouble(value.real);
            break;
        case kColumnDate:
            field.SetDate(value.real);
            break;
        case kColumnCurrency:
            field.SetCurrencyUnits(value.integer);
            break;
        case kColumnNumeric:
            field.SetDecimal(value.negative, value.high, value.low, column.scale);
            break;
        case kColumnGuid:
            field.SetGuid(value.bytes);
            break;
        case kColumnBinary:
        case kColumnOle:
            return "b" + Hex(value.bytes);
        default:
            field.SetInteger(value.integer);
    }
    return "v" + field.ToString();
}

std::string CanonicalRow(const TableDef& table, const std::vector<WriteValue>& values) {
    std::string out;
    for (size_t i = 0; i < table.columns.size(); ++i) {
        out += Canonical(table.columns[i], values[i]);
        out += '|';
    }
    return out;
}

// The table's rows as the reader reads them, sorted.
std::vector<std::string> ReadBack(const std::string& image, uint32_t tablePage) {
    MemoryPageStore store(image);
    std::shared_ptr<JetFile> file = OpenStoreView(store);
    auto table = std::make_shared<TableDef>(ReadTableDef(*file, tablePage));
    TableReader reader(file, table);
    std::vector<std::string> rows;
    FieldValue field;
    while (reader.Next()) {
        std::string row;
        for (size_t i = 0; i < table->columns.size(); ++i) {
            const Column& column = table->columns[i];
            reader.Read(i, &field);
            if (column.type == kColumnBoolean) {
                row += field.AsBoolean() ? "T" : "F";
            } else if (field.IsNull()) {
                row += "N";
            } else if (column.type == kColumnText) {
                std::u16string text;
                EXPECT_TRUE(reader.ReadWide(i, &text));
                row += "t" + Hex16(text);
            } else if (column.type == kColumnMemo) {
                // The reader hands memos over as host text; the stored
                // characters are compared through the raw rows instead.
                row += "t";
            } else if (column.type == kColumnBinary || column.type == kColumnOle) {
                row += "b" + Hex(field.AsBytes());
            } else {
                row += "v" + field.ToString();
            }
            row += '|';
        }
        rows.push_back(row);
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

// The model's rows in ReadBack's form (memos without their characters),
// sorted; and with them, for the raw comparison.
std::vector<std::string> Expected(const TableDef& table,
                                  const std::map<uint32_t, std::vector<WriteValue>>& model,
                                  bool withMemo) {
    std::vector<std::string> rows;
    for (const auto& entry : model) {
        std::string row;
        for (size_t i = 0; i < table.columns.size(); ++i) {
            const Column& column = table.columns[i];
            if (column.type == kColumnMemo && !withMemo) {
                row += entry.second[i].kind == ValueKind::kNull ? "N" : "t";
            } else {
                row += Canonical(column, entry.second[i]);
            }
            row += '|';
        }
        rows.push_back(row);
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

// The rows with every character, read from the stored rows of the image.
std::vector<std::string> RawBack(const std::string& image, uint32_t tablePage) {
    MemoryPageStore store(image);
    std::shared_ptr<JetFile> file = OpenStoreView(store);
    const TableDef table = ReadTableDef(*file, tablePage);
    std::vector<std::string> rows;
    for (const Row& row : ExistingRows(store, table))
        rows.push_back(CanonicalRow(table, row.values));
    std::sort(rows.begin(), rows.end());
    return rows;
}

// Every data page of the file keeps its free-space field exact and its rows
// inside the page.
void CheckDataPages(const std::string& image) {
    MemoryPageStore store(image);
    for (uint32_t number = 1; number < store.pageCount(); ++number) {
        std::vector<uint8_t> bytes(store.file().pageSize());
        store.Read(number, bytes.data());
        if (bytes[0] != kDataPage) continue;
        DataPage page(store, number);
        ASSERT_EQ(Get16(&bytes[2]), page.freeSpace()) << "page " << number;
        uint16_t flags = 0;
        for (unsigned r = 0; r < page.rowCount(); ++r) (void)page.Row(r, &flags);
    }
}

// A change made on a copy of a corpus file, with a model of the changed
// table's rows.
class Change {
public:
    Change(const std::string& file, const std::u16string& table)
        : name_(file), store_(Corpus(file)) {
        tableName_ = Narrow(table);
        page_ = TablePage(store_, table);
        writer_ = std::make_unique<IndexedTableWriter>(store_, page_);
        for (Row& row : ExistingRows(store_, this->table())) {
            original_.push_back(row);
            model_[row.pointer] = row.values;
        }
    }

    TableWriter& writer() { return writer_->rows(); }
    const TableDef& table() { return writer_->rows().table(); }
    MemoryPageStore& store() { return store_; }
    const std::vector<Row>& original() const { return original_; }
    std::map<uint32_t, std::vector<WriteValue>>& model() { return model_; }

    // The new row's pointer; 0 when a unique index refused it.
    uint32_t Insert(std::vector<WriteValue> values) {
        uint32_t pointer = 0;
        if (!Refused([&] { pointer = writer().Insert(&values); })) {
            EXPECT_EQ(model_.count(pointer), 0u);
            model_[pointer] = values;
        }
        return pointer;
    }
    void Update(uint32_t pointer, const std::vector<WriteValue>& values) {
        if (!Refused([&] { writer().Update(pointer, values); })) model_[pointer] = values;
    }
    void Delete(uint32_t pointer) {
        writer().Delete(pointer);
        model_.erase(pointer);
    }
    // Changes a unique index refused (a copied key), which change nothing.
    size_t refused() const { return refused_; }

    // The changed file read back: by our reader, from its stored rows, its
    // pages, row count and every index checked.
    void Check() {
        writer_->Flush();
        const std::string image = store_.Image();
        CheckDataPages(image);
        EXPECT_EQ(ReadBack(image, page_), Expected(table(), model_, false));
        EXPECT_EQ(RawBack(image, page_), Expected(table(), model_, true));
        EXPECT_EQ(writer().storedRowCount(), model_.size());
        MemoryPageStore written(image);
        ExpectIndexesExact(written, page_);
    }

    // mdb-export's rows of the changed table against those of the original,
    // where every row of the model is a copy of an original row.
    void CheckCopiesWithMdbTools(const std::string& tableName) {
        if (!HaveMdbTools()) return;
        FileOnDisk before(Corpus(name_), "before.mdb");
        FileOnDisk after(store_.Image(), "after.mdb");
        std::string out;
        ASSERT_TRUE(RunCommand(
            "mdb-export -H -e -b hex '" + before.path() + "' '" + tableName + "'", &out));
        std::vector<std::string> lines;
        std::istringstream in(out);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        ASSERT_EQ(lines.size(), original_.size());
        // mdb-export prints each row where its bytes lie (an overflow row at
        // its target).
        std::vector<Row> inPlace = original_;
        std::sort(inPlace.begin(), inPlace.end(),
                  [](const Row& a, const Row& b) { return a.dataAt < b.dataAt; });
        std::map<std::string, std::string> lineOf;
        for (size_t i = 0; i < lines.size(); ++i) {
            lineOf[CanonicalRow(table(), inPlace[i].values)] = lines[i];
        }
        std::vector<std::string> expected;
        for (const auto& entry : model_) {
            auto it = lineOf.find(CanonicalRow(table(), entry.second));
            ASSERT_NE(it, lineOf.end()) << "a row that copies no original row";
            expected.push_back(it->second);
        }
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(MdbRows(after.path(), tableName), expected);
    }

    // The outside checker finds no fault in the changed table or its
    // indexes.
    void CheckWithJetCheck() {
        if (JetCheckCommand().empty()) return;
        writer_->Flush();
        FileOnDisk after(store_.Image(), "after.mdb");
        std::string out;
        RunCommand(JetCheckCommand() + " '" + after.path() + "'", &out, true);
        ExpectCheckerFindsNoFault(out, after.path(), tableName_);
    }

private:
    // Runs change; true when a unique index refused it.
    template <typename F>
    bool Refused(F change) {
        try {
            change();
            return false;
        } catch (const EngineException& e) {
            if (e.engineCode() != kEngineConstraint) throw;
            ++refused_;
            return true;
        }
    }

    std::string name_;
    std::string tableName_;
    MemoryPageStore store_;
    uint32_t page_ = 0;
    std::unique_ptr<IndexedTableWriter> writer_;
    size_t refused_ = 0;
    std::vector<Row> original_;
    std::map<uint32_t, std::vector<WriteValue>> model_;
};

struct CopyCase {
    const char* file;
    const char16_t* table;
    const char* tableName;
};

const CopyCase kCopyCases[] = {
    {"genTypesV2000.mdb", u"AllTypes", "AllTypes"},
    {"genTypesV2000.mdb", u"LongValues", "LongValues"},
    {"genTypesV2000.mdb", u"Wide", "Wide"},
    {"overflowTestV2003.mdb", u"Table1", "Table1"},
    {"fixedNumericTestV2003.mdb", u"test", "test"},
    {"testUnicodeCompV2003.mdb", u"Table", "Table"},
    {"test2V2000.mdb", u"MSP_PROJECTS", "MSP_PROJECTS"},
    {"testV1997.mdb", u"Table1", "Table1"},
    {"test2V1997.mdb", u"MSP_PROJECTS", "MSP_PROJECTS"},
    {"overflowTestV1997.mdb", u"Table1", "Table1"},
    {"testIndexCodesV1997.mdb", u"Table11", "Table11"},
    {"delTestV1997.mdb", u"Table", "Table"},
};

// Every row of each table inserted again, then each row updated to the
// values of another (growing and shrinking, long values replaced), then every
// other row deleted (a copy that a unique index refuses left out): all of it
// read back by our reader with every index walked, by mdb-export, and by the
// outside checker.
TEST(JetTableWriter, CopiesEveryRowOfEveryTypeAndReadsThemBack) {
    REQUIRE_JET_DATA();
    for (const CopyCase& c : kCopyCases) {
        SCOPED_TRACE(std::string(c.file) + " " + c.tableName);
        Change change(c.file, c.table);
        const std::vector<Row> original = change.original();
        ASSERT_FALSE(original.empty());
        std::vector<uint32_t> inserted;
        for (const Row& row : original) {
            if (const uint32_t pointer = change.Insert(row.values)) inserted.push_back(pointer);
        }
        change.Check();
        for (size_t i = 0; i < inserted.size(); ++i) {
            change.Update(inserted[i], original[(i + 1) % original.size()].values);
        }
        for (size_t i = 0; i < original.size(); ++i) {
            change.Update(original[i].pointer, original[original.size() - 1 - i].values);
        }
        change.Check();
        for (size_t i = 0; i < inserted.size(); i += 2) change.Delete(inserted[i]);
        for (size_t i = 1; i < original.size(); i += 2) change.Delete(original[i].pointer);
        change.Check();
        change.CheckCopiesWithMdbTools(c.tableName);
        change.CheckWithJetCheck();
    }
}

struct WorkloadCase {
    const char* file;
    const char16_t* table;
    uint32_t seed;
};

// A seeded run of inserts, updates and deletes of random rows of every type
// against a model of the table, checked midway and at its end.
TEST(JetTableWriter, FollowsASeededRandomWorkload) {
    REQUIRE_JET_DATA();
    const WorkloadCase cases[] = {
        {"genTypesV2000.mdb", u"AllTypes", 1},     {"genTypesV2000.mdb", u"LongValues", 2},
        {"fixedNumericTestV2003.mdb", u"test", 3}, {"testV1997.mdb", u"Table1", 4},
        {"test2V1997.mdb", u"MSP_PROJECTS", 5},    {"test2V2000.mdb", u"MSP_PROJECTS", 6},
    };
    for (const WorkloadCase& c : cases) {
        SCOPED_TRACE(c.file);
        Change change(c.file, c.table);
        const bool jet3 = change.store().file().jet3();
        RandomValues random(c.seed, jet3);
        WritableTable facts = ReadWritableTable(change.store(), change.table().page);
        auto randomRow = [&] {
            std::vector<WriteValue> values;
            for (size_t i = 0; i < change.table().columns.size(); ++i) {
                values.push_back(random.For(change.table().columns[i], facts.facts[i]));
            }
            return values;
        };
        auto anyRow = [&] {
            auto it = change.model().begin();
            std::advance(it, static_cast<long>(random.Below(change.model().size())));
            return it->first;
        };
        for (int step = 0; step < 240; ++step) {
            const size_t kind = random.Below(10);
            if (kind < 5 || change.model().empty()) {
                change.Insert(randomRow());
            } else if (kind < 8) {
                change.Update(anyRow(), randomRow());
            } else {
                change.Delete(anyRow());
            }
            if (step == 120) change.Check();
        }
        change.Check();
        if (HaveMdbTools()) {
            FileOnDisk after(change.store().Image(), "after.mdb");
            std::string tableName;
            platform::WideToHostText(c.table, &tableName);
            EXPECT_EQ(MdbRows(after.path(), tableName).size(), change.model().size());
        }
        change.CheckWithJetCheck();
    }
}

// A row of a table's columns from a function of the column.
template <typename F>
std::vector<WriteValue> RowOf(const TableDef& table, F value) {
    std::vector<WriteValue> values;
    for (const Column& column : table.columns) values.push_back(value(column));
    return values;
}

// Long values of one row, on one LVAL page, and chained across many: stored,
// replaced by shorter and longer ones, and freed, their pages used again so
// that the file stops growing.
TEST(JetTableWriter, StoresLongValuesAcrossPagesAndFreesThem) {
    REQUIRE_JET_DATA();
    const struct {
        const char* file;
        const char16_t* table;
    } cases[] = {{"genTypesV2000.mdb", u"LongValues"}, {"test2V1997.mdb", u"MSP_PROJECTS"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        Change change(c.file, c.table);
        RandomValues random(7, change.store().file().jet3());
        auto longRow = [&](size_t length) {
            return RowOf(change.table(), [&](const Column& column) {
                if (column.type == kColumnMemo) return WriteValue::Text(random.Text(length / 2));
                if (column.type == kColumnOle) return WriteValue::Binary(random.Bytes(length));
                return WriteValue::Null();
            });
        };
        const uint32_t row = change.Insert(longRow(50000));
        change.Check();
        change.Update(row, longRow(3000));
        change.Check();
        change.Update(row, longRow(70000));
        change.Check();
        const uint32_t pagesThen = change.store().pageCount();
        // Freed pages take the next values: ten rounds add no page.
        uint32_t last = row;
        for (int round = 0; round < 10; ++round) {
            change.Delete(last);
            last = change.Insert(longRow(70000));
        }
        change.Check();
        EXPECT_LE(change.store().pageCount(), pagesThen + 2);
        change.CheckWithJetCheck();
    }
}

// A table grown from one page to hundreds: its usage map's window moves,
// then the map becomes a reference map; every row reads back, and the
// global map marks every page in use.
TEST(JetTableWriter, GrowsATableToHundredsOfPages) {
    REQUIRE_JET_DATA();
    const struct {
        const char* file;
        const char16_t* table;
        const char* tableName;
        size_t rows;
        bool fullText;  // texts as long as their columns allow
    } cases[] = {{"testPromotionV2000.mdb", u"jobDB1", "jobDB1", 700, true},
                 {"test2V1997.mdb", u"MSP_PROJECTS", "MSP_PROJECTS", 5600, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        Change change(c.file, c.table);
        const uint32_t before = change.store().pageCount();
        RandomValues random(11, change.store().file().jet3());
        for (size_t i = 0; i < c.rows; ++i) {
            change.Insert(RowOf(change.table(), [&](const Column& column) {
                if (column.type == kColumnMemo || column.type == kColumnOle)
                    return WriteValue::Null();
                if (column.type == kColumnText && c.fullText) {
                    return WriteValue::Text(random.Text(column.length / 2u));
                }
                return random.For(column, ColumnFacts{});
            }));
        }
        const uint32_t added = change.store().pageCount() - before;
        EXPECT_GT(added, 300u);
        PageAllocator allocator(change.store());
        UsageMapWriter owned(change.store(), allocator, change.table().ownedPagesMap);
        EXPECT_TRUE(owned.IsReference());
        const std::vector<uint32_t> pages = owned.Pages();
        for (uint32_t page = before; page < change.store().pageCount(); ++page) {
            std::vector<uint8_t> bytes(change.store().file().pageSize());
            change.store().Read(page, bytes.data());
            if (bytes[0] == kDataPage) {
                EXPECT_TRUE(std::binary_search(pages.begin(), pages.end(), page)) << page;
            }
        }
        change.Check();
        // The global map: no page of the file is marked free.
        MemoryPageStore image(change.store().Image());
        DataPage global(image, 1);
        uint16_t flags = 0;
        const std::string_view map = global.Row(0, &flags);
        ASSERT_EQ(map[0], 0);
        const uint32_t start = Get32(reinterpret_cast<const uint8_t*>(map.data()) + 1);
        for (uint32_t page = std::max(before, start); page < image.pageCount(); ++page) {
            const size_t bit = page - start;
            ASSERT_LT(5 + bit / 8, map.size());
            EXPECT_EQ(static_cast<uint8_t>(map[5 + bit / 8]) & (1u << (bit % 8)), 0u) << page;
        }
        std::printf(
            "%s: %zu rows on %u new pages; %llu bytes handed to the store for %zu pages "
            "(%zu bytes) changed\n",
            c.file, c.rows, added, static_cast<unsigned long long>(change.store().bytesWritten()),
            change.store().pagesChanged(),
            change.store().pagesChanged() * change.store().file().pageSize());
        if (HaveMdbTools()) {
            FileOnDisk after(change.store().Image(), "after.mdb");
            EXPECT_EQ(MdbRows(after.path(), c.tableName).size(), change.model().size());
        }
        change.CheckWithJetCheck();
    }
}

// Every row of a page deleted: the page keeps only deleted 0-length slots
// and all of its room, and takes new rows again.
TEST(JetTableWriter, DeletesEveryRowOfAPage) {
    REQUIRE_JET_DATA();
    for (const char* file : {"genTypesV2000.mdb", "compIndexTestV1997.mdb"}) {
        SCOPED_TRACE(file);
        Change change(file, file[0] == 'g' ? u"Deleted" : u"Table1");
        const uint32_t page = change.original().front().pointer >> 8;
        std::vector<uint32_t> onPage;
        for (const Row& row : change.original()) {
            if ((row.pointer >> 8) == page) onPage.push_back(row.pointer);
        }
        ASSERT_GT(onPage.size(), 10u);
        const std::vector<WriteValue> values = change.original().front().values;
        for (uint32_t pointer : onPage) change.Delete(pointer);
        // All the room but what older deleted slots of full length keep
        // (another writer leaves them so).
        DataPage emptied(change.store(), page);
        const JetFile& jet = change.store().file();
        size_t kept = 0;
        for (unsigned r = 0; r < emptied.rowCount(); ++r) {
            uint16_t flags = 0;
            kept += emptied.Row(r, &flags).size();
            EXPECT_EQ(flags & 0xC000, 0xC000) << r;
        }
        EXPECT_EQ(emptied.freeSpace(),
                  jet.pageSize() - jet.RowTableOffset() - 2 * emptied.rowCount() - kept);
        if (file[0] == 'c') {
            EXPECT_EQ(kept, 0u);
        }
        change.Check();
        change.Insert(values);
        change.Check();
        change.CheckCopiesWithMdbTools(file[0] == 'g' ? "Deleted" : "Table1");
    }
}

// What the index work is told: each inserted, updated and deleted row with
// the pointer of its first place, which an update through an overflow row
// keeps.
TEST(JetTableWriter, TellsTheIndexHookOfEveryRow) {
    REQUIRE_JET_DATA();
    struct Recording : RowChangeHook {
        std::vector<std::string> events;
        void Inserted(uint32_t pointer, const std::vector<WriteValue>&) override {
            events.push_back("+" + std::to_string(pointer));
        }
        void Deleted(uint32_t pointer, std::string_view oldRow) override {
            events.push_back("-" + std::to_string(pointer) + (oldRow.empty() ? "" : " old"));
        }
        void Updated(uint32_t pointer, std::string_view oldRow,
                     const std::vector<WriteValue>&) override {
            events.push_back("=" + std::to_string(pointer) + (oldRow.empty() ? "" : " old"));
        }
    } hook;
    MemoryPageStore store(Corpus("overflowTestV2003.mdb"));
    const uint32_t page = TablePage(store, u"Table1");
    TableWriter writer(store, page, &hook);
    std::vector<WriteValue> small =
        RowOf(writer.table(), [](const Column&) { return WriteValue::Null(); });
    small[0] = WriteValue::Text(u"a");
    const uint32_t row = writer.Insert(&small);
    // The page filled up: a longer row moves, its pointer stays.
    std::vector<uint32_t> fillers;
    while (true) {
        std::vector<WriteValue> filler = small;
        const uint32_t pointer = writer.Insert(&filler);
        if ((pointer >> 8) != (row >> 8)) break;
        fillers.push_back(pointer);
    }
    ASSERT_FALSE(fillers.empty());
    std::vector<WriteValue> wide = RowOf(writer.table(), [](const Column& column) {
        return column.type == kColumnText
                   ? WriteValue::Text(std::u16string(column.length / 2u, u'\u0416'))
                   : WriteValue::Null();
    });
    for (int i = 0; i < 6; ++i) writer.Update(row, wide);
    uint16_t flags = 0;
    const std::string_view stub = DataPage(store, row >> 8).Row(row & 0xFF, &flags);
    EXPECT_EQ(flags, kRowOverflow);
    EXPECT_EQ(stub.size(), 4u);
    // With room again on its page, the row comes back there.
    writer.Delete(fillers.back());
    writer.Update(row, small);
    EXPECT_EQ(DataPage(store, row >> 8).Row(row & 0xFF, &flags).size() > 4, true);
    EXPECT_EQ(flags, 0);
    writer.Delete(row);
    const std::string p = std::to_string(row);
    std::vector<std::string> expected{"+" + p};
    for (uint32_t filler : fillers) expected.push_back("+" + std::to_string(filler));
    expected.push_back(hook.events[fillers.size() + 1]);  // the row on the next page
    for (int i = 0; i < 6; ++i) expected.push_back("=" + p + " old");
    expected.push_back("-" + std::to_string(fillers.back()) + " old");
    expected.push_back("=" + p + " old");
    expected.push_back("-" + p + " old");
    EXPECT_EQ(hook.events, expected);
}

// Autonumbers: a null gets the next number, a larger given one moves the
// counter on, and the table definition keeps it.
TEST(JetTableWriter, FillsAutonumbers) {
    REQUIRE_JET_DATA();
    MemoryPageStore store(Corpus("testV1997.mdb"));
    TableWriter writer(store, TablePage(store, u"Table3"));
    size_t autoColumn = writer.table().columns.size();
    for (size_t i = 0; i < writer.table().columns.size(); ++i) {
        if ((writer.table().columns[i].flags & kColumnAutoNumber) != 0) autoColumn = i;
    }
    ASSERT_LT(autoColumn, writer.table().columns.size());
    const uint32_t last = writer.lastAutoNumber();
    std::vector<WriteValue> row =
        RowOf(writer.table(), [](const Column&) { return WriteValue::Null(); });
    writer.Insert(&row);
    EXPECT_EQ(row[autoColumn].integer, last + 1);
    std::vector<WriteValue> given = row;
    given[autoColumn] = WriteValue::Integer(last + 100);
    writer.Insert(&given);
    row[autoColumn] = WriteValue::Null();
    writer.Insert(&row);
    EXPECT_EQ(row[autoColumn].integer, last + 101);
    EXPECT_EQ(writer.lastAutoNumber(), last + 101);
    EXPECT_EQ(writer.storedRowCount(), 3u);
}

// What is refused changes nothing: encoded pages, and values that their
// columns cannot hold.
TEST(JetTableWriter, RefusesWithoutChangingAnything) {
    REQUIRE_JET_DATA();
    for (const char* file : {"db-enc.mdb", "db97-enc.mdb"}) {
        MemoryPageStore store(Corpus(file));
        try {
            TableWriter writer(store, 2);
            ADD_FAILURE() << file << " was not refused";
        } catch (const EngineException& e) {
            EXPECT_EQ(e.engineCode(), kEngineReadOnly) << file;
            EXPECT_NE(std::string(e.what()).find("encoded"), std::string::npos) << e.what();
        }
        EXPECT_EQ(store.bytesWritten(), 0u);
    }
    MemoryPageStore store(Corpus("genTypesV2000.mdb"));
    const uint32_t allTypes = TablePage(store, u"AllTypes");
    TableWriter writer(store, allTypes);
    const TableDef& table = writer.table();
    const Row first = ExistingRows(store, table).front();
    auto columnOf = [&](uint8_t type) {
        for (size_t i = 0; i < table.columns.size(); ++i) {
            if (table.columns[i].type == type) return i;
        }
        ADD_FAILURE() << "no column of type " << int(type);
        return size_t{0};
    };
    struct Bad {
        uint8_t type;
        WriteValue value;
    };
    const Bad bad[] = {
        {kColumnByte, WriteValue::Integer(256)},
        {kColumnInteger, WriteValue::Integer(40000)},
        {kColumnLong, WriteValue::Text(u"12")},
        {kColumnText, WriteValue::Text(std::u16string(300, u'x'))},
        {kColumnGuid, WriteValue::Binary("short")},
        {kColumnNumeric, WriteValue::Decimal(false, 0xFFFFFFFFFFull, 0, 0)},
        {kColumnMemo, WriteValue::Integer(1)},
    };
    for (const Bad& b : bad) {
        std::vector<WriteValue> row =
            RowOf(table, [](const Column&) { return WriteValue::Null(); });
        row[columnOf(b.type)] = b.value;
        try {
            writer.Insert(&row);
            ADD_FAILURE() << "type " << int(b.type) << " took a value it cannot hold";
        } catch (const EngineException& e) {
            EXPECT_EQ(e.engineCode(), kEngineError) << e.what();
        }
        try {
            writer.Update(first.pointer, row);
            ADD_FAILURE() << "type " << int(b.type) << " took a value it cannot hold";
        } catch (const EngineException& e) {
            EXPECT_EQ(e.engineCode(), kEngineError) << e.what();
        }
    }
    EXPECT_EQ(store.bytesWritten(), 0u);
}

// A column of a type the writer does not store (an ACE complex column, a
// calculated one) refuses the whole table; shown on copies whose column
// descriptors were changed so.
TEST(JetTableWriter, RefusesComplexAndCalculatedColumns) {
    REQUIRE_JET_DATA();
    const std::string original = Corpus("testV2007.accdb");
    uint32_t page = 0;
    {
        MemoryPageStore store(original);
        page = TablePage(store, u"Table1");
    }
    // The first column descriptor of a Jet 4 definition with two indexes.
    const size_t descriptor = page * 4096 + 63 + 2 * 12;
    std::string complex = original;
    complex[descriptor] = static_cast<char>(kColumnComplex);
    std::string calculated = original;
    calculated[0x14] = 3;  // the 2010 format, which has calculated columns
    calculated[descriptor + 16] = static_cast<char>(0x80);
    for (const auto& [image, cause] :
         {std::pair{complex, "complex"}, std::pair{calculated, "calculated"}}) {
        MemoryPageStore store(image);
        try {
            TableWriter writer(store, page);
            ADD_FAILURE() << cause << " was not refused";
        } catch (const EngineException& e) {
            EXPECT_EQ(e.engineCode(), kEngineReadOnly);
            EXPECT_NE(std::string(e.what()).find(cause), std::string::npos) << e.what();
        }
        EXPECT_EQ(store.bytesWritten(), 0u);
    }
}

// Jet 4 text: compressed where it can be and is shorter, modes mixed as the
// original engine mixes them, and read back as the same characters.
TEST(JetRowEncoding, CompressesJet4Text) {
    REQUIRE_JET_DATA();
    MemoryPageStore store(Corpus("testUnicodeCompV2003.mdb"));
    const std::shared_ptr<JetFile> file = OpenStoreView(store);
    const struct {
        const char* name;
        std::u16string text;
        std::string stored;
    } cases[] = {
        {"empty", u"", ""},
        {"ASCII", u"abc",
         "\xff\xfe"
         "abc"},
        {"Latin-1", u"\u00e9t\u00e9", "\xff\xfe\xe9t\xe9"},
        {"a character whose low byte is 0", u"a\u0100", std::string("a\0\0\1", 4)},
        {"wide then narrow", u"\u65e5\u672cabcdef",
         std::string("\xff\xfe\0\xe5\x65\x2c\x67\0abcdef", 14)},
        {"one narrow character between wide ones stays wide", u"\u65e5 \u65e5abcdef",
         std::string("\xff\xfe\0\xe5\x65\x20\0\xe5\x65\0abcdef", 16)},
        {"three narrow ones between wide ones switch", u"\u65e5abc\u65e5abcdef",
         std::string("\xff\xfe\0\xe5\x65\0abc\0\xe5\x65\0abcdef", 19)},
        {"compressing what does not shrink", u"\u65e5ab",
         std::string("\xe5\x65"
                     "a\0b\0",
                     6)},
        {"a lone wide character does not shrink", u"\u65e5", std::string("\xe5\x65", 2)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string stored = EncodeJet4Text(c.text, true);
        EXPECT_EQ(Hex(stored), Hex(c.stored));
        std::u16string back;
        ASSERT_TRUE(file->DecodeText(reinterpret_cast<const uint8_t*>(stored.data()), stored.size(),
                                     &back));
        EXPECT_EQ(back, c.text);
    }
    EXPECT_EQ(EncodeJet4Text(u"abc", false), std::string("a\0b\0c\0", 6));
    EXPECT_EQ(EncodeJet4Text(std::u16string(1025, u'a'), true).size(), 2050u);
}

// Jet 3 text in its code page; characters it cannot hold are refused.
TEST(JetRowEncoding, WritesJet3TextInItsCodePage) {
    EXPECT_EQ(EncodeJet3Text(1252, u"\u00e9\u20ac\u00a3x"), "\xe9\x80\xa3x");
    EXPECT_EQ(EncodeJet3Text(936, u"plain"), "plain");
    for (const auto& [codePage, text, code] :
         {std::tuple{1252, u"\u0416", kEngineError}, std::tuple{936, u"\u4e2d", kEngineReadOnly}}) {
        try {
            (void)EncodeJet3Text(codePage, text);
            ADD_FAILURE() << "not refused";
        } catch (const EngineException& e) {
            EXPECT_EQ(e.engineCode(), code) << e.what();
        }
    }
}

// Decimal values kept exact at the column's scale: scaled up, rounded half
// away from zero where they have more decimals, refused past the precision.
TEST(JetRowEncoding, KeepsDecimalsExact) {
    REQUIRE_JET_DATA();
    MemoryPageStore store(Corpus("genTypesV2000.mdb"));
    const std::shared_ptr<JetFile> file = OpenStoreView(store);
    Column column;
    column.type = kColumnNumeric;
    column.scale = 4;
    ColumnFacts facts;
    facts.precision = 18;
    auto words = [](bool negative, uint64_t high, uint64_t low) {
        std::string out(1, negative ? '\x80' : '\0');
        for (uint32_t word :
             {uint32_t(high >> 32), uint32_t(high), uint32_t(low >> 32), uint32_t(low)}) {
            for (int b = 0; b < 4; ++b) out += static_cast<char>(word >> (8 * b));
        }
        return out;
    };
    const struct {
        const char* name;
        WriteValue value;
        std::string stored;
    } cases[] = {
        {"scaled up", WriteValue::Decimal(false, 0, 12, 1), words(false, 0, 12000)},
        {"negative", WriteValue::Decimal(true, 0, 5, 0), words(true, 0, 50000)},
        {"rounded up at a half", WriteValue::Decimal(false, 0, 123455, 5), words(false, 0, 12346)},
        {"rounded down below it", WriteValue::Decimal(true, 0, 123454, 5), words(true, 0, 12345)},
        {"negative zero has no sign", WriteValue::Decimal(true, 0, 0, 2), words(false, 0, 0)},
        {"an integer", WriteValue::Integer(-3), words(true, 0, 30000)},
        {"currency", WriteValue::Currency(15), words(false, 0, 15)},
        {"the largest of 18 digits", WriteValue::Decimal(false, 0, 999999999999999999ull, 4),
         words(false, 0, 999999999999999999ull)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Hex(EncodeValue(*file, column, facts, c.value)), Hex(c.stored));
    }
    try {
        (void)EncodeValue(*file, column, facts,
                          WriteValue::Decimal(false, 0, 1000000000000000000ull, 4));
        ADD_FAILURE() << "19 digits taken";
    } catch (const EngineException& e) {
        EXPECT_EQ(e.engineCode(), kEngineError);
    }
    // 28 digits at most: 10^28 - 1 is stored, 10^28 refused.
    facts.precision = 28;
    column.scale = 0;
    EXPECT_EQ(Hex(EncodeValue(*file, column, facts,
                              WriteValue::Decimal(false, 0x204FCE5E, 0x3E2502610FFFFFFFull, 0))),
              Hex(words(false, 0x204FCE5E, 0x3E2502610FFFFFFFull)));
    try {
        (void)EncodeValue(*file, column, facts,
                          WriteValue::Decimal(false, 0x204FCE5E, 0x3E25026110000000ull, 0));
        ADD_FAILURE() << "29 digits taken";
    } catch (const EngineException& e) {
        EXPECT_EQ(e.engineCode(), kEngineError);
    }
}

// A usage map's window moves to take a page outside it, and the map becomes
// a reference map when its pages no longer fit one window; pages are removed
// again from either form.
TEST(JetUsageMap, MovesItsWindowThenBecomesAReferenceMap) {
    REQUIRE_JET_DATA();
    MemoryPageStore store(Corpus("testPromotionV2000.mdb"));
    const uint32_t page = TablePage(store, u"jobDB1");
    const WritableTable table = ReadWritableTable(store, page);
    PageAllocator allocator(store);
    UsageMapWriter map(store, allocator, table.freeSpaceMap);
    ASSERT_FALSE(map.IsReference());
    for (uint32_t p : map.Pages()) map.Remove(p);
    map.Add(300);
    map.Add(600);
    EXPECT_FALSE(map.IsReference());
    EXPECT_EQ(map.Pages(), (std::vector<uint32_t>{300, 600}));
    map.Add(900);
    EXPECT_TRUE(map.IsReference());
    EXPECT_EQ(map.Pages(), (std::vector<uint32_t>{300, 600, 900}));
    map.Remove(600);
    map.Add(40000);  // on a second bitmap page
    EXPECT_EQ(map.Pages(), (std::vector<uint32_t>{300, 900, 40000}));
    EXPECT_TRUE(map.Contains(900));
    EXPECT_FALSE(map.Contains(600));
}

}  // namespace
}  // namespace qdprojectdb::engine::jet
