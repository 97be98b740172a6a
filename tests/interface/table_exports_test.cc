// The exported table calls as a host in another language uses them: every
// value kind of an SQLite file, every table of the Jet test files read
// through the C calls and compared value by value with what the engine's own
// classes read, the size protocol, and the refusals of handles that are
// closed, made up, or in use by another thread.
#include <atomic>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "qdprojectdb/qdprojectdb.h"
#include "qdprojectdb/qdprojectdb.hpp"

#include "database/fixtures.h"
#include "testutil/hostile_queries.h"
#include "testutil/temp_folder.h"

namespace qdprojectdb::testing {
namespace {

namespace fs = std::filesystem;

// Asks twice: the call with a null buffer reports the size with its terminator, the second fills a
// buffer of that size, and the terminator is then cut off. A failing call gives "?", so a test
// that searches the text for a cause fails on it and prints it.
std::string LastErrorText() {
    int32_t size = 0;
    if (QDGetLastErrorText(nullptr, &size) != DBERR_NONE) return "?";
    std::string text(static_cast<size_t>(size), '\0');
    if (QDGetLastErrorText(text.data(), &size) != DBERR_NONE) return "?";
    text.resize(static_cast<size_t>(size > 0 ? size - 1 : 0));
    return text;
}

// One value as the C calls hand it over, kept in a comparable form.
struct CValue {
    // Zeroed at the start, so a read that failed leaves kind, size and numbers at zero and not at
    // stray memory.
    STTABLEVALUE value{};
    // Sized by the count the library reports, so zero bytes inside a binary value or a GUID are
    // kept and compared.
    std::string bytes;
};

// Owns a database handle for a test.
class OpenFile {
public:
    // Doesn't assert, because a constructor can't carry gtest's ASSERT macros. The code is kept
    // for the test to check through result(). A null password means that none is given.
    explicit OpenFile(const std::string& path, const char* password = nullptr) {
        result_ = QDTableDatabaseOpen(path.c_str(), password, &database_);
    }
    // Copying is ruled out because two owners of one handle would both close it.
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    // The handle is null after a failed open and after release(), and then there is nothing to
    // close. The result of the close is dropped; tests that care about it take the handle out
    // first.
    ~OpenFile() {
        if (database_ != nullptr) (void)QDTableDatabaseClose(database_);
    }
    int32_t result() const { return result_; }
    QDTableDatabase* get() const { return database_; }
    // Hands the handle over and leaves null behind, so the destructor doesn't close it a second
    // time. Needed by a test that closes the database itself.
    QDTableDatabase* release() { return std::exchange(database_, nullptr); }

private:
    // Overwritten by the constructor with the code of the open.
    int32_t result_ = -1;
    QDTableDatabase* database_ = nullptr;
};

// Reads a name by the size protocol: a null buffer asks for the size, which counts the terminator,
// and the second call fills the buffer. "Kinds" is reported as 6 and cut to 5 characters. The
// system mark is taken from the second call.
std::string TableName(QDTableDatabase* database, int32_t index, int32_t* system) {
    int32_t size = 0;
    EXPECT_EQ(QDTableInfo(database, index, nullptr, &size, nullptr), DBERR_NONE);
    std::string name(static_cast<size_t>(size), '\0');
    EXPECT_EQ(QDTableInfo(database, index, name.data(), &size, system), DBERR_NONE);
    name.resize(static_cast<size_t>(size - 1));
    return name;
}

// The names of the tables not marked as system, in the order of their index. The count starts at
// -1, so a failed count runs no loop and gives an empty list.
std::vector<std::string> UserTables(QDTableDatabase* database) {
    int32_t count = -1;
    EXPECT_EQ(QDTableCount(database, &count), DBERR_NONE);
    std::vector<std::string> names;
    for (int32_t i = 0; i < count; ++i) {
        int32_t system = -1;
        std::string name = TableName(database, i, &system);
        if (system == 0) names.push_back(name);
    }
    return names;
}

// Reads the record and then the bytes, and checks that both calls report one size. Unlike the
// names, the size of a value counts no terminator: 'text' gives 4. The index refers to the row of
// the last successful QDTableNext, so that call has to come first.
CValue ReadValue(QDTableRows* rows, int32_t index) {
    CValue out;
    EXPECT_EQ(QDTableValue(rows, index, &out.value), DBERR_NONE);
    int32_t size = 0;
    EXPECT_EQ(QDTableValueBytes(rows, index, nullptr, &size), DBERR_NONE);
    EXPECT_EQ(size, out.value.size);
    out.bytes.assign(static_cast<size_t>(size), '\0');
    EXPECT_EQ(QDTableValueBytes(rows, index, out.bytes.data(), &size), DBERR_NONE);
    return out;
}

// Every row of source through the C calls.
std::vector<std::vector<CValue>> ReadRows(QDTableDatabase* database, const std::string& source) {
    QDTableRows* rows = nullptr;
    // EXPECT and not ASSERT, since gtest's ASSERT macros return without a value and can't be used
    // in a function that returns one. A null handle is therefore caught by hand two lines below.
    EXPECT_EQ(QDTableRowsOpen(database, source.c_str(), &rows), DBERR_NONE) << LastErrorText();
    std::vector<std::vector<CValue>> all;
    if (rows == nullptr) return all;
    int32_t fields = 0;
    EXPECT_EQ(QDTableFieldCount(rows, &fields), DBERR_NONE);
    int32_t hasRow = 0;
    // Stops at the end of the rows and at a failed step alike, so callers compare the number of
    // rows with what they expect.
    while (QDTableNext(rows, &hasRow) == DBERR_NONE && hasRow == 1) {
        std::vector<CValue> row;
        for (int32_t i = 0; i < fields; ++i) row.push_back(ReadValue(rows, i));
        all.push_back(std::move(row));
    }
    EXPECT_EQ(QDTableRowsClose(rows), DBERR_NONE);
    return all;
}

// What the C value must be for the engine's value.
void ExpectSame(const engine::FieldValue& want, const CValue& got, const std::string& where) {
    // The engine's kind decides which member of the C record carries the value: integer for
    // booleans, integers and currency, real for doubles and dates, and the separate bytes for the
    // rest.
    switch (want.kind()) {
        case engine::ValueKind::kNull:
            EXPECT_EQ(got.value.kind, QD_VALUE_NULL) << where;
            break;
        case engine::ValueKind::kBoolean:
            EXPECT_EQ(got.value.kind, QD_VALUE_BOOLEAN) << where;
            EXPECT_EQ(got.value.integer, want.AsBoolean() ? 1 : 0) << where;
            break;
        case engine::ValueKind::kInteger:
            EXPECT_EQ(got.value.kind, QD_VALUE_INTEGER) << where;
            EXPECT_EQ(got.value.integer, want.AsInteger()) << where;
            break;
        case engine::ValueKind::kCurrency:
            EXPECT_EQ(got.value.kind, QD_VALUE_CURRENCY) << where;
            // Both sides count currency in units of a ten-thousandth, so this is an exact integer
            // comparison without rounding.
            EXPECT_EQ(got.value.integer, want.AsCurrencyUnits()) << where;
            break;
        case engine::ValueKind::kDouble:
        case engine::ValueKind::kDate:
            EXPECT_EQ(got.value.kind,
                      want.kind() == engine::ValueKind::kDate ? QD_VALUE_DATE : QD_VALUE_DOUBLE)
                << where;
            {
                const double real = want.AsDouble();  // bit for bit, NaN included
                // With == a NaN would differ from itself, and 0.0 would equal -0.0. Comparing the
                // memory avoids both.
                EXPECT_EQ(std::memcmp(&got.value.real, &real, sizeof real), 0) << where;
            }
            break;
        case engine::ValueKind::kText:
        case engine::ValueKind::kBinary:
        case engine::ValueKind::kGuid:
        case engine::ValueKind::kDecimal:
            EXPECT_EQ(got.bytes, want.AsBytes()) << where;
            // For a decimal the integer member holds the scale. The other three kinds run through
            // the same check, so their integer has to match what DecimalScale() gives for them
            // too.
            EXPECT_EQ(got.value.integer, want.DecimalScale()) << where;
            break;
    }
}

// The folder is fixed when the tests are built and may be absent where they run, so the tests that
// use it look for the subfolder first.
const fs::path& JetData() {
    static const fs::path path(QD_JET_DATA_DIR);
    return path;
}

// Writes one row with a value in each column and one row of nulls and empty values, then walks
// through the C calls in the order a host would: open, fields, step, values, step past the end,
// close.
TEST(TableExports, EveryValueKindOfAnSqliteFile) {
    TempFolder folder;
    const std::string path = folder.Join("kinds.db");
    // The values are picked to show losses: -9000000000 doesn't fit into 32 bits, 12.3456 uses the
    // four decimal places of a currency, the blob begins with a zero byte, and no two bytes of the
    // GUID are alike, so a swapped order is seen.
    MakeDatabase(path,
                 "CREATE TABLE Kinds (B BOOLEAN, I INTEGER, C CURRENCY, D DOUBLE, T DATETIME, "
                 "S TEXT, X BLOB, G GUID);"
                 "INSERT INTO Kinds VALUES (1, -9000000000, 12.3456, 0.5, "
                 "'1899-12-31 12:00:00', 'text', x'00ff', "
                 "'{01020304-0506-0708-090A-0B0C0D0E0F10}');"
                 "INSERT INTO Kinds VALUES (NULL, NULL, NULL, NULL, NULL, '', x'', NULL);");
    OpenFile file(path);
    ASSERT_EQ(file.result(), DBERR_NONE) << LastErrorText();
    EXPECT_EQ(UserTables(file.get()), std::vector<std::string>{"Kinds"});

    QDTableRows* rows = nullptr;
    ASSERT_EQ(QDTableRowsOpen(file.get(), "Kinds", &rows), DBERR_NONE);
    struct Field {
        const char* name;
        int32_t type;
    };
    // Listed in the order of the columns in CREATE TABLE, since the loop below pairs them by
    // index.
    const Field fields[] = {{"B", 1}, {"I", 4},  {"C", 5},  {"D", 7},
                            {"T", 8}, {"S", 10}, {"X", 11}, {"G", 15}};
    int32_t count = 0;
    ASSERT_EQ(QDTableFieldCount(rows, &count), DBERR_NONE);
    ASSERT_EQ(count, 8);
    for (int32_t i = 0; i < count; ++i) {
        char name[8];
        int32_t size = sizeof name, type = 0, fieldSize = -1;
        ASSERT_EQ(QDTableFieldInfo(rows, i, name, &size, &type, &fieldSize), DBERR_NONE);
        EXPECT_STREQ(name, fields[i].name);
        // One letter and the terminator. The size came in as 8, so this also shows that it is set
        // to the length used.
        EXPECT_EQ(size, 2);
        EXPECT_EQ(type, fields[i].type) << name;
    }

    int32_t hasRow = -1;
    ASSERT_EQ(QDTableNext(rows, &hasRow), DBERR_NONE);
    ASSERT_EQ(hasRow, 1);
    // Read before the next step, because the calls take their values from the current row.
    const CValue b = ReadValue(rows, 0), i = ReadValue(rows, 1), c = ReadValue(rows, 2),
                 d = ReadValue(rows, 3), t = ReadValue(rows, 4), s = ReadValue(rows, 5),
                 x = ReadValue(rows, 6), g = ReadValue(rows, 7);
    EXPECT_EQ(b.value.kind, QD_VALUE_BOOLEAN);
    EXPECT_EQ(b.value.integer, 1);
    EXPECT_EQ(i.value.kind, QD_VALUE_INTEGER);
    EXPECT_EQ(i.value.integer, -9000000000LL);
    EXPECT_EQ(c.value.kind, QD_VALUE_CURRENCY);
    // 12.3456 times 10000.
    EXPECT_EQ(c.value.integer, 123456);
    EXPECT_EQ(d.value.kind, QD_VALUE_DOUBLE);
    EXPECT_EQ(d.value.real, 0.5);
    EXPECT_EQ(t.value.kind, QD_VALUE_DATE);
    // A date is a count of days from 1899-12-30, with the time of day as the fraction: 1899-12-31
    // is day 1 and noon adds 0.5.
    EXPECT_EQ(t.value.real, 1.5);
    EXPECT_EQ(s.value.kind, QD_VALUE_TEXT);
    EXPECT_EQ(s.bytes, "text");
    EXPECT_EQ(x.value.kind, QD_VALUE_BINARY);
    // The length is given because the literal begins with a zero byte and would otherwise end
    // there.
    EXPECT_EQ(x.bytes, std::string("\x00\xff", 2));
    EXPECT_EQ(g.value.kind, QD_VALUE_GUID);
    // The first three groups are stored with their low byte first, so 01020304 becomes 04 03 02
    // 01, 0506 becomes 06 05 and 0708 becomes 08 07. The last eight bytes keep the order in which
    // they are written.
    EXPECT_EQ(g.bytes,
              std::string("\x04\x03\x02\x01\x06\x05\x08\x07\x09\x0a\x0b\x0c\x0d\x0e\x0f\x10", 16));

    ASSERT_EQ(QDTableNext(rows, &hasRow), DBERR_NONE);
    ASSERT_EQ(hasRow, 1);
    // The columns that were given NULL. Columns 5 and 6 got an empty text and an empty blob and
    // are checked apart, since empty and null must stay different.
    for (int32_t field : {0, 1, 2, 3, 4, 7})
        EXPECT_EQ(ReadValue(rows, field).value.kind, QD_VALUE_NULL);
    EXPECT_EQ(ReadValue(rows, 5).value.kind, QD_VALUE_TEXT);  // empty, not null
    EXPECT_EQ(ReadValue(rows, 6).value.size, 0);

    ASSERT_EQ(QDTableNext(rows, &hasRow), DBERR_NONE);
    EXPECT_EQ(hasRow, 0);
    ASSERT_EQ(QDTableNext(rows, &hasRow), DBERR_NONE);  // and stays at the end
    EXPECT_EQ(hasRow, 0);
    STTABLEVALUE value;
    // Past the last row there is no current row to read from, which is told apart from a handle
    // that isn't open.
    EXPECT_EQ(QDTableValue(rows, 0, &value), DBERR_DB_NOT_READY);
    EXPECT_EQ(QDTableRowsClose(rows), DBERR_NONE);

    // A query, and the engine's own table marked.
    const auto queried = ReadRows(file.get(), "SELECT S, I * 2 AS Twice FROM Kinds WHERE B = 1");
    // The second row has NULL in B, and NULL = 1 isn't true in SQL, so one row is left.
    ASSERT_EQ(queried.size(), 1u);
    EXPECT_EQ(queried[0][0].bytes, "text");
    // -9000000000 times 2: a computed column keeps the full 64 bits as well.
    EXPECT_EQ(queried[0][1].value.integer, -18000000000LL);
    int32_t tables = 0, system = -1;
    ASSERT_EQ(QDTableCount(file.get(), &tables), DBERR_NONE);
    // The engine's own table is listed by the count and the info call but carries the mark 1. That
    // is why UserTables gave just "Kinds" above.
    bool sawSystem = false;
    for (int32_t index = 0; index < tables; ++index) {
        if (TableName(file.get(), index, &system) == "qd_properties") sawSystem = system == 1;
    }
    EXPECT_TRUE(sawSystem);
}

// Where a query that reaches a bound fails: in the open when its first row
// never comes, else in a later step; either way with the bound as its cause.
TEST(TableExports, QueriesEndAtTheirBounds) {
    TempFolder folder;
    const std::string sqliteFile = folder.Join("small.db");
    MakeDatabase(sqliteFile, "CREATE TABLE T (A INTEGER); INSERT INTO T VALUES (1), (2), (3);");
    for (const auto& [path, table] :
         {std::pair{sqliteFile, std::string("T")}, {ExampleJetFile(), std::string("Table1")}}) {
        for (const HostileQuery& query : HostileQueries(table)) {
            SCOPED_TRACE(path + ": " + query.name);
            // Set before the file is opened and declared before it, so the limits are still in
            // force while the file is closed at the end of the round.
            ScopedQueryLimits limits(query.limits);
            OpenFile file(path);
            ASSERT_EQ(file.result(), DBERR_NONE) << LastErrorText();
            QDTableRows* rows = nullptr;
            int32_t result = QDTableRowsOpen(file.get(), query.sql.c_str(), &rows);
            if (result == DBERR_NONE) {
                int32_t hasRow = 1;
                // The body is empty because the rows themselves don't matter: the loop steps until
                // a step fails or the rows run out. Running out leaves DBERR_NONE in result, and
                // the check below then fails.
                while ((result = QDTableNext(rows, &hasRow)) == DBERR_NONE && hasRow == 1) {
                }
                EXPECT_EQ(result, DBERR_FILE_READ) << "the rows came to an end";
            } else {
                EXPECT_EQ(result, DBERR_DB_RECORDSET_OPEN);
                // A failed open has to leave null, since the code further down decides by this
                // pointer whether there is something to close.
                EXPECT_EQ(rows, nullptr);
            }
            // Taken before the rows are closed, so the text belongs to the call that hit the
            // bound.
            const std::string cause = LastErrorText();
            EXPECT_NE(cause.find(query.cause), std::string::npos) << cause;
            if (rows != nullptr) {
                EXPECT_EQ(QDTableRowsClose(rows), DBERR_NONE);
            }
        }

        // Within the same bounds the functions give what SQLite's own give.
        ScopedQueryLimits limits(Limits{});
        OpenFile file(path);
        const auto got = ReadRows(file.get(),
                                  "SELECT printf('%-5d|%5s|%%|%c|%.2f|%,d', 3, 'ab', 'q', 1.5, "
                                  "1234567), format('%03d', 7), printf(''), printf(NULL), "
                                  "length(printf('%.*c', 100000, 'x')), count(*) FROM " +
                                      table);
        // count(*) makes the query an aggregate, which gives a single row however many the table
        // has.
        ASSERT_EQ(got.size(), 1u);
        // Part by part: %-5d pads 3 on the right to five places, %5s pads 'ab' on the left, %%
        // gives one percent sign, %c gives q, %.2f turns 1.5 into 1.50, and the comma flag groups
        // the thousands.
        EXPECT_EQ(got[0][0].bytes, "3    |   ab|%|q|1.50|1,234,567");
        EXPECT_EQ(got[0][1].bytes, "007");
        EXPECT_EQ(got[0][2].value.kind, QD_VALUE_NULL);  // SQLite's printf of nothing
        EXPECT_EQ(got[0][3].value.kind, QD_VALUE_NULL);
        // In SQLite's printf a precision on %c repeats the character, so this builds a text of
        // 100000 letters and measures it.
        EXPECT_EQ(got[0][4].value.integer, 100000);
        EXPECT_EQ(got[0][5].value.integer, table == "T" ? 3 : 2);
    }
}

// Checks the values in force at the start, then that one bad value refuses the whole set, and last
// that a scope puts the earlier values back.
TEST(TableExports, QueryLimitsAreSetWhole) {
    // Started at -1, so an output that the call didn't write is noticed.
    int64_t steps = -1, heapBytes = -1;
    int32_t milliseconds = -1, valueBytes = -1;
    ASSERT_EQ(QDGetQueryLimits(&steps, &milliseconds, &valueBytes, &heapBytes), 0);
    // These hold just as long as tests that ran earlier in the process have put their limits back,
    // which is what ScopedQueryLimits is used for.
    EXPECT_EQ(steps, 1000000000);
    EXPECT_EQ(milliseconds, 10000);
    EXPECT_EQ(valueBytes, 64 << 20);
    EXPECT_EQ(heapBytes, 512 << 20);
    // The -3 is enough to refuse the call. The 1 for steps and the 4 for heap bytes must not stick
    // either, which the last two checks of this test would show.
    EXPECT_EQ(QDSetQueryLimits(1, 2, -3, 4), -1);  // nothing changed
    {
        // Zeros are accepted, unlike negative values, and are read back as zeros.
        ScopedQueryLimits limits(Limits{0, 0, 0, 0});
        int64_t got = -1;
        // Outputs that the caller doesn't want may be null.
        ASSERT_EQ(QDGetQueryLimits(&got, nullptr, nullptr, nullptr), 0);
        EXPECT_EQ(got, 0);
    }
    int64_t after = -1;
    ASSERT_EQ(QDGetQueryLimits(&after, nullptr, nullptr, &heapBytes), 0);
    EXPECT_EQ(after, 1000000000);
    EXPECT_EQ(heapBytes, 512 << 20);
}

// Compares the bytes of the whole file before the open and after the close, with a read and a
// refused DELETE in between.
TEST(TableExports, OpeningNeverChangesTheFile) {
    TempFolder folder;
    const std::string path = folder.Join("same.db");
    MakeDatabase(path, "CREATE TABLE T (A INTEGER); INSERT INTO T VALUES (1);");
    const std::string before = ReadFile(path);
    {
        OpenFile file(path);
        ASSERT_EQ(file.result(), DBERR_NONE);
        EXPECT_EQ(ReadRows(file.get(), "T").size(), 1u);
        QDTableRows* rows = nullptr;
        EXPECT_EQ(QDTableRowsOpen(file.get(), "DELETE FROM T", &rows), DBERR_DB_RECORDSET_OPEN);
        EXPECT_EQ(rows, nullptr);
    }
    // Stands outside the inner scope, so the handle is closed by now and a write made during the
    // close would show as well.
    EXPECT_EQ(ReadFile(path), before);
}

// Every table of every Jet test file, the C calls against the engine's
// classes on the same file: the C layer hands over exactly what the engine
// reads, which the engine suite compares with the expected rows.
TEST(TableExports, JetFilesReadAsTheEngineReadsThem) {
    if (!fs::is_directory(JetData() / "corpus")) GTEST_SKIP() << "no Jet test data";
    // Counts the tables compared, so that a corpus folder that is nearly empty can't let the test
    // pass without having checked much.
    int tablesRead = 0;
    for (const auto& entry : fs::directory_iterator(JetData() / "corpus")) {
        const std::string path = entry.path().string();
        const std::string file = entry.path().filename().string();
        if (file == "genBigV2003.mdb") continue;  // the speed fixture; its pages read like the rest
        const char* password = file == "password.mdb" ? "ucanaccess" : nullptr;
        OpenFile opened(path, password);
        ASSERT_EQ(opened.result(), DBERR_NONE) << file << ": " << LastErrorText();
        engine::Database database;
        // The engine takes the password inside a connect string, as ";PWD=" and the password,
        // while the C call above takes the bare password.
        database.Open(path.c_str(), false, true, password != nullptr ? ";PWD=ucanaccess" : "");
        for (const std::string& table : UserTables(opened.get())) {
            const auto got = ReadRows(opened.get(), table);
            engine::Recordset recordset(&database);
            recordset.Open(engine::kOpenSnapshot, table.c_str());
            size_t row = 0;
            // Steps through the engine's rows and the rows already read in parallel. The assertion
            // in the loop keeps got[row] in range when the C side has fewer rows; the comparison
            // after the loop catches it having more.
            for (; !recordset.IsEOF(); recordset.MoveNext(), ++row) {
                ASSERT_LT(row, got.size()) << file << " " << table;
                for (int i = 0; i < recordset.GetFieldCount(); ++i) {
                    ExpectSame(recordset.GetFieldValue(i), got[row][static_cast<size_t>(i)],
                               file + " " + table + " row " + std::to_string(row));
                }
            }
            EXPECT_EQ(row, got.size()) << file << " " << table;
            ++tablesRead;
        }
    }
    EXPECT_GT(tablesRead, 40) << tablesRead;
}

// Compares with values written out here, so it doesn't depend on the engine's own classes reading
// the file correctly, as the comparison over the corpus does.
TEST(TableExports, DemoFileKnownRows) {
    const std::string path = std::string(QD_SOURCE_DIR) + Sep("/examples/data/testV1997.mdb");
    OpenFile file(path);
    ASSERT_EQ(file.result(), DBERR_NONE) << LastErrorText();
    EXPECT_EQ(UserTables(file.get()),
              (std::vector<std::string>{"Table1", "Table2", "Table3", "Table4"}));
    const auto rows = ReadRows(file.get(), "Table1");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0][0].bytes, "a");
    EXPECT_EQ(rows[1][0].bytes, "abcdefg");
    EXPECT_EQ(rows[1][4].value.integer, 333333333);
    EXPECT_EQ(rows[1][5].value.real, 444.555);
    EXPECT_EQ(rows[1][6].value.kind, QD_VALUE_DATE);
    EXPECT_EQ(rows[1][6].value.real, 27293.0);  // 1974-09-21
    EXPECT_EQ(rows[1][7].value.kind, QD_VALUE_CURRENCY);
    // 3.5 in units of a ten-thousandth.
    EXPECT_EQ(rows[1][7].value.integer, 35000);
    EXPECT_EQ(rows[1][8].value.kind, QD_VALUE_BOOLEAN);
    EXPECT_EQ(rows[1][8].value.integer, 1);
    // An empty table is no error: the open and the close inside ReadRows still have to succeed.
    EXPECT_EQ(ReadRows(file.get(), "Table2").size(), 0u);
}

