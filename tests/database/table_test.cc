// The exported table objects as a host uses them, and the example host
// program built against the shared library.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qdprojectdb/qdprojectdb.h"
#include "qdprojectdb/qdprojectdb.hpp"

#include "database/fixtures.h"
#include "support/testing.h"
#include "testutil/hostile_queries.h"
#include "testutil/temp_folder.h"

namespace qdprojectdb::testing {
namespace {

// The registry is an empty file of the test's own, so the project database
// folder is empty and database names are taken as they stand.
class SnapshotTable : public ::testing::Test {
protected:
    // Runs before each test. A failed ASSERT here is fatal, and googletest then skips the test
    // body, so no test works on a half-made fixture.
    void SetUp() override {
        ASSERT_EQ(QDRegistryUseFile(registry_.c_str()), 0);
        // The three rows give each column an ordinary value, a NULL and an edge: -2 for a double,
        // a date stored as the day number 45000.75, and a blob of no bytes, which must not turn
        // into NULL.
        MakeDatabase(path_,
                     "CREATE TABLE devices (id INTEGER PRIMARY KEY AUTOINCREMENT, name VARCHAR(20),"
                     " rate DOUBLE, added DATE, image LONGBINARY);"
                     "INSERT INTO devices (name, rate, added, image) VALUES"
                     " ('X0', 0.5, '2023-01-02', x'cafe'), ('Y10', NULL, NULL, NULL),"
                     " ('M100', -2, 45000.75, x'')");
    }
    // TearDown runs before the fixture's members are destroyed, so this call is made while the
    // folder behind registry_ still exists.
    void TearDown() override { (void)QDRegistryUseFile(nullptr); }

