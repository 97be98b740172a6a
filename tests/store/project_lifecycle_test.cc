#include "store/project_lifecycle.h"

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qdprojectdb/qdprojectdb.h"

#include "platform/registry.h"
#include "support/testing.h"
#include "testutil/code_page_scope.h"
#include "testutil/forwarding_env.h"
#include "testutil/held_file.h"
#include "testutil/temp_folder.h"

namespace qdprojectdb::store {
namespace {

using testing::IsFolder;
using testing::PathExists;
using testing::ReadFile;
using testing::WriteFile;

// SetUp writes InstallPath under this key. The template tests pass only while project creation
// reads the same key.
constexpr const char* kVersionKey = "SOFTWARE\\ORVANTEC\\QuorvexLink\\CurrentVersion";

// A registry of our own whose "InstallPath" points into the temp folder, with
// or without a template database there.
class Lifecycle : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(platform::RegistryUseFile(temp_.Join("HKLM.reg")), 0);
        install_ = temp_.Join("install") + Sep("/");
        ASSERT_EQ(platform::RegistrySetValue(kVersionKey, "InstallPath", install_), 0);
        work_ = temp_.Join("work");
        testing::MakeFolders(work_);
    }
    void TearDown() override { (void)platform::RegistryUseFile(""); }

    void MakeTemplate(const std::string& bytes) {
        WriteFile(install_ + "ProjectDataBase/ProjectDB.mdb", bytes);
    }
    // This is the path for disk checks. The handle's own fields are compared with work_ + "\\" +
    // name instead.
    std::string Project(const std::string& name) const { return work_ + Sep("/") + name; }

    testing::TempFolder temp_;
    std::string install_;
    std::string work_;
    QDDatabaseProject project_;
};

// Checks what creation must leave behind besides the database: an empty marker file and the four
// resource folders. Existence is checked apart from the content, so that the marker cannot be
// merely absent.
void ExpectLayout(const std::string& folder) {
    EXPECT_EQ(ReadFile(folder + Sep("/Project.inf")), "");
    EXPECT_TRUE(PathExists(folder + Sep("/Project.inf")));
    for (const char* sub : {"Resource", "Resource/POU", "Resource/POU/Body", "Resource/Others"}) {
        EXPECT_TRUE(IsFolder(folder + Sep("/") + sub)) << sub;
    }
}

TEST_F(Lifecycle, CreateCopiesTheTemplateAndLeavesTheProjectOpen) {
    MakeTemplate("template database bytes");
    ASSERT_EQ(project_.DBProjectCreate(work_.c_str(), "P1"), DBERR_NONE);
    ExpectLayout(Project("P1"));
    EXPECT_EQ(ReadFile(Project("P1") + Sep("/ProjectDB.mdb")), "template database bytes");
    EXPECT_EQ(project_.projectName, "P1");
    EXPECT_EQ(project_.projectPath, work_ + "\\P1");
    // After a creation this field names the database, whereas opening an existing project puts the
    // path of Project.inf here.
    EXPECT_EQ(project_.projectFilePath, work_ + "\\P1\\ProjectDB.mdb");
    EXPECT_EQ(project_.creationDatabase, nullptr);
    // The handle still holds P1, so it refuses another open as well as another creation, and the
    // refusal comes before a folder for P2 is made.
    EXPECT_EQ(project_.DBProjectOpen(work_.c_str(), "P1"), DBERR_ALREADY_OPEN);
    EXPECT_EQ(project_.DBProjectCreate(work_.c_str(), "P2"), DBERR_ALREADY_OPEN);
    EXPECT_FALSE(PathExists(Project("P2")));
}

