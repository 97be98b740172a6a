// qdproj table and tables on small databases made through the engine
// classes: field names and types, every row in each format, and the codes
// of files and tables that do not open.

#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "qdprojectdb/qdprojectdb.hpp"

#include "support/testing.h"
#include "testutil/code_page_scope.h"
#include "testutil/host_text.h"
#include "testutil/hostile_queries.h"
#include "testutil/temp_folder.h"
#include "tool_runner.h"

namespace qdprojectdb::testing {
namespace {

using ::testing::HasSubstr;

constexpr const char* kKey = "SOFTWARE\\ORVANTEC\\QuorvexLink\\CurrentVersion";

void MakeDatabase(const std::string& path, const std::vector<std::string>& statements) {
    engine::Database database;
    database.Create(path.c_str(), ";LANGID=0x0409;CP=1252;COUNTRY=0", 0x20);
    for (const std::string& sql : statements) database.Execute(sql.c_str());
    database.Close();
}

// A project database folder with Parts.mdb in it, named by a registry file.
class QdprojDatabase : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string install = folder_.Join("install") + Sep("/");
        MakeFolders(install + "ProjectDataBase");
        absolute_ = install + "ProjectDataBase/Parts.mdb";
        MakeDatabase(absolute_,
                     {"CREATE TABLE Parts(id INTEGER, name TEXT, price CURRENCY, weight DOUBLE, "
                      "stocked BOOLEAN, added DATETIME, code BINARY)",
                      "INSERT INTO Parts VALUES(1, 'bolt, M6', 0.12, 4.5, 1, 45413.5, x'00ff10')",
                      "INSERT INTO Parts VALUES(2, 'nut \"A\"', 0.05, NULL, 0, 45414, NULL)",
                      "CREATE TABLE Empty(n INTEGER)"});
        registry_ = folder_.Join("HKLM.reg");
        ToolRun set =
            RunQdproj({"--registry", registry_, "reg", "set", kKey, "InstallPath", install});
        ASSERT_EQ(set.exitCode, 0) << set.err;
    }

    ToolRun Run(std::vector<std::string> args) {
        args.insert(args.begin(), {"--registry", registry_});
        return RunQdproj(args);
    }

    TempFolder folder_;
    std::string registry_;
    std::string absolute_;
};