// Each failing open must give its code and, where the text is checked, a cause that names what was
// asked for: the missing file, the refused character or the unknown table.
TEST(TableExports, OpenFailuresTellTheirCause) {
    TempFolder folder;
    // A made-up pointer that isn't null, so the check below proves that the failed call itself has
    // stored null.
    QDTableDatabase* database = reinterpret_cast<QDTableDatabase*>(1);
    EXPECT_EQ(QDTableDatabaseOpen(folder.Join("missing.db").c_str(), nullptr, &database),
              DBERR_DB_OPEN);
    EXPECT_EQ(database, nullptr);
    EXPECT_NE(LastErrorText().find("missing.db"), std::string::npos) << LastErrorText();
    WriteFile(folder.Join("text.db"), "this is no database at all, not even close to one");
    EXPECT_EQ(QDTableDatabaseOpen(folder.Join("text.db").c_str(), nullptr, &database),
              DBERR_DB_OPEN);
    EXPECT_EQ(QDTableDatabaseOpen(nullptr, nullptr, &database), DBERR_DB_OPEN);
    // Without a place for the handle the call is refused as a bad argument, with another code than
    // a file that can't be opened.
    EXPECT_EQ(QDTableDatabaseOpen(folder.path().c_str(), nullptr, nullptr), DBERR_BUFFER_SIZE);
    if (fs::is_directory(JetData() / "corpus")) {
        const std::string locked = (JetData() / "corpus" / "password.mdb").string();
        EXPECT_EQ(QDTableDatabaseOpen(locked.c_str(), nullptr, &database), DBERR_DB_OPEN);
        EXPECT_EQ(QDTableDatabaseOpen(locked.c_str(), "wrong", &database), DBERR_DB_OPEN);
        // A semicolon separates the parts of a connect string, so a password that holds one is
        // refused, and the cause names the character.
        EXPECT_EQ(QDTableDatabaseOpen(locked.c_str(), "ucan;access", &database), DBERR_DB_OPEN);
        EXPECT_NE(LastErrorText().find("';'"), std::string::npos);
    }

    const std::string path = folder.Join("t.db");
    MakeDatabase(path, "CREATE TABLE T (A INTEGER);");
    OpenFile file(path);
    ASSERT_EQ(file.result(), DBERR_NONE);
    QDTableRows* rows = reinterpret_cast<QDTableRows*>(1);
    EXPECT_EQ(QDTableRowsOpen(file.get(), "NoSuchTable", &rows), DBERR_DB_RECORDSET_OPEN);
    EXPECT_EQ(rows, nullptr);
    EXPECT_NE(LastErrorText().find("NoSuchTable"), std::string::npos) << LastErrorText();
    EXPECT_EQ(QDTableRowsOpen(file.get(), "SELECT nonsense FROM", &rows), DBERR_DB_RECORDSET_OPEN);
    EXPECT_EQ(QDTableRowsOpen(file.get(), nullptr, &rows), DBERR_DB_RECORDSET_OPEN);
    // As with the database, a null output has its own code, although table "T" exists and could be
    // opened.
    EXPECT_EQ(QDTableRowsOpen(file.get(), "T", nullptr), DBERR_BUFFER_SIZE);
}