// The template a real installation holds is a Jet file: the new project's
// database is its copy, and the database classes read both, the template
// through the installation's folder as snapshot tables find it.
TEST_F(Lifecycle, CreateFromAJetTemplateOpensItsDatabase) {
    const std::string jet = std::string(QD_JET_DATA_DIR) + Sep("/corpus/testV1997.mdb");
    if (!PathExists(jet)) GTEST_SKIP() << "no Jet test files at " << QD_JET_DATA_DIR;
    MakeTemplate(ReadFile(jet));
    ASSERT_EQ(project_.DBProjectCreate(work_.c_str(), "P1"), DBERR_NONE);
    const std::string path = Project("P1") + Sep("/ProjectDB.mdb");
    EXPECT_EQ(ReadFile(path), ReadFile(jet));

    // Joins the first field of every row, one per line, so that a whole table can be compared with
    // one string.
    auto firstColumn = [](engine::Recordset& rows) {
        std::string seen;
        for (; !rows.IsEOF(); rows.MoveNext()) seen += rows.GetFieldValue(0).ToString() + "\n";
        return seen;
    };
    QDDatabase database;
    ASSERT_EQ(database.OpenDatabase(path.c_str(), ""), DBERR_NONE);
    {
        // The inner block destroys the record before CloseDatabase runs, so no table is open on
        // the database at that point.
        QDDatabaseRecordSnp record;
        ASSERT_EQ(record.OpenTable(&database, "table1"), DBERR_NONE);
        EXPECT_STREQ(record.fieldInformation.fieldNames[0], "A");
        EXPECT_EQ(firstColumn(*record.recordset), "a\nabcdefg\n");
    }
    EXPECT_EQ(database.CloseDatabase(), DBERR_NONE);

    QDDatabaseSnpTable table;
    // The table is "table1" above and "Table1" here, and both spellings give the same rows.
    ASSERT_EQ(table.InitDatabaseSnpTable("ProjectDB.mdb", "Table1"), DBERR_NONE);
    EXPECT_EQ(firstColumn(*table.record->recordset), "a\nabcdefg\n");
}

TEST_F(Lifecycle, CreateWithoutTemplateMakesANewDatabase) {
    // Neither New nor Deep exists yet, so creation has to make the parent folders too. No template
    // was written, which leads to a new database.
    const std::string deep = work_ + Sep("/New/Deep");
    ASSERT_EQ(project_.DBProjectCreate(deep.c_str(), "P1"), DBERR_NONE);
    ExpectLayout(deep + Sep("/P1"));
    // A new, empty database the engine can open.
    QDDatabase database;
    const std::string path = deep + Sep("/P1/ProjectDB.mdb");
    EXPECT_EQ(database.OpenDatabase(path.c_str(), ""), DBERR_NONE);
}

TEST_F(Lifecycle, CreateFreeSpaceThreshold) {
    {
        // One byte below the threshold is refused and exactly the threshold, tested last, is
        // enough. The failed attempts leave neither a folder nor a path in the handle, so the same
        // handle and name serve for all three.
        testing::FreeSpaceEnv env(kCreateFreeBytes - 1);
        EXPECT_EQ(CreateProject(project_, work_, "P1", env), DBERR_DISK_FULL);
        EXPECT_FALSE(PathExists(Project("P1")));
        EXPECT_TRUE(project_.projectPath.empty());
    }
    {
        // With false as second argument the error is DBERR_FILE_CREATE instead of DBERR_DISK_FULL,
        // although the amount given is 0.
        testing::FreeSpaceEnv env(0, false);
        EXPECT_EQ(CreateProject(project_, work_, "P1", env), DBERR_FILE_CREATE);
        EXPECT_FALSE(PathExists(Project("P1")));
    }
    testing::FreeSpaceEnv env(kCreateFreeBytes);
    EXPECT_EQ(CreateProject(project_, work_, "P1", env), DBERR_NONE);
}

TEST_F(Lifecycle, CreateOnNetworkPathFailsBeforeAnything) {
    // Two leading backslashes make this a network path. The handle must keep its empty name, so it
    // does not count as open afterwards.
    EXPECT_EQ(project_.DBProjectCreate("\\\\server\\share\\Work", "P1"), DBERR_FILE_CREATE);
    EXPECT_TRUE(project_.projectName.empty());
}

