// qdproj table and tables on small databases made through the engine
// classes: field names and types, every row in each format, and the codes
// of files and tables that do not open.

#include <algorithm>
#include <cstdint>
#include <filesystem>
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

// The registry key whose InstallPath value leads the tool to the project database folder. A
// doubled backslash in the literal is one in the key.
constexpr const char* kKey = "SOFTWARE\\ORVANTEC\\QuorvexLink\\CurrentVersion";

// Builds the file through the engine classes, so the tests do not depend on the tool to create
// what it reads. The statements run in the order given, so a table must come before its inserts,
// and the database is closed before the tool opens it.
void MakeDatabase(const std::string& path, const std::vector<std::string>& statements) {
    engine::Database database;
    database.Create(path.c_str(), ";LANGID=0x0409;CP=1252;COUNTRY=0", 0x20);
    for (const std::string& sql : statements) database.Execute(sql.c_str());
    database.Close();
}

std::string Utf8(uint32_t code) {
    std::string bytes;
    if (code < 0x80) {
        bytes += static_cast<char>(code);
    } else if (code < 0x800) {
        bytes += static_cast<char>(0xc0 | (code >> 6));
        bytes += static_cast<char>(0x80 | (code & 0x3f));
    } else if (code < 0x10000) {
        bytes += static_cast<char>(0xe0 | (code >> 12));
        bytes += static_cast<char>(0x80 | ((code >> 6) & 0x3f));
        bytes += static_cast<char>(0x80 | (code & 0x3f));
    } else {
        bytes += static_cast<char>(0xf0 | (code >> 18));
        bytes += static_cast<char>(0x80 | ((code >> 12) & 0x3f));
        bytes += static_cast<char>(0x80 | ((code >> 6) & 0x3f));
        bytes += static_cast<char>(0x80 | (code & 0x3f));
    }
    return bytes;
}

// The text of the JSON string literal whose opening quote is at json[at],
// as a JSON reader decodes it (UTF-8, surrogate pairs joined); *end goes
// past its closing quote. Empty with *end npos for a literal that is not
// well-formed.
std::string DecodeJsonString(const std::string& json, size_t at, size_t* end) {
    *end = std::string::npos;
    if (at >= json.size() || json[at] != '"') return "";
    std::string text;
    const auto hex4 = [&](size_t i, uint32_t* value) {
        if (i + 4 > json.size()) return false;
        *value = static_cast<uint32_t>(std::stoul(json.substr(i, 4), nullptr, 16));
        return true;
    };
    for (size_t i = at + 1; i < json.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(json[i]);
        if (c == '"') {
            *end = i + 1;
            return text;
        }
        if (c < 0x20) return "";  // a control character must be escaped
        if (c != '\\') {
            text += static_cast<char>(c);
            continue;
        }
        if (++i >= json.size()) return "";
        const char e = json[i];
        const std::string simple = "\"\\/bfnrt";
        const std::string meant = "\"\\/\b\f\n\r\t";
        if (simple.find(e) != std::string::npos) {
            text += meant[simple.find(e)];
            continue;
        }
        uint32_t code = 0;
        if (e != 'u' || !hex4(i + 1, &code)) return "";
        i += 4;
        if (code >= 0xd800 && code < 0xdc00) {
            uint32_t low = 0;
            if (i + 2 >= json.size() || json.compare(i + 1, 2, "\\u") != 0 || !hex4(i + 3, &low)) {
                return "";
            }
            code = 0x10000 + ((code - 0xd800) << 10) + (low - 0xdc00);
            i += 6;
        }
        text += Utf8(code);
    }
    return "";
}

// The first value of each row of table --json output, decoded.
std::vector<std::string> FirstValues(const std::string& json) {
    std::vector<std::string> values;
    for (size_t at = json.find("\n  [\""); at != std::string::npos;
         at = json.find("\n  [\"", at + 1)) {
        size_t end = 0;
        values.push_back(DecodeJsonString(json, at + 4, &end));
        if (end == std::string::npos) values.back() = "(not well-formed JSON)";
    }
    return values;
}