// A step that fails ends the rows for good; a value that cannot be read
// fails alone. The engine that cannot start is told apart.
TEST(TableExports, ReadFailuresMidway) {
    TempFolder folder;
    const std::string path = folder.Join("t.db");
    // The second row holds the smallest 64-bit integer. Its absolute value, 9223372036854775808,
    // is one more than the largest 64-bit integer, so abs() fails on that row and on neither of
    // its neighbours.
    MakeDatabase(path,
                 "CREATE TABLE T (A INTEGER); INSERT INTO T VALUES (1);"
                 "INSERT INTO T VALUES (-9223372036854775808); INSERT INTO T VALUES (3);");
    OpenFile file(path);
    ASSERT_EQ(file.result(), DBERR_NONE);
    QDTableRows* rows = nullptr;
    ASSERT_EQ(QDTableRowsOpen(file.get(), "SELECT abs(A) FROM T", &rows), DBERR_NONE);
    int32_t hasRow = 0;
    ASSERT_EQ(QDTableNext(rows, &hasRow), DBERR_NONE);
    EXPECT_EQ(ReadValue(rows, 0).value.integer, 1);
    EXPECT_EQ(QDTableNext(rows, &hasRow), DBERR_FILE_READ);  // abs() overflows
    EXPECT_NE(LastErrorText(), "");
    // Asking again gives the same failure and doesn't go on to the third row, whose value 3 could
    // be computed.
    EXPECT_EQ(QDTableNext(rows, &hasRow), DBERR_FILE_READ);
    STTABLEVALUE value;
    // The first row is no longer current after the failed step, so its value can't be read by
    // mistake. Closing the rows still works.
    EXPECT_EQ(QDTableValue(rows, 0, &value), DBERR_DB_NOT_READY);
    EXPECT_EQ(QDTableRowsClose(rows), DBERR_NONE);

    if (fs::is_directory(JetData() / "damaged")) {
        // A long value whose page chain loops: that value fails, the others read.
        OpenFile damaged((JetData() / "damaged" / "j4-lval-loop-ole.mdb").string());
        ASSERT_EQ(damaged.result(), DBERR_NONE);
        ASSERT_EQ(QDTableRowsOpen(damaged.get(), "AllTypes", &rows), DBERR_NONE);
        int32_t fields = 0, rowCount = 0, failed = 0;
        ASSERT_EQ(QDTableFieldCount(rows, &fields), DBERR_NONE);
        while (QDTableNext(rows, &hasRow) == DBERR_NONE && hasRow == 1) {
            ++rowCount;
            for (int32_t i = 0; i < fields; ++i) {
                // Calls the C function directly and not through ReadValue, which would count the
                // one expected failure as a failed test.
                int32_t result = QDTableValue(rows, i, &value);
                if (result == DBERR_FILE_READ)
                    ++failed;
                else
                    EXPECT_EQ(result, DBERR_NONE);
            }
        }
        // One value fails and the step to the next row still succeeds, so the row count below
        // shows that the rows after the damage were reached.
        EXPECT_EQ(failed, 1);
        EXPECT_EQ(rowCount, 63);
        EXPECT_EQ(QDTableRowsClose(rows), DBERR_NONE);
    }

    // Comes last because opens fail from here to the end of the test; the parts above need an
    // engine that starts.
    ScopedEngineFaults faults(InitializationFails());
    QDTableDatabase* database = nullptr;
    // The same path opened at the top of this test, so the code points to the engine and not to
    // the file.
    EXPECT_EQ(QDTableDatabaseOpen(path.c_str(), nullptr, &database), DBERR_DB_ENGINE);
    EXPECT_EQ(database, nullptr);
}