TEST_F(Lifecycle, CreateNeverOverwritesAProject) {
    std::string existing = testing::MakeProjectLayout(work_, "P1");
    // Creation writes an empty Project.inf, so this text would be lost if the existing project
    // were created anew.
    WriteFile(existing + Sep("/Project.inf"), "marker");
    EXPECT_EQ(project_.DBProjectCreate(work_.c_str(), "P1"), DBERR_ALREADY_EXISTS);
    EXPECT_EQ(ReadFile(existing + Sep("/Project.inf")), "marker");
    EXPECT_EQ(ReadFile(existing + Sep("/ProjectDB.mdb")), "db");
    EXPECT_TRUE(project_.projectName.empty());
    // A database alone marks a project too.
    WriteFile(Project("P2") + Sep("/ProjectDB.mdb"), "db2");
    EXPECT_EQ(project_.DBProjectCreate(work_.c_str(), "P2"), DBERR_ALREADY_EXISTS);
    EXPECT_EQ(ReadFile(Project("P2") + Sep("/ProjectDB.mdb")), "db2");
}

TEST_F(Lifecycle, CreateWhileAnotherProcessHoldsTheMarker) {
    WriteFile(Project("P1") + Sep("/Project.inf"), "held");
    testing::HeldByOtherProcess holder(Project("P1") + Sep("/Project.inf"));
    ASSERT_TRUE(holder.held());
    // The marker is there but cannot be opened, which gives DBERR_FILE_CREATE and not the
    // DBERR_ALREADY_EXISTS of the test before.
    EXPECT_EQ(project_.DBProjectCreate(work_.c_str(), "P1"), DBERR_FILE_CREATE);
    EXPECT_TRUE(project_.projectName.empty());
    holder.Release();  // Windows lets nobody read a held file
    EXPECT_EQ(ReadFile(Project("P1") + Sep("/Project.inf")), "held");
}

// A folder in the marker's place is no project: the layout is made and the
// marker then cannot be.
TEST_F(Lifecycle, CreateOverAFolderNamedLikeTheMarkerFailsAtTheMarker) {
    testing::MakeFolders(Project("P1") + Sep("/Project.inf"));
    EXPECT_EQ(project_.DBProjectCreate(work_.c_str(), "P1"), DBERR_FILE_CREATE);
    EXPECT_TRUE(project_.projectName.empty());
    for (const char* sub : {"Resource", "Resource/POU", "Resource/POU/Body", "Resource/Others"}) {
        EXPECT_TRUE(IsFolder(Project("P1") + Sep("/") + sub)) << sub;
    }
    // The four folders are there but the database is not, which fixes the order: folders, marker,
    // database. A failure at the marker ends the creation.
    EXPECT_FALSE(PathExists(Project("P1") + Sep("/ProjectDB.mdb")));
}

TEST_F(Lifecycle, CreatePathLimit) {
    EXPECT_EQ(project_.DBProjectCreate(std::string(140, 'f').c_str(), std::string(10, 'n').c_str()),
              DBERR_PATH_TOO_LONG);
}