    // Declared first because the initialisers of registry_ and path_ call Join on it; moving it
    // below them would use it before it is constructed.
    TempFolder folder_;
    std::string registry_ = folder_.Join("HKLM.reg");
    std::string path_ = folder_.Join("Devices.mdb");
};

TEST_F(SnapshotTable, OpensATableWithItsFieldsAndRows) {
    QDDatabaseSnpTable table;
    ASSERT_EQ(table.InitDatabaseSnpTable(path_.c_str(), "devices"), DBERR_NONE);
    // These are fatal checks because the lines below dereference both pointers.
    ASSERT_NE(table.connection, nullptr);
    ASSERT_NE(table.record, nullptr);
    EXPECT_TRUE(table.connection->GetDatabase()->IsOpen());
    EXPECT_TRUE(table.connection->GetWorkspace()->IsOpen());

    const QDFieldInformation& fields = table.record->fieldInformation;
    ASSERT_EQ(fields.fieldCount, 5);
    const char* names[] = {"id", "name", "rate", "added", "image"};
    // Type codes in column order: 4 long, 10 text, 7 double, 8 date and 11 long binary.
    const int32_t types[] = {4, 10, 7, 8, 11};
    for (int i = 0; i < 5; ++i) {
        EXPECT_STREQ(fields.fieldNames[i], names[i]);
        EXPECT_EQ(fields.fieldTypes[i], types[i]);
    }

    engine::Recordset& rows = *table.record->recordset;
    std::string seen;
    for (; !rows.IsEOF(); rows.MoveNext()) {
        for (int i = 0; i < fields.fieldCount; ++i) {
            engine::FieldValue value = rows.GetFieldValue(i);
            // NULL is spelled out because ToString gives an empty text both for a null and for a
            // blob of no bytes; without it the image of rows 2 and 3 would look the same.
            seen += (i == 0 ? "" : "|") + (value.IsNull() ? "NULL" : value.ToString());
        }
        seen += "\n";
    }
    // Day 45000 is 2023-03-15 and .75 of a day is 18 hours, so the number stored in row 3 reads as
    // a date like the text in row 1. Its last field is the empty blob, hence nothing after the
    // final bar.
    EXPECT_EQ(seen,
              "1|X0|0.5|2023-01-02 00:00:00|cafe\n"
              "2|Y10|NULL|NULL|NULL\n"
              "3|M100|-2|2023-03-15 18:00:00|\n");

    EXPECT_FALSE(rows.CanUpdate());
    EXPECT_THROW(rows.AddNew(), engine::EngineException);
    EXPECT_THROW(rows.Delete(), engine::EngineException);

    // Only once per object.
    EXPECT_EQ(table.InitDatabaseSnpTable(path_.c_str(), "devices"), DBERR_DB_ALREADY_OPEN);
    // The refused second call must leave the first recordset open; rows still refers to it.
    EXPECT_TRUE(rows.IsOpen());
}

TEST_F(SnapshotTable, RowsStayAsOpenedWhileAnotherProgramWrites) {
    QDDatabaseSnpTable table;
    ASSERT_EQ(table.InitDatabaseSnpTable(path_.c_str(), "devices"), DBERR_NONE);
    // The other connection commits while the snapshot is open: X0 goes and D0 comes in. The
    // snapshot has to show neither change.
    ASSERT_EQ(RunOther(path_,
                       "DELETE FROM devices WHERE id = 1;"
                       "INSERT INTO devices (name) VALUES ('D0')"),
              SQLITE_OK);
    engine::Recordset& rows = *table.record->recordset;
    std::string names;
    for (; !rows.IsEOF(); rows.MoveNext()) names += rows.GetFieldValue("name").ToString() + " ";
    EXPECT_EQ(names, "X0 Y10 M100 ");

    // A second object opened while the first still holds its snapshot reads the committed state,
    // so the age of the view belongs to each object and not to the process.
    QDDatabaseSnpTable later;
    ASSERT_EQ(later.InitDatabaseSnpTable(path_.c_str(), "devices"), DBERR_NONE);
    names.clear();
    for (engine::Recordset& now = *later.record->recordset; !now.IsEOF(); now.MoveNext()) {
        names += now.GetFieldValue("name").ToString() + " ";
    }
    EXPECT_EQ(names, "Y10 M100 D0 ");
}

TEST_F(SnapshotTable, FailuresKeepWhatWasMadeUntilDestroyed) {
    {
        QDDatabaseSnpTable table;
        // The open fails after the connection object is made but before any record is, so
        // connection is set, its database is null and record stays null.
        EXPECT_EQ(table.InitDatabaseSnpTable(folder_.Join("Missing.mdb").c_str(), "devices"),
                  DBERR_DB_OPEN);
        ASSERT_NE(table.connection, nullptr);
        EXPECT_EQ(table.connection->GetDatabase(), nullptr);
        EXPECT_EQ(table.record, nullptr);
        // A failed attempt uses the object up: even a good path is now answered with the
        // already-open code, so a host needs a new object to try again.
        EXPECT_EQ(table.InitDatabaseSnpTable(path_.c_str(), "devices"), DBERR_DB_ALREADY_OPEN);
    }
    {
        QDDatabaseSnpTable table;
        // Here the database opens and the query fails, one stage later: record exists with a field
        // count of 0, and the database stays open until the object is destroyed.
        EXPECT_EQ(table.InitDatabaseSnpTable(path_.c_str(), "missing"), DBERR_DB_RECORDSET_OPEN);
        ASSERT_NE(table.record, nullptr);
        EXPECT_EQ(table.record->fieldInformation.fieldCount, 0);
        EXPECT_TRUE(table.connection->GetDatabase()->IsOpen());
    }
    {
        QDDatabaseSnpTable table;
        EXPECT_EQ(table.InitDatabaseSnpTable(path_.c_str(), nullptr), DBERR_DB_RECORDSET_OPEN);
    }
    {
        QDDatabaseSnpTable table;
        EXPECT_EQ(table.InitDatabaseSnpTable(nullptr, "devices"), DBERR_DB_OPEN);
    }
    {
        // Declared before the table, so the fault is still in force when the table is destroyed.
        // An engine that cannot start has its own code, distinct from a database that cannot be
        // opened.
        ScopedEngineFaults faults(InitializationFails());
        QDDatabaseSnpTable table;
        EXPECT_EQ(table.InitDatabaseSnpTable(path_.c_str(), "devices"), DBERR_DB_ENGINE);
    }
    // Every object was released with its connection: nothing holds the file.
    EXPECT_FALSE(PathExists(path_ + "-wal"));
}

TEST_F(SnapshotTable, DestroyingClosesTheSnapshotThenTheConnection) {
    auto table = std::make_unique<QDDatabaseSnpTable>();
    ASSERT_EQ(table->InitDatabaseSnpTable(path_.c_str(), "devices"), DBERR_NONE);
    // SQLite removes the -wal file when the last connection closes cleanly, so its presence here
    // and absence after the reset show that the connection really went away. A query left open
    // would hold the connection.
    EXPECT_TRUE(PathExists(path_ + "-wal"));
    table.reset();
    EXPECT_FALSE(PathExists(path_ + "-wal"));

    // Its destructor runs at the end of the test with both pointers null, which it has to accept.
    QDDatabaseSnpTable never;  // destroyed without initialisation
    EXPECT_EQ(never.connection, nullptr);
    EXPECT_EQ(never.record, nullptr);
}

std::string LastErrorText() {
    char text[1024] = "";
    int32_t size = sizeof text;
    // The question mark stands for a failed call, so a caller searching for a cause gets a failed
    // check instead of an empty text.
    return QDGetLastErrorText(text, &size) == DBERR_NONE ? text : "?";
}

// The table object fails to open a query whose first row never comes, with
// the bound as its cause; a recordset's later move throws the engine's code.
TEST_F(SnapshotTable, QueriesEndAtTheirBounds) {
    for (const auto& [path, table] :
         {std::pair{path_, std::string("devices")}, {ExampleJetFile(), std::string("Table1")}}) {
        for (const HostileQuery& query : HostileQueries(table)) {
            SCOPED_TRACE(path + ": " + query.name);
            // Lives for one pass of the loop, so the bounds of one query do not reach the next.
            ScopedQueryLimits limits(query.limits);
            {
                QDDatabaseSnpTable object;
                int32_t result = object.InitDatabaseSnpTable(path.c_str(), query.sql.c_str());
                // Success is accepted too: a query may deliver its first row and reach its bound
                // later, and then the walk below is what checks it.
                if (result != DBERR_NONE) {
                    EXPECT_EQ(result, DBERR_DB_RECORDSET_OPEN);
                    EXPECT_NE(LastErrorText().find(query.cause), std::string::npos)
                        << LastErrorText();
                }
            }
            engine::Database database;
            database.Open(path.c_str(), false, true);
            engine::Recordset rows(&database);
            // The bound may be met while opening or during a later move, so both are inside the
            // try.
            try {
                rows.Open(engine::kOpenSnapshot, query.sql.c_str());
                while (!rows.IsEOF()) rows.MoveNext();
                // A non-fatal failure, so the remaining queries still run.
                ADD_FAILURE() << "the rows came to an end";
            } catch (const engine::EngineException& error) {
                EXPECT_NE(std::string(error.what()).find(query.cause), std::string::npos)
                    << error.what();
                // A zero in the query's entry means that no particular engine code is expected.
                if (query.engineCode != 0) {
                    EXPECT_EQ(error.engineCode(), query.engineCode);
                }
            }
        }
    }
}

TEST(DatabaseTable, InitialisationDoesNothing) {
    QDDatabaseTable table;
    // DBERR_NONE from this call does not mean there is a record: both pointers stay null, whatever
    // the arguments.
    EXPECT_EQ(table.InitDatabaseTable(nullptr, nullptr), DBERR_NONE);
    EXPECT_EQ(table.InitDatabaseTable("Any.mdb", "any"), DBERR_NONE);
    EXPECT_EQ(table.connection, nullptr);
    EXPECT_EQ(table.record, nullptr);
}

// Runs the example host program; returns its exit status and output.
int RunExample(const std::vector<std::string>& arguments, std::string* output) {
    namespace support = platform::test_support;
    const char* binaryDir = std::getenv("QD_TEST_BINARY_DIR");
    // Returns before output is touched, so the caller's string keeps its old content.
    if (binaryDir == nullptr) return -1;
    std::vector<std::string> argv = {std::string(binaryDir) + Sep("/bin/read_table")};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    TempFolder capture;
    const std::string printed = capture.Join("output");
    const int status = support::RunProgram(argv, support::CurrentEnvironment(),
                                           support::EmptyInputPath(), printed, "");
    *output = ReadFile(printed);
    // A Windows program's text output ends its lines with CR LF.
    for (size_t at = output->find("\r\n"); at != std::string::npos; at = output->find("\r\n", at)) {
        // Removes the CR alone; at then points to the LF and the search goes on from there. A CR
        // without an LF after it stays.
        output->erase(at, 1);
    }
    return status;
}

TEST_F(SnapshotTable, ExampleHostPrintsFieldsAndEveryRow) {
    // Checked here as well, since RunExample would report a missing variable just as status -1.
    ASSERT_NE(std::getenv("QD_TEST_BINARY_DIR"), nullptr) << "run through ctest";
    std::string output;
    EXPECT_EQ(RunExample({"--registry", registry_, path_, "devices"}, &output), 0);
    EXPECT_EQ(output,
              "field 0: id, type 4, size 4\n"
              "field 1: name, type 10, size 20\n"
              "field 2: rate, type 7, size 8\n"
              "field 3: added, type 8, size 8\n"
              "field 4: image, type 11, size 0\n"
              "1\tX0\t0.5\t2023-01-02 00:00:00\tcafe\n"
              "2\tY10\tNULL\tNULL\tNULL\n"
              "3\tM100\t-2\t2023-03-15 18:00:00\t\n"
              "3 rows\n");

    // Cleared so that text from the first run cannot satisfy the search below.
    output.clear();
    EXPECT_EQ(RunExample({"--registry", registry_, path_, "nothing"}, &output), 1);
    EXPECT_NE(output.find("0x03ff0009"), std::string::npos) << output;
}

}  // namespace
}  // namespace qdprojectdb::testing