// Goes through each call with missing outputs, sizes that are too small and indexes out of range.
// All of these give DBERR_BUFFER_SIZE, while reading a value before the first row gives
// DBERR_DB_NOT_READY.
TEST(TableExports, SizeProtocolAndBadArguments) {
    TempFolder folder;
    const std::string path = folder.Join("t.db");
    MakeDatabase(path, "CREATE TABLE Longer (Field TEXT); INSERT INTO Longer VALUES ('abcdef');");
    OpenFile file(path);
    ASSERT_EQ(file.result(), DBERR_NONE);
    int32_t count = 0;
    ASSERT_EQ(QDTableCount(file.get(), &count), DBERR_NONE);
    EXPECT_EQ(QDTableCount(file.get(), nullptr), DBERR_BUFFER_SIZE);

    int32_t index = -1;
    for (int32_t i = 0; i < count; ++i) {
        int32_t system = 1;
        // Looked up by name, because the engine's own tables are listed too and the position of
        // "Longer" isn't fixed.
        if (TableName(file.get(), i, &system) == "Longer") index = i;
    }
    ASSERT_GE(index, 0);
    char name[16];
    int32_t size = 6;  // "Longer" needs 7 with its terminator
    // Filled with a letter that "Longer" doesn't start with, so a partial copy into the short
    // buffer would be seen.
    std::memset(name, 'x', sizeof name);
    EXPECT_EQ(QDTableInfo(file.get(), index, name, &size, nullptr), DBERR_BUFFER_SIZE);
    // The refused call reports the size it needs, six letters and the terminator, so a host can
    // retry with it.
    EXPECT_EQ(size, 7);
    EXPECT_EQ(name[0], 'x');  // nothing stored
    size = -5;
    EXPECT_EQ(QDTableInfo(file.get(), index, name, &size, nullptr), DBERR_BUFFER_SIZE);
    EXPECT_EQ(QDTableInfo(file.get(), index, name, nullptr, nullptr), DBERR_BUFFER_SIZE);
    // One below the range, the first index past it, and the largest integer. The size is set anew
    // in each round because a call may have changed it.
    for (int32_t bad : {-1, count, INT32_MAX}) {
        size = sizeof name;
        EXPECT_EQ(QDTableInfo(file.get(), bad, name, &size, nullptr), DBERR_BUFFER_SIZE) << bad;
    }

    QDTableRows* rows = nullptr;
    ASSERT_EQ(QDTableRowsOpen(file.get(), "Longer", &rows), DBERR_NONE);
    STTABLEVALUE value;
    EXPECT_EQ(QDTableValue(rows, 0, &value), DBERR_DB_NOT_READY);  // before the first row
    int32_t hasRow = 0;
    EXPECT_EQ(QDTableNext(rows, nullptr), DBERR_BUFFER_SIZE);
    ASSERT_EQ(QDTableNext(rows, &hasRow), DBERR_NONE);
    ASSERT_EQ(hasRow, 1);
    EXPECT_EQ(QDTableValue(rows, 0, nullptr), DBERR_BUFFER_SIZE);
    // The table has a single field, so 1 is already out of range.
    for (int32_t bad : {-1, 1, INT32_MIN}) {
        EXPECT_EQ(QDTableValue(rows, bad, &value), DBERR_BUFFER_SIZE) << bad;
        size = sizeof name;
        EXPECT_EQ(QDTableValueBytes(rows, bad, name, &size), DBERR_BUFFER_SIZE) << bad;
        EXPECT_EQ(QDTableFieldInfo(rows, bad, name, &size, nullptr, nullptr), DBERR_BUFFER_SIZE);
    }
    // Value bytes carry no terminator: 'abcdef' needs exactly 6. Five are refused with 6 reported,
    // and six succeed.
    size = 5;
    EXPECT_EQ(QDTableValueBytes(rows, 0, name, &size), DBERR_BUFFER_SIZE);
    EXPECT_EQ(size, 6);
    EXPECT_EQ(QDTableValueBytes(rows, 0, name, nullptr), DBERR_BUFFER_SIZE);
    size = 6;
    ASSERT_EQ(QDTableValueBytes(rows, 0, name, &size), DBERR_NONE);
    // Built with its length because nothing ends the bytes in the buffer.
    EXPECT_EQ(std::string(name, 6), "abcdef");
    EXPECT_EQ(QDTableFieldCount(rows, nullptr), DBERR_BUFFER_SIZE);
    EXPECT_EQ(QDTableFieldInfo(rows, 0, name, nullptr, nullptr, nullptr), DBERR_BUFFER_SIZE);
    EXPECT_EQ(QDTableRowsClose(rows), DBERR_NONE);
}

