// qdproj exec: one statement on a copy of a Jet file and on a SQLite file,
// the count it prints, the rows it leaves (read back with qdproj table), and
// its refusals, which change nothing.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "qdprojectdb/qdprojectdb.hpp"

#include "testutil/temp_folder.h"
#include "tool_runner.h"

namespace qdprojectdb::testing {
namespace {

namespace fs = std::filesystem;

// The cases share one file and build on each other, so their order matters. The first insert adds
// data 'new', the update then finds 'new' and 'stuff' and counts 2, and the second insert of 'new'
// fails on the UNIQUE column.
TEST(QdprojExec, RunsOneStatementAndPrintsItsCount) {
    const fs::path corpus = fs::path(QD_JET_DATA_DIR) / "corpus";
    TempFolder folder;
    const std::string sqlite = folder.Join("t.db");
    {
        // The inner block destroys this object before the file is read as bytes and passed to the
        // tool.
        engine::Database database;
        database.Create(sqlite.c_str(), ";LANGID=0x0409;CP=1252;COUNTRY=0", 0x20);
        database.Execute(
            "CREATE TABLE TableUnique1_temp (row TEXT(50), data TEXT(50) UNIQUE);"
            "INSERT INTO TableUnique1_temp VALUES ('a', 'stuff'), ('b', 'more')");
    }
    std::vector<std::string> files = {sqlite};
    // Without the corpus folder the test still runs, on the SQLite file alone.
    if (fs::is_directory(corpus)) {
        files.push_back(folder.Join("unique.mdb"));
        // The same cases run on this copy, so its table needs exactly one row with data 'stuff'
        // and none with 'new' or 'none' beforehand.
        WriteFile(files.back(), ReadFile((corpus / "testIndexPropertiesV2003.mdb").string()));
    }
    const struct {
        const char* sql;
        int exitCode;
        const char* output;  // in stdout, or in stderr for a failure
    } cases[] = {
        {"INSERT INTO TableUnique1_temp VALUES ('n1', 'new')", 0, "1 row changed\n"},
        {"UPDATE TableUnique1_temp SET row = row || '+' WHERE data IN ('new', 'stuff')", 0,
         "2 rows changed\n"},
        {"DELETE FROM TableUnique1_temp WHERE data = 'none'", 0, "0 rows changed\n"},
        {"INSERT INTO TableUnique1_temp VALUES ('n2', 'new')", 1, "DBERR_WRITE"},
        {"UPDATE TableUnique1_temp SET nosuch = 1", 1, "nosuch"},
    };
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        for (const auto& c : cases) {
            // Taken afresh for each case, because earlier successful statements have already
            // changed the file.
            const std::string before = ReadFile(file);
            const ToolRun run = RunQdproj({"exec", file, c.sql});
            EXPECT_EQ(run.exitCode, c.exitCode) << c.sql << "\n" << run.err;
            // Success must match stdout exactly; a failure only needs the text somewhere in
            // stderr, but must leave every byte as it was.
            if (c.exitCode == 0) {
                EXPECT_EQ(run.out, c.output) << c.sql;
            } else {
                EXPECT_NE(run.err.find(c.output), std::string::npos) << c.sql << "\n" << run.err;
                EXPECT_EQ(ReadFile(file), before) << c.sql;
            }
        }
        // 'n1' became 'n1+' through two separate runs, so finding it shows that both the insert
        // and the update were stored.
        const ToolRun table = RunQdproj({"table", file, "TableUnique1_temp", "--csv"});
        EXPECT_NE(table.out.find("n1+,new"), std::string::npos) << table.out;
        EXPECT_EQ(table.out.find("n2"), std::string::npos) << table.out;
    }
}

TEST(QdprojExec, RefusesWhatItCannotRun) {
    TempFolder folder;
    const ToolRun missing = RunQdproj({"exec", folder.Join("none.mdb"), "DELETE FROM t"});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.err.find("DBERR_DB_OPEN"), std::string::npos) << missing.err;
    // The file is missing here too, so getting 2 instead of 1 shows that the absent statement is
    // reported ahead of the failed open.
    EXPECT_EQ(RunQdproj({"exec", folder.Join("none.mdb")}).exitCode, 2);  // no statement

    const fs::path jet = fs::path(QD_JET_DATA_DIR) / "corpus" / "delTestV2000.mdb";
    // The checks above need no Jet data, so they run even when the rest is skipped.
    if (!fs::exists(jet)) GTEST_SKIP() << "no Jet test data";
    const std::string copy = folder.Join("del.mdb");
    WriteFile(copy, ReadFile(jet.string()));
    const ToolRun ddl = RunQdproj({"exec", copy, "DROP TABLE \"Table\""});
    EXPECT_EQ(ddl.exitCode, 1);
    EXPECT_NE(ddl.err.find("CREATE, ALTER and DROP"), std::string::npos) << ddl.err;
    // Only the refused statement has touched the copy, so it must still equal its source.
    EXPECT_EQ(ReadFile(copy), ReadFile(jet.string()));
}

}  // namespace
}  // namespace qdprojectdb::testing