#if !defined(_WIN32)  // Windows reads a path's bytes in the system's code page
// The names in folder.
std::set<std::string> EntriesOf(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

// Under a double-byte code page a host's folder, or a project's own name, may
// end in a lone lead byte. The separator after it stays a separator, so
// create, open, the data paths, copy and delete address the project and its
// layout inside the folder, never a sibling whose name runs on from the
// folder's or the project's. A folder that ends in a whole character with a
// 0x5C trail byte gets a separator of its own as before.
TEST_F(Lifecycle, FolderOrNameEndingInALeadByteOrATrailByte5CHoldsItsProjects) {
    struct Case {
        int32_t codePage;
        const char* element;
        const char* name;
        const char* copyName;
    } cases[] = {
        {54936, "lone\x81", "P", "Q"},         {932, "lone\x81", "P", "Q"},
        {54936, "pair\x81\\", "P", "Q"},       {932, "pair\x81\\", "P", "Q"},
        {54936, "plain", "P\x81", "Q\x81"},     {932, "plain", "P\x81", "Q\x81"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.codePage) + " " + c.element + " " + c.name);
        testing::CodePageScope scope(c.codePage);
        ASSERT_TRUE(scope.set());
        const std::string folder = work_ + "/" + c.element;
        testing::MakeFolders(folder);
        ASSERT_EQ(project_.DBProjectCreate(folder.c_str(), c.name), DBERR_NONE);
        ExpectLayout(folder + "/" + c.name);
        std::string item(64, 'H');
        ASSERT_EQ(project_.DBProjectWrite("Parameter!All!D.MPM", static_cast<int32_t>(item.size()),
                                          item.data()),
                  DBERR_NONE);
        EXPECT_TRUE(PathExists(folder + "/" + c.name + "/Resource/D.MPM"));
        EXPECT_EQ(project_.DBProjectClose(), DBERR_NONE);
        EXPECT_EQ(project_.DBProjectOpen(folder.c_str(), c.name), DBERR_NONE);
        int32_t count = 0;
        int32_t size = sizeof count;
        EXPECT_EQ(project_.DBProjectRead("Project!Count", &size, &count), DBERR_NONE);
        EXPECT_EQ(count, 1) << "the listing finds the item in its folder";
        EXPECT_EQ(project_.DBProjectClose(), DBERR_NONE);
        EXPECT_EQ(project_.DBProjectCopy(folder.c_str(), c.name, "Project", folder.c_str(),
                                         c.copyName, 1),
                  DBERR_NONE);
        ExpectLayout(folder + "/" + c.copyName);
        EXPECT_TRUE(PathExists(folder + "/" + c.copyName + "/Resource/D.MPM"));
        EXPECT_EQ(project_.DBProjectDelete(folder.c_str(), c.name), DBERR_NONE);
        EXPECT_EQ(EntriesOf(folder), std::set<std::string>{c.copyName});
        EXPECT_EQ(EntriesOf(work_), std::set<std::string>{c.element}) << "nothing beside it";
        std::filesystem::remove_all(folder);
    }
}
#endif

// Windows drops a trailing '.' or ' ' from the last element of a path only,
// so "P4 " would make the folders "P4" and "P4 " of one project, and a delete
// that returned 0 would leave one of them: such names are refused there
// before anything is made. POSIX keeps every byte: an ordinary project.
TEST_F(Lifecycle, NamesThatWindowsWouldTrim) {
    testing::MakeProjectLayout(work_, "B");
    auto names = [this] {
        std::vector<std::string> found;
        for (const auto& entry : std::filesystem::directory_iterator(work_)) {
            found.push_back(entry.path().filename().string());
        }
        return found;
    };
    for (const char* name : {"P4 ", "P4.", "sub \\P4", "sub.\\P4 "}) {
        SCOPED_TRACE(name);
#if defined(_WIN32)
        EXPECT_EQ(project_.DBProjectCreate(work_.c_str(), name), DBERR_BAD_FILE_NAME);
        EXPECT_EQ(project_.DBProjectOpen(work_.c_str(), name), DBERR_BAD_FILE_NAME);
        EXPECT_EQ(project_.DBProjectDelete(work_.c_str(), name), DBERR_BAD_FILE_NAME);
        EXPECT_EQ(project_.DBProjectCopy(work_.c_str(), "B", "Project", work_.c_str(), name, 1),
                  DBERR_BAD_FILE_NAME);
        EXPECT_EQ(project_.DBProjectCopy(work_.c_str(), name, "Project", work_.c_str(), "C", 1),
                  DBERR_BAD_FILE_NAME);
        EXPECT_EQ(names(), std::vector<std::string>{"B"});
        EXPECT_TRUE(project_.projectName.empty());
#else
        std::string folder = Project(name);
        std::replace(folder.begin(), folder.end(), '\\', '/');
        ASSERT_EQ(project_.DBProjectCreate(work_.c_str(), name), DBERR_NONE);
        ExpectLayout(folder);
        EXPECT_EQ(project_.DBProjectClose(), DBERR_NONE);
        EXPECT_EQ(project_.DBProjectOpen(work_.c_str(), name), DBERR_NONE);
        EXPECT_EQ(project_.DBProjectClose(), DBERR_NONE);
        EXPECT_EQ(project_.DBProjectDelete(work_.c_str(), name), DBERR_NONE);
        EXPECT_FALSE(PathExists(folder));
        std::filesystem::remove_all(work_ + "/sub ");  // the folder that held it
        std::filesystem::remove_all(work_ + "/sub.");
        EXPECT_EQ(names(), std::vector<std::string>{"B"});
#endif
    }
}

