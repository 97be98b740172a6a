// Changes through the C table calls, and through tables.hpp over them, on
// copies of Jet files and on SQLite files: statements with parameters and
// their counts, transactions committed, rolled back and closed, a statement
// that fails inside one undone alone, constraint failures told apart, and
// the refusals of read-only opens and of transactions in the wrong state.
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qdprojectdb/qdprojectdb.h"
#include "qdprojectdb/tables.hpp"

#include "database/fixtures.h"
#include "testutil/temp_folder.h"

namespace qdprojectdb::testing {
namespace {

namespace fs = std::filesystem;
using tables::Value;

// Built at the first call and kept for the rest of the run, so the returned reference stays valid
// for callers.
const fs::path& JetData() {
    static const fs::path path(QD_JET_DATA_DIR);
    return path;
}

// A file to change: a copy of a Jet corpus file, or an SQLite file made
// with the same two-column tables ("Table" of a, b; "Unique" with b unique).
struct Subject {
    const char* jetFile;  // null: an SQLite file
    // Holds the name with its quotes, because Table is an SQL keyword; the tests paste it into
    // their statements as it stands.
    const char* table;    // a, b text columns
};

// The same statements and expected rows serve all three entries, so a file added here must start
// with the rows z|y and v|u in its "Table".
const Subject kSubjects[] = {
    {"delTestV1997.mdb", "\"Table\""},
    {"delTestV2000.mdb", "\"Table\""},
    {nullptr, "\"Table\""},
};

// Gives a test its own file to change. The corpus file is only read, so tests do not see each
// other's changes. Declare a Scratch before the database handles that use its path: locals are
// destroyed in reverse order, so the handles go first and the folder after them.
class Scratch {
public:
    explicit Scratch(const char* jetFile) {
        path_ = folder_.Join(jetFile != nullptr ? jetFile : "changes.db");
        if (jetFile != nullptr) {
            WriteFile(path_, ReadFile((JetData() / "corpus" / jetFile).string()));
        } else {
            // The starting rows are part of the tests' arithmetic: z|y and v|u are what the
            // expected sets are worked out from, and 'stuff' is the value that the constraint test
            // inserts a second time.
            MakeDatabase(path_,
                         "CREATE TABLE \"Table\" (a TEXT(50), b TEXT(50));"
                         "INSERT INTO \"Table\" VALUES ('z', 'y'), ('v', 'u');"
                         "CREATE TABLE TableUnique1_temp (row TEXT(50), data TEXT(50) UNIQUE);"
                         "INSERT INTO TableUnique1_temp VALUES ('r1', 'stuff')");
        }
    }
    const std::string& path() const { return path_; }

private:
    TempFolder folder_;
    std::string path_;
};

// Where the corpus is absent the tests pass over their Jet entries with continue, so the SQLite
// entry still runs.
bool HaveJetData() { return fs::is_directory(JetData() / "corpus"); }

// Every row of a query as "a|b".
std::multiset<std::string> RowsOf(tables::Database& database, const std::string& sql) {
    // A multiset compares rows without regard to the order they are read in, and still notices a
    // row that is there twice. The query must give two columns, since both are read for each row.
    std::multiset<std::string> rows;
    tables::Rows read = database.Query(sql);
    while (read.Next()) rows.insert(read.Get(0).bytes + "|" + read.Get(1).bytes);
    return rows;
}

// Opens the path anew, so it shows what the file holds for another reader, not what a writing
// handle sees inside its own transaction.
std::multiset<std::string> RowsAfresh(const std::string& path, const std::string& sql) {
    tables::Database database = tables::Database::Open(path);
    return RowsOf(database, sql);
}

// Runs without a transaction, so each statement must be in the file by itself once it returns; the
// fresh read at the end checks that.
TEST(TableChanges, StatementsWithParametersCountTheirRows) {
    for (const Subject& subject : kSubjects) {
        if (subject.jetFile != nullptr && !HaveJetData()) continue;
        SCOPED_TRACE(subject.jetFile != nullptr ? subject.jetFile : "SQLite");
        Scratch file(subject.jetFile);
        const std::string table = subject.table;
        const std::string all = "SELECT a, b FROM " + table;
        tables::Database database = tables::Database::OpenWritable(file.path());
        // Each step works on the rows left by those before it. From z|y and v|u, the insert adds
        // x|w; the copy takes z and x but not v, adding z2|y and x2|w; the update turns x and x2
        // to W. Then z gets the SQL-like text, v is deleted, and the last delete finds nothing and
        // counts 0. The copy's count of 2 also shows that it does not read its own new rows again.
        const struct {
            std::string sql;
            std::vector<Value> parameters;
            int64_t changed;
        } steps[] = {
            {"INSERT INTO " + table + " (a, b) VALUES (?, ?)",
             {Value::Text("x"), Value::Text("w")},
             1},
            {"INSERT INTO " + table + " SELECT a || ?, b FROM " + table + " WHERE a <> ?",
             {Value::Text("2"), Value::Text("v")},
             2},
            {"UPDATE " + table + " SET b = upper(b) WHERE a LIKE ?", {Value::Text("x%")}, 2},
            // A text that looks like SQL stays a value.
            {"UPDATE " + table + " SET b = ? WHERE a = ?",
             {Value::Text("'; DELETE FROM t; --"), Value::Text("z")},
             1},
            {"DELETE FROM " + table + " WHERE a = ? OR a = ?",
             {Value::Text("v"), Value::Text("nothing")},
             1},
            {"DELETE FROM " + table + " WHERE a = ?", {Value::Text("nothing")}, 0},
        };
        for (const auto& step : steps) {
            EXPECT_EQ(database.Execute(step.sql, step.parameters), step.changed) << step.sql;
        }
        const std::multiset<std::string> expected = {"z|'; DELETE FROM t; --", "x|W", "z2|y",
                                                     "x2|W"};
        EXPECT_EQ(RowsOf(database, all), expected);
        EXPECT_EQ(RowsAfresh(file.path(), all), expected);

        // Parameters that do not match the statement change nothing.
        try {
            // The statement has one ? and is given no value. The try block is used instead of
            // EXPECT_THROW because the codes inside the error are checked too.
            database.Execute("DELETE FROM " + table + " WHERE a = ?");
            ADD_FAILURE() << "a missing parameter was taken";
        } catch (const tables::Error& error) {
            EXPECT_EQ(error.result(), DBERR_WRITE);
            EXPECT_EQ(error.engineCode(), QD_ENGINE_RANGE) << error.what();
        }
        EXPECT_EQ(RowsAfresh(file.path(), all), expected);
    }
}

// Three endings of a transaction on the same file, in turn: left without a commit, committed, and
// cut off by closing its handle.
TEST(TableChanges, TransactionsCommitAndRollBackAsAWhole) {
    for (const Subject& subject : kSubjects) {
        if (subject.jetFile != nullptr && !HaveJetData()) continue;
        SCOPED_TRACE(subject.jetFile != nullptr ? subject.jetFile : "SQLite");
        Scratch file(subject.jetFile);
        const std::string table = subject.table;
        const std::string all = "SELECT a, b FROM " + table;
        const std::multiset<std::string> before = RowsAfresh(file.path(), all);
        // Equal rows could still hide changed pages, so for Jet files the rollback is also held to
        // the exact bytes of the file.
        const std::string bytesBefore = ReadFile(file.path());
        const std::string insert = "INSERT INTO " + table + " (a, b) VALUES (?, ?)";
        tables::Database database = tables::Database::OpenWritable(file.path());
        {
            // Left without a commit: rolled back, the file as it was.
            tables::Transaction transaction(database);
            EXPECT_EQ(database.Execute(insert, {Value::Text("gone"), Value::Text("1")}), 1);
            if (subject.jetFile != nullptr) {  // this handle sees it
                EXPECT_EQ(RowsOf(database, all).count("gone|1"), 1u);
            }
        }
        // The block above has ended, so the Transaction's destructor has already run and undone
        // the insert.
        EXPECT_EQ(RowsAfresh(file.path(), all), before);
        if (subject.jetFile != nullptr) {
            EXPECT_EQ(ReadFile(file.path()), bytesBefore);
        }

        {
            tables::Transaction transaction(database);
            // The next statements build on this row: n1|1 becomes n1|1+, and the select then
            // copies that b into n2|1+. Had a later statement not seen the earlier ones, its count
            // would be 0.
            EXPECT_EQ(database.Execute(insert, {Value::Text("n1"), Value::Text("1")}), 1);
            // Later statements see the earlier ones.
            EXPECT_EQ(database.Execute("UPDATE " + table + " SET b = b || '+' WHERE a = 'n1'"), 1);
            EXPECT_EQ(database.Execute("INSERT INTO " + table + " SELECT 'n2', b FROM " + table +
                                       " WHERE a = 'n1'"),
                      1);
            // A statement that fails is undone alone; the transaction goes on.
            EXPECT_THROW(database.Execute("UPDATE " + table + " SET nosuch = 1"), tables::Error);
            EXPECT_EQ(database.Execute("DELETE FROM " + table + " WHERE a = 'v'"), 1);
            // Other readers see the file as it was until the commit.
            EXPECT_EQ(RowsAfresh(file.path(), all), before);
            transaction.Commit();
            // The first commit ended the transaction, so a second has nothing to commit and
            // throws.
            EXPECT_THROW(transaction.Commit(), tables::Error);
        }
        std::multiset<std::string> after = before;
        // Erasing by iterator takes away one row, where erasing by value would take all equal
        // ones. It needs v|u to be among the starting rows.
        after.erase(after.find("v|u"));
        after.insert("n1|1+");
        after.insert("n2|1+");
        EXPECT_EQ(RowsAfresh(file.path(), all), after);
        EXPECT_EQ(RowsOf(database, all), after);

        // Closing the handle inside a transaction rolls it back.
        const std::string bytesCommitted = ReadFile(file.path());
        // Uses the C calls, so that no Transaction object can do the rollback: closing the handle
        // is the one thing that ends this transaction.
        QDTableDatabase* raw = nullptr;
        ASSERT_EQ(QDTableDatabaseOpenWritable(file.path().c_str(), nullptr, &raw), DBERR_NONE);
        ASSERT_EQ(QDTableBegin(raw), DBERR_NONE);
        // Deletes every row, so a close that kept the change would show up as an empty table.
        ASSERT_EQ(
            QDTableExecute(raw, ("DELETE FROM " + table).c_str(), nullptr, nullptr, 0, nullptr),
            DBERR_NONE);
        ASSERT_EQ(QDTableDatabaseClose(raw), DBERR_NONE);
        EXPECT_EQ(RowsAfresh(file.path(), all), after);
        if (subject.jetFile != nullptr) {
            EXPECT_EQ(ReadFile(file.path()), bytesCommitted);
        }
    }
}

// A unique key refuses a row with engine code 19, alone and inside a
// transaction, whose other statements are kept.
TEST(TableChanges, ConstraintFailuresAreToldApart) {
    // The cast gives both list entries the type const char*; a bare nullptr has a type of its own,
    // and the list could not be deduced.
    for (const char* jetFile :
         {"testIndexPropertiesV2003.mdb", static_cast<const char*>(nullptr)}) {
        if (jetFile != nullptr && !HaveJetData()) continue;
        SCOPED_TRACE(jetFile != nullptr ? jetFile : "SQLite");
        Scratch file(jetFile);
        const std::string all = "SELECT row, data FROM TableUnique1_temp";
        const std::string insert = "INSERT INTO TableUnique1_temp VALUES (?, ?)";
        const std::multiset<std::string> before = RowsAfresh(file.path(), all);
        tables::Database database = tables::Database::OpenWritable(file.path());

        // Borrowed from database, which goes on owning it, so it is not closed here. Sharing the
        // handle lets the C call for the engine code report on statements run through the C++
        // class.
        QDTableDatabase* raw = database.handle();
        // The second number is the length of the text without its terminator: 2 for "r9" and 5 for
        // "stuff". The bytes themselves are passed in a separate array, in the same order.
        const STTABLEVALUE values[2] = {{QD_VALUE_TEXT, 2, 0, 0}, {QD_VALUE_TEXT, 5, 0, 0}};
        const void* const bytes[2] = {"r9", "stuff"};
        // Starts at -1 so that the 0 expected below proves the failed call wrote its count.
        int64_t changed = -1;
        EXPECT_EQ(QDTableExecute(raw, insert.c_str(), values, bytes, 2, &changed), DBERR_WRITE);
        EXPECT_EQ(changed, 0);
        int32_t code = 0;
        ASSERT_EQ(QDTableEngineCode(raw, &code), DBERR_NONE);
        EXPECT_EQ(code, QD_ENGINE_CONSTRAINT);
        EXPECT_EQ(RowsAfresh(file.path(), all), before);

        {
            tables::Transaction transaction(database);
            EXPECT_EQ(database.Execute(insert, {Value::Text("n1"), Value::Text("unseen")}), 1);
            // The first 'unseen' is not committed yet, but the unique key already counts it, so
            // the second is refused within the same transaction.
            try {
                database.Execute(insert, {Value::Text("n2"), Value::Text("unseen")});
                ADD_FAILURE() << "a second 'unseen' was taken";
            } catch (const tables::Error& error) {
                EXPECT_TRUE(error.constraint()) << error.what();
            }
            // Its first row is written before its second is refused: the
            // statement goes back to its start, and takes neither.
            try {
                database.Execute(
                    "INSERT INTO TableUnique1_temp VALUES ('m1', 'fresh'), ('m2', 'unseen')");
                ADD_FAILURE() << "a statement with a second 'unseen' was taken";
            } catch (const tables::Error& error) {
                EXPECT_TRUE(error.constraint()) << error.what();
            }
            // 'fresh' can be inserted here only if the failed statement's first row, m1, was
            // undone together with its entry in the unique index.
            EXPECT_EQ(database.Execute(insert, {Value::Text("m3"), Value::Text("fresh")}), 1);
            transaction.Commit();
        }
        // The code is that of the latest work on the handle, so the successes above have replaced
        // the constraint code with 0.
        ASSERT_EQ(QDTableEngineCode(raw, &code), DBERR_NONE);
        EXPECT_EQ(code, 0);
        std::multiset<std::string> after = before;
        after.insert("n1|unseen");
        after.insert("m3|fresh");
        EXPECT_EQ(RowsAfresh(file.path(), all), after);
    }
}

// Holds a read-only and a writable handle on one file and makes calls that must be refused. The
// file is compared byte for byte at the end, so a refusal that still changed something is caught.
TEST(TableChanges, ReadOnlyOpensAndWrongStatesAreRefused) {
    for (const Subject& subject : kSubjects) {
        if (subject.jetFile != nullptr && !HaveJetData()) continue;
        SCOPED_TRACE(subject.jetFile != nullptr ? subject.jetFile : "SQLite");
        Scratch file(subject.jetFile);
        // Taken before either handle is opened, and compared after both are closed, so the opens
        // and closes are covered as well.
        const std::string bytes = ReadFile(file.path());
        const std::string remove = "DELETE FROM " + std::string(subject.table);
        QDTableDatabase* reader = nullptr;
        ASSERT_EQ(QDTableDatabaseOpen(file.path().c_str(), nullptr, &reader), DBERR_NONE);
        QDTableDatabase* writer = nullptr;
        ASSERT_EQ(QDTableDatabaseOpenWritable(file.path().c_str(), nullptr, &writer), DBERR_NONE);
        const struct {
            const char* what;
            QDTableDatabase* database;
            // A plain function pointer, so the lambdas below may not capture; what they need comes
            // in as the handle and the delete statement.
            int32_t (*call)(QDTableDatabase*, const std::string&);
            int32_t result;
            // A value of -1 means that the engine code is not checked for this case.
            int32_t engineCode;
        } cases[] = {
            {"execute, read-only", reader,
             [](QDTableDatabase* d, const std::string& sql) {
                 return QDTableExecute(d, sql.c_str(), nullptr, nullptr, 0, nullptr);
             },
             DBERR_WRITE, QD_ENGINE_READ_ONLY},
            {"begin, read-only", reader,
             [](QDTableDatabase* d, const std::string&) { return QDTableBegin(d); }, DBERR_WRITE,
             QD_ENGINE_READ_ONLY},
            {"commit without begin", writer,
             [](QDTableDatabase* d, const std::string&) { return QDTableCommit(d); },
             DBERR_DB_NOT_READY, QD_ENGINE_MISUSE},
            {"rollback without begin", writer,
             [](QDTableDatabase* d, const std::string&) { return QDTableRollback(d); },
             DBERR_DB_NOT_READY, QD_ENGINE_MISUSE},
            {"a statement of two", writer,
             [](QDTableDatabase* d, const std::string& sql) {
                 // One zeroed record for the one ? in the text, so that the count of values is not
                 // what the call is refused for. The second statement has no WHERE, so running it
                 // would empty the table.
                 const STTABLEVALUE none{};
                 const std::string two = sql + " WHERE a = ?; " + sql;
                 return QDTableExecute(d, two.c_str(), &none, nullptr, 1, nullptr);
             },
             DBERR_WRITE, -1},
            {"a second begin", writer,
             [](QDTableDatabase* d, const std::string&) {
                 if (int32_t first = QDTableBegin(d)) return first;
                 // The code is kept before the rollback, which ends the first transaction and
                 // leaves the writer without one for the cases that follow.
                 const int32_t second = QDTableBegin(d);
                 (void)QDTableRollback(d);
                 return second;
             },
             DBERR_DB_NOT_READY, -1},
            {"a bad value record", writer,
             [](QDTableDatabase* d, const std::string& sql) {
                 // A GUID is 16 bytes long, so a record that gives 3 is refused for its size, with
                 // DBERR_BUFFER_SIZE rather than the DBERR_WRITE of a failed statement.
                 const STTABLEVALUE guid = {QD_VALUE_GUID, 3, 0, 0};
                 const void* const guidBytes[1] = {"abc"};
                 return QDTableExecute(d, (sql + " WHERE a = ?").c_str(), &guid, guidBytes, 1,
                                       nullptr);
             },
             DBERR_BUFFER_SIZE, -1},
            {"no handle", nullptr,
             [](QDTableDatabase* d, const std::string& sql) {
                 return QDTableExecute(d, sql.c_str(), nullptr, nullptr, 0, nullptr);
             },
             DBERR_DB_NOT_OPEN, -1},
        };
        for (const auto& c : cases) {
            EXPECT_EQ(c.call(c.database, remove), c.result) << c.what;
            int32_t code = 0;
            // The test for -1 comes first, so the engine code is not asked of the null handle in
            // the last case.
            if (c.engineCode >= 0 && QDTableEngineCode(c.database, &code) == DBERR_NONE) {
                EXPECT_EQ(code, c.engineCode) << c.what;
            }
        }
        EXPECT_EQ(QDTableDatabaseClose(writer), DBERR_NONE);
        EXPECT_EQ(QDTableDatabaseClose(reader), DBERR_NONE);
        EXPECT_EQ(ReadFile(file.path()), bytes);
    }
}

}  // namespace
}  // namespace qdprojectdb::testing