// Handles are checked before they are used: closed ones, null, ones of the other kind and made-up
// addresses must give a code and not a crash.
TEST(TableExports, ClosedAndForeignHandlesAreRefused) {
    TempFolder folder;
    const std::string path = folder.Join("t.db");
    MakeDatabase(path, "CREATE TABLE T (A INTEGER); INSERT INTO T VALUES (7);");
    OpenFile file(path);
    ASSERT_EQ(file.result(), DBERR_NONE);
    QDTableRows* rows = nullptr;
    QDTableRows* second = nullptr;
    ASSERT_EQ(QDTableRowsOpen(file.get(), "T", &rows), DBERR_NONE);
    ASSERT_EQ(QDTableRowsOpen(file.get(), "T", &second), DBERR_NONE);
    ASSERT_EQ(QDTableRowsClose(rows), DBERR_NONE);

    int32_t out = 0;
    STTABLEVALUE value;
    // A closed rows handle, NULL, and handles of the other kind or made up.
    for (QDTableRows* bad :
         {rows, static_cast<QDTableRows*>(nullptr), reinterpret_cast<QDTableRows*>(file.get()),
          reinterpret_cast<QDTableRows*>(&out)}) {
        // The four handles fail for different reasons. The address of out points to valid memory
        // and the database handle is open, so neither a null check nor a readable address is
        // enough to tell them from open rows.
        EXPECT_EQ(QDTableRowsClose(bad), DBERR_DB_NOT_OPEN);
        EXPECT_EQ(QDTableNext(bad, &out), DBERR_DB_NOT_OPEN);
        EXPECT_EQ(QDTableFieldCount(bad, &out), DBERR_DB_NOT_OPEN);
        EXPECT_EQ(QDTableValue(bad, 0, &value), DBERR_DB_NOT_OPEN);
        EXPECT_EQ(QDTableValueBytes(bad, 0, nullptr, &out), DBERR_DB_NOT_OPEN);
        EXPECT_EQ(QDTableFieldInfo(bad, 0, nullptr, &out, nullptr, nullptr), DBERR_DB_NOT_OPEN);
    }
    EXPECT_NE(LastErrorText().find("not an open rows handle"), std::string::npos);
    // A new handle never takes the number of a closed one.
    QDTableRows* third = nullptr;
    ASSERT_EQ(QDTableRowsOpen(file.get(), "T", &third), DBERR_NONE);
    EXPECT_NE(third, rows);

    // Closing the database closes its rows with it.
    QDTableDatabase* database = file.release();
    ASSERT_EQ(QDTableDatabaseClose(database), DBERR_NONE);
    // Neither second nor third was closed by hand; closing the database made both of them invalid.
    EXPECT_EQ(QDTableNext(second, &out), DBERR_DB_NOT_OPEN);
    EXPECT_EQ(QDTableRowsClose(third), DBERR_DB_NOT_OPEN);
    for (QDTableDatabase* bad : {database, static_cast<QDTableDatabase*>(nullptr),
                                 reinterpret_cast<QDTableDatabase*>(second)}) {
        EXPECT_EQ(QDTableDatabaseClose(bad), DBERR_DB_NOT_OPEN);
        EXPECT_EQ(QDTableCount(bad, &out), DBERR_DB_NOT_OPEN);
        EXPECT_EQ(QDTableInfo(bad, 0, nullptr, &out, nullptr), DBERR_DB_NOT_OPEN);
        QDTableRows* opened = nullptr;
        EXPECT_EQ(QDTableRowsOpen(bad, "T", &opened), DBERR_DB_NOT_OPEN);
    }
    EXPECT_NE(LastErrorText().find("not an open database handle"), std::string::npos);
}