TEST_F(QdprojDatabase, TablePrintsFieldsAndRowsInEachFormat) {
    struct Case {
        const char* name;
        std::vector<std::string> options;
        std::string want;
    };
    const Case cases[] = {
        {"table",
         {},
         "id    name      price     weight  stocked  added                code\n"
         "Long  Text      Currency  Double  Boolean  Date                 Binary\n"
         "----  --------  --------  ------  -------  -------------------  ------\n"
         "   1  bolt, M6    0.1200     4.5     True  2024-05-01 12:00:00  00ff10\n"
         "   2  nut \"A\"     0.0500  (null)    False  2024-05-02 00:00:00  (null)\n"
         "2 rows\n"},
        {"csv",
         {"--csv"},
         "id,name,price,weight,stocked,added,code\n"
         "1,\"bolt, M6\",0.1200,4.5,True,2024-05-01 12:00:00,00ff10\n"
         "2,\"nut \"\"A\"\"\",0.0500,,False,2024-05-02 00:00:00,\n"},
        {"json",
         {"--json"},
         "{\"table\": \"Parts\", \"fields\": [{\"name\": \"id\", \"type\": 4, \"typeName\": "
         "\"Long\"}, {\"name\": \"name\", \"type\": 10, \"typeName\": \"Text\"}, {\"name\": "
         "\"price\", \"type\": 5, \"typeName\": \"Currency\"}, {\"name\": \"weight\", \"type\": "
         "7, \"typeName\": \"Double\"}, {\"name\": \"stocked\", \"type\": 1, \"typeName\": "
         "\"Boolean\"}, {\"name\": \"added\", \"type\": 8, \"typeName\": \"Date\"}, {\"name\": "
         "\"code\", \"type\": 9, \"typeName\": \"Binary\"}],\n"
         " \"rows\": [\n"
         "  [1, \"bolt, M6\", 0.1200, 4.5, true, \"2024-05-01 12:00:00\", \"00ff10\"],\n"
         "  [2, \"nut \\\"A\\\"\", 0.0500, null, false, \"2024-05-02 00:00:00\", null]\n"
         " ]}\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The same table by its name in the project database folder and by its path.
        for (const std::string& file : {std::string("Parts.mdb"), absolute_}) {
            std::vector<std::string> args = {"table", file, "Parts"};
            args.insert(args.end(), c.options.begin(), c.options.end());
            ToolRun run = Run(args);
            EXPECT_EQ(run.exitCode, 0) << run.err;
            EXPECT_EQ(run.err, "");
            EXPECT_EQ(run.out, c.want);
        }
    }
}

TEST_F(QdprojDatabase, EmptyTableShowsItsFields) {
    EXPECT_EQ(Run({"table", "Parts.mdb", "Empty"}).out, "n\nLong\n----\n0 rows\n");
    EXPECT_EQ(Run({"table", "Parts.mdb", "Empty", "--csv"}).out, "n\n");
    EXPECT_EQ(Run({"table", "Parts.mdb", "Empty", "--json"}).out,
              "{\"table\": \"Empty\", \"fields\": [{\"name\": \"n\", \"type\": 4, \"typeName\": "
              "\"Long\"}],\n \"rows\": []}\n");
}

TEST_F(QdprojDatabase, TablesListsThemInTheOrderTheyWereMade) {
    ToolRun run = Run({"tables", "Parts.mdb"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    std::vector<std::string> lines;
    for (size_t start = 0, end; (end = run.out.find('\n', start)) != std::string::npos;
         start = end + 1) {
        lines.push_back(run.out.substr(start, end - start));
    }
    // The new database keeps its creation settings in a table of its own.
    ASSERT_GE(lines.size(), 3u) << run.out;
    EXPECT_THAT(lines, ::testing::IsSupersetOf({"Parts", "Empty"}));
    EXPECT_EQ(lines.back(), std::to_string(lines.size() - 1) + " tables");
    EXPECT_EQ(Run({"tables", absolute_}).out, run.out);
}

TEST_F(QdprojDatabase, SchemaPrintsTheFieldsOfEveryTableButTheEnginesOwn) {
    const std::string want =
        "Parts\n"
        "  id       Long        4\n"
        "  name     Text      255\n"
        "  price    Currency    8\n"
        "  weight   Double      8\n"
        "  stocked  Boolean     1\n"
        "  added    Date        8\n"
        "  code     Binary    255\n"
        "Empty\n"
        "  n  Long  4\n"
        "2 tables\n";
    for (const std::string& file : {std::string("Parts.mdb"), absolute_}) {
        SCOPED_TRACE(file);
        ToolRun run = Run({"schema", file});
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.out, want);
    }
}

// A password reaches the open through OpenDatabase, for a relative file too;
// a file without a password opens with any.
TEST_F(QdprojDatabase, PasswordGoesToTheOpenOfEveryDatabaseCommand) {
    const std::vector<std::vector<std::string>> commands = {
        {"table", "Parts.mdb", "Parts"},
        {"table", "Parts.mdb", "Parts", "--csv"},
        {"tables", "Parts.mdb"},
        {"schema", "Parts.mdb"},
    };
    for (const std::vector<std::string>& command : commands) {
        SCOPED_TRACE(command[0]);
        const std::string want = Run(command).out;
        for (const std::string& file : {std::string("Parts.mdb"), absolute_}) {
            std::vector<std::string> args = command;
            args[1] = file;
            args.insert(args.begin(), {"--password", "s3cret; x"});  // before the command too
            ToolRun run = Run(args);
            EXPECT_EQ(run.exitCode, 0) << run.err;
            EXPECT_EQ(run.out, want);
        }
    }
    ToolRun missing = Run({"tables", "None.mdb", "--password=pw"});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_EQ(missing.err, "qdproj: QDDatabase::OpenDatabase: DBERR_DB_OPEN (0x03ff0004): cannot open " +
                               folder_.Join("install") + Sep("/ProjectDataBase/None.mdb: No such file or directory\n"));
    ExpectUsageError(Run({"open", folder_.path(), "P", "--password", "pw"}),
                     "option --password does not apply to this command");
    ExpectUsageError(Run({"tables", "Parts.mdb", "--password"}), "--password needs a value");
}

TEST_F(QdprojDatabase, FilesAndTablesThatDoNotOpenPrintTheirCodes) {
    WriteFile(folder_.Join("install/ProjectDataBase/Text.mdb"), "not a database at all");
    const std::string fifo = folder_.Join("pipe.mdb");
    if (!platform::test_support::HasFifos()) GTEST_SKIP() << "no FIFOs on this system";
    ASSERT_TRUE(platform::test_support::MakeFifo(fifo));
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string err;
    };
    const Case cases[] = {
        {"missing table",
         {"table", "Parts.mdb", "Missing"},
         "qdproj: QDDatabaseSnpTable::InitDatabaseSnpTable: DBERR_DB_RECORDSET_OPEN "
         "(0x03ff0009): cannot prepare the query: no such table: Missing\n"},
        {"missing table by path",
         {"table", absolute_, "Missing"},
         "qdproj: QDDatabaseRecordSnp::OpenTable: DBERR_DB_RECORDSET_OPEN (0x03ff0009): "
         "cannot prepare the query: no such table: Missing\n"},
        {"missing file",
         {"table", "None.mdb", "Parts"},
         "qdproj: QDDatabaseSnpTable::InitDatabaseSnpTable: DBERR_DB_OPEN (0x03ff0004): "
         "cannot open " +
             folder_.Join("install/ProjectDataBase/None.mdb") + ": No such file or directory\n"},
        {"not a database",
         {"tables", "Text.mdb"},
         "qdproj: QDDatabaseSnp::Open: DBERR_DB_OPEN (0x03ff0004): " +
             folder_.Join("install/ProjectDataBase/Text.mdb") + " is not a database\n"},
        {"missing file by path",
         {"tables", folder_.Join("none.mdb")},
         "qdproj: QDDatabase::OpenDatabase: DBERR_DB_OPEN (0x03ff0004): cannot open " +
             folder_.Join("none.mdb") + ": No such file or directory\n"},
        {"FIFO by path",  // refused before it is opened, which would wait for a writer
         {"table", fifo, "Parts"},
         "qdproj: QDDatabase::OpenDatabase: DBERR_DB_OPEN (0x03ff0004): cannot open " + fifo +
             ": is not a regular file\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ToolRun run = Run(c.args);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, c.err);
    }
    EXPECT_FALSE(PathExists(folder_.Join("install/ProjectDataBase/None.mdb")));
    EXPECT_FALSE(PathExists(folder_.Join("none.mdb")));

    ToolRun both = Run({"table", "Parts.mdb", "Parts", "--csv", "--json"});
    EXPECT_EQ(both.exitCode, 2);
    EXPECT_THAT(both.err, HasSubstr("--csv and --json exclude each other"));
    ToolRun noTable = Run({"table", "Parts.mdb"});
    EXPECT_EQ(noTable.exitCode, 2);
    EXPECT_THAT(noTable.err, HasSubstr("usage: qdproj table DBFILE TABLE [--csv|--json]"));
}

// A query that reaches a bound fails with the bound as its cause, from the
// project database folder (the table object) as from a Jet file's path.
TEST_F(QdprojDatabase, QueriesEndAtTheirBounds) {
    for (const auto& [file, table] : {std::pair{std::string("Parts.mdb"), std::string("Parts")},
                                      {ExampleJetFile(), std::string("Table1")}}) {
        for (const HostileQuery& query : HostileQueries(table)) {
            SCOPED_TRACE(file + ": " + query.name);
            ToolRun run = Run({LimitsOption(query.limits), "table", file, query.sql});
            EXPECT_EQ(run.exitCode, 1);
            EXPECT_THAT(run.err, HasSubstr(query.cause));
        }
    }
    ToolRun raised = Run({"--query-limits", "length=300000", "table", "Parts.mdb",
                          "SELECT length(printf('%.*c', 200000, 'x')) AS n"});
    EXPECT_EQ(raised.exitCode, 0) << raised.err;
    EXPECT_THAT(raised.out, HasSubstr("200000"));
    for (const char* wrong : {"steps=-1", "steps", "length=3000000000", "depth=3", "ms=1,"}) {
        ExpectUsageError(Run({"--query-limits", wrong, "tables", "Parts.mdb"}),
                         "--query-limits takes steps=N,ms=N,length=N,heap=N");
    }
}

// Jet files print as SQLite ones do: decimals with every digit, binary in
// hexadecimal, text in the user's encoding.
TEST(QdprojJet, TablesAndTableReadJetFiles) {
    const std::string data = QD_JET_DATA_DIR;
    if (!IsFolder(data + Sep("/corpus"))) GTEST_SKIP() << "no Jet test data in " << data;
    const std::vector<std::string> utf8 = {"LC_ALL=C.UTF-8"};
    ToolRun tables = RunQdproj({"tables", data + Sep("/corpus/testV1997.mdb")}, utf8);
    EXPECT_EQ(tables.exitCode, 0) << tables.err;
    EXPECT_THAT(tables.out, HasSubstr("MSysObjects  (engine's own)\nMSysACEs  (engine's own)\n"));
    EXPECT_THAT(tables.out, HasSubstr("\nTable1\nTable2\n"));

    const std::string types = data + Sep("/corpus/genTypesV2000.mdb");
    ToolRun csv = RunQdproj({"table", types, "AllTypes", "--csv"}, utf8);
    EXPECT_EQ(csv.exitCode, 0) << csv.err;
    EXPECT_THAT(csv.out,
                HasSubstr("id,b,by,i,l,cur,sgl,dbl,dt,bin,txt,txtu,memo,ole,guid,num,num28\n"));
    std::string row =
        "1,False,255,-32768,-2147483648,-922337203685477.5808,1.5,-1,"
        "1900-01-01 00:00:00,00,plain ascii,\xe6\xbc\xa2\xe5\xad\x97\xe4\xbb\xae"
        "\xe5\x90\x8d\xe4\xba\xa4\xe3\x81\x98\xe3\x82\x8a\xe6\x96\x87,short memo,"
        "4c9326bb98,{00000000-0000-0000-0000-000000000000},12345678901234.5678,"
        "9999999999999999999999999999\n";
#if defined(_WIN32)
    // Windows has no UTF-8 locale to choose: qdproj hands text over in the
    // system's ANSI code page, as this process does with no code page set,
    // '?' for each character the code page cannot hold (all of 漢字仮名交じり文
    // in 1252).
    CodePageScope none(0);
    row = HostTextFromUtf8(row);
#endif
    EXPECT_THAT(csv.out, HasSubstr(row));
    ToolRun json = RunQdproj({"table", types, "AllTypes", "--json"}, utf8);
    EXPECT_EQ(json.exitCode, 0) << json.err;
    EXPECT_THAT(json.out, HasSubstr("\"typeName\": \"Decimal\""));
    EXPECT_THAT(json.out, HasSubstr(", -0.0001, -9999999999999999999999999999]"));

    ToolRun damaged = RunQdproj({"table", data + Sep("/damaged/j4-lval-loop-ole.mdb"), "AllTypes"});
    EXPECT_EQ(damaged.exitCode, 1);
    EXPECT_THAT(damaged.err, HasSubstr("engine error 0/11: "));
    EXPECT_THAT(damaged.err, HasSubstr("table \"AllTypes\", page 30: "));
}

// A text that holds a NUL ("AA", NUL, "AA" in the first row of Table1 of the
// Jet 4 index test file) prints whole in every form: its bytes in CSV,
// escaped in JSON and in the table.
TEST(QdprojJet, TextHoldingANulPrintsWhole) {
    const std::string data = QD_JET_DATA_DIR;
    if (!IsFolder(data + Sep("/corpus"))) GTEST_SKIP() << "no Jet test data in " << data;
    const std::string file = data + Sep("/corpus/testIndexCodesV2000-2009.mdb");
    struct Case {
        const char* option;
        std::string row;
    };
    const Case cases[] = {
        {"--csv", std::string("\nrow0,AA\0AA\n", 12)},
        {"--json", "[\"row0\", \"AA\\u0000AA\"]"},
        {"", "\nrow0    AA\\x00AA\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option);
        std::vector<std::string> args = {"table", file, "Table1"};
        if (*c.option != '\0') args.push_back(c.option);
        ToolRun run = RunQdproj(args);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_THAT(run.out, HasSubstr(c.row));
    }
}

}  // namespace
}  // namespace qdprojectdb::testing
