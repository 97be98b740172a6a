// SQL queries on real Jet files through the public engine classes, against
// the same queries on a SQLite copy of the same tables: the same field
// descriptions and the same rows, every value type of the test data
// included. Skipped without the Jet test data.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "qdprojectdb/qdprojectdb.hpp"

#include "engine/engine.h"
#include "platform/env.h"
#include "testutil/temp_folder.h"

namespace qdprojectdb::testing {
namespace {

namespace fs = std::filesystem;
using engine::Database;
using engine::EngineException;
using engine::FieldInfo;
using engine::FieldValue;
using engine::Recordset;
using engine::ValueKind;

fs::path CorpusFile(const char* name) { return fs::path(QD_JET_DATA_DIR) / "corpus" / name; }

// Makes a name usable as an SQL identifier whatever it holds: inner double quotes are doubled, so
// a"b becomes "a""b".
std::string Quoted(const std::string& name) {
    std::string quoted = "\"";
    for (char c : name) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + "\"";
}

// A value bound as a SQLite copy of the table stores it: currency and
// decimals as numbers, dates as days, GUIDs as their bytes.
void Bind(sqlite3_stmt* insert, int index, const FieldValue& value) {
    const std::string& bytes = value.AsBytes();
    switch (value.kind()) {
        case ValueKind::kNull:
            sqlite3_bind_null(insert, index);
            return;
        // SQLite has no Boolean storage class, so Booleans are bound like integers.
        case ValueKind::kBoolean:
        case ValueKind::kInteger:
            sqlite3_bind_int64(insert, index, value.AsInteger());
            return;
        case ValueKind::kCurrency:
            // The units are ten-thousandths: 120000 units are bound as the integer 12, 125000 as
            // the double 12.5. Negative amounts take the same path, as -120000 % 10000 is also 0.
            if (value.AsCurrencyUnits() % 10000 == 0) {
                sqlite3_bind_int64(insert, index, value.AsCurrencyUnits() / 10000);
            } else {
                sqlite3_bind_double(insert, index, value.AsCurrencyUnits() / 10000.0);
            }
            return;
        case ValueKind::kDecimal:
            // Whole ones of up to 18 digits as integers, the rest as doubles.
            if (value.DecimalScale() == 0 && bytes.size() - (bytes[0] == '-' ? 1 : 0) <= 18) {
                // A minus sign is not counted as a digit: "-123" has three. Eighteen digits stay
                // below 10^18, which fits 64 bits, so stoll cannot go out of range here.
                sqlite3_bind_int64(insert, index, std::stoll(bytes));
            } else {
                sqlite3_bind_double(insert, index, value.AsDouble());
            }
            return;
        case ValueKind::kDouble:
        case ValueKind::kDate:
            sqlite3_bind_double(insert, index, value.AsDouble());
            return;
        case ValueKind::kText:
            // SQLITE_TRANSIENT makes SQLite copy the bytes during the call. CopyTable reads the
            // next field into the same FieldValue before it steps the statement, so a borrowed
            // pointer would no longer be good by then.
            sqlite3_bind_text(insert, index, bytes.data(), static_cast<int>(bytes.size()),
                              SQLITE_TRANSIENT);
            return;
        case ValueKind::kBinary:
        case ValueKind::kGuid:
            // An empty value becomes a blob of length zero, not NULL: SQLite binds NULL only for a
            // null pointer, and the data of a std::string is never null.
            sqlite3_bind_blob(insert, index, bytes.data(), static_cast<int>(bytes.size()),
                              SQLITE_TRANSIENT);
            return;
    }
}

// Copies table of the open Jet database into a SQLite file at copy.
void CopyTable(Database& jet, const std::string& table, const std::string& copy) {
    Recordset rows(&jet);
    rows.Open(engine::kOpenSnapshot, table.c_str(), engine::kReadOnly);
    std::string create = "CREATE TABLE " + Quoted(table) + " (";
    std::string insert = "INSERT INTO " + Quoted(table) + " VALUES (";
    // Builds both statements in one pass, one column and one placeholder a field. For two fields
    // insert ends in "VALUES (?, ?"; the closing parentheses are added where the statements are
    // used.
    for (int i = 0; i < rows.GetFieldCount(); ++i) {
        FieldInfo field;
        rows.GetFieldInfo(i, &field);
        // RunQuery later compares type, size and attributes as well as values, so the declared
        // type has to carry the Jet field's description over to the copy.
        create += (i == 0 ? "" : ", ") + Quoted(field.name) + " " + engine::DeclaredTypeOf(field);
        insert += i == 0 ? "?" : ", ?";
    }
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(copy.c_str(), &db), SQLITE_OK);
    std::unique_ptr<sqlite3, int (*)(sqlite3*)> closer(db, sqlite3_close);
    // CREATE TABLE commits by itself, then BEGIN opens one transaction for all the inserts, which
    // spares a commit for each row.
    ASSERT_EQ(sqlite3_exec(db, (create + "); BEGIN").c_str(), nullptr, nullptr, nullptr), SQLITE_OK)
        << sqlite3_errmsg(db);
    sqlite3_stmt* statement = nullptr;
    // Prepared only now because SQLite looks up the table while preparing.
    ASSERT_EQ(sqlite3_prepare_v2(db, (insert + ")").c_str(), -1, &statement, nullptr), SQLITE_OK);
    FieldValue value;
    for (; !rows.IsEOF(); rows.MoveNext()) {
        // A statement that has been stepped must be reset before it takes new bindings. On the
        // first row this does nothing. Old bindings survive a reset, but the loop below binds
        // every parameter again.
        sqlite3_reset(statement);
        for (int i = 0; i < rows.GetFieldCount(); ++i) {
            rows.GetFieldValue(i, &value);
            // SQLite numbers parameters from 1, the recordset its fields from 0.
            Bind(statement, i + 1, value);
        }
        ASSERT_EQ(sqlite3_step(statement), SQLITE_DONE) << sqlite3_errmsg(db);
    }
    // Finalized before closer runs at the end of the function, since sqlite3_close refuses with
    // SQLITE_BUSY while a statement is still open.
    sqlite3_finalize(statement);
    // Without the commit, closing the connection would roll the inserts back and leave the table
    // empty.
    ASSERT_EQ(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
}

// The field descriptions and rows of a query, the kind of each value included.
std::vector<std::string> RunQuery(Database& database, const std::string& sql) {
    Recordset rows(&database);
    rows.Open(engine::kOpenSnapshot, sql.c_str(), engine::kReadOnly);
    std::vector<std::string> lines;
    // The field lines come first, so a query without rows still gives one line a field and a
    // difference in the descriptions alone fails the comparison.
    for (int i = 0; i < rows.GetFieldCount(); ++i) {
        FieldInfo field;
        rows.GetFieldInfo(i, &field);
        lines.push_back(field.name + " " + std::to_string(field.type) + " " +
                        std::to_string(field.size) + " " + std::to_string(field.attributes));
    }
    FieldValue value;
    for (; !rows.IsEOF(); rows.MoveNext()) {
        std::string line;
        for (int i = 0; i < rows.GetFieldCount(); ++i) {
            rows.GetFieldValue(i, &value);
            // The kind goes in front of the text so that an integer 5 and a text "5" give
            // different lines.
            line += "|" + std::to_string(static_cast<int>(value.kind())) + ":" + value.ToString();
        }
        lines.push_back(line);
    }
    return lines;
}

// Queries that any table answers, from the names of its fields.
std::vector<std::string> QueriesOn(Database& jet, const std::string& table) {
    Recordset rows(&jet);
    rows.Open(engine::kOpenSnapshot, table.c_str(), engine::kReadOnly);
    std::vector<std::string> names;
    for (int i = 0; i < rows.GetFieldCount(); ++i) {
        FieldInfo field;
        rows.GetFieldInfo(i, &field);
        names.push_back(Quoted(field.name));
    }
    const std::string from = " FROM " + Quoted(table);
    std::string aggregates = "SELECT count(*)";
    for (const std::string& name : names) {
        aggregates += ", count(" + name + "), min(" + name + "), max(" + name + ")";
    }
    // Needs a table of at least one field; with exactly one, first and last are the same column.
    const std::string& first = names.front();
    const std::string& last = names.back();
    // Results are compared line by line, so row order counts. The queries that sort, group or join
    // name their order, by position in "ORDER BY 2, 1". The plain SELECT * relies on the copy
    // having been filled in the order the Jet rows were read. In the self-join a value held by
    // three rows gives nine, and nulls match nothing.
    return {
        "SELECT *" + from,
        aggregates + from,
        "SELECT " + last + ", " + first + from + " ORDER BY " + last + " DESC, " + first,
        "SELECT " + first + ", count(*)" + from + " GROUP BY " + first + " ORDER BY 2, 1",
        "SELECT a." + first + ", b." + last + from + " a JOIN " + Quoted(table) + " b ON a." +
            first + " = b." + first + " ORDER BY 1, 2",
        "SELECT *" + from + " WHERE " + first + " IS NULL OR " + last + " > 0",
    };
}

TEST(JetQuery, GivesTheRowsOfTheSameQueryOnASqliteCopy) {
    if (!fs::exists(CorpusFile("testV1997.mdb"))) {
        GTEST_SKIP() << "no Jet test data in " << QD_JET_DATA_DIR;
    }
    struct Case {
        const char* file;
        const char* table;
        std::vector<std::string> extra;  // queries of this table's own
    };
    // The extra queries add what the general ones lack: a table name in another case, a column
    // used directly as a condition, and aggregates with and without an alias.
    const Case cases[] = {
        {"testV1997.mdb", "Table1", {"SELECT A, F FROM Table1 WHERE E > 3 ORDER BY A"}},
        {"testV2000.mdb", "Table1", {"SELECT a, h, i FROM table1 WHERE i ORDER BY h DESC"}},
        {"genTypesV2000.mdb", "AllTypes", {"SELECT MIN(dt), MAX(dt) AS last FROM AllTypes"}},
        {"compIndexTestV2003.mdb", "Table1", {}},
        {"testUnicodeCompV2003.mdb", "Table", {}},
    };
    // Declared outside the loop so that the folder outlives each Database opened on a copy in it.
    TempFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + c.table);
        Database jet;
        jet.Open(CorpusFile(c.file).string().c_str(), false, true);
        const std::string copyPath = folder.Join(std::string(c.file) + ".db");
        // The copy is committed and its SQLite connection closed on return, before the engine
        // opens the same path below.
        CopyTable(jet, c.table, copyPath);
        Database copy;
        copy.Open(copyPath.c_str(), false, true);
        std::vector<std::string> queries = QueriesOn(jet, c.table);
        queries.insert(queries.end(), c.extra.begin(), c.extra.end());
        for (const std::string& sql : queries) {
            SCOPED_TRACE(sql);
            std::vector<std::string> onJet = RunQuery(jet, sql);
            // Guards the comparison below, which two empty answers would also pass.
            EXPECT_GT(onJet.size(), 1u);
            EXPECT_EQ(onJet, RunQuery(copy, sql));
        }
    }
}