// Two projects with data files, for the copies.
class Copy : public Lifecycle {
protected:
    void SetUp() override {
        // The base must run first, because it sets work_, under which both layouts are made.
        Lifecycle::SetUp();
        source_ = testing::MakeProjectLayout(work_, "A");
        destination_ = testing::MakeProjectLayout(work_, "B");
        WriteFile(source_ + Sep("/Resource/DATA1.MPM"), "parameter");
        WriteFile(source_ + Sep("/Resource/POU/Body/MAIN.MPR"), "program");
        WriteFile(source_ + Sep("/Resource/Others/C1.MCM"), "comment");
    }
    // Copies from project A to project B. The data path reads kind!operation!name, and mode
    // decides what happens when the target exists.
    int32_t CopyData(const char* dataPath, int32_t mode) {
        return project_.DBProjectCopy(work_.c_str(), "A", dataPath, work_.c_str(), "B", mode);
    }

    std::string source_, destination_;
};

TEST_F(Copy, OneFileInEachMode) {
    // Mode 2 copies and overwrites, mode 1 copies only onto nothing. Modes 0 and 7 copy nothing
    // and tell through the error whether the target was there: DBERR_ALREADY_EXISTS if so,
    // DBERR_NOT_FOUND if not.
    struct Case {
        const char* name;
        bool destinationExists;
        int32_t mode;
        int32_t want;
        const char* wantContent;  // of the destination afterwards; null: absent
    } cases[] = {
        {"mode 2 onto nothing", false, 2, 0, "parameter"},
        {"mode 2 overwrites", true, 2, 0, "parameter"},
        {"mode 1 onto nothing", false, 1, 0, "parameter"},
        {"mode 1 keeps existing", true, 1, DBERR_ALREADY_EXISTS, "old"},
        {"mode 0 onto nothing", false, 0, DBERR_NOT_FOUND, nullptr},
        {"mode 0 with destination", true, 0, DBERR_ALREADY_EXISTS, "old"},
        {"mode 7 acts as mode 0", false, 7, DBERR_NOT_FOUND, nullptr},
    };
    const std::string target = destination_ + Sep("/Resource/DATA1.MPM");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what the case before left behind. The result is ignored, since the file is often
        // absent.
        std::remove(target.c_str());
        if (c.destinationExists) WriteFile(target, "old");
        EXPECT_EQ(CopyData("Parameter!All!DATA1.MPM", c.mode), c.want);
        if (c.wantContent == nullptr) {
            EXPECT_FALSE(PathExists(target));
        } else {
            EXPECT_EQ(ReadFile(target), c.wantContent);
        }
    }
    // The two fields hold the folder of the kind, without the file name.
    EXPECT_EQ(project_.copySourcePath, work_ + "\\A\\Resource");
    EXPECT_EQ(project_.copyDestinationPath, work_ + "\\B\\Resource");
}

TEST_F(Copy, KindFoldersAndIgnoredOperation) {
    // Header here and Body below lead to the same plain copy as All, so the second token has no
    // effect.
    ASSERT_EQ(CopyData("Program!Header!MAIN.MPR", 2), 0);
    EXPECT_EQ(ReadFile(destination_ + Sep("/Resource/POU/Body/MAIN.MPR")), "program");
    ASSERT_EQ(CopyData("DeviceComment!Body!C1.MCM", 2), 0);
    EXPECT_EQ(ReadFile(destination_ + Sep("/Resource/Others/C1.MCM")), "comment");
    EXPECT_EQ(CopyData("Parameter!All!NONE.MPM", 2), DBERR_FILE_NOT_FOUND);
    // A data path without a file name gives the same error as a name that is not there.
    EXPECT_EQ(CopyData("Parameter!All", 2), DBERR_FILE_NOT_FOUND);
    EXPECT_EQ(CopyData("SELECT * FROM T", 2), DBERR_NONE);
    EXPECT_EQ(CopyData(("P!" + std::string(256, 'x')).c_str(), 2), 1);
}

