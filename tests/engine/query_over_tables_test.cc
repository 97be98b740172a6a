// SQL queries over the tables of a driver without a query engine of its own:
// the same rows and field descriptions as the same query on a SQLite file
// holding the same tables, the refusal of everything but one query, failures
// of the tables passed on as they were, and rows that outlive the source.
#include <algorithm>
#include <cctype>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qdprojectdb/qdprojectdb.hpp"

#include "database/fixtures.h"
#include "engine/engine.h"
#include "platform/env.h"
#include "testutil/temp_folder.h"

namespace qdprojectdb::testing {
namespace {

using engine::EngineException;
using engine::FieldInfo;
using engine::FieldValue;
using engine::SnapshotCursor;
using engine::TableSource;

struct FakeTable {
    std::vector<FieldInfo> fields;
    std::vector<std::vector<FieldValue>> rows;
    int failAtRow = -1;  // moving onto this row throws, as a damaged page does
};

// Rows of a copy of the table taken at open: a snapshot.
class FakeCursor final : public SnapshotCursor {
public:
    FakeCursor(FakeTable table, int* moves) : table_(std::move(table)), moves_(moves) { Check(); }

    const std::vector<FieldInfo>& Fields() const override { return table_.fields; }
    bool OnRow() const override { return at_ < table_.rows.size(); }
    void First() override {
        at_ = 0;
        Check();
    }
    void Next() override {
        ++at_;
        ++*moves_;
        Check();
    }
    void Read(int index, FieldValue* value) override {
        *value = table_.rows.at(at_).at(static_cast<size_t>(index));
    }

private:
    void Check() const {
        if (static_cast<int>(at_) == table_.failAtRow) {
            throw EngineException(EngineException::kNoLibraryError, engine::kEngineCorrupt,
                                  "table Devices: page 7 is damaged");
        }
    }

    FakeTable table_;
    int* moves_;  // counts every move onto a next row
    size_t at_ = 0;
};

class FakeSource final : public TableSource {
public:
    std::vector<engine::TableDefInfo> Tables() override {
        std::vector<engine::TableDefInfo> tables;
        for (const auto& [name, table] : tables_) tables.push_back({name, 0});
        return tables;
    }

    std::unique_ptr<SnapshotCursor> OpenTable(std::string_view name) override {
        for (const auto& [known, table] : tables_) {
            if (EqualNoCase(known, name)) {
                ++opens;
                if (known == failOpen) {
                    throw EngineException(EngineException::kNoLibraryError, engine::kEngineCorrupt,
                                          "table Devices: bad definition");
                }
                return std::make_unique<FakeCursor>(table, &moves);
            }
        }
        throw EngineException(EngineException::kNoLibraryError, engine::kEngineError,
                              "no table " + std::string(name));
    }