// Through the public classes: a query that would change the file is refused
// like on a SQLite file, and the file is left as it was.
TEST(JetQuery, RefusesWhatWouldChangeTheFile) {
    const fs::path file = CorpusFile("testV1997.mdb");
    if (!fs::exists(file)) GTEST_SKIP() << "no Jet test data in " << QD_JET_DATA_DIR;
    Database jet;
    jet.Open(file.string().c_str(), false, true);
    // Two statements begin with WITH, as a plain query may, one puts a DELETE behind a harmless
    // SELECT, and the last names a table that does not exist.
    for (const char* sql : {"WITH x AS (SELECT 1) DELETE FROM Table1",
                            "WITH x AS (SELECT 1) UPDATE Table1 SET A = 'x'",
                            "SELECT 1; DELETE FROM Table1", "SELECT * FROM Missing"}) {
        SCOPED_TRACE(sql);
        // A new recordset for each statement, so that no failed Open affects the next.
        Recordset rows(&jet);
        EXPECT_THROW(rows.Open(engine::kOpenSnapshot, sql, engine::kReadOnly), EngineException);
        EXPECT_FALSE(rows.IsOpen());
    }
    // The same Database is used again after the four failures. A count still at 2 shows that
    // neither DELETE ran and that refused statements leave the connection usable.
    Recordset rows(&jet);
    rows.Open(engine::kOpenSnapshot, "SELECT count(*) FROM Table1", engine::kReadOnly);
    EXPECT_EQ(rows.GetFieldValue(0).AsInteger(), 2);
}

