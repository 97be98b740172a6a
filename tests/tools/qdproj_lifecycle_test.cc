// qdproj create, copy and delete on temporary folders: the layout made, what
// travels and what goes, and the codes of the refusals.
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "testutil/temp_folder.h"
#include "tool_runner.h"

namespace qdprojectdb::testing {
namespace {

using ::testing::HasSubstr;

// Runs create, copy and delete as commands and checks the exit code, the printed result and then
// the files on disk. The create fixture writes a template database and registers its install
// folder, which Create hands to the tool through a registry file. The copy fixture lays out two
// projects and puts data files only in the first, so a data file found in the second came from a
// copy or from the test itself. The delete tests need no fixture and build their own folders. Exit
// code 1 goes with an operation that failed with a code, 2 with a wrong command line.
constexpr const char* kKey = "SOFTWARE\\ORVANTEC\\QuorvexLink\\CurrentVersion";

// A registry file whose InstallPath holds a project database template.
class QdprojCreate : public ::testing::Test {
protected:
    // The template is a short text and no real database, so a test can recognise it in a new
    // project by its content.
    void SetUp() override {
        const std::string install = folder_.Join("install") + Sep("/");
        WriteFile(install + "ProjectDataBase/ProjectDB.mdb", "template database");
        registry_ = folder_.Join("HKLM.reg");
        ToolRun set =
            RunQdproj({"--registry", registry_, "reg", "set", kKey, "InstallPath", install});
        ASSERT_EQ(set.exitCode, 0) << set.err;
    }

    // Each call names the registry file, because create takes its template from the install folder
    // recorded there.
    ToolRun Create(const std::string& parent, const std::string& name) {
        return RunQdproj({"--registry", registry_, "create", parent, name});
    }