TEST_F(Copy, WholeProject) {
    std::string fresh = work_ + Sep("/C");
    // Mode 0 fails for a whole project too, and no folder for C may be left behind.
    EXPECT_EQ(project_.DBProjectCopy(work_.c_str(), "A", "Project", work_.c_str(), "C", 0),
              DBERR_COPY);
    EXPECT_FALSE(PathExists(fresh));
    // Without a '!' the text is not taken as the name of one file: the whole project is copied,
    // including DATA1.MPM and the database.
    ASSERT_EQ(project_.DBProjectCopy(work_.c_str(), "A", "MAIN.MPR", work_.c_str(), "C", 1), 0);
    EXPECT_EQ(ReadFile(fresh + Sep("/Resource/DATA1.MPM")), "parameter");
    EXPECT_EQ(ReadFile(fresh + Sep("/Resource/POU/Body/MAIN.MPR")), "program");
    EXPECT_EQ(ReadFile(fresh + Sep("/ProjectDB.mdb")), "db");
    EXPECT_EQ(project_.DBProjectCopy(work_.c_str(), "A", "Project!All", work_.c_str(), "C", 1),
              DBERR_ALREADY_EXISTS);
}

// Project.inf is copied last: a copy that fails at any file before it is no
// project, and a whole file where it went.
TEST_F(Copy, WholeProjectWritesItsMarkerLast) {
    testing::HeldByOtherProcess holder(source_ + Sep("/Resource/DATA1.MPM"));  // exclusive: unreadable
    ASSERT_TRUE(holder.held());
    EXPECT_EQ(project_.DBProjectCopy(work_.c_str(), "A", "Project", work_.c_str(), "C", 1),
              DBERR_COPY);
    EXPECT_FALSE(PathExists(work_ + Sep("/C/Project.inf")));
    // Without its marker the unfinished copy does not open as a project.
    EXPECT_EQ(project_.DBProjectOpen(work_.c_str(), "C"), DBERR_FILE_OPEN);
}

TEST_F(Copy, LengthRuleCountsNoSeparator) {
    const std::string folder(140, 'f');
    project_.copySourcePath = "before";
    // 140 + 11 bytes are 151 and too long. The sum leaves out the separator, so 140 + 10 passes
    // below, while creating, opening and deleting refuse the same lengths.
    EXPECT_EQ(project_.DBProjectCopy(folder.c_str(), std::string(11, 'n').c_str(), "Project",
                                     work_.c_str(), "B", 2),
              DBERR_PATH_TOO_LONG);
    // The length is checked before the fields are set, so the old value stays. Once the check
    // passes, the field is set even though the copy then fails.
    EXPECT_EQ(project_.copySourcePath, "before");
    // 150 bytes pass the check; the copy then finds no source.
    EXPECT_EQ(project_.DBProjectCopy(folder.c_str(), std::string(10, 'n').c_str(), "Project",
                                     work_.c_str(), "B", 2),
              DBERR_FILE_NOT_FOUND);
    EXPECT_EQ(project_.copySourcePath, folder + "\\" + std::string(10, 'n'));
    // A folder ending in a separator gets a second one.
    EXPECT_EQ(CopyData("Parameter!All!DATA1.MPM", 2), 0);
    project_.DBProjectCopy((work_ + "\\").c_str(), "A", "Parameter!All!DATA1.MPM", work_.c_str(),
                           "B", 2);
    EXPECT_EQ(project_.copySourcePath, work_ + "\\\\A\\Resource");
}