// The rows of a query stay readable after the driver that made them is gone.
TEST(JetQuery, RowsOutliveTheDriver) {
    const fs::path file = CorpusFile("testV1997.mdb");
    if (!fs::exists(file)) GTEST_SKIP() << "no Jet test data in " << QD_JET_DATA_DIR;
    std::unique_ptr<engine::DatabaseDriver> jet =
        engine::OpenDriver(file.string(), true, "", platform::Env::Default());
    std::unique_ptr<engine::SnapshotCursor> rows =
        jet->OpenSnapshot("SELECT A FROM Table1 ORDER BY A DESC");
    // The driver goes before the first row is read, so everything read below must come from what
    // the cursor itself holds or keeps alive.
    jet.reset();
    FieldValue value;
    std::vector<std::string> seen;
    // First() runs after each pass and rewinds the cursor, so the second pass shows that the rows
    // can be read again from the start without the driver.
    for (int pass = 0; pass < 2; ++pass, rows->First()) {
        for (; rows->OnRow(); rows->Next()) {
            rows->Read(0, &value);
            seen.push_back(value.ToString());
        }
    }
    // The two values in descending order, once for each pass.
    EXPECT_EQ(seen, (std::vector<std::string>{"abcdefg", "a", "abcdefg", "a"}));
}

}  // namespace
}  // namespace qdprojectdb::testing