    TempFolder folder_;
    std::string registry_;
};

TEST_F(QdprojCreate, MakesTheLayoutAlongAMissingFolderChain) {
    // Neither "new" nor "deep" exists yet, so create has to make both before the project folder
    // itself.
    const std::string parent = folder_.Join("new/deep");
    ToolRun run = Create(parent, "P1");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, "DBProjectCreate: DBERR_NONE (0x00000000)\nproject path: " + parent +
                           Sep("/P1\nproject database: ") + parent + Sep("/P1/ProjectDB.mdb\n"));
    const std::string project = parent + Sep("/P1");
    EXPECT_TRUE(PathExists(project + Sep("/Project.inf")));
    EXPECT_EQ(ReadFile(project + Sep("/Project.inf")), "");
    EXPECT_EQ(ReadFile(project + Sep("/ProjectDB.mdb")), "template database");
    // Parents stand before their children, so the first failure printed names the topmost folder
    // that is missing.
    for (const char* folder :
         {"Resource", "Resource/POU", "Resource/POU/Body", "Resource/Others"}) {
        EXPECT_TRUE(IsFolder(project + Sep("/") + folder)) << folder;
    }
    // The new project opens, and takes data at once.
    EXPECT_EQ(RunQdproj({"open", parent, "P1"}).exitCode, 0);
    // The item's bytes come from the tool's input. This command, like open and count, runs without
    // the registry file, which only create is given here. The count of 1 also shows that the
    // project started with no parameters.
    ToolRun write = RunQdprojWithInput({"write", parent, "P1", "Parameter!Body!A.MPM"}, "x");
    EXPECT_EQ(write.exitCode, 0) << write.err;
    EXPECT_EQ(RunQdproj({"count", parent, "P1", "Parameter"}).out, "1\n");
}

TEST_F(QdprojCreate, RefusalsPrintTheirCodes) {
    ASSERT_EQ(Create(folder_.path(), "P1").exitCode, 0);
    // Written after the first create, so that its survival shows that the refused second create
    // did not rebuild the project.
    WriteFile(folder_.Join("P1/Resource/KEEP.MPM"), "kept");
    struct Case {
        const char* name;
        std::string parent;
        std::string project;
        const char* err;
    };
    // In the second case the parent has 141 bytes, which is under the limit, and the name adds 10:
    // it is the joined path that is too long, not either part.
    const Case cases[] = {
        {"a project is there", folder_.path(), "P1",
         "qdproj: DBProjectCreate: DBERR_ALREADY_EXISTS (0x03010008)\n"},
        {"path over 150 bytes", "/" + std::string(140, 'f'), std::string(10, 'n'),
         "qdproj: DBProjectCreate: DBERR_PATH_TOO_LONG (0x03010013)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ToolRun run = Create(c.parent, c.project);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.err, c.err);
    }
    EXPECT_EQ(ReadFile(folder_.Join("P1/Resource/KEEP.MPM")), "kept");
    EXPECT_EQ(ReadFile(folder_.Join("P1/ProjectDB.mdb")), "template database");
    // The length is checked before any folder is made, so not even the parent is left behind.
    EXPECT_FALSE(PathExists("/" + std::string(140, 'f')));
}

// Two projects in separate folders: P1 under "a" is the source, P2 under "b" the destination.
class QdprojCopy : public ::testing::Test {
protected:
    // The two files lie where their data paths lead: a Parameter item directly in Resource, a
    // Program item in Resource/POU/Body.
    void SetUp() override {
        source_ = MakeProjectLayout(folder_.Join("a"), "P1");
        destination_ = MakeProjectLayout(folder_.Join("b"), "P2");
        WriteFile(source_ + Sep("/Resource/DATA1.MPM"), "source parameters");
        WriteFile(source_ + Sep("/Resource/POU/Body/MAIN.MPR"), "source program");
    }

    // The extra arguments go behind the five positional ones. With none given, the tool's own
    // default mode applies.
    ToolRun Copy(const std::string& dataPath, std::vector<std::string> extra = {}) {
        std::vector<std::string> args = {"copy",   folder_.Join("a"), "P1",
                                         dataPath, folder_.Join("b"), "P2"};
        args.insert(args.end(), extra.begin(), extra.end());
        return RunQdproj(args);
    }

    TempFolder folder_;
    std::string source_;
    std::string destination_;
};

TEST_F(QdprojCopy, OneDataFileInEachMode) {
    const std::string target = destination_ + Sep("/Resource/DATA1.MPM");
    ToolRun first = Copy("Parameter!All!DATA1.MPM");  // mode 1 by default
    ASSERT_EQ(first.exitCode, 0) << first.err;
    EXPECT_EQ(first.out, "DBProjectCopy: DBERR_NONE (0x00000000)\nfrom: " + folder_.Join("a") +
                             Sep("/P1/Resource\nto: ") + folder_.Join("b") + Sep("/P2/Resource\n"));
    EXPECT_EQ(ReadFile(target), "source parameters");

    // The target now differs from the source, so its content tells whether a copy kept it or
    // replaced it.
    WriteFile(target, "destination parameters");
    struct Case {
        const char* name;
        std::vector<std::string> mode;
        int exitCode;
        const char* err;
        const char* wantAfter;
    };
    // The order matters: mode 2 replaces the target, so it has to come after the two cases that
    // expect the destination's text to be still there.
    const Case cases[] = {
        {"mode 1 keeps what is there",
         {"--mode", "1"},
         1,
         "qdproj: DBProjectCopy: DBERR_ALREADY_EXISTS (0x03010008)\n",
         "destination parameters"},
        {"mode 0 only tells",
         {"--mode=0"},
         1,
         "qdproj: DBProjectCopy: DBERR_ALREADY_EXISTS (0x03010008)\n",
         "destination parameters"},
        {"mode 2 overwrites", {"--mode", "2"}, 0, "", "source parameters"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ToolRun run = Copy("Parameter!Body!DATA1.MPM", c.mode);
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(ReadFile(target), c.wantAfter);
    }
    // Mode 0 answers through its code: DBERR_ALREADY_EXISTS when the target is there, as in the
    // case above, and DBERR_NOT_FOUND when it is not, as here. Nothing is copied either way.
    ToolRun probe = Copy("Program!Header!MAIN.MPR", {"--mode", "0"});
    EXPECT_EQ(probe.err, "qdproj: DBProjectCopy: DBERR_NOT_FOUND (0x03010009): " + destination_ +
                             Sep("/Resource/POU/Body/MAIN.MPR: No such file or directory\n"));
    EXPECT_FALSE(PathExists(destination_ + Sep("/Resource/POU/Body/MAIN.MPR")));
}

// Folder "c" does not exist beforehand, so the copy has to make it along with the project.
TEST_F(QdprojCopy, WholeProjectTravelsToANewFolder) {
    ToolRun run = RunQdproj({"copy", folder_.Join("a"), "P1", "Project", folder_.Join("c"), "P3"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::string copy = folder_.Join("c/P3");
    EXPECT_EQ(ReadFile(copy + Sep("/Resource/DATA1.MPM")), "source parameters");
    EXPECT_EQ(ReadFile(copy + Sep("/Resource/POU/Body/MAIN.MPR")), "source program");
    EXPECT_TRUE(PathExists(copy + Sep("/Project.inf")));
    // The two are DATA1.MPM and MAIN.MPR; Project.inf travels along but is not counted as data.
    EXPECT_EQ(RunQdproj({"count", folder_.Join("c"), "P3", "Project"}).out, "2\n");

    // A destination that holds a project database is left alone in mode 1.
    ToolRun again = Copy("Project");
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_EQ(again.err, "qdproj: DBProjectCopy: DBERR_ALREADY_EXISTS (0x03010008)\n");
    // P2 had no DATA1.MPM of its own, and still it gets none: the refusal covers the whole
    // project, not file by file.
    EXPECT_FALSE(PathExists(destination_ + Sep("/Resource/DATA1.MPM")));
}

TEST_F(QdprojCopy, FailuresAndWrongModes) {
    // err is only a part of the expected text, so a case can stop before the path and the system's
    // wording.
    struct Case {
        const char* name;
        std::string dataPath;
        std::vector<std::string> extra;
        int exitCode;
        const char* err;
    };
    // The first two cases fail inside DBProjectCopy and exit with 1; the mode cases are turned
    // down as wrong usage and exit with 2. "01" is refused although its number would be 1, so the
    // text itself has to be one of the three digits.
    const Case cases[] = {
        {"missing source file",
         "Parameter!All!NONE.MPM",
         {},
         1,
         "qdproj: DBProjectCopy: DBERR_FILE_NOT_FOUND (0x03010006): "},
        {"token of 256 bytes",
         "Parameter!All!" + std::string(256, 'x'),
         {},
         1,
         "qdproj: DBProjectCopy: SIL_TOO_LONG (0x00000001)\n"},
        {"mode 3", "Parameter!All!DATA1.MPM", {"--mode", "3"}, 2, "--mode is 0, 1 or 2, not '3'"},
        {"mode word",
         "Parameter!All!DATA1.MPM",
         {"--mode", "one"},
         2,
         "--mode is 0, 1 or 2, not 'one'"},
        {"mode twice over",
         "Parameter!All!DATA1.MPM",
         {"--mode", "01"},
         2,
         "--mode is 0, 1 or 2, not '01'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ToolRun run = Copy(c.dataPath, c.extra);
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_THAT(run.err, HasSubstr(c.err));
        // The mode cases name a source file that exists, so an absent target shows that the copy
        // never began.
        EXPECT_FALSE(PathExists(destination_ + Sep("/Resource/DATA1.MPM")));
    }
    // Three of the five positional arguments are missing, which brings the usage line and exit
    // code 2.
    ToolRun missingArgument = RunQdproj({"copy", "a", "P1"});
    EXPECT_EQ(missingArgument.exitCode, 2);
    EXPECT_THAT(missingArgument.err,
                HasSubstr("usage: qdproj copy SRCFOLDER SRCNAME DATAPATH DSTFOLDER DSTNAME"));
}

TEST(QdprojDelete, OneDataFileThenTheWholeProject) {
    TempFolder folder;
    const std::string project = MakeProjectLayout(folder.path(), "P1");
    WriteFile(project + Sep("/Resource/DATA1.MPM"), "one");
    WriteFile(project + Sep("/Resource/DATA2.MPM"), "two");
    // Stands beside P1, as the place the escaping path further down would reach.
    WriteFile(folder.Join("Neighbour/KEEP.BIN"), "neighbour");

    ToolRun one = RunQdproj({"delete", folder.path(), "P1", "Parameter!All!DATA1.MPM"});
    ASSERT_EQ(one.exitCode, 0) << one.err;
    EXPECT_EQ(one.out, "DBDataDelete: DBERR_NONE (0x00000000)\n");
    EXPECT_FALSE(PathExists(project + Sep("/Resource/DATA1.MPM")));
    EXPECT_EQ(ReadFile(project + Sep("/Resource/DATA2.MPM")), "two");

    // Deleting a file that is already gone is an error, not a silent success.
    ToolRun again = RunQdproj({"delete", folder.path(), "P1", "Parameter!All!DATA1.MPM"});
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_EQ(again.err, "qdproj: DBDataDelete: DBERR_REMOVE (0x0301000a): " + project +
                             Sep("/Resource/DATA1.MPM: No such file or directory\n"));
    // Taken from P1/Resource, the first ".." leads to P1 and the second to the temporary folder,
    // so the path would end at Neighbour. It is refused as a bad file name.
    ToolRun escape = RunQdproj({"delete", folder.path(), "P1", "Parameter!All!..\\..\\Neighbour"});
    EXPECT_EQ(escape.exitCode, 1);
    EXPECT_EQ(escape.err, "qdproj: DBDataDelete: DBERR_BAD_FILE_NAME (0x0301000c)\n");

    // Without a data path the command removes the whole project, and the result is reported under
    // DBProjectDelete instead of DBDataDelete.
    ToolRun whole = RunQdproj({"delete", folder.path(), "P1"});
    ASSERT_EQ(whole.exitCode, 0) << whole.err;
    EXPECT_EQ(whole.out, "DBProjectDelete: DBERR_NONE (0x00000000)\n");
    EXPECT_FALSE(PathExists(project));
    EXPECT_EQ(ReadFile(folder.Join("Neighbour/KEEP.BIN")), "neighbour");

    // With the folder gone there is no project to delete, and the code differs from that of a
    // missing data file.
    ToolRun gone = RunQdproj({"delete", folder.path(), "P1"});
    EXPECT_EQ(gone.exitCode, 1);
    EXPECT_EQ(gone.err, "qdproj: DBProjectDelete: DBERR_NOT_FOUND (0x03010009): " + project +
                            ": holds no project\n");
}

// The data path Project!All has the same effect as leaving the data path out: the project folder
// goes and its parent stays.
TEST(QdprojDelete, WholeOpenProjectByDataPath) {
    TempFolder folder;
    const std::string project = MakeProjectLayout(folder.path(), "P1");
    WriteFile(project + Sep("/Resource/Others/C1.MCM"), "comments");
    ToolRun run = RunQdproj({"delete", folder.path(), "P1", "Project!All"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_FALSE(PathExists(project));
    EXPECT_TRUE(IsFolder(folder.path()));
}

}  // namespace
}  // namespace qdprojectdb::testing