    std::map<std::string, FakeTable> tables_;
    int opens = 0;
    int moves = 0;         // rows moved over, by every cursor
    std::string failOpen;  // the table whose open fails

private:
    static bool EqualNoCase(std::string_view a, std::string_view b) {
        return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                          [](char x, char y) { return std::toupper(x) == std::toupper(y); });
    }
};

// Every field description and value of a cursor as text, the kind included.
std::vector<std::string> Describe(SnapshotCursor& cursor) {
    std::vector<std::string> lines;
    for (const FieldInfo& field : cursor.Fields()) {
        lines.push_back(field.name + " " + std::to_string(field.type) + " " +
                        std::to_string(field.size) + " " + std::to_string(field.attributes));
    }
    FieldValue value;
    for (; cursor.OnRow(); cursor.Next()) {
        std::string line;
        for (size_t i = 0; i < cursor.Fields().size(); ++i) {
            cursor.Read(static_cast<int>(i), &value);
            line += "|" + std::to_string(static_cast<int>(value.kind())) + ":" + value.ToString();
        }
        lines.push_back(line);
    }
    return lines;
}

std::vector<std::string> Column(SnapshotCursor& cursor, int index) {
    std::vector<std::string> values;
    FieldValue value;
    for (; cursor.OnRow(); cursor.Next()) {
        cursor.Read(index, &value);
        values.push_back(value.IsNull() ? "(null)" : value.ToString());
    }
    return values;
}

int EngineCodeOf(const std::function<void()>& run) {
    try {
        run();
    } catch (const EngineException& error) {
        return error.engineCode();
    }
    return 0;
}

// The same tables in a SQLite file and in a fake source filled from it
// through the SQLite driver, so that both hold the same typed values.
class QueryOverTablesTest : public ::testing::Test {
protected:
    void SetUp() override {
        MakeDatabase(
            path_,
            "CREATE TABLE Devices (Id COUNTER, Name TEXT(50), Ratio DOUBLE, Price CURRENCY,"
            " Active BOOLEAN, Added DATETIME, Code BINARY(8), Image LONGBINARY, Notes LONGTEXT,"
            " Tag GUID, Small BYTE, Count SMALLINT, Weight SINGLE, Serial BIGINT, TypeId LONG);"
            "INSERT INTO Devices VALUES"
            " (1, 'pump', 1.5, 12.34, 1, 45413.5, x'00ff00', x'0000', 'first\nline', "
            "  x'6a27398ea8bcc44a891e49911d8438dd', 200, -32768, 0.25, 9007199254740993, 1),"
            " (2, 'valve', NULL, 0.05, 0, -1.25, x'', NULL, '', NULL, 0, 7, NULL, NULL, 2),"
            " (3, NULL, 0.1, NULL, NULL, NULL, NULL, x'00', NULL, NULL, NULL, NULL, NULL, 3, 1),"
            " (4, 'motor', 2.75, 100, 1, 2958465.99998843, x'01', NULL, '123', NULL, 1, 1, 1, 4,"
            "  2),"
            " (5, 'fan', 0.5, -8540982423.45, 0, 36526, NULL, NULL, NULL, NULL, 2, 2, 2, 5, 3),"
            " (6, 'Belt', 3.0, 1, 1, 1, x'00', NULL, NULL, NULL, 3, 3, 3, 6, 1);"
            "CREATE TABLE \"Device Types\" (Id LONG, \"Type Name\" TEXT(20));"
            "INSERT INTO \"Device Types\" VALUES (1, 'pumps'), (2, 'parts'), (3, NULL);"
            "CREATE TABLE Empty (n LONG);"
            "CREATE TABLE Lefts (k LONG, v TEXT(10)); CREATE TABLE Rights (k LONG, w LONG);"
            "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 299)"
            " INSERT INTO Lefts SELECT i % 100, 'v' || i FROM n;"
            "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 299)"
            " INSERT INTO Rights SELECT i % 150, i FROM n");
        auto database = engine::sqlite::OpenDatabase(path_, true, platform::Env::Default());
        for (const engine::TableDefInfo& info : database->Tables()) {
            if (info.attributes != 0) continue;  // the engine's own
            std::unique_ptr<SnapshotCursor> rows = database->OpenSnapshot(info.name);
            FakeTable& table = source_->tables_[info.name];
            table.fields = rows->Fields();
            for (; rows->OnRow(); rows->Next()) {
                table.rows.emplace_back(table.fields.size());
                for (size_t i = 0; i < table.fields.size(); ++i) {
                    rows->Read(static_cast<int>(i), &table.rows.back()[i]);
                }
            }
        }
        ASSERT_EQ(source_->tables_.size(), 5u);
    }

    std::unique_ptr<SnapshotCursor> OnSqliteFile(const std::string& sql) {
        return engine::sqlite::OpenDatabase(path_, true, platform::Env::Default())
            ->OpenSnapshot(sql);
    }

