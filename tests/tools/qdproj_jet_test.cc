// qdproj on Jet files: the tables, the schema, the rows and a query of the
// Jet 3 file kept in examples/data, and a database password given with
// --password (none, wrong, right) on the test data's password file.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testutil/temp_folder.h"
#include "tool_runner.h"

namespace qdprojectdb::testing {
namespace {

namespace fs = std::filesystem;

// Runs qdproj on copies of Jet files and compares exit code, output and error text with fixed
// strings. For each test SetUp builds an install folder with a database folder inside it, copies
// V1997.mdb there and stores the install path in a private registry file. Run puts that registry
// file in front of every command, so a test can give a database by bare name or by full path. The
// expected refusals are built from databases_, because the tool prints the path of the file it
// could not open.
constexpr const char* kKey = "SOFTWARE\\ORVANTEC\\QuorvexLink\\CurrentVersion";

// Copies of the Jet files in a project database folder named by a registry
// file, so that they open by name and by path.
class QdprojJetDatabase : public ::testing::Test {
protected:
    // The database folder has to exist before the copy, since copy_file makes no parent folders.
    // The paths end in a separator because file names are appended to them by plain concatenation.
    void SetUp() override {
        const std::string install = folder_.Join("install") + Sep("/");
        databases_ = install + Sep("ProjectDataBase/");
        fs::create_directories(databases_);
        fs::copy_file(fs::path(QD_EXAMPLES_DATA_DIR) / "testV1997.mdb", databases_ + "V1997.mdb");
        registry_ = folder_.Join("HKLM.reg");
        ToolRun set =
            RunQdproj({"--registry", registry_, "reg", "set", kKey, "InstallPath", install});
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs without
        // InstallPath.
        ASSERT_EQ(set.exitCode, 0) << set.err;
    }

    // Takes the arguments by value, so that the insertion at the front leaves the caller's list as
    // it was.
    ToolRun Run(std::vector<std::string> args) {
        args.insert(args.begin(), {"--registry", registry_});
        return RunQdproj(args);
    }

