// The Env calls for files handed to a library of their own: the
// exclusive create that database creation relies on, the regular-file test
// and the path that SQLite is given.
#include <string>

#include <gtest/gtest.h>

#include "platform/env.h"
#include "support/testing.h"
#include "testutil/temp_folder.h"

namespace qdprojectdb::platform {
namespace {

using qdprojectdb::testing::MakeFolders;
using qdprojectdb::testing::PathExists;
using qdprojectdb::testing::ReadFile;
using qdprojectdb::testing::TempFolder;
using qdprojectdb::testing::WriteFile;

// Made only where nothing is: an existing file, even an empty or a
// read-only one, is never emptied or replaced, and a folder stays a folder.
TEST(CreateEmptyFile, MakesANewFileAndNeverOverwrites) {
    Env& env = Env::Default();
    TempFolder temp;
    const std::string fresh = temp.Join("new.mdb");
    ASSERT_TRUE(env.CreateEmptyFile("create", fresh));
    EXPECT_TRUE(PathExists(fresh));
    EXPECT_EQ(ReadFile(fresh), "");
    EXPECT_FALSE(env.CreateEmptyFile("create", fresh)) << "a second create of the same file";

    const std::string existing = temp.Join("old.mdb");
    WriteFile(existing, "old content");
    const std::string readOnly = temp.Join("kept.mdb");
    WriteFile(readOnly, "kept");
    ASSERT_TRUE(test_support::SetOwnerWritable(readOnly, false));
    const std::string folder = temp.Join("folder.mdb");
    MakeFolders(folder);
    for (const std::string& path : {existing, readOnly, folder}) {
        SCOPED_TRACE(path);
        const Status made = env.CreateEmptyFile("create", path);
        EXPECT_FALSE(made);
        EXPECT_NE(made.text().find(path), std::string::npos) << made.text();
    }
    EXPECT_EQ(ReadFile(existing), "old content");
    EXPECT_EQ(ReadFile(readOnly), "kept");
    EXPECT_FALSE(env.CreateEmptyFile("create", temp.Join("missing/x.mdb")));
    EXPECT_FALSE(env.CreateEmptyFile("create", std::string("a\0b", 3)));
}

TEST(CheckRegularFile, RefusesWhatIsNoFile) {
    Env& env = Env::Default();
    TempFolder temp;
    WriteFile(temp.Join("file.mdb"), "x");
    MakeFolders(temp.Join("folder.mdb"));
    EXPECT_TRUE(env.CheckRegularFile("open", temp.Join("file.mdb")));
    EXPECT_FALSE(env.CheckRegularFile("open", temp.Join("folder.mdb")));
    EXPECT_FALSE(env.CheckRegularFile("open", temp.Join("missing.mdb")));
    if (test_support::HasFifos()) {
        ASSERT_TRUE(test_support::MakeFifo(temp.Join("pipe.mdb")));
        EXPECT_FALSE(env.CheckRegularFile("open", temp.Join("pipe.mdb")));
    }
}

// ASCII is the same text in every code page and in UTF-8.
TEST(PathForSqlite, KeepsAsciiPaths) {
    Env& env = Env::Default();
    for (const char* path : {"./x.mdb", "/srv/plc/P1/ProjectDB.mdb", "C:\\P1\\x.mdb", ""}) {
        EXPECT_EQ(env.PathForSqlite(path), path);
    }
}

}  // namespace
}  // namespace qdprojectdb::platform