// Two threads on one database: each call either runs or is refused as busy,
// never both at once. Closing races with reading: the close succeeds, is
// refused as busy, and the reader then meets a closed handle.
TEST(TableExports, ConcurrentCallsAreRefusedNotShared) {
    TempFolder folder;
    const std::string path = folder.Join("t.db");
    MakeDatabase(path, "CREATE TABLE T (A TEXT); INSERT INTO T VALUES ('shared value');");
    // Held as a bare handle because the close is part of what is tested and its code has to be
    // seen.
    QDTableDatabase* database = nullptr;
    ASSERT_EQ(QDTableDatabaseOpen(path.c_str(), nullptr, &database), DBERR_NONE);
    QDTableRows* rows = nullptr;
    ASSERT_EQ(QDTableRowsOpen(database, "T", &rows), DBERR_NONE);
    int32_t hasRow = 0;
    // Steps to the row before the threads start, so a reader that isn't refused has a value to
    // read.
    ASSERT_EQ(QDTableNext(rows, &hasRow), DBERR_NONE);

    // Atomic because both readers count into it; it is judged after both have ended.
    std::atomic<int> unexpected{0};
    auto reader = [&] {
        for (int i = 0; i < 2000; ++i) {
            char bytes[32];
            int32_t size = sizeof bytes;
            int32_t result = QDTableValueBytes(rows, 0, bytes, &size);
            // Three outcomes are allowed: the full text, refused as busy, or refused as closed.
            // Another code or other bytes count as unexpected, so a buffer filled halfway during
            // the close would show.
            if (result == DBERR_NONE) {
                if (std::string(bytes, static_cast<size_t>(size)) != "shared value") ++unexpected;
            } else if (result != DBERR_DB_NOT_READY && result != DBERR_DB_NOT_OPEN) {
                ++unexpected;
            }
        }
    };
    std::thread first(reader), second(reader);
    // Starts as busy so that the loop is entered. It tries again for as long as a reader is inside
    // a call and stops at the first other answer.
    int32_t closed = DBERR_DB_NOT_READY;
    for (int i = 0; i < 100000 && closed == DBERR_DB_NOT_READY; ++i) {
        closed = QDTableDatabaseClose(database);
    }
    first.join();
    second.join();
    // If the tries above found the database busy to the end, this one can't: both readers have
    // been joined, so the close has to succeed.
    if (closed != DBERR_NONE) closed = QDTableDatabaseClose(database);
    EXPECT_EQ(closed, DBERR_NONE);
    EXPECT_EQ(unexpected.load(), 0);
}

