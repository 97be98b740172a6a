// Reading a database through the public classes leaves it as it was: its
// bytes, its journal mode and its folder. A write-protected file or folder is
// still read; what is no regular file is refused at once.
#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qdprojectdb/qdprojectdb.h"
#include "qdprojectdb/qdprojectdb.hpp"

#include "database/fixtures.h"
#include "support/testing.h"
#include "testutil/temp_folder.h"

namespace qdprojectdb::testing {
namespace {

constexpr char kFill[] =
    "CREATE TABLE parts (id INTEGER, name TEXT);"
    "INSERT INTO parts VALUES (1, 'one'), (2, 'two'), (3, 'three')";
const std::vector<std::string> kNames = {"one", "two", "three"};

// The names in a folder, sorted.
std::vector<std::string> Entries(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The name column of parts, read as a host reads it: a connection, then a
// snapshot of the table walked to its end. Empty when a step fails.
std::vector<std::string> ReadParts(const std::string& path) {
    QDDatabase connection;
    if (connection.OpenDatabase(path.c_str(), "") != DBERR_NONE) return {};
    QDDatabaseRecordSnp record;
    if (record.OpenTable(&connection, "parts") != DBERR_NONE) return {};
    std::vector<std::string> names;
    for (engine::Recordset& rows = *record.recordset; !rows.IsEOF(); rows.MoveNext()) {
        names.push_back(rows.GetFieldValue("name").ToString());
    }
    return names;
}

// Runs body in a child process as a user that the file modes bind (root
// bypasses them, so the superuser's child becomes "nobody"). The child's exit
// status: 0 when body returned true, 1 when false, 2 when the user could not
// be changed or cannot read the file at path at all.
int RunBoundByFileModes(const std::string& path, const std::function<bool()>& body) {
    namespace support = platform::test_support;
    if (!support::CanRunFunctionsInChildren()) return 2;
    support::ChildProcess child;
    if (!child.Start([&] {
            if (!support::DropSuperuser() || !support::MayRead(path)) return 2;
            return body() ? 0 : 1;
        })) {
        return -1;
    }
    return child.Wait();
}

class Reading : public ::testing::Test {
protected:
    // An empty registry of the test's own: database names stand as given.
    void SetUp() override { ASSERT_EQ(QDRegistryUseFile(registry_.Join("HKLM.reg").c_str()), 0); }
    void TearDown() override { (void)QDRegistryUseFile(nullptr); }

    TempFolder registry_;
    TempFolder folder_;
};

// A file made by another program in rollback-journal mode: the table object
// and the connection read it; while a snapshot is open a writer is held off
// and the snapshot's rows stay as they were; afterwards the file's bytes and
// its folder are exactly as before (no switch to WAL, no -wal, -shm or
// journal left).
TEST_F(Reading, RollbackJournalDatabaseIsLeftAsItWas) {
    const std::string path = folder_.Join("Other.mdb");
    ASSERT_EQ(RunOther(path, kFill), SQLITE_OK);
    const std::string bytes = ReadFile(path);
    ASSERT_EQ(bytes.substr(18, 2), "\x01\x01");  // rollback journal
    const std::vector<std::string> entries = Entries(folder_.path());

    {
        QDDatabaseSnpTable table;
        ASSERT_EQ(table.InitDatabaseSnpTable(path.c_str(), "parts"), DBERR_NONE);
        EXPECT_EQ(RunOther(path, "UPDATE parts SET name = 'changed'"), SQLITE_BUSY);
        std::vector<std::string> names;
        engine::Recordset& rows = *table.record->recordset;
        for (rows.MoveFirst(); !rows.IsEOF(); rows.MoveNext()) {
            names.push_back(rows.GetFieldValue("name").ToString());
        }
        EXPECT_EQ(names, kNames);
    }
    EXPECT_EQ(ReadParts(path), kNames);

    EXPECT_TRUE(ReadFile(path) == bytes) << "the file changed";
    EXPECT_EQ(Entries(folder_.path()), entries);
}

// A rollback-journal file of another program and a WAL file of this library,
// each write-protected itself (in a folder the reader may write) and in a
// write-protected folder, are read, and left as they were with their folder.
TEST_F(Reading, WriteProtectedFilesAndFoldersAreRead) {
    struct Case {
        const char* name;
        bool ours;  // made by this library, in WAL mode
        std::filesystem::perms file;
        std::filesystem::perms folder;
    };
    using std::filesystem::perms;
    const perms readOnly = perms::owner_read | perms::group_read | perms::others_read;
    const perms readWrite =
        readOnly | perms::owner_write | perms::group_write | perms::others_write;
    const perms open = perms::all;
    const perms listOnly = readOnly | perms::owner_exec | perms::group_exec | perms::others_exec;
    const Case cases[] = {
        {"rollback, read-only file", false, readOnly, open},
        {"rollback, read-only folder", false, readWrite, listOnly},
        {"WAL, read-only file", true, readOnly, open},
        {"WAL, read-only folder", true, readWrite, listOnly},
    };
    std::filesystem::permissions(folder_.path(), open);  // the child may reach it
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = folder_.Join(c.name);
        MakeFolders(folder);
        const std::string path = folder + Sep("/Parts.mdb");
        if (c.ours) {
            MakeDatabase(path, kFill);
        } else {
            ASSERT_EQ(RunOther(path, kFill), SQLITE_OK);
        }
        const std::string bytes = ReadFile(path);
        std::filesystem::permissions(path, c.file);
        std::filesystem::permissions(folder, c.folder);

        const int status = RunBoundByFileModes(path, [&] { return ReadParts(path) == kNames; });
        if (status == 2) GTEST_SKIP() << "no user bound by file modes can reach the file";
        EXPECT_EQ(status, 0);
        EXPECT_TRUE(ReadFile(path) == bytes) << "the file changed";
        EXPECT_EQ(Entries(folder), std::vector<std::string>{"Parts.mdb"});
    }
}

// A FIFO would hold the open until a writer came; a folder and a device are no
// database either. Each fails at once, with the cause kept for the host.
TEST_F(Reading, WhatIsNoRegularFileFailsAtOnce) {
    const std::string fifo = folder_.Join("pipe.mdb");
    if (!platform::test_support::HasFifos()) GTEST_SKIP() << "no FIFOs on this system";
    ASSERT_TRUE(platform::test_support::MakeFifo(fifo));
    const std::string folder = folder_.Join("folder.mdb");
    MakeFolders(folder);
    struct Case {
        std::string path;
        const char* cause;
    } cases[] = {
        {fifo, ": is not a regular file"},
        {folder, ": is a folder"},
        {"/dev/null", ": is not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        QDDatabase connection;
        EXPECT_EQ(connection.OpenDatabase(c.path.c_str(), ""), DBERR_DB_OPEN);
        char text[512] = {};
        int32_t size = sizeof text;
        ASSERT_EQ(QDGetLastErrorText(text, &size), DBERR_NONE);
        EXPECT_NE(std::string(text).find(c.path + c.cause), std::string::npos) << text;
        QDDatabaseSnpTable table;
        EXPECT_EQ(table.InitDatabaseSnpTable(c.path.c_str(), "parts"), DBERR_DB_OPEN);
    }
}

}  // namespace
}  // namespace qdprojectdb::testing