TEST_F(Copy, NamesCannotLeaveTheKindFolder) {
    // The path steps up from Others, so the file lands in Resource and really exists where
    // "..\\SECRET.MPM" points. The refusal therefore cannot come from a missing file. Both kinds
    // of slash are tried.
    WriteFile(source_ + Sep("/Resource/Others/../SECRET.MPM"), "secret");
    EXPECT_EQ(CopyData("DeviceComment!All!..\\SECRET.MPM", 2), DBERR_BAD_FILE_NAME);
    EXPECT_EQ(CopyData("DeviceComment!All!../SECRET.MPM", 2), DBERR_BAD_FILE_NAME);
    EXPECT_FALSE(PathExists(destination_ + Sep("/Resource/SECRET.MPM")));
}

// Adds nothing to the base; it gives the deletion tests a suite name of their own.
class Delete : public Lifecycle {};

TEST_F(Delete, OneDataFileOrTheWholeOpenProject) {
    std::string folder = testing::MakeProjectLayout(work_, "P1");
    WriteFile(folder + Sep("/Resource/DATA1.MPM"), "x");
    WriteFile(folder + Sep("/Resource/DATA2.MPM"), "y");
    // DBDataDelete takes no folder or project name. It works on the project open in the handle, so
    // the open has to come first.
    ASSERT_EQ(project_.DBProjectOpen(work_.c_str(), "P1"), 0);
    EXPECT_EQ(DBDataDelete(&project_, "Parameter!Body!DATA1.MPM"), 0);
    EXPECT_FALSE(PathExists(folder + Sep("/Resource/DATA1.MPM")));
    EXPECT_TRUE(PathExists(folder + Sep("/Resource/DATA2.MPM")));
    // The deletion leaves the folder of the kind in workPath.
    EXPECT_EQ(project_.workPath, work_ + "\\P1\\Resource");
    // The file is gone already, and a missing file is an error here, as is a missing name in the
    // next call.
    EXPECT_EQ(DBDataDelete(&project_, "Parameter!Body!DATA1.MPM"), DBERR_REMOVE);
    EXPECT_EQ(DBDataDelete(&project_, "Parameter!Body"), DBERR_REMOVE);
    // From Resource, one step up leads to the project's database, so the name is refused and the
    // check below finds the file still there.
    EXPECT_EQ(DBDataDelete(&project_, "Parameter!Body!..\\ProjectDB.mdb"), DBERR_BAD_FILE_NAME);
    EXPECT_EQ(DBDataDelete(&project_, "select x"), 0);
    EXPECT_TRUE(PathExists(folder + Sep("/ProjectDB.mdb")));

    EXPECT_EQ(DBDataDelete(&project_, "Project!All"), 0);
    EXPECT_FALSE(PathExists(folder));
    // Deleting the whole project does not clear the handle: it still counts as open and refuses
    // the next open.
    EXPECT_EQ(project_.DBProjectOpen(work_.c_str(), "P1"), DBERR_ALREADY_OPEN);
}

TEST_F(Delete, WithoutAnOpenProjectNothingIsRemoved) {
    std::string folder = testing::MakeProjectLayout(work_, "P1");
    // P1 exists on disk but was not opened in this handle, so there is no project to work on and
    // its marker must survive.
    EXPECT_EQ(DBDataDelete(&project_, "Project"), DBERR_NOT_FOUND);
    EXPECT_EQ(DBDataDelete(&project_, "Parameter!All!X.MPM"), DBERR_NOT_FOUND);
    EXPECT_EQ(project_.DBProjectDelete("", ""), DBERR_NOT_FOUND);
    EXPECT_TRUE(PathExists(folder + Sep("/Project.inf")));
}