    // GoogleTest builds a new fixture for each test, so a file that one test copies in is not
    // there for the next.
    TempFolder folder_;
    std::string registry_;
    std::string databases_;
};

TEST_F(QdprojJetDatabase, ReadsTheTablesFieldsAndRowsOfAJetFile) {
    // The file name in args[1] is only a place holder: the loop below replaces it. want is
    // compared with the whole output.
    struct Case {
        std::vector<std::string> args;
        std::string want;
    };
    // The second case writes the table name in lower case and still gets the headings of Table1.
    // The third puts a query where the table name goes: the row "a" has E = 0 and fails E > 0,
    // which leaves one row.
    const Case cases[] = {
        {{"table", "V1997.mdb", "Table1"},
         "A        B          C     D        E          F        G                    H         I\n"
         "Text     Text       Byte  Integer  Long       Double   Date                 Currency  "
         "Boolean\n"
         "-------  ---------  ----  -------  ---------  -------  -------------------  --------  "
         "-------\n"
         "a        b             0        0          0        0  1981-12-12 00:00:00    0.0000  "
         "  False\n"
         "abcdefg  hijklmnop     2      222  333333333  444.555  1974-09-21 00:00:00    3.5000  "
         "   True\n"
         "2 rows\n"},
        {{"table", "V1997.mdb", "table1", "--csv"},
         "A,B,C,D,E,F,G,H,I\n"
         "a,b,0,0,0,0,1981-12-12 00:00:00,0.0000,False\n"
         "abcdefg,hijklmnop,2,222,333333333,444.555,1974-09-21 00:00:00,3.5000,True\n"},
        {{"table", "V1997.mdb", "SELECT A, E, F FROM Table1 WHERE E > 0 ORDER BY A", "--csv"},
         "A,E,F\nabcdefg,333333333,444.555\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args.back());
        // Both ways to name the file must give the same bytes. The literal is wrapped in
        // std::string because the elements of the braced list need one type.
        for (const std::string& file : {std::string("V1997.mdb"), databases_ + "V1997.mdb"}) {
            std::vector<std::string> args = c.args;
            args[1] = file;
            ToolRun run = Run(args);
            EXPECT_EQ(run.exitCode, 0) << run.err;
            EXPECT_EQ(run.err, "");
            EXPECT_EQ(run.out, c.want);
        }
    }

    ToolRun schema = Run({"schema", "V1997.mdb"});
    EXPECT_EQ(schema.exitCode, 0) << schema.err;
    // Only the start and the end of the schema are compared: table1 stops after the first column
    // of Table2, and tail begins at Table3.
    const std::string table1 =
        "Table1\n"
        "  A  Text       50\n"
        "  B  Text      100\n"
        "  C  Byte        1  default 0\n"
        "  D  Integer     2  default 0\n"
        "  E  Long        4  default 0\n"
        "  F  Double      8  default 0\n"
        "  G  Date        8\n"
        "  H  Currency    8  default 0\n"
        "  I  Boolean     1\n"
        "  index B (B)\n"
        "  index PrimaryKey (A)  primary  unique  required\n"
        "Table2\n"
        "  column1   Text  50\n";
    const std::string tail =
        "Table3\n"
        "  a  Long   4  autonumber\n"
        "  b  Text  50\n"
        "  index id (a)\n"
        "  index PrimaryKey (a)  primary  unique  required\n"
        "Table4\n"
        "  name  Text  50\n"
        "  data  GUID  16  default GenGUID()\n"
        "  index PrimaryKey (data)  primary  unique  required\n"
        "4 tables\n";
    EXPECT_EQ(schema.out.substr(0, table1.size()), table1);
    // The sizes are unsigned: with an output shorter than tail the subtraction below would wrap
    // round and substr would throw, so the test stops here first.
    ASSERT_GE(schema.out.size(), tail.size());
    EXPECT_EQ(schema.out.substr(schema.out.size() - tail.size()), tail);

    // The catalog's order, the engine's own tables marked.
    ToolRun tables = Run({"tables", databases_ + "V1997.mdb"});
    // 28 is the length of the expected line with its newline: 11 for the name, 2 blanks, 14 for
    // the mark and 1 for the newline.
    EXPECT_EQ(tables.out.substr(0, 28), "MSysObjects  (engine's own)\n");
    // The newline in front ties Table1 to the start of a line, and the unbroken run shows that
    // these four carry no mark.
    EXPECT_NE(tables.out.find("\nTable1\nTable2\nTable3\nTable4\n"), std::string::npos)
        << tables.out;

    ToolRun missing = Run({"table", "V1997.mdb", "Missing"});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_EQ(missing.err,
              "qdproj: QDDatabaseSnpTable::InitDatabaseSnpTable: DBERR_DB_RECORDSET_OPEN "
              "(0x03ff0009): no table named Missing\n");
    // The statement opens like a query but would delete rows, and it is refused with the same code
    // name as a missing table.
    ToolRun change = Run({"table", "V1997.mdb", "WITH x AS (SELECT 1) DELETE FROM Table1"});
    EXPECT_EQ(change.exitCode, 1);
    EXPECT_NE(change.err.find("DBERR_DB_RECORDSET_OPEN"), std::string::npos) << change.err;
}

TEST_F(QdprojJetDatabase, PasswordOpensAFileThatHasOne) {
    const fs::path file = fs::path(QD_JET_DATA_DIR) / "corpus" / "password.mdb";
    if (!fs::exists(file)) GTEST_SKIP() << "no Jet test data in " << QD_JET_DATA_DIR;
    // The copy goes beside V1997.mdb, so the locked file can be opened by bare name as well.
    fs::copy_file(file, databases_ + "Locked.mdb");
    // The cause follows the code: no password given, or the wrong one.
    const std::string refused = "qdproj: QDDatabase::OpenDatabase: DBERR_DB_OPEN (0x03ff0004): " +
                                databases_ + "Locked.mdb: ";
    const std::string none = refused + "the database has a password\n";
    const std::string wrong = refused + "the password is wrong\n";
    // out is compared only over its own length, so an empty one accepts whatever was printed; err
    // must match in full.
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        std::string out;  // the start of it
        std::string err;
    };
    // Without a password the bare name is refused by QDDatabaseSnp::Open and the full path by
    // QDDatabase::OpenDatabase; once a password is given, the bare name reports the latter too.
    // The upper-case spelling is refused, so case counts. Both forms of the option, with a blank
    // and with an equals sign, are accepted.
    const Case cases[] = {
        {{"schema", databases_ + "Locked.mdb"}, 1, "", none},
        {{"schema", "Locked.mdb"},
         1,
         "",
         "qdproj: QDDatabaseSnp::Open: DBERR_DB_OPEN (0x03ff0004): " + databases_ +
             "Locked.mdb: the database has a password\n"},
        {{"schema", "Locked.mdb", "--password", "wrong"}, 1, "", wrong},
        {{"schema", "Locked.mdb", "--password", "UCANACCESS"}, 1, "", wrong},
        {{"schema", "Locked.mdb", "--password", "ucanaccess"}, 0, "0 tables\n", ""},
        {{"tables", databases_ + "Locked.mdb", "--password=ucanaccess"}, 0, "MSysObjects", ""},
        {{"table", "Locked.mdb", "SELECT count(*) > 0 AS listed FROM MSysObjects", "--csv",
          "--password", "ucanaccess"},
         0,
         "listed\n1\n",
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back());
        ToolRun run = Run(c.args);
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_EQ(run.out.substr(0, c.out.size()), c.out);
        EXPECT_EQ(run.err, c.err);
    }
}

}  // namespace
}  // namespace qdprojectdb::testing
