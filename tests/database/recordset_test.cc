// QDDatabaseRecord, QDDatabaseRecordSnp and the field description: result
// codes and states of each step, and the fields of opened tables.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qdprojectdb/qdprojectdb.hpp"

#include "database/fixtures.h"
#include "testutil/temp_folder.h"

namespace qdprojectdb::testing {
namespace {

// Starts each test with a new folder, a database file holding one table of eight differently typed
// columns and a single row, and connection_ already open on it. The last two columns of that row
// are NULL.
class Recordsets : public ::testing::Test {
protected:
    void SetUp() override {
        MakeDatabase(path_,
                     "CREATE TABLE parts (id LONG, name TEXT(50), price CURRENCY,"
                     " changed DATETIME, drawing BLOB, stocked BIT, note MEMO, code GUID);"
                     "INSERT INTO parts VALUES (1, 'relay', 2.5, '2024-05-01 10:00:00',"
                     " x'0102', 1, NULL, NULL)");
        // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests may take an
        // open connection for granted.
        ASSERT_EQ(connection_.OpenDatabase(path_.c_str(), nullptr), DBERR_NONE);
    }

    // The order of these members matters. path_ is built from folder_, and destruction runs
    // backwards, so connection_ lets go of the file before the folder goes.
    TempFolder folder_;
    std::string path_ = folder_.Join("parts.mdb");
    QDDatabase connection_;
};

TEST_F(Recordsets, CreateNeedsAConnectionWithAnOpenDatabase) {
    QDDatabaseRecord record;
    // A null connection and a connection without an open database have different codes. After both
    // refusals the wrapper is still unbound, and the same object can be created properly below.
    EXPECT_EQ(record.Create(nullptr), DBERR_DB_NO_RECORDSET);
    QDDatabase unconnected;
    EXPECT_EQ(record.Create(&unconnected), DBERR_DB_NOT_OPEN);
    EXPECT_EQ(record.connection, nullptr);
    EXPECT_EQ(record.recordset, nullptr);

    ASSERT_EQ(record.Create(&connection_), DBERR_NONE);
    EXPECT_EQ(record.connection, &connection_);
    ASSERT_NE(record.recordset, nullptr);
    // Create binds a recordset to the connection but does not open it, so openType stays 0 until
    // Open succeeds.
    EXPECT_FALSE(record.recordset->IsOpen());
    EXPECT_EQ(record.openType, 0);
}

TEST_F(Recordsets, OpenAndCloseFollowTheirStates) {
    QDDatabaseRecord record;
    // Before Create there is nothing to open or close, and both calls say so with the same code.
    // After Create the state is bound but closed, which has a code of its own.
    EXPECT_EQ(record.Open(engine::kOpenSnapshot, "parts", engine::kReadOnly), DBERR_DB_NOT_READY);
    EXPECT_EQ(record.Close(), DBERR_DB_NOT_READY);

    ASSERT_EQ(record.Create(&connection_), DBERR_NONE);
    EXPECT_EQ(record.Close(), DBERR_DB_RECORDSET_OPEN);  // bound, not open
    // The sources fail for different reasons: no such table, no such column, and a statement that
    // breaks off. The wrapper stays bound after each failure, which is why the next Open can use
    // it without another Create.
    for (const char* source : {"missing", "SELECT nothing FROM parts", "SELECT * FROM"}) {
        SCOPED_TRACE(source);
        EXPECT_EQ(record.Open(engine::kOpenSnapshot, source, engine::kReadOnly),
                  DBERR_DB_RECORDSET_OPEN);
        EXPECT_EQ(record.openType, 0);
        EXPECT_FALSE(record.recordset->IsOpen());
    }
    EXPECT_EQ(record.Open(engine::kOpenSnapshot, nullptr, engine::kReadOnly),
              DBERR_DB_RECORDSET_OPEN);

    ASSERT_EQ(record.Open(engine::kOpenSnapshot, "SELECT name FROM parts", engine::kReadOnly),
              DBERR_NONE);
    EXPECT_EQ(record.openType, engine::kOpenSnapshot);
    // The refused Open must not disturb the query that is open. Field 0 still reads relay, the
    // name column of the first query, where the whole table would give the id 1.
    EXPECT_EQ(record.Open(engine::kOpenSnapshot, "parts", engine::kReadOnly),
              DBERR_DB_ALREADY_OPEN);
    EXPECT_TRUE(record.recordset->IsOpen());
    EXPECT_EQ(record.recordset->GetFieldValue(0).ToString(), "relay");

    EXPECT_EQ(record.Close(), DBERR_NONE);
    EXPECT_EQ(record.Close(), DBERR_DB_RECORDSET_OPEN);
    EXPECT_EQ(record.Open(engine::kOpenSnapshot, "parts", engine::kReadOnly), DBERR_NONE);

    {
        // The block limits the injected failure to this one Close. The calls after it expect the
        // driver to work normally again.
        ScopedEngineFaults faults(RecordsetCloseFails());
        EXPECT_EQ(record.Close(), DBERR_DB_RECORDSET_CLOSE);
    }
    // Once the connection is closed, the wrapper is no longer ready.
    EXPECT_EQ(connection_.CloseDatabase(), DBERR_NONE);
    EXPECT_EQ(record.Open(engine::kOpenSnapshot, "parts", engine::kReadOnly), DBERR_DB_NOT_READY);
    EXPECT_EQ(record.Close(), DBERR_DB_NOT_READY);
}

TEST_F(Recordsets, SecondCreateKeepsAnOpenRecordsetAndReplacesAClosedOne) {
    QDDatabase other;  // outlives the wrapper, as every connection must
    ASSERT_EQ(other.OpenDatabase(path_.c_str(), nullptr), DBERR_NONE);
    QDDatabaseRecord record;
    ASSERT_EQ(record.Create(&connection_), DBERR_NONE);
    ASSERT_EQ(record.Open(engine::kOpenSnapshot, "parts", engine::kReadOnly), DBERR_NONE);
    // Keeps the pointer so that the checks can tell a refused Create from one that quietly swapped
    // or closed the open recordset.
    engine::Recordset* open = record.recordset;
    EXPECT_EQ(record.Create(&connection_), DBERR_DB_ALREADY_OPEN);
    EXPECT_EQ(record.recordset, open);
    EXPECT_TRUE(open->IsOpen());

    ASSERT_EQ(record.Close(), DBERR_NONE);
    // With the recordset closed, Create may bind the wrapper to another connection. The Open that
    // follows shows that the new binding works.
    ASSERT_EQ(record.Create(&other), DBERR_NONE);
    EXPECT_EQ(record.connection, &other);
    EXPECT_EQ(record.Open(engine::kOpenSnapshot, "parts", engine::kReadOnly), DBERR_NONE);
}

TEST_F(Recordsets, OpenTableDescribesTheFieldsInOrder) {
    QDDatabaseRecordSnp record;
    ASSERT_EQ(record.OpenTable(&connection_, "parts"), DBERR_NONE);
    const QDFieldInformation& fields = record.fieldInformation;
    struct Field {
        const char* name;
        int32_t type;
    };
    // Type codes in the order of the CREATE TABLE columns. For example, name TEXT(50) gives 10 and
    // price CURRENCY gives 5.
    const Field want[] = {{"id", 4},       {"name", 10},   {"price", 5}, {"changed", 8},
                          {"drawing", 11}, {"stocked", 1}, {"note", 12}, {"code", 15}};
    // Has to stop the test on a mismatch, because the loop runs to fieldCount and would read past
    // the end of want if the table reported more fields.
    ASSERT_EQ(fields.fieldCount, static_cast<int32_t>(std::size(want)));
    for (int32_t i = 0; i < fields.fieldCount; ++i) {
        SCOPED_TRACE(want[i].name);
        EXPECT_STREQ(fields.fieldNames[i], want[i].name);
        EXPECT_EQ(fields.fieldTypes[i], want[i].type);
    }
    // Left open on the first record, as a read-only snapshot.
    EXPECT_EQ(record.openType, engine::kOpenSnapshot);
    ASSERT_TRUE(record.recordset->IsOpen());
    EXPECT_FALSE(record.recordset->IsBOF());
    // Currency is shown with four decimals, so the stored 2.5 reads 2.5000.
    EXPECT_EQ(record.recordset->GetFieldValue("price").ToString(), "2.5000");
    EXPECT_FALSE(record.recordset->CanUpdate());
    EXPECT_THROW(record.recordset->Edit(), engine::EngineException);

    // A second OpenTable is turned away before it touches the description, so the eight fields of
    // the first one are still there.
    EXPECT_EQ(record.OpenTable(&connection_, "parts"), DBERR_DB_ALREADY_OPEN);
    EXPECT_EQ(record.fieldInformation.fieldCount, 8);
}

TEST_F(Recordsets, OpenTableFailuresLeaveNoDescription) {
    QDDatabaseRecordSnp missing;
    EXPECT_EQ(missing.OpenTable(&connection_, "missing"), DBERR_DB_RECORDSET_OPEN);
    EXPECT_EQ(missing.fieldInformation.fieldCount, 0);
    EXPECT_EQ(missing.fieldInformation.fieldNames, nullptr);

    QDDatabaseRecordSnp none;
    // OpenTable gives one code for a null connection and for a closed one, although Create tells
    // the two apart.
    EXPECT_EQ(none.OpenTable(nullptr, "parts"), DBERR_DB_NOT_READY);

    QDDatabase closed;
    QDDatabaseRecordSnp unready;
    EXPECT_EQ(unready.OpenTable(&closed, "parts"), DBERR_DB_NOT_READY);
    EXPECT_EQ(unready.fieldInformation.fieldCount, 0);
}

// A wrapper may outlive the close of its connection's database.
TEST_F(Recordsets, WrapperOutlivesTheCloseOfItsDatabase) {
    // Held by pointer so that the wrapper can be destroyed at a chosen moment, after its database
    // has closed. Until then its recordset pointer stays valid and merely reports that it is
    // closed.
    auto record = std::make_unique<QDDatabaseRecordSnp>();
    ASSERT_EQ(record->OpenTable(&connection_, "parts"), DBERR_NONE);
    EXPECT_EQ(connection_.CloseDatabase(), DBERR_NONE);
    EXPECT_FALSE(record->recordset->IsOpen());
    record.reset();
}

TEST(FieldInformation, SetFieldReplacesAndSetSizeStartsAfresh) {
    QDFieldInformation fields;
    EXPECT_EQ(fields.fieldCount, 0);
    EXPECT_EQ(fields.fieldNames, nullptr);
    EXPECT_EQ(fields.fieldTypes, nullptr);

    ASSERT_EQ(fields.SetSize(3), DBERR_NONE);
    ASSERT_EQ(fields.fieldCount, 3);
    for (int32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(fields.fieldNames[i], nullptr);
        EXPECT_EQ(fields.fieldTypes[i], 0);
    }
    EXPECT_EQ(fields.SetField(1, "first", 4), DBERR_NONE);
    EXPECT_EQ(fields.SetField(1, "second name", 10), DBERR_NONE);
    EXPECT_STREQ(fields.fieldNames[1], "second name");
    EXPECT_EQ(fields.fieldTypes[1], 10);
    // The argument points at the very name being replaced, so the new copy must be made before the
    // old storage is freed or overwritten.
    EXPECT_EQ(fields.SetField(1, fields.fieldNames[1], 12), DBERR_NONE);  // its own name
    EXPECT_STREQ(fields.fieldNames[1], "second name");
    // A null name is stored as an empty string, which keeps a field that was set apart from one
    // that was not, whose name is null.
    EXPECT_EQ(fields.SetField(0, nullptr, 1), DBERR_NONE);
    EXPECT_STREQ(fields.fieldNames[0], "");

    // Outside the array nothing is written.
    EXPECT_EQ(fields.SetField(3, "past", 4), DBERR_BUFFER_SIZE);
    EXPECT_EQ(fields.SetField(-1, "before", 4), DBERR_BUFFER_SIZE);

    // SetSize is no resize that keeps contents: going from 3 to 2 drops even the names at 0 and 1,
    // which would still fit.
    ASSERT_EQ(fields.SetSize(2), DBERR_NONE);
    EXPECT_EQ(fields.fieldNames[0], nullptr);
    EXPECT_EQ(fields.fieldNames[1], nullptr);

    // Zero and negative counts succeed and give an empty description with null arrays, so index 0
    // is already out of range.
    for (int32_t count : {0, -5}) {
        EXPECT_EQ(fields.SetSize(count), DBERR_NONE);
        EXPECT_EQ(fields.fieldCount, 0);
        EXPECT_EQ(fields.fieldNames, nullptr);
        EXPECT_EQ(fields.SetField(0, "none", 4), DBERR_BUFFER_SIZE);
    }
    // This many names would need about 16 GiB of eight-byte pointers alone. The failure comes back
    // as a code, and the description is left empty, with no count that lacks its arrays.
    EXPECT_EQ(fields.SetSize(INT32_MAX), DBERR_NO_MEMORY);
    EXPECT_EQ(fields.fieldCount, 0);
    EXPECT_EQ(fields.fieldNames, nullptr);
    EXPECT_EQ(fields.fieldTypes, nullptr);
}

}  // namespace
}  // namespace qdprojectdb::testing