// Neither the folder that holds the projects nor a folder that is no project
// is ever emptied.
TEST_F(Delete, OnlyAProjectFolderIsRemoved) {
    // A loose file, a real project and a plain folder lie side by side in work_, so a removal that
    // reaches too far would show as a missing file.
    WriteFile(work_ + Sep("/LOOSE.TXT"), "loose");
    testing::MakeProjectLayout(work_, "P1");
    WriteFile(work_ + Sep("/NotAProject/KEEP.TXT"), "keep");
    EXPECT_EQ(project_.DBProjectDelete(work_.c_str(), ""), DBERR_BAD_FILE_NAME);
    EXPECT_EQ(project_.DBProjectDelete(work_.c_str(), "NotAProject"), DBERR_NOT_FOUND);
    EXPECT_EQ(ReadFile(work_ + Sep("/LOOSE.TXT")), "loose");
    EXPECT_EQ(ReadFile(work_ + Sep("/NotAProject/KEEP.TXT")), "keep");
    EXPECT_TRUE(PathExists(work_ + Sep("/P1/Project.inf")));
}

TEST_F(Delete, ProjectByFolderAndName) {
    std::string folder = testing::MakeProjectLayout(work_, "P1");
    WriteFile(folder + Sep("/Resource/POU/Body/MAIN.MPR"), "x");
    ASSERT_EQ(project_.DBProjectOpen(work_.c_str(), "P1"), 0);
    EXPECT_EQ(project_.DBProjectDelete(work_.c_str(), "P1"), 0);
    EXPECT_FALSE(PathExists(folder));
    // The deletion goes by the folder and name passed in. The handle keeps its fields although the
    // project they describe no longer exists.
    EXPECT_EQ(project_.projectName, "P1");  // the handle is not looked at
    EXPECT_EQ(project_.DBProjectDelete(work_.c_str(), "P1"), DBERR_NOT_FOUND);
    EXPECT_EQ(project_.DBProjectDelete(std::string(140, 'f').c_str(), std::string(10, 'n').c_str()),
              DBERR_PATH_TOO_LONG);
}

TEST_F(Delete, HeldFileStopsTheRemovalAndStaysIntact) {
    std::string folder = testing::MakeProjectLayout(work_, "P1");
    WriteFile(folder + Sep("/Resource/Others/C1.MCM"), "held");
    testing::HeldByOtherProcess holder(folder + Sep("/Resource/Others/C1.MCM"));
    ASSERT_TRUE(holder.held());
    // One file that cannot be removed makes the whole deletion report DBERR_REMOVE. The test
    // checks only that this file keeps its content, not what became of the others.
    EXPECT_EQ(project_.DBProjectDelete(work_.c_str(), "P1"), DBERR_REMOVE);
    holder.Release();  // Windows lets nobody read a held file
    EXPECT_EQ(ReadFile(folder + Sep("/Resource/Others/C1.MCM")), "held");
}

// A program that holds a file open without standing in the way of its
// removal (a viewer, a scanner; on Windows with delete sharing, where a
// plain delete only marks the file and its name stays until the holder lets
// go) keeps no name: the delete frees it at once, the next write of the item
// makes a new file, and nothing of the old one is left once the holder goes.
TEST_F(Delete, AFileHeldLettingRemoveFreesItsNameAtOnce) {
    const std::string others = testing::MakeProjectLayout(work_, "P1") + Sep("/Resource/Others");
    const std::string file = others + Sep("/C1.MCM");
    WriteFile(file, "old bytes");
    ASSERT_EQ(project_.DBProjectOpen(work_.c_str(), "P1"), 0);
    testing::HeldByOtherProcess holder(file, platform::test_support::Holding::kLettingRemove);
    ASSERT_TRUE(holder.held());
    EXPECT_EQ(DBDataDelete(&project_, "DeviceComment!All!C1.MCM"), 0);
    EXPECT_FALSE(PathExists(file));
    std::string bytes(64, 'h');
    bytes += "new body";
    EXPECT_EQ(project_.DBProjectWrite("DeviceComment!All!C1.MCM",
                                      static_cast<int32_t>(bytes.size()), bytes.data()),
              0);
    EXPECT_EQ(ReadFile(file), bytes);
    holder.Release();
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(others)) {
        names.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(names, std::vector<std::string>{"C1.MCM"});
}

}  // namespace
}  // namespace qdprojectdb::store
