// qdproj schema: the fields and indexes of every table, and --sql, whose
// statements make an empty SQLite copy (through the sqlite3 shell when it
// is installed, and through the library) whose tables read back with the
// same fields and keys: for every Jet test file and for a SQLite file whose
// names hold quotes, brackets and blanks.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "qdprojectdb/qdprojectdb.hpp"

#include "testutil/temp_folder.h"
#include "tool_runner.h"

namespace qdprojectdb::testing {
namespace {

namespace fs = std::filesystem;

// The user tables of a database file with their definitions.
std::vector<engine::TableSchema> SchemasOf(const std::string& path) {
    engine::Database database;
    database.Open(path.c_str());
    std::vector<engine::TableSchema> schemas;
    const int count = database.GetTableDefCount();
    for (int i = 0; i < count; ++i) {
        engine::TableDefInfo info;
        database.GetTableDefInfo(i, &info);
        if ((info.attributes & engine::kSystemObject) == engine::kSystemObject) continue;
        schemas.emplace_back();
        database.GetTableSchema(info.name.c_str(), &schemas.back());
    }
    return schemas;
}

// What a copy must keep of a table: the fields with required (a Decimal reads back as a
// Double that keeps its precision and scale in its declared type) and the
// keys of the indexes, whose names SQLite may give anew.
using FieldKept = std::tuple<std::string, int, int, int, int, bool, bool>;
using IndexKept = std::tuple<std::vector<std::pair<std::string, bool>>, bool, bool, bool>;
struct TableKept {
    std::string name;
    std::vector<FieldKept> fields;
    std::set<IndexKept> indexes;
    bool operator==(const TableKept& other) const {
        return std::tie(name, fields, indexes) == std::tie(other.name, other.fields, other.indexes);
    }
};

std::vector<TableKept> Kept(const std::vector<engine::TableSchema>& schemas) {
    std::vector<TableKept> tables;
    for (const engine::TableSchema& schema : schemas) {
        TableKept table{schema.name, {}, {}};
        for (const engine::FieldSchema& f : schema.fields) {
            const bool decimal = f.type == engine::kTypeDecimal;
            table.fields.emplace_back(f.name, decimal ? engine::kTypeDouble : f.type,
                                      decimal ? 8 : f.size, f.precision, f.scale, f.autoNumber,
                                      f.required);
        }
        for (const engine::IndexSchema& index : schema.indexes) {
            std::vector<std::pair<std::string, bool>> keys;
            for (const engine::IndexFieldSchema& key : index.fields) {
                keys.emplace_back(key.name, key.descending);
            }
            table.indexes.emplace(keys, index.unique, index.primary, index.ignoreNulls);
        }
        tables.push_back(std::move(table));
    }
    return tables;
}

bool HaveSqliteShell() {
#if defined(_WIN32)
    return false;
#else
    return std::system("sqlite3 -version > /dev/null 2>&1") == 0;
#endif
}

// The copies that --sql makes of path: through the library, and through the
// sqlite3 shell when it is installed.
void ExpectCopiesKeepTheTables(const std::string& path, const TempFolder& folder) {
    ToolRun sql = RunQdproj({"schema", "--sql", path});
    ASSERT_EQ(sql.exitCode, 0) << sql.err;
    ASSERT_EQ(sql.err, "");
    const std::vector<TableKept> want = Kept(SchemasOf(path));

    const std::string byLibrary = folder.Join("library.db");
    fs::remove(byLibrary);
    {
        engine::Database copy;
        copy.Create(byLibrary.c_str(), ";LANGID=0x0409;CP=1252;COUNTRY=0", 0x20);
        copy.Execute(sql.out.c_str());
    }
    EXPECT_EQ(Kept(SchemasOf(byLibrary)), want) << sql.out;

    if (!HaveSqliteShell()) return;
    const std::string script = folder.Join("schema.sql");
    const std::string byShell = folder.Join("shell.db");
    fs::remove(byShell);
    std::ofstream(script, std::ios::binary) << sql.out;
    ASSERT_EQ(std::system(("sqlite3 -bail '" + byShell + "' < '" + script + "'").c_str()), 0);
    EXPECT_EQ(Kept(SchemasOf(byShell)), want) << sql.out;
}

TEST(QdprojSchema, SqlOfEveryJetTestFileMakesAnEmptyCopy) {
    const fs::path corpus = fs::path(QD_JET_DATA_DIR) / "corpus";
    if (!fs::is_directory(corpus)) GTEST_SKIP() << "no Jet test data in " << corpus.string();
    TempFolder folder;
    size_t files = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(corpus)) {
        if (entry.path().filename() == "password.mdb") continue;  // no user tables
        SCOPED_TRACE(entry.path().filename().string());
        ExpectCopiesKeepTheTables(entry.path().string(), folder);
        ++files;
    }
    EXPECT_GT(files, 0u);
}

// Names that SQL must quote, indexes of two tables with one name, a
// partial index of the form an index that ignores nulls takes, a default
// that is no literal.
TEST(QdprojSchema, HostileNamesAreQuotedAndKeysKept) {
    TempFolder folder;
    const std::string path = folder.Join("hostile.db");
    {
        engine::Database database;
        database.Create(path.c_str(), ";LANGID=0x0409;CP=1252;COUNTRY=0", 0x20);
        database.Execute(
            "CREATE TABLE \"we\"\"ird [t]\" (\"a b\" TEXT(10) NOT NULL DEFAULT 'x''y',"
            " \"c;d\" LONG DEFAULT (1 + 2), \"--e\" NUMERIC(28,0), PRIMARY KEY (\"c;d\", \"a b\"));"
            "CREATE TABLE second (n COUNTER, m TEXT);"
            "CREATE UNIQUE INDEX \"k\"\"1\" ON \"we\"\"ird [t]\" (\"--e\" DESC);"
            "CREATE INDEX second_n ON second (m) WHERE \"m\" IS NOT NULL;");
    }
    ExpectCopiesKeepTheTables(path, folder);

    ToolRun text = RunQdproj({"schema", path, "WE\"IRD [T]"});
    EXPECT_EQ(text.exitCode, 0) << text.err;
    EXPECT_EQ(text.out,
              "we\"ird [t]\n"
              "  a b  Text    10  required  default 'x''y'\n"
              "  c;d  Long     4  default 1 + 2\n"
              "  --e  Double   8  (28,0)\n"
              "  index sqlite_autoindex_we\"ird [t]_1 (c;d, a b)  primary  unique  required\n"
              "  index k\"1 (--e desc)  unique\n"
              "1 table\n");
    ToolRun sql = RunQdproj({"schema", "--sql", path, "second"});
    EXPECT_EQ(sql.out,
              "CREATE TABLE \"second\" (\n"
              "  \"n\" COUNTER,\n"
              "  \"m\" TEXT\n"
              ");\n"
              "CREATE INDEX \"second_n\" ON \"second\" (\"m\") WHERE \"m\" IS NOT NULL;\n");
    ToolRun missing = RunQdproj({"schema", path, "nothing"});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.err.find("no table named nothing"), std::string::npos) << missing.err;
}

}  // namespace
}  // namespace qdprojectdb::testing