    TempFolder folder_;
    std::string path_ = folder_.Join("same.db");
    std::shared_ptr<FakeSource> source_ = std::make_shared<FakeSource>();
};

TEST_F(QueryOverTablesTest, GivesTheRowsAndFieldsOfTheSameQueryOnASqliteFile) {
    const char* queries[] = {
        "SELECT Name, Ratio FROM Devices WHERE Id > 3 ORDER BY Name",
        "SELECT * FROM Devices",  // every type, NULLs, 0x00 bytes, empty values
        "select name, PRICE from devices where price > 0.1 and added < 45000 order by 2 desc",
        "SELECT d.Name, t.\"Type Name\" FROM Devices d JOIN \"Device Types\" t ON t.Id = d.TypeId"
        " ORDER BY t.\"Type Name\", d.Id",
        "SELECT t.\"Type Name\", count(d.Id) AS n, sum(d.Price), max(d.Name), avg(d.Ratio)"
        " FROM \"Device Types\" t LEFT JOIN Devices d ON d.TypeId = t.Id GROUP BY t.Id",
        "SELECT a.Id, b.Id FROM Devices a, Devices b WHERE a.TypeId = b.TypeId AND a.Id < b.Id",
        "SELECT Id FROM Devices WHERE Code = x'00ff00' OR Image = x'00' OR Notes = ''",
        "SELECT Name FROM Devices WHERE Name LIKE 'p%' OR Tag IS NOT NULL OR Active IS NULL",
        "WITH heavy AS (SELECT * FROM Devices WHERE Weight >= 1) SELECT count(*) FROM heavy",
        "SELECT Id, (SELECT count(*) FROM \"Device Types\" WHERE Id <= d.TypeId) FROM Devices d",
        // Values as a table of the declared types keeps them: whole numbers as
        // integers but in Double columns, text as text.
        "SELECT typeof(Added), typeof(Weight), typeof(Ratio), typeof(Price), typeof(Notes),"
        " Added + 0, Weight * 2, max(Added) FROM Devices GROUP BY Id",
        "SELECT Id FROM Devices WHERE Notes = 123 OR Weight = 1 OR Added = 36526",
        "SELECT count(*), min(n) FROM Empty",
        "SELECT * FROM Empty",
        "VALUES (1, 'one'), (2, NULL)",
    };
    for (const char* sql : queries) {
        SCOPED_TRACE(sql);
        std::unique_ptr<SnapshotCursor> overTables = engine::sqlite::QueryOverTables(source_, sql);
        std::unique_ptr<SnapshotCursor> onFile = OnSqliteFile(sql);
        EXPECT_EQ(Describe(*overTables), Describe(*onFile));
    }

    // The query of the example, spelled out.
    auto cursor = engine::sqlite::QueryOverTables(
        source_, "SELECT Name, Ratio FROM Devices WHERE Id > 3 ORDER BY Name");
    ASSERT_EQ(cursor->Fields().size(), 2u);
    EXPECT_EQ(cursor->Fields()[0].type, engine::kTypeText);
    EXPECT_EQ(cursor->Fields()[0].size, 50);
    EXPECT_EQ(cursor->Fields()[1].type, engine::kTypeDouble);
    EXPECT_EQ(Column(*cursor, 0), (std::vector<std::string>{"Belt", "fan", "motor"}));
}

// A table looked up by a value of another (a join, a correlated subquery)
// is read a few times, not once for every row of the other.
TEST_F(QueryOverTablesTest, JoinsReadEachTableAFewTimes) {
    const char* queries[] = {
        "SELECT l.v, r.w FROM Lefts l JOIN Rights r ON r.k = l.k ORDER BY r.w, l.v",
        "SELECT v, (SELECT count(*) FROM Rights r WHERE r.k = l.k) FROM Lefts l",
        "SELECT count(*) FROM Lefts a JOIN Lefts b ON b.k = a.k JOIN Rights r ON r.w = b.k",
        "SELECT l.v FROM Lefts l WHERE l.k IN (SELECT k FROM Rights WHERE w > 250)",
    };
    for (const char* sql : queries) {
        SCOPED_TRACE(sql);
        source_->moves = 0;
        std::unique_ptr<SnapshotCursor> overTables = engine::sqlite::QueryOverTables(source_, sql);
        EXPECT_EQ(Describe(*overTables), Describe(*OnSqliteFile(sql)));
        EXPECT_LT(source_->moves, 10 * 300);  // a scan per row would be 90,000
        // Again from the first row: the copy made for the lookups serves on.
        source_->moves = 0;
        overTables->First();
        EXPECT_EQ(Describe(*overTables), Describe(*OnSqliteFile(sql)));
        EXPECT_LT(source_->moves, 3 * 300);
    }
}

// Decimals take part as numbers, as a SQLite copy of their table holds them:
// exact while whole and of at most 18 digits (the product shows it; the
// field itself reads as a Double), else the nearest double.
TEST(QueryOverTables, DecimalsAreNumbers) {
    auto source = std::make_shared<FakeSource>();
    FakeTable& amounts = source->tables_["Amounts"];
    FieldInfo field;
    field.name = "a";
    field.type = engine::kTypeDecimal;
    field.size = 17;
    field.attributes = engine::kFixedField;
    amounts.fields = {field};
    const struct {
        bool negative;
        uint64_t high, low;
        int32_t scale;
    } values[] = {
        {false, 0, 12345, 2},              // 123.45
        {true, 0, 123456789012345678, 0},  // 18 digits: exact
        {false, 5, 0, 0},                  // 5 * 2^64: 20 digits, a double
        {false, 0, 100, 2},                // 1.00: whole, not exact text
    };
    for (const auto& v : values) {
        amounts.rows.emplace_back(1);
        amounts.rows.back()[0].SetDecimal(v.negative, v.high, v.low, v.scale);
    }
    amounts.rows.emplace_back(1);  // NULL
    auto cursor = engine::sqlite::QueryOverTables(
        source, "SELECT a, typeof(a), a * 2 FROM Amounts WHERE a IS NULL OR a > -1e18 ORDER BY a");
    EXPECT_EQ(cursor->Fields()[0].type, engine::kTypeDouble);
    EXPECT_EQ(Describe(*cursor), (std::vector<std::string>{
                                     "a 7 8 1", "typeof(a) 12 0 2", "a * 2 11 0 2", "|0:|6:null|0:",
                                     "|4:-123456789012345680|6:integer|2:-246913578024691356",
                                     "|4:1|6:integer|2:2", "|4:123.45|6:real|4:246.9",
                                     "|4:92233720368547758080|6:real|4:184467440737095516160"}));
}

TEST_F(QueryOverTablesTest, EveryFieldOfATableKeepsItsDescription) {
    auto cursor = engine::sqlite::QueryOverTables(source_, "SELECT * FROM \"device types\"");
    const std::vector<FieldInfo>& fields = cursor->Fields();
    const std::vector<FieldInfo>& want = source_->tables_["Device Types"].fields;
    ASSERT_EQ(fields.size(), want.size());
    for (size_t i = 0; i < fields.size(); ++i) {
        EXPECT_EQ(fields[i].name, want[i].name);
        EXPECT_EQ(fields[i].type, want[i].type);
        EXPECT_EQ(fields[i].size, want[i].size);
        EXPECT_EQ(fields[i].attributes, want[i].attributes);
    }
    auto devices = engine::sqlite::QueryOverTables(source_, "SELECT Id, Code, Image FROM Devices");
    EXPECT_EQ(devices->Fields()[0].attributes & engine::kAutoIncrField, engine::kAutoIncrField);
    FieldValue value;
    devices->Read(1, &value);
    EXPECT_EQ(value.AsBytes(), std::string("\x00\xff\x00", 3));
    devices->Read(2, &value);
    EXPECT_EQ(value.AsBytes(), std::string("\x00\x00", 2));
    devices->Next();
    devices->Read(1, &value);
    EXPECT_EQ(value.kind(), engine::ValueKind::kBinary);  // empty, not NULL
    EXPECT_EQ(value.AsBytes(), "");
}

TEST_F(QueryOverTablesTest, RefusesEverythingButOneQuery) {
    const std::string attached = folder_.Join("attached.db");
    struct Case {
        std::string sql;
        int code;
    };
    const Case cases[] = {
        {"INSERT INTO Devices (Id) VALUES (9)", engine::kEngineReadOnly},
        {"UPDATE Devices SET Name = 'x'", engine::kEngineReadOnly},
        {"DELETE FROM Devices", engine::kEngineReadOnly},
        {"WITH x AS (SELECT 1) DELETE FROM Devices", engine::kEngineReadOnly},
        {"CREATE TABLE t (a)", engine::kEngineReadOnly},
        {"CREATE TEMP TABLE t AS SELECT * FROM Devices", engine::kEngineReadOnly},
        {"CREATE VIRTUAL TABLE v USING Devices", engine::kEngineReadOnly},
        {"DROP TABLE Devices", engine::kEngineReadOnly},
        {"ATTACH '" + attached + "' AS other", engine::kEngineReadOnly},
        {"PRAGMA user_version = 3", engine::kEngineReadOnly},
        {"PRAGMA journal_mode = OFF", engine::kEngineReadOnly},
        {"BEGIN", engine::kEngineReadOnly},
        {"SELECT 1; SELECT 2", engine::kEngineError},
        {"SELECT 1; DELETE FROM Devices", engine::kEngineError},
        {"SELECT 1; ATTACH '" + attached + "' AS other", engine::kEngineError},
        {"SELEC Name FROM Devices", engine::kEngineError},
        {"SELECT * FROM Missing", engine::kEngineError},
        {"SELECT Missing FROM Devices", engine::kEngineError},
        {"SELECT * FROM \"Device\"\" Types\"", engine::kEngineError},
        {"", engine::kEngineError},
        {"  -- nothing", engine::kEngineError},
        {"SELECT count(*) FROM Devices; -- and a comment", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        EXPECT_EQ(EngineCodeOf([&] { engine::sqlite::QueryOverTables(source_, c.sql); }), c.code);
    }
    EXPECT_FALSE(PathExists(attached));
}

TEST_F(QueryOverTablesTest, FailuresOfTheTablesComeThroughAsTheyWere) {
    auto expectDamage = [](const std::function<void()>& run) {
        try {
            run();
            ADD_FAILURE() << "no failure";
        } catch (const EngineException& error) {
            EXPECT_EQ(error.engineCode(), engine::kEngineCorrupt);
            EXPECT_STREQ(error.what(), "table Devices: page 7 is damaged");
        }
    };
    source_->tables_["Devices"].failAtRow = 2;
    // Found while the first row is sought: the query does not open.
    expectDamage([&] { engine::sqlite::QueryOverTables(source_, "SELECT count(*) FROM Devices"); });
    expectDamage(
        [&] { engine::sqlite::QueryOverTables(source_, "SELECT Id FROM Devices ORDER BY Name"); });
    // Found on the way: the move fails, and so does every later restart.
    auto cursor = engine::sqlite::QueryOverTables(source_, "SELECT Id FROM Devices");
    cursor->Next();
    expectDamage([&] { cursor->Next(); });
    expectDamage([&] {
        cursor->First();
        cursor->Next();
        cursor->Next();
    });

    source_->failOpen = "Devices";
    EXPECT_EQ(
        EngineCodeOf([&] { engine::sqlite::QueryOverTables(source_, "SELECT * FROM Devices"); }),
        engine::kEngineCorrupt);
    // Tables the query does not name are not opened.
    auto other = engine::sqlite::QueryOverTables(source_, "SELECT count(*) FROM Empty");
    FieldValue value;
    other->Read(0, &value);
    EXPECT_EQ(value.AsInteger(), 0);
}

TEST_F(QueryOverTablesTest, RowsOutliveTheSourceAndStayAsTheyWereAtOpen) {
    std::weak_ptr<FakeSource> watch = source_;
    std::shared_ptr<FakeSource> source = std::move(source_);
    auto cursor = engine::sqlite::QueryOverTables(
        source, "SELECT a.Name FROM Devices a JOIN Devices b ON a.Id = b.Id + 1 ORDER BY a.Id");
    const int opens = source->opens;
    source->tables_["Devices"].rows.clear();  // what a later open would see
    source.reset();                           // as when its driver is gone
    ASSERT_FALSE(watch.expired());

    const std::vector<std::string> want = {"valve", "(null)", "motor", "fan", "Belt"};
    EXPECT_EQ(Column(*cursor, 0), want);
    cursor->First();
    EXPECT_EQ(Column(*cursor, 0), want);
    EXPECT_EQ(watch.lock()->opens, opens);  // the restart reused the tables' cursors
    cursor.reset();
    EXPECT_TRUE(watch.expired());
}

// A result column whose values all come from Date columns (MIN, MAX,
// COALESCE, IFNULL of them, an alias or parentheses around) keeps the Date
// type, over the tables as on a SQLite file; other expressions take the
// type of their first value (a date's number is a Double).
TEST_F(QueryOverTablesTest, ResultsOfDatesAloneAreDates) {
    constexpr int16_t kDate = engine::kTypeDate;
    constexpr int16_t kDouble = engine::kTypeDouble;
    constexpr int16_t kLong = engine::kTypeLong;
    struct Case {
        const char* sql;
        std::vector<int16_t> types;
    };
    const Case cases[] = {
        {"SELECT MIN(Added), max(Added) AS last, max(Added, d.Added) m,"
         " COALESCE(Added, d.Added), IFNULL((Added), Added) \"x y\" FROM Devices d",
         {kDate, kDate, kDate, kDate, kDate}},
        {"SELECT Min(DISTINCT Added) FROM Devices GROUP BY TypeId ORDER BY 1", {kDate}},
        {"WITH x AS (SELECT Added AS a FROM Devices) SELECT (MAX(a)), MAX(a) -- a comment\n"
         " FROM x",
         {kDate, kDate}},
        {"SELECT MIN(Added) FROM Devices WHERE Name <> 'max(Added), x' ORDER BY MIN(Added)",
         {kDate}},
        {"SELECT MIN(Added + 0), MIN(Id), COALESCE(Added, Name), MAX(Added) OVER (), count(Added),"
         " MIN(Added) FILTER (WHERE Id > 1) FROM Devices",
         {kDouble, kLong, kDouble, kDouble, kLong, kDouble}},
        {"SELECT MIN(Added) FROM Devices UNION ALL SELECT 1", {kDouble}},
        {"SELECT Empty.*, MAX(Added) FROM Empty, Devices", {engine::kTypeLong, kDate}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        std::unique_ptr<SnapshotCursor> overTables =
            engine::sqlite::QueryOverTables(source_, c.sql);
        std::vector<int16_t> types;
        for (const FieldInfo& field : overTables->Fields()) types.push_back(field.type);
        EXPECT_EQ(types, c.types);
        EXPECT_EQ(Describe(*overTables), Describe(*OnSqliteFile(c.sql)));
    }
    auto first =
        engine::sqlite::QueryOverTables(source_, "SELECT MIN(Added), MAX(Added) FROM Devices");
    FieldValue value;
    first->Read(0, &value);
    EXPECT_EQ(value.kind(), engine::ValueKind::kDate);
    EXPECT_EQ(value.ToString(), "1899-12-29 06:00:00");
    first->Read(1, &value);
    EXPECT_EQ(value.ToString(), "9999-12-31 23:59:59");
}

}  // namespace
}  // namespace qdprojectdb::testing