// A value record with the bytes it points to, as a host hands it over.
struct Parameter {
    // Its size member has to match the length of bytes below; Value() sets both from one string.
    STTABLEVALUE value;
    std::string bytes;
};

// The record is filled by position: kind, size, integer, real. Its size comes from the bytes, so
// text "abc" gives 3 and a plain number gives 0.
Parameter Value(int32_t kind, int64_t integer = 0, double real = 0.0, std::string bytes = {}) {
    Parameter parameter{{kind, static_cast<int32_t>(bytes.size()), integer, real}, bytes};
    return parameter;
}

// The rows of a query with parameters, or the code that refused it.
int32_t OpenWith(QDTableDatabase* database, const char* sql, const std::vector<Parameter>& values,
                 QDTableRows** rows) {
    // Two arrays in step: the record at an index describes the bytes at the same index.
    std::vector<STTABLEVALUE> records;
    std::vector<const void*> bytes;
    for (const Parameter& parameter : values) {
        records.push_back(parameter.value);
        // Points into the caller's vector, which outlives the call. The loop variable has to stay
        // a reference, since a pointer into a copy would dangle after its round.
        bytes.push_back(parameter.bytes.data());
    }
    return QDTableRowsOpenWith(database, sql, records.data(), bytes.data(),
                               static_cast<int32_t>(records.size()), rows);
}

// The single text value of a query's single row.
std::string OnlyText(QDTableDatabase* database, const char* sql,
                     const std::vector<Parameter>& values) {
    QDTableRows* rows = nullptr;
    // A refusal comes back as text, so a failed comparison prints its cause. A query without rows
    // gives "no row", which tests also compare with.
    if (OpenWith(database, sql, values, &rows) != DBERR_NONE) return "refused: " + LastErrorText();
    int32_t hasRow = 0;
    std::string text = "no row";
    if (QDTableNext(rows, &hasRow) == DBERR_NONE && hasRow == 1) text = ReadValue(rows, 0).bytes;
    EXPECT_EQ(QDTableRowsClose(rows), DBERR_NONE);
    return text;
}

// Each kind of value bound as SQLite sees it, on an SQLite file and over a
// Jet file's tables alike; text that would break a query put together by
// hand matches only itself.
TEST(TableExports, ParametersAreBoundAsValues) {
    TempFolder folder;
    const std::string path = folder.Join("p.db");
    // Holds what would end a quoted text or a statement: single quotes, a semicolon, a comment
    // mark, a line break and double quotes.
    const std::string hostile = "it's'; DROP TABLE T; --\n\"x\"";
    // The second name is the same text as hostile, written as SQL: its single quotes are doubled
    // and the line break is joined in with char(10).
    MakeDatabase(path,
                 "CREATE TABLE T (Id INTEGER, Name TEXT);"
                 "INSERT INTO T VALUES (1, 'plain'), (2, 'it''s''; DROP TABLE T; --' || "
                 "char(10) || '\"x\"');");
    const std::string demo = std::string(QD_SOURCE_DIR) + Sep("/examples/data/testV1997.mdb");
    const std::string guid("\x04\x03\x02\x01\x06\x05\x08\x07\x09\x0a\x0b\x0c\x0d\x0e\x0f\x10", 16);
    // The expected text shows the type SQLite received. Boolean 7 becomes 1; currency 50000 is
    // 5.0000 and arrives as the whole number 5, as a date without a time does, while the double
    // 2.0 keeps its ".0". Decimal -12.3400 loses its closing zeros, and one of 17 digits keeps
    // them all.
    const struct {
        Parameter value;
        const char* quoted;  // quote(?) of the bound value
    } kinds[] = {
        {Value(QD_VALUE_NULL), "NULL"},
        {Value(QD_VALUE_BOOLEAN, 7), "1"},
        {Value(QD_VALUE_INTEGER, -9000000000LL), "-9000000000"},
        {Value(QD_VALUE_CURRENCY, 123456), "12.3456"},
        {Value(QD_VALUE_CURRENCY, 50000), "5"},
        {Value(QD_VALUE_DOUBLE, 0, 0.5), "0.5"},
        {Value(QD_VALUE_DOUBLE, 0, 2.0), "2.0"},
        {Value(QD_VALUE_DATE, 0, 27293.0), "27293"},
        {Value(QD_VALUE_TEXT, 0, 0, hostile), nullptr},
        {Value(QD_VALUE_TEXT, 0, 0, ""), "''"},
        {Value(QD_VALUE_BINARY, 0, 0, std::string("\x00\xff", 2)), "X'00FF'"},
        {Value(QD_VALUE_GUID, 0, 0, guid), "X'0403020106050807090A0B0C0D0E0F10'"},
        {Value(QD_VALUE_DECIMAL, 0, 0, "-12.3400"), "-12.34"},
        {Value(QD_VALUE_DECIMAL, 0, 0, "12345678901234567"), "12345678901234567"},
    };
    for (const std::string& file : {path, demo}) {
        SCOPED_TRACE(file);
        OpenFile opened(file);
        ASSERT_EQ(opened.result(), DBERR_NONE) << LastErrorText();
        for (const auto& kind : kinds) {
            // The entry without a text is the hostile one. quote() doubles its single quotes and
            // leaves the line break and the double quotes as they are.
            const std::string want =
                kind.quoted != nullptr ? kind.quoted : "'it''s''; DROP TABLE T; --\n\"x\"'";
            EXPECT_EQ(OnlyText(opened.get(), "SELECT quote(?)", {kind.value}), want);
        }
        // SQLite's numbered and named forms: a name takes the next number.
        EXPECT_EQ(OnlyText(opened.get(), "SELECT quote(?2) || quote(?1) || quote(:b)",
                           {Value(QD_VALUE_INTEGER, 1), Value(QD_VALUE_INTEGER, 2),
                            Value(QD_VALUE_INTEGER, 3)}),
                  "213");
    }
    OpenFile sqlite(path);
    // The cast is there because OnlyText compares bytes, which an integer column wouldn't deliver
    // as text.
    const auto matched = [&](const std::string& name) {
        return OnlyText(sqlite.get(), "SELECT CAST(Id AS TEXT) FROM T WHERE Name = ?",
                        {Value(QD_VALUE_TEXT, 0, 0, name)});
    };
    EXPECT_EQ(matched(hostile), "2");
    EXPECT_EQ(matched("plain"), "1");
    // Put into the query by hand this would make the condition true for both rows. As a bound
    // value it is one odd name that no row has.
    EXPECT_EQ(matched("' OR '1'='1"), "no row");
    OpenFile jet(demo);
    // The values are those of the second row in DemoFileKnownRows, so an integer, a date and a
    // currency bound here must compare equal to what is read from the Jet file.
    EXPECT_EQ(OnlyText(jet.get(), "SELECT B FROM Table1 WHERE E = ? AND G = ? AND H = ?",
                       {Value(QD_VALUE_INTEGER, 333333333), Value(QD_VALUE_DATE, 0, 27293.0),
                        Value(QD_VALUE_CURRENCY, 35000)}),
              "hijklmnop");
    EXPECT_EQ(
        OnlyText(jet.get(), "SELECT B FROM Table1 WHERE A = ?", {Value(QD_VALUE_TEXT, 0, 0, "a")}),
        "b");
    // The call without values is the call before it.
    QDTableRows* rows = nullptr;
    // With a count of 0 both arrays may be null, and a plain table name is accepted as in
    // QDTableRowsOpen.
    ASSERT_EQ(QDTableRowsOpenWith(jet.get(), "Table1", nullptr, nullptr, 0, &rows), DBERR_NONE);
    EXPECT_EQ(QDTableRowsClose(rows), DBERR_NONE);
}