// A project database folder with Parts.mdb in it, named by a registry file.
class QdprojDatabase : public ::testing::Test {
protected:
    void SetUp() override {
        // The path ends in a separator because folder and file names are appended to it directly.
        const std::string install = folder_.Join("install") + Sep("/");
        MakeFolders(install + "ProjectDataBase");
        absolute_ = install + "ProjectDataBase/Parts.mdb";
        // Dates are day numbers with the time as a fraction: 45413.5 prints as noon of 2024-05-01
        // and 45414 as the following midnight. The comma and quotes in the names test CSV quoting,
        // the leading zero byte tests the binary column, and the second row has NULL in a number
        // and in a binary field.
        MakeDatabase(absolute_,
                     {"CREATE TABLE Parts(id INTEGER, name TEXT, price CURRENCY, weight DOUBLE, "
                      "stocked BOOLEAN, added DATETIME, code BINARY)",
                      "INSERT INTO Parts VALUES(1, 'bolt, M6', 0.12, 4.5, 1, 45413.5, x'00ff10')",
                      "INSERT INTO Parts VALUES(2, 'nut \"A\"', 0.05, NULL, 0, 45414, NULL)",
                      "CREATE TABLE Empty(n INTEGER)"});
        registry_ = folder_.Join("HKLM.reg");
        ToolRun set =
            RunQdproj({"--registry", registry_, "reg", "set", kKey, "InstallPath", install});
        // A fatal failure in SetUp makes googletest skip the test body, so no test runs without
        // the install path.
        ASSERT_EQ(set.exitCode, 0) << set.err;
    }

    // Puts the registry option in front of the command, so {"tables", F} becomes {"--registry",
    // file, "tables", F}. A relative database name can be resolved just because each run gets this
    // file.
    ToolRun Run(std::vector<std::string> args) {
        args.insert(args.begin(), {"--registry", registry_});
        return RunQdproj(args);
    }

