// The row calls (QDTableRow, QDTableNextRows) against the value calls: the
// same values on every kind of an SQLite file and every table of the Jet
// test files, batches that end at a full buffer and at the end of the rows,
// and buffers too small, which must leave everything as it was.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qdprojectdb/qdprojectdb.h"

#include "database/fixtures.h"
#include "testutil/temp_folder.h"

namespace qdprojectdb::testing {
namespace {

namespace fs = std::filesystem;

// One value: its record and its bytes.
struct Value {
    STTABLEVALUE record{};
    std::string bytes;
    // The real is compared by its bits, so a NaN equals the same NaN and 0.0 differs from -0.0,
    // which the operator == of double would decide the other way. The record is compared field by
    // field because padding in the struct could differ between equal values.
    bool operator==(const Value& other) const {
        return record.kind == other.record.kind && record.size == other.record.size &&
               record.integer == other.record.integer &&
               std::memcmp(&record.real, &other.record.real, sizeof record.real) == 0 &&
               bytes == other.bytes;
    }
};
using Rows = std::vector<std::vector<Value>>;

// Owns one open database and the rows read from it, and closes the database when it goes out of
// scope. A failed step is recorded as a test failure and the later steps are skipped, so get() may
// be null and fields() zero.
class OpenRows {
public:
    OpenRows(const std::string& path, const char* source, const char* password = nullptr) {
        EXPECT_EQ(QDTableDatabaseOpen(path.c_str(), password, &database_), DBERR_NONE) << path;
        if (database_ != nullptr) {
            EXPECT_EQ(QDTableRowsOpen(database_, source, &rows_), DBERR_NONE) << source;
        }
        if (rows_ != nullptr) {
            EXPECT_EQ(QDTableFieldCount(rows_, &fields_), DBERR_NONE);
        }
    }
    // A copy would hold the same database handle and close it a second time.
    OpenRows(const OpenRows&) = delete;
    OpenRows& operator=(const OpenRows&) = delete;
    ~OpenRows() {
        if (database_ != nullptr) (void)QDTableDatabaseClose(database_);
    }
    QDTableRows* get() const { return rows_; }
    int32_t fields() const { return fields_; }

private:
    // The constructor decides by these null pointers whether to go on, and the destructor whether
    // to close.
    QDTableDatabase* database_ = nullptr;
    QDTableRows* rows_ = nullptr;
    int32_t fields_ = 0;
};

// Every row through QDTableNext and the value calls.
Rows ByValues(const OpenRows& rows) {
    // The loop ends on hasRow 0 and also on a failing call, so a source that fails midway yields
    // the rows read before the failure.
    Rows all;
    int32_t hasRow = 0;
    while (QDTableNext(rows.get(), &hasRow) == DBERR_NONE && hasRow == 1) {
        std::vector<Value> row(static_cast<size_t>(rows.fields()));
        for (int32_t i = 0; i < rows.fields(); ++i) {
            Value& value = row[static_cast<size_t>(i)];
            EXPECT_EQ(QDTableValue(rows.get(), i, &value.record), DBERR_NONE);
            // The record comes first because its size says how many bytes to make room for.
            value.bytes.resize(static_cast<size_t>(value.record.size));
            // The call takes the capacity through this variable and may write to it, so it gets a
            // copy and the record keeps the size it reported.
            int32_t size = value.record.size;
            EXPECT_EQ(QDTableValueBytes(rows.get(), i, value.bytes.data(), &size), DBERR_NONE);
        }
        all.push_back(std::move(row));
    }
    return all;
}

// The values of rows records that lie back to back in bytes.
void Split(const STTABLEVALUE* records, size_t rowCount, int32_t fields, const char* bytes,
           int32_t byteCount, Rows* out) {
    // Runs on across fields and rows, since the bytes have no separators. In the first row of
    // Kinds the sizes 4, 2 and 16 put the blob at offset 4 and the GUID at 6. A value of size 0
    // takes no room.
    size_t offset = 0;
    for (size_t r = 0; r < rowCount; ++r) {
        std::vector<Value> row;
        for (int32_t i = 0; i < fields; ++i) {
            Value value;
            // Records lie row by row: with 8 fields, field 5 of row 1 is record 13.
            value.record = records[r * static_cast<size_t>(fields) + static_cast<size_t>(i)];
            value.bytes.assign(bytes + offset, static_cast<size_t>(value.record.size));
            offset += static_cast<size_t>(value.record.size);
            row.push_back(std::move(value));
        }
        out->push_back(std::move(row));
    }
    // The sizes must add up to exactly the byte count reported, so a gap or surplus bytes between
    // the two fail here.
    EXPECT_EQ(offset, static_cast<size_t>(byteCount));
}

// Every row through QDTableNextRows, maxRows at a time, the buffer grown
// when a row does not fit.
Rows ByBatches(const OpenRows& rows, int32_t maxRows) {
    Rows all;
    std::vector<STTABLEVALUE> records(static_cast<size_t>(maxRows) *
                                      static_cast<size_t>(rows.fields()));
    // Starts smaller than the first row of Kinds to force the refusal path. On that table the
    // buffer grows from 16 to 22 for the first row and to 327 for the third; the second needs no
    // bytes.
    std::vector<char> buffer(16);
    for (;;) {
        // The size goes in as the capacity and comes back as the bytes used or needed, so it is
        // set anew on each pass. The -1 shows up a call that leaves the count unwritten.
        int32_t size = static_cast<int32_t>(buffer.size()), filled = -1;
        const int32_t result =
            QDTableNextRows(rows.get(), maxRows, records.data(), buffer.data(), &size, &filled);
        if (result == DBERR_BUFFER_SIZE) {
            EXPECT_GT(size, static_cast<int32_t>(buffer.size()));
            EXPECT_EQ(filled, 0);
            // A refused call does not consume its row, so the retry with the larger buffer gets
            // the same row and none is lost or doubled.
            buffer.resize(static_cast<size_t>(size));
            continue;
        }
        EXPECT_EQ(result, DBERR_NONE);
        // Success with no rows is the sign for the end; a batch shorter than maxRows is not, as it
        // may have stopped at a full buffer.
        if (result != DBERR_NONE || filled == 0) return all;
        EXPECT_LE(filled, maxRows);
        Split(records.data(), static_cast<size_t>(filled), rows.fields(), buffer.data(), size,
              &all);
    }
}

// Every row through QDTableNext and QDTableRow.
Rows ByRow(const OpenRows& rows) {
    Rows all;
    std::vector<STTABLEVALUE> records(static_cast<size_t>(rows.fields()));
    int32_t hasRow = 0;
    while (QDTableNext(rows.get(), &hasRow) == DBERR_NONE && hasRow == 1) {
        int32_t size = 0;
        // Without records and with a capacity of 0 the call only reports the bytes the row needs,
        // and succeeds.
        EXPECT_EQ(QDTableRow(rows.get(), nullptr, 0, nullptr, &size), DBERR_NONE);
        // The extra byte keeps data() a real pointer for a row without bytes, such as the second
        // of Kinds. The size passed on stays the reported one, so the row must fit exactly.
        std::vector<char> buffer(static_cast<size_t>(size) + 1);
        EXPECT_EQ(QDTableRow(rows.get(), records.data(), rows.fields(), buffer.data(), &size),
                  DBERR_NONE);
        Split(records.data(), 1, rows.fields(), buffer.data(), size, &all);
    }
    return all;
}

// Takes the value calls as the reference and compares the row call and three batch sizes with it.
// Each way opens the file anew because reading moves its rows forward to the end.
void ExpectEveryWayAlike(const std::string& path, const std::string& source,
                         const char* password = nullptr) {
    Rows want;
    {
        OpenRows rows(path, source.c_str(), password);
        want = ByValues(rows);
    }
    OpenRows byRow(path, source.c_str(), password);
    EXPECT_TRUE(ByRow(byRow) == want) << path << " " << source;
    for (int32_t maxRows : {1, 3, 1000}) {
        OpenRows byBatch(path, source.c_str(), password);
        EXPECT_TRUE(ByBatches(byBatch, maxRows) == want)
            << path << " " << source << " by " << maxRows;
    }
}

std::string KindsFile(const TempFolder& folder) {
    const std::string path = folder.Join("kinds.db");
    if (fs::exists(path)) return path;
    MakeDatabase(path,
                 "CREATE TABLE Kinds (B BOOLEAN, I INTEGER, C CURRENCY, D DOUBLE, T DATETIME, "
                 "S TEXT, X BLOB, G GUID);"
                 "INSERT INTO Kinds VALUES (1, -9000000000, 12.3456, 0.5, "
                 "'1899-12-31 12:00:00', 'text', x'00ff', "
                 "'{01020304-0506-0708-090A-0B0C0D0E0F10}');"
                 "INSERT INTO Kinds VALUES (NULL, NULL, NULL, NULL, NULL, '', x'', NULL);"
                 "INSERT INTO Kinds VALUES (0, 7, 0, -1.25, 2.75, 'a longer text than the rest', "
                 "zeroblob(300), NULL);");
    return path;
}

TEST(TableRowCalls, HandOverWhatTheValueCallsDo) {
    TempFolder folder;
    ExpectEveryWayAlike(KindsFile(folder), "Kinds");
    // The source may be a table name or a SELECT; this one adds a computed column.
    ExpectEveryWayAlike(KindsFile(folder), "SELECT S, I * 2 AS Twice FROM Kinds");

    // The Jet test files, each from a copy.
    const fs::path corpus = fs::path(QD_JET_DATA_DIR) / "corpus";
    // The skip returns from the test, but only after the comparisons on Kinds have run.
    if (!fs::is_directory(corpus)) GTEST_SKIP() << "no Jet test data";
    int tables = 0;
    for (const auto& entry : fs::directory_iterator(corpus)) {
        const std::string file = entry.path().filename().string();
        if (file == "genBigV2003.mdb") continue;  // the speed fixture
        const std::string copy = folder.Join(file);
        fs::copy_file(entry.path(), copy);
        const char* password = file == "password.mdb" ? "ucanaccess" : nullptr;
        QDTableDatabase* database = nullptr;
        ASSERT_EQ(QDTableDatabaseOpen(copy.c_str(), password, &database), DBERR_NONE) << file;
        std::vector<std::string> names;
        int32_t count = 0;
        EXPECT_EQ(QDTableCount(database, &count), DBERR_NONE);
        for (int32_t i = 0; i < count; ++i) {
            char name[256];
            // Both are set for each table: size is the capacity going in, and system starts at 1
            // so that a table counts as a user table only when the call says so.
            int32_t size = sizeof name, system = 1;
            EXPECT_EQ(QDTableInfo(database, i, name, &size, &system), DBERR_NONE);
            if (system == 0) names.emplace_back(name);
        }
        // Only the names are kept, so this handle is closed before the comparisons open the same
        // copy again.
        EXPECT_EQ(QDTableDatabaseClose(database), DBERR_NONE);
        for (const std::string& name : names) {
            ExpectEveryWayAlike(copy, name, password);
            ++tables;
        }
    }
    // Guards against passing without comparing much, for example when the listing yields no
    // tables.
    EXPECT_GT(tables, 40);
}

TEST(TableRowCalls, BuffersTooSmallLeaveEverythingAsItWas) {
    TempFolder folder;
    OpenRows rows(KindsFile(folder), "Kinds");
    ASSERT_EQ(rows.fields(), 8);
    const STTABLEVALUE untouched{-7, -7, -7, -7.0};
    // Room for three rows of 8 fields. The 400 bytes below would hold all three rows (349 bytes),
    // so what stops a call is the capacity passed to it.
    std::vector<STTABLEVALUE> records(24, untouched);
    std::vector<char> buffer(400, '#');
    // True while the kind and integer of each record and every byte of the buffer still hold their
    // fill values.
    const auto unchanged = [&] {
        for (const STTABLEVALUE& record : records)
            if (record.kind != -7 || record.integer != -7) return false;
        return std::all_of(buffer.begin(), buffer.end(), [](char c) { return c == '#'; });
    };

    // The first row: 4 + 2 + 16 bytes.
    int32_t hasRow = 0;
    ASSERT_EQ(QDTableNext(rows.get(), &hasRow), DBERR_NONE);
    int32_t size = 0;
    EXPECT_EQ(QDTableRow(rows.get(), nullptr, 0, nullptr, &size), DBERR_NONE);
    EXPECT_EQ(size, 22);
    // One byte short of the 22 needed.
    size = 21;
    EXPECT_EQ(QDTableRow(rows.get(), records.data(), 8, buffer.data(), &size), DBERR_BUFFER_SIZE);
    EXPECT_EQ(size, 22);
    // Now the bytes suffice, but 7 records cannot take 8 fields, which is refused with the same
    // code.
    EXPECT_EQ(QDTableRow(rows.get(), records.data(), 7, buffer.data(), &size), DBERR_BUFFER_SIZE);
    EXPECT_TRUE(unchanged());
    EXPECT_EQ(QDTableRow(rows.get(), records.data(), 8, buffer.data(), &size), DBERR_NONE);
    EXPECT_EQ(size, 22);
    // The first three groups of the GUID come with their bytes reversed, 01020304 as 04 03 02 01,
    // and the rest in written order. The length is given because the blob's zero byte would end a
    // C string.
    EXPECT_EQ(std::string(buffer.data(), 22),
              std::string("text\x00\xff\x04\x03\x02\x01\x06\x05\x08\x07\x09\x0a\x0b\x0c\x0d\x0e"
                          "\x0f\x10",
                          22));
    EXPECT_EQ(records[7].kind, QD_VALUE_GUID);
    EXPECT_EQ(records[7].size, 16);

    // The batch goes on after the current row. The third row (327 bytes)
    // does not fit a buffer of 100: the second comes alone, the third stays
    // the next, and alone it is refused with its size, nothing stored.
    std::fill(records.begin(), records.end(), untouched);
    std::fill(buffer.begin(), buffer.end(), '#');
    int32_t filled = -1;
    size = 100;
    ASSERT_EQ(QDTableNextRows(rows.get(), 3, records.data(), buffer.data(), &size, &filled),
              DBERR_NONE);
    EXPECT_EQ(filled, 1);
    // Nulls, the empty text and the empty blob add no bytes, yet the empty text is still of kind
    // text and not null.
    EXPECT_EQ(size, 0);
    EXPECT_EQ(records[0].kind, QD_VALUE_NULL);
    EXPECT_EQ(records[5].kind, QD_VALUE_TEXT);
    EXPECT_EQ(records[8].kind, -7);  // the second row's records are not touched
    // Only the records need refilling: the batch before stored no bytes, so the buffer still holds
    // its fill.
    std::fill(records.begin(), records.end(), untouched);
    size = 100;
    EXPECT_EQ(QDTableNextRows(rows.get(), 3, records.data(), buffer.data(), &size, &filled),
              DBERR_BUFFER_SIZE);
    EXPECT_EQ(size, 327);
    EXPECT_EQ(filled, 0);
    EXPECT_TRUE(unchanged());
    // The row it stopped before is the current row for the other calls.
    STTABLEVALUE value;
    ASSERT_EQ(QDTableValue(rows.get(), 1, &value), DBERR_NONE);
    EXPECT_EQ(value.integer, 7);
    // Reading a value did not use the row up. A row reached by QDTableNext counts as handed over
    // and the batch starts after it, while a row that a batch stopped before is handed out by the
    // next batch.
    size = 400;
    ASSERT_EQ(QDTableNextRows(rows.get(), 3, records.data(), buffer.data(), &size, &filled),
              DBERR_NONE);
    EXPECT_EQ(filled, 1);
    EXPECT_EQ(size, 327);
    EXPECT_EQ(records[1].integer, 7);
    ASSERT_EQ(QDTableNextRows(rows.get(), 3, records.data(), buffer.data(), &size, &filled),
              DBERR_NONE);
    EXPECT_EQ(filled, 0);  // the end
    // Past the end there is no current row.
    EXPECT_EQ(QDTableRow(rows.get(), records.data(), 8, buffer.data(), &size), DBERR_DB_NOT_READY);
}

TEST(TableRowCalls, BatchesAcrossTheEndAndAFailure) {
    TempFolder folder;
    const std::string path = folder.Join("t.db");
    // The sixth value is the lowest 64-bit integer; its absolute value would be one above the
    // highest, 9223372036854775807. Reading it plainly is no error, only abs() fails.
    MakeDatabase(path,
                 "CREATE TABLE T (A INTEGER);"
                 "INSERT INTO T VALUES (1), (2), (3), (4), (5), (-9223372036854775808), (7);");
    STTABLEVALUE records[3];
    int32_t size = 0, filled = -1;

    // Five rows by three: 3, 2, then the end, and the end again.
    OpenRows five(path, "SELECT A FROM T LIMIT 5");
    for (int32_t want : {3, 2, 0, 0}) {
        // Integers carry no bytes, so a null buffer with capacity 0 is enough.
        size = 0;
        ASSERT_EQ(QDTableNextRows(five.get(), 3, records, nullptr, &size, &filled), DBERR_NONE);
        EXPECT_EQ(filled, want);
        if (want > 0) {
            // Checks the last record of the batch: records[2] holds 3 after the first call,
            // records[1] holds 5 after the second.
            EXPECT_EQ(records[want - 1].integer, want == 3 ? 3 : 5);
        }
    }
    // The end reached by batches holds for QDTableNext too, which reports it as success without a
    // row.
    int32_t hasRow = -1;
    EXPECT_EQ(QDTableNext(five.get(), &hasRow), DBERR_NONE);
    EXPECT_EQ(hasRow, 0);

    // abs() overflows on the sixth row: the batch ends with the five before
    // it, and the next call reports the failure, as every later one.
    OpenRows failing(path, "SELECT abs(A) FROM T");
    // Room for more than the seven rows, so only the failure can end the batch at five.
    STTABLEVALUE many[8];
    size = 0;
    ASSERT_EQ(QDTableNextRows(failing.get(), 8, many, nullptr, &size, &filled), DBERR_NONE);
    EXPECT_EQ(filled, 5);
    EXPECT_EQ(QDTableNextRows(failing.get(), 8, many, nullptr, &size, &filled), DBERR_FILE_READ);
    EXPECT_EQ(filled, 0);
    EXPECT_EQ(QDTableNextRows(failing.get(), 8, many, nullptr, &size, &filled), DBERR_FILE_READ);

    // Refused arguments.
    OpenRows rows(path, "T");
    struct Case {
        int32_t maxRows;
        STTABLEVALUE* values;
        int32_t size;
        int32_t* sizeOut;
        int32_t* filledOut;
    };
    // Each case spoils one argument of the valid call with 1, records, 0, &size and &filled.
    for (const Case& c :
         {Case{0, records, 0, &size, &filled}, Case{1, nullptr, 0, &size, &filled},
          Case{1, records, 8, &size, &filled},  // a capacity without a buffer
          Case{1, records, -1, &size, &filled}, Case{1, records, 0, nullptr, &filled},
          Case{1, records, 0, &size, nullptr}}) {
        // The cases share one size variable, which a call may overwrite, so each sets its own
        // value first.
        if (c.sizeOut != nullptr) *c.sizeOut = c.size;
        EXPECT_EQ(QDTableNextRows(rows.get(), c.maxRows, c.values, nullptr, c.sizeOut, c.filledOut),
                  DBERR_BUFFER_SIZE)
            << c.maxRows << " " << c.size;
    }
    // There is no current row here either, so the code shows that the missing size is reported
    // ahead of the missing row.
    EXPECT_EQ(QDTableRow(rows.get(), records, 1, nullptr, nullptr), DBERR_BUFFER_SIZE);
    size = 0;
    // Valid arguments this time. The refused batches above have not moved to a row.
    EXPECT_EQ(QDTableRow(rows.get(), records, 1, nullptr, &size),
              DBERR_DB_NOT_READY);  // no row yet
    EXPECT_EQ(QDTableRow(nullptr, records, 1, nullptr, &size), DBERR_DB_NOT_OPEN);
    EXPECT_EQ(QDTableNextRows(nullptr, 1, records, nullptr, &size, &filled), DBERR_DB_NOT_OPEN);
}

}  // namespace
}  // namespace qdprojectdb::testing