// Two codes are told apart: a number of values that doesn't suit the query is a failed open, and a
// value that is malformed in itself is a bad argument.
TEST(TableExports, ParametersThatDoNotFitAreRefused) {
    TempFolder folder;
    const std::string path = folder.Join("p.db");
    MakeDatabase(path, "CREATE TABLE T (Id INTEGER);");
    OpenFile file(path);
    ASSERT_EQ(file.result(), DBERR_NONE);
    const Parameter one = Value(QD_VALUE_INTEGER, 1);
    Parameter missingBytes = Value(QD_VALUE_TEXT, 0, 0, "abc");
    // The causes count values from 0, so "value 1" is the second one. A decimal is refused with
    // two points, with nothing after its point and with 39 digits.
    const struct {
        const char* sql;
        std::vector<Parameter> values;
        int32_t code;
        const char* cause;
    } cases[] = {
        {"SELECT ?", {}, DBERR_DB_RECORDSET_OPEN, "1 parameter, and 0 values"},
        {"SELECT ?", {one, one}, DBERR_DB_RECORDSET_OPEN, "1 parameter, and 2 values"},
        {"SELECT 1", {one}, DBERR_DB_RECORDSET_OPEN, "0 parameters, and 1 value was"},
        {"T", {one}, DBERR_DB_RECORDSET_OPEN, "a table takes no parameters"},
        {"SELECT ?", {Value(QD_VALUE_GUID, 0, 0, "short")}, DBERR_BUFFER_SIZE, "value 0: a GUID"},
        {"SELECT ?, ?",
         {one, Value(QD_VALUE_DECIMAL, 0, 0, "1.2.3")},
         DBERR_BUFFER_SIZE,
         "value 1: a decimal"},
        {"SELECT ?", {Value(QD_VALUE_DECIMAL, 0, 0, "12.")}, DBERR_BUFFER_SIZE, "a decimal"},
        {"SELECT ?",
         {Value(QD_VALUE_DECIMAL, 0, 0, std::string(39, '9'))},
         DBERR_BUFFER_SIZE,
         "a decimal"},
        {"SELECT ?", {Value(99)}, DBERR_BUFFER_SIZE, "an unknown kind"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        // Not null at the start, so the check below proves that a refused call stores null.
        QDTableRows* rows = reinterpret_cast<QDTableRows*>(1);
        EXPECT_EQ(OpenWith(file.get(), c.sql, c.values, &rows), c.code);
        EXPECT_EQ(rows, nullptr);
        EXPECT_NE(LastErrorText().find(c.cause), std::string::npos) << LastErrorText();
    }
    QDTableRows* rows = nullptr;
    const STTABLEVALUE text = missingBytes.value;
    // The record promises 3 bytes, but no array of bytes comes with it.
    EXPECT_EQ(QDTableRowsOpenWith(file.get(), "SELECT ?", &text, nullptr, 1, &rows),
              DBERR_BUFFER_SIZE);
    // One value is announced without a record. The calls below try a negative count, a missing
    // output and a null database; the last of these has its own code.
    EXPECT_EQ(QDTableRowsOpenWith(file.get(), "SELECT ?", nullptr, nullptr, 1, &rows),
              DBERR_BUFFER_SIZE);
    EXPECT_EQ(QDTableRowsOpenWith(file.get(), "SELECT 1", nullptr, nullptr, -1, &rows),
              DBERR_BUFFER_SIZE);
    EXPECT_EQ(QDTableRowsOpenWith(file.get(), "SELECT 1", nullptr, nullptr, 0, nullptr),
              DBERR_BUFFER_SIZE);
    EXPECT_EQ(QDTableRowsOpenWith(nullptr, "SELECT 1", nullptr, nullptr, 0, &rows),
              DBERR_DB_NOT_OPEN);
}

// A statement that changes something is named as one, not looked for as a
// table; a table whose name starts with such a word is still read.
TEST(TableExports, WriteStatementsAreRefusedAsWrites) {
    TempFolder folder;
    const std::string path = folder.Join("w.db");
    MakeDatabase(path, "CREATE TABLE T (Id INTEGER); CREATE TABLE \"Update log\" (Id INTEGER);");
    const std::string demo = std::string(QD_SOURCE_DIR) + Sep("/examples/data/testV1997.mdb");
    for (const std::string& file : {path, demo}) {
        SCOPED_TRACE(file);
        OpenFile opened(file);
        ASSERT_EQ(opened.result(), DBERR_NONE);
        // Leading spaces and lower case must not hide a statement's first word, and the refusal is
        // the same for both kinds of file.
        for (const char* statement :
             {"DELETE FROM T", "  insert into T VALUES (1)", "UPDATE T SET Id = 2", "DROP TABLE T",
              "CREATE TABLE U (A)"}) {
            QDTableRows* rows = nullptr;
            EXPECT_EQ(QDTableRowsOpen(opened.get(), statement, &rows), DBERR_DB_RECORDSET_OPEN)
                << statement;
            const std::string cause = LastErrorText();
            EXPECT_NE(cause.find(" statements are not run: the database is opened to read it only"),
                      std::string::npos)
                << cause;
            // Guards against an answer such as "no such table", which would mean that the
            // statement had been taken for a table's name.
            EXPECT_EQ(cause.find("no "), std::string::npos) << cause;
        }
    }
    OpenFile opened(path);
    // The name starts with the word of a write statement and holds a space, yet it is opened as a
    // table. ReadRows checks the open, so the 0 here means an empty table and not a refusal.
    EXPECT_EQ(ReadRows(opened.get(), "Update log").size(), 0u);
}

// The cause of a failed open names the file once.
TEST(TableExports, OpenCausesNameTheFileOnce) {
    TempFolder folder;
    WriteFile(folder.Join("text.db"), "this is no database at all, not even close to one");
    std::vector<std::string> paths = {folder.Join("missing.db"), folder.Join("text.db")};
    if (fs::is_directory(JetData() / "corpus")) {
        // Opened below without its password, which makes it a third way to fail beside a missing
        // file and a file that is no database.
        paths.push_back((JetData() / "corpus" / "password.mdb").string());
    }
    for (const std::string& path : paths) {
        QDTableDatabase* database = nullptr;
        EXPECT_EQ(QDTableDatabaseOpen(path.c_str(), nullptr, &database), DBERR_DB_OPEN);
        const std::string cause = LastErrorText();
        const size_t first = cause.find(path);
        EXPECT_NE(first, std::string::npos) << cause;
        // Searches on from one character past the first match, so a second mention of the path is
        // found wherever it stands.
        EXPECT_EQ(cause.find(path, first + 1), std::string::npos) << cause;
    }
}

}  // namespace
}  // namespace qdprojectdb::testing