    TempFolder folder_;
    std::string registry_;
    // The full path of the same Parts.mdb that tests also name relatively. Tests compare the two
    // ways of naming it.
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
         "  [1, \"bolt, M6\", \"0.1200\", 4.5, true, \"2024-05-01 12:00:00\", \"00ff10\"],\n"
         "  [2, \"nut \\\"A\\\"\", \"0.0500\", null, false, \"2024-05-02 00:00:00\", null]\n"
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

// The table's options: CSV with another separator and without the names,
// JSON rows as objects, the table's width and header.
TEST_F(QdprojDatabase, TableOptionsShapeTheOutput) {
    struct Case {
        const char* name;
        std::vector<std::string> options;
        std::string want;  // what stdout holds
    };
    const Case cases[] = {
        {"CSV with ';', so that a comma needs no quotes",
         {"--csv", "--separator", ";"},
         "id;name;price;weight;stocked;added;code\n"
         "1;bolt, M6;0.1200;4.5;True;2024-05-01 12:00:00;00ff10\n"
         "2;\"nut \"\"A\"\"\";0.0500;;False;2024-05-02 00:00:00;\n"},
        {"CSV with tabs and no header",
         {"--csv", "--separator=tab", "--no-header"},
         "1\tbolt, M6\t0.1200\t4.5\tTrue\t2024-05-01 12:00:00\t00ff10\n"
         "2\t\"nut \"\"A\"\"\"\t0.0500\t\tFalse\t2024-05-02 00:00:00\t\n"},
        {"JSON rows as objects",
         {"--json", "--json-rows", "objects"},
         "\n  {\"id\": 1, \"name\": \"bolt, M6\", \"price\": \"0.1200\", \"weight\": 4.5, "
         "\"stocked\": true, \"added\": \"2024-05-01 12:00:00\", \"code\": \"00ff10\"},\n"},
        {"table cut at 6 characters, without header",
         {"--max-width", "6", "--no-header"},
         "1  bol...  0.1200     4.5   True  202...  00ff10\n"
         "2  nut...  0.0500  (null)  False  202...  (null)\n"
         "2 rows\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = {"table", "Parts.mdb", "Parts"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        ToolRun run = Run(args);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_THAT(run.out, HasSubstr(c.want));
    }
    const std::pair<std::vector<std::string>, const char*> wrong[] = {
        {{"--separator", ";"}, "--separator is for --csv"},
        {{"--csv", "--separator", "\""}, "--separator is one byte other than a quote"},
        {{"--csv", "--separator", ";;"}, "--separator is one byte"},
        {{"--json", "--json-rows", "rows"}, "--json-rows is objects or arrays"},
        {{"--json-rows", "objects"}, "--json-rows is for --json"},
        {{"--max-width", "2"}, "--max-width is 0 or a number from 4 on"},
        {{"--csv", "--max-width", "8"}, "--max-width is for the table"},
        {{"--header", "--no-header"}, "--header and --no-header exclude each other"},
    };
    for (const auto& [options, message] : wrong) {
        SCOPED_TRACE(message);
        std::vector<std::string> args = {"table", "Parts.mdb", "Parts"};
        args.insert(args.end(), options.begin(), options.end());
        ExpectUsageError(Run(args), message);
    }
}

// A database file named on the command line is the file there: a name that
// holds a separator, or a bare name of a file in the current folder; a bare
// name of no file here lies in the project database folder.
TEST_F(QdprojDatabase, RelativeFilesAreFoundWhereTheyStand) {
    namespace fs = std::filesystem;
    const fs::path here = fs::current_path();
    // A file of the current folder that shadows the project database folder's.
    const std::string bare =
        "qdproj-here-" + std::to_string(reinterpret_cast<uintptr_t>(this)) + ".mdb";
    struct Removed {
        std::string path;
        ~Removed() {
            std::error_code code;
            fs::remove(path, code);
        }
    } removed{(here / bare).string()};
    MakeDatabase(removed.path, {"CREATE TABLE Here(x INTEGER)"});
    MakeDatabase(folder_.Join("install/ProjectDataBase/" + bare),
                 {"CREATE TABLE There(x INTEGER)"});
    EXPECT_THAT(Run({"tables", bare}).out, HasSubstr("\nHere\n"));
    EXPECT_THAT(Run({"table", bare, "Here"}).exitCode, 0);
    // (On another drive there is no relative path to the file.)
    if (const std::string relative = fs::relative(absolute_, here).string(); !relative.empty()) {
        EXPECT_NE(relative.find_first_of("/\\"), std::string::npos) << relative;
        ToolRun byRelativePath = Run({"table", relative, "Parts", "--csv"});
        EXPECT_EQ(byRelativePath.exitCode, 0) << byRelativePath.err;
        EXPECT_EQ(byRelativePath.out, Run({"table", "Parts.mdb", "Parts", "--csv"}).out);
    }
    fs::remove(removed.path);
    EXPECT_THAT(Run({"tables", bare}).out, HasSubstr("\nThere\n"));
}

TEST_F(QdprojDatabase, EmptyTableShowsItsFields) {
    // With no rows the column is as wide as the longest heading: the type name Long gives four
    // dashes under a one-letter field name.
    EXPECT_EQ(Run({"table", "Parts.mdb", "Empty"}).out, "n\nLong\n----\n0 rows\n");
    EXPECT_EQ(Run({"table", "Parts.mdb", "Empty", "--csv"}).out, "n\n");
    // The empty row list closes on its own line, while a filled one has a line for each row.
    EXPECT_EQ(Run({"table", "Parts.mdb", "Empty", "--json"}).out,
              "{\"table\": \"Empty\", \"fields\": [{\"name\": \"n\", \"type\": 4, \"typeName\": "
              "\"Long\"}],\n \"rows\": []}\n");
}

TEST_F(QdprojDatabase, TablesListsThemInTheOrderTheyWereMade) {
    ToolRun run = Run({"tables", "Parts.mdb"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    std::vector<std::string> lines;
    // Cuts the output at each newline. The condition sets end before the body uses it, and text
    // after the last newline would be dropped.
    for (size_t start = 0, end; (end = run.out.find('\n', start)) != std::string::npos;
         start = end + 1) {
        lines.push_back(run.out.substr(start, end - start));
    }
    // The new database keeps its creation settings in a table of its own.
    ASSERT_GE(lines.size(), 3u) << run.out;
    EXPECT_THAT(lines, ::testing::IsSupersetOf({"Parts", "Empty"}));
    // The last line counts the lines before it. With the three lines required above, back() has
    // something to return and the subtraction cannot wrap.
    EXPECT_EQ(lines.back(), std::to_string(lines.size() - 1) + " tables");
    EXPECT_EQ(Run({"tables", absolute_}).out, run.out);
}

TEST_F(QdprojDatabase, SchemaPrintsTheFieldsOfEveryTableButTheEnginesOwn) {
    // The last column is the field's size: 4 for a Long, 8 for a Double, and 255 for Text and
    // Binary declared without a length. Columns are aligned within one table, so Empty is set
    // narrower than Parts. The database's table of creation settings is neither printed nor
    // counted.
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
    // The file is the second word of each command, which lets the loop below replace it by
    // position.
    const std::vector<std::vector<std::string>> commands = {
        {"table", "Parts.mdb", "Parts"},
        {"table", "Parts.mdb", "Parts", "--csv"},
        {"tables", "Parts.mdb"},
        {"schema", "Parts.mdb"},
    };
    for (const std::vector<std::string>& command : commands) {
        SCOPED_TRACE(command[0]);
        // The output without a password is the measure for the runs with one, so a password may
        // not change or add anything in what is printed.
        const std::string want = Run(command).out;
        for (const std::string& file : {std::string("Parts.mdb"), absolute_}) {
            std::vector<std::string> args = command;
            // The file has to be replaced before the insert below, which moves every word two
            // places to the right.
            args[1] = file;
            // The value holds a semicolon and a blank, which would cut it short if it were put
            // unquoted into a semicolon-separated connect string like the one in MakeDatabase. Run
            // then puts the registry option before this pair.
            args.insert(args.begin(), {"--password", "s3cret; x"});  // before the command too
            ToolRun run = Run(args);
            EXPECT_EQ(run.exitCode, 0) << run.err;
            EXPECT_EQ(run.out, want);
        }
    }
    // Here the option follows the command and is joined to its value by an equals sign, so both
    // spellings and both places are covered. The message does not repeat the password.
    ToolRun missing = Run({"tables", "None.mdb", "--password=pw"});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_EQ(missing.err, "qdproj: QDDatabase::OpenDatabase: DBERR_DB_OPEN (0x03ff0004): cannot open " +
                               folder_.Join("install") + Sep("/ProjectDataBase/None.mdb: No such file or directory\n"));
    // The open command works on a project, not on a database file, and refuses the option as a
    // usage error.
    ExpectUsageError(Run({"open", folder_.path(), "P", "--password", "pw"}),
                     "option --password does not apply to this command");
    ExpectUsageError(Run({"tables", "Parts.mdb", "--password"}), "--password needs a value");
}

TEST_F(QdprojDatabase, FilesAndTablesThatDoNotOpenPrintTheirCodes) {
    // This file exists and can be read, so its row gets past the check for a missing file and
    // fails on the content.
    WriteFile(folder_.Join("install/ProjectDataBase/Text.mdb"), "not a database at all");
    const std::string fifo = folder_.Join("pipe.mdb");
    if (!platform::test_support::HasFifos()) GTEST_SKIP() << "no FIFOs on this system";
    ASSERT_TRUE(platform::test_support::MakeFifo(fifo));
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string err;
    };
    // The function named in each message shows the way taken. A table in a relative file goes
    // through QDDatabaseSnpTable, while a full path goes through OpenDatabase and then OpenTable.
    // A file that does not open gives 0x03ff0004 and a missing table gives 0x03ff0009 on both
    // ways.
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
        // Nothing may reach standard output before the failure, not even headings.
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, c.err);
    }
    // SQLite can create a missing file when it opens one, so a failed open must be shown to leave
    // no empty database behind.
    EXPECT_FALSE(PathExists(folder_.Join("install/ProjectDataBase/None.mdb")));
    EXPECT_FALSE(PathExists(folder_.Join("none.mdb")));

    ToolRun both = Run({"table", "Parts.mdb", "Parts", "--csv", "--json"});
    // A wrong command line ends with 2, while a database that fails to open or read ends with 1.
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
    // Currency and decimals as exact strings, which no reader rounds.
    EXPECT_THAT(json.out, HasSubstr(", \"-0.0001\", \"-9999999999999999999999999999\"]"));
    EXPECT_THAT(json.out, HasSubstr(", \"-922337203685477.5808\", 1.5, -1, "));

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
        {"--csv", std::string("\nrow0,\"AA\0AA\"\n", 14)},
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

// Hostile values in every format: each byte as the data holds it in CSV,
// the characters in JSON, escaped for people in the table; and the fields
// after them whole.
TEST_F(QdprojDatabase, HostileValuesInEveryFormat) {
    struct Case {
        const char* name;
        const char* sql;  // the value, as SQL
        std::string csv;  // the CSV field
        std::string json;
        std::string table;
    };
    const Case cases[] = {
        {"U+0080", "CAST(x'c280' AS TEXT)", "\xc2\x80", "\"\\u0080\"", "\\xc2\\x80"},
        {"U+009B, the C1 control sequence introducer", "CAST(x'c29b' AS TEXT)", "\xc2\x9b",
         "\"\\u009b\"", "\\xc2\\x9b"},
        {"NUL inside", "'a' || char(0) || 'b'", std::string("\"a\0b\"", 5), "\"a\\u0000b\"",
         "a\\x00b"},
        {"line break", "'a' || char(13, 10) || 'b'", "\"a\r\nb\"", "\"a\\u000d\\u000ab\"",
         "a\\x0d\\x0ab"},
        {"terminal escape", "char(27) || '[2J'", "\"\x1b[2J\"", "\"\\u001b[2J\"", "\\x1b[2J"},
        {"quote and comma", "'say \"hi\", ok'", "\"say \"\"hi\"\", ok\"", "\"say \\\"hi\\\", ok\"",
         "say \"hi\", ok"},
        {"backslash", "'a\\b'", "a\\b", "\"a\\\\b\"", "a\\\\b"},
        {"bytes that are not UTF-8", "CAST(x'c0af2e4d504d' AS TEXT)", "\xc0\xaf.MPM",
         "\"\\ufffd\\ufffd.MPM\"", "\\xc0\\xaf.MPM"},
        {"characters of other scripts", "'\xe6\xbc\xa2\xd0\x96\xc3\xa4'",
         "\xe6\xbc\xa2\xd0\x96\xc3\xa4", "\"\xe6\xbc\xa2\xd0\x96\xc3\xa4\"",
         "\xe6\xbc\xa2\xd0\x96\xc3\xa4"},
        {"a sum past the largest double",
         "(SELECT sum(x) FROM (SELECT 1e308 AS x UNION ALL "
         "SELECT 1e308))",
         "inf", "\"Infinity\"", "   inf"},  // a Double: to the right of its column
        {"below the smallest double", "-1e308 * 10", "-inf", "\"-Infinity\"", "  -inf"},
    };
    const std::vector<std::string> utf8 = {"LC_ALL=C.UTF-8"};
#if defined(_WIN32)
    GTEST_SKIP() << "Windows has no UTF-8 locale for the text of a database";
#endif
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string sql = std::string("SELECT ") + c.sql + " AS v, 7 AS after";
        ToolRun csv = RunQdproj({"--registry", registry_, "table", absolute_, sql, "--csv"}, utf8);
        EXPECT_EQ(csv.exitCode, 0) << csv.err;
        EXPECT_EQ(csv.out, "v,after\n" + c.csv + ",7\n");
        ToolRun json =
            RunQdproj({"--registry", registry_, "table", absolute_, sql, "--json"}, utf8);
        EXPECT_EQ(json.exitCode, 0) << json.err;
        EXPECT_THAT(json.out, HasSubstr("\n  [" + c.json + ", 7]\n"));
        ToolRun table = RunQdproj({"--registry", registry_, "table", absolute_, sql}, utf8);
        EXPECT_EQ(table.exitCode, 0) << table.err;
        EXPECT_THAT(table.out, HasSubstr("\n" + c.table));
        EXPECT_THAT(table.out, HasSubstr("7\n1 row\n"));
    }
}

// Every character there is (so every character of every code page) reads
// back through --json as it went in, and through --csv byte for byte.
TEST_F(QdprojDatabase, EveryCharacterRoundTripsThroughJsonAndCsv) {
#if defined(_WIN32)
    GTEST_SKIP() << "Windows has no UTF-8 locale for the text of a database";
#endif
    std::string all;
    for (uint32_t code = 1; code < 0x110000; code += code < 0x10000 ? 1 : 0x1001) {
        if (code >= 0xd800 && code <= 0xdfff) continue;  // no characters
        all += Utf8(code);
    }
    const std::string file = folder_.Join("all.mdb");
    std::string hex;
    for (unsigned char byte : all) {
        static constexpr char kDigits[] = "0123456789abcdef";
        hex += kDigits[byte >> 4];
        hex += kDigits[byte & 0x0f];
    }
    MakeDatabase(file,
                 {"CREATE TABLE T(t TEXT)", "INSERT INTO T VALUES(CAST(x'" + hex + "' AS TEXT))"});
    const std::vector<std::string> utf8 = {"LC_ALL=C.UTF-8"};
    ToolRun json = RunQdproj({"table", file, "T", "--json"}, utf8);
    ASSERT_EQ(json.exitCode, 0) << json.err;
    const std::vector<std::string> values = FirstValues(json.out);
    ASSERT_EQ(values.size(), 1u);
    EXPECT_TRUE(values[0] == all)
        << "the characters differ from byte "
        << std::mismatch(all.begin(), all.end(), values[0].begin(), values[0].end()).first -
               all.begin();
    ToolRun csv = RunQdproj({"table", file, "T", "--csv"}, utf8);
    ASSERT_EQ(csv.exitCode, 0) << csv.err;
    std::string quoted;  // the field holds controls and quotes: it is quoted
    for (char c : all) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    EXPECT_TRUE(csv.out == "t\n\"" + quoted + "\"\n");
}

// The Jet 4 file whose Table1 holds "AA", a character, "AA" for each of
// U+0000 to U+00FF reads back each of them through --json.
TEST(QdprojJet, EveryLatinCharacterOfAJetFileRoundTripsThroughJson) {
    const std::string data = QD_JET_DATA_DIR;
    if (!IsFolder(data + Sep("/corpus"))) GTEST_SKIP() << "no Jet test data in " << data;
#if defined(_WIN32)
    GTEST_SKIP() << "Windows has no UTF-8 locale for the text of a database";
#endif
    const std::string file = data + Sep("/corpus/testIndexCodesV2000-2009.mdb");
    ToolRun run = RunQdproj({"table", file, "Table1", "--json"}, {"LC_ALL=C.UTF-8"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    size_t checked = 0;
    for (uint32_t code = 0; code < 0x100; ++code) {
        const std::string row = "[\"row" + std::to_string(code) + "\", ";
        const size_t at = run.out.find(row);
        if (at == std::string::npos) continue;
        size_t end = 0;
        const std::string value = DecodeJsonString(run.out, at + row.size(), &end);
        EXPECT_EQ(value, "AA" + Utf8(code) + "AA") << "row" << code;
        ++checked;
    }
    EXPECT_EQ(checked, 256u);
}

// A value of any size is cut, or written piece by piece, without being
// escaped whole: under a memory limit that holds the value a few times but
// not its escaped text, every format works. Where memory runs out all the
// same, qdproj says so and fails, never aborts.
TEST_F(QdprojDatabase, LargeValuesWithinAMemoryLimit) {
    if (!CanLimitMemory()) GTEST_SKIP() << "no memory limit here";
    // 30 MB of control characters: 120 MB escaped for people, 180 MB as
    // JSON. qdproj needs about 100 MB for it.
    const std::string huge = "SELECT printf('%.*c', 30000000, char(1)) AS v";
    constexpr long kLimit = 200 * 1000;  // kilobytes
    const struct {
        const char* option;
        std::string want;  // the start of what stdout holds
    } cases[] = {
        {"", "v\nMemo\n"},
        {"--csv", "v\n\"\x01\x01\x01"},
        {"--json", "{\"table\": "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.option);
        std::vector<std::string> args = {"--query-limits", "length=0,heap=0", "table", absolute_,
                                         huge};
        if (*c.option != '\0') args.push_back(c.option);
        ToolRun run = RunQdprojWithMemoryLimit(args, kLimit);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.out.rfind(c.want, 0), 0u) << run.out.substr(0, 80);
        if (*c.option == '\0') {
            EXPECT_THAT(run.out, HasSubstr("\n\\x01\\x01\\x01\\x01\\x01\\x01\\x01\\x01\\x01..."
                                           "\n1 row\n"));
        }
    }
    // Three million rows kept for the table's widths outgrow the limit.
    ToolRun tooMany = RunQdprojWithMemoryLimit(
        {"--query-limits", "steps=0,ms=0", "table", absolute_,
         "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c LIMIT 3000000) "
         "SELECT printf('%040d', x) AS v FROM c"},
        200 * 1000);
    EXPECT_EQ(tooMany.exitCode, 1) << tooMany.err;
    EXPECT_THAT(tooMany.err, HasSubstr("out of memory"));
}

}  // namespace
}  // namespace qdprojectdb::testing
