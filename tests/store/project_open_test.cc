/*
 * Checks how a project's folder path is built from a folder and a name, and how a handle is opened
 * on that path and closed again. The path tests call MakeProjectPath alone, the table-driven one
 * under a code page set for each row. The fixture tests make real folders, pass a handle to
 * OpenProject and then read its public path fields as well as the result, since a failed open may
 * or may not have changed them. DBERR_ALREADY_OPEN depends on the state an earlier successful open
 * left in the same handle.
 */
#include "store/project_open.h"

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "platform/codepage.h"
#include "testutil/code_page_scope.h"
#include "testutil/held_file.h"
#include "testutil/temp_folder.h"

namespace qdprojectdb::store {
namespace {

using testing::MakeProjectLayout;
using testing::TempFolder;

using testing::CodePageScope;

// Whether a final 0x5C counts as a separator depends on the bytes before it. Under 932 the bytes
// 0x95 0x5C are one character, so the folder still needs a separator and the wanted path shows two
// 0x5C bytes in a row. In 0x95 0x40 0x5C the character ends at 0x40, the 0x5C stands alone, and
// nothing is added.
TEST(ProjectPathRule, InsertsSeparatorOnlyWhereNeeded) {
    struct Case {
        const char* name;
        int32_t codePage;
        std::string folder;
        std::string want;
    } cases[] = {
        {"plain folder", 0, "C:\\Work", "C:\\Work\\P1"},
        {"trailing backslash", 0, "C:\\Work\\", "C:\\Work\\P1"},
#if !defined(_WIN32)  // only '\\' separates on Windows
        {"trailing slash", 0, "/srv/plc/", "/srv/plc/P1"},
#endif
        {"root only", 0, "\\", "\\P1"},
        {"empty folder", 0, "", "P1"},
        {"single-byte 0x5C after high byte", 0, "C:\\\x95\\", "C:\\\x95\\P1"},
        {"932 trail byte 0x5C", 932, "C:\\\x95\\", "C:\\\x95\\\\P1"},
        {"932 lone backslash", 932, "\\", "\\P1"},
        {"932 real separator after character", 932, "C:\\\x95\x40\\", "C:\\\x95\x40\\P1"},
        {"936 trail byte 0x5C", 936, "D:\\\x81\\", "D:\\\x81\\\\P1"},
        {"54936 two-byte char ending in 0x5C", 54936, "D:\\\x81\\", "D:\\\x81\\\\P1"},
        {"54936 real separator", 54936, "D:\\\x81\x40\\", "D:\\\x81\x40\\P1"},
        // Bytes that form no GB18030 text: the last byte decides.
        {"54936 folder that does not convert", 54936, "dir\x80name", "dir\x80name\\P1"},
        {"54936 unconverted folder with separator", 54936, "dir\x80name\\", "dir\x80name\\P1"},
        {"54936 unconverted folder ending in a trail", 54936, "\x80\x81\\", "\x80\x81\\\\P1"},
#if !defined(_WIN32)
        // A '\\' would be the trail byte of the lone lead byte: '/' is none.
        {"54936 lone lead byte", 54936, "D:\\lone\x81", "D:\\lone\x81/P1"},
        {"932 lone lead byte", 932, "/srv/lone\x81", "/srv/lone\x81/P1"},
        {"932 lone lead byte after a character", 932, "C:\\\x95\\\x81", "C:\\\x95\\\x81/P1"},
#endif
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CodePageScope scope(c.codePage);
        ASSERT_TRUE(scope.set()) << "code page " << c.codePage;
        // No row wants this value, so a call that returned DBERR_NONE without writing the path
        // would still fail the comparison.
        std::string path = "unchanged";
        ASSERT_EQ(MakeProjectPath(c.folder, "P1", &path), DBERR_NONE);
        EXPECT_EQ(path, c.want);
    }
}

// 140 + 1 + 9 = 150 bytes is accepted, 140 + 1 + 10 = 151 is refused. DBProjectCopy counts
// differently: it leaves the separator out, so 140 and 10 pass there.
TEST(ProjectPathRule, LimitIs150BytesWithTheSeparator) {
    const std::string folder(140, 'f');
    std::string path = "unchanged";
    EXPECT_EQ(MakeProjectPath(folder, std::string(9, 'n'), &path), DBERR_NONE);
    EXPECT_EQ(path.size(), 150u);
    // Reset, so that the check after the refused call cannot be met by the 150-byte path of the
    // call before.
    path = "unchanged";
    EXPECT_EQ(MakeProjectPath(folder, std::string(10, 'n'), &path), DBERR_PATH_TOO_LONG);
    EXPECT_EQ(path, "unchanged");
    // A folder that ends in a separator costs no extra byte.
    EXPECT_EQ(MakeProjectPath(std::string(140, 'f') + "\\", std::string(9, 'n'), &path),
              DBERR_NONE);
}

class ProjectOpen : public ::testing::Test {
protected:
    TempFolder temp_;
    QDDatabaseProject project_;
};

// An empty Project.inf is enough; neither a database nor the Resource folders are needed. After an
// open projectFilePath names Project.inf, while after a create it names ProjectDB.mdb.
TEST_F(ProjectOpen, OpensFolderWithProjectInfoOnly) {
    testing::WriteFile(temp_.Join("P1/Project.inf"), "");
    ASSERT_EQ(OpenProject(project_, temp_.path(), "P1", platform::Env::Default()), DBERR_NONE);
    EXPECT_EQ(project_.projectPath, temp_.path() + "\\P1");
    EXPECT_EQ(project_.projectName, "P1");
    EXPECT_EQ(project_.projectFilePath, temp_.path() + "\\P1\\Project.inf");
}

// A filled projectPath does not mean an open handle: the failed open leaves it set, with
// projectName empty, and the next open is still accepted.
TEST_F(ProjectOpen, MissingProjectInfoFailsAndKeepsTriedPath) {
    std::string project = MakeProjectLayout(temp_.path(), "P1");
    ASSERT_TRUE(std::filesystem::remove(project + Sep("/Project.inf")));
    EXPECT_EQ(OpenProject(project_, temp_.path(), "P1", platform::Env::Default()), DBERR_FILE_OPEN);
    EXPECT_TRUE(project_.projectName.empty());
    EXPECT_EQ(project_.projectPath, temp_.path() + "\\P1");
    // The handle is not open, so a further open is accepted.
    testing::WriteFile(project + Sep("/Project.inf"), "");
    EXPECT_EQ(OpenProject(project_, temp_.path(), "P1", platform::Env::Default()), DBERR_NONE);
}

TEST_F(ProjectOpen, ProjectInfoThatIsAFolderDoesNotOpen) {
    testing::MakeFolders(temp_.Join("P1/Project.inf"));
    EXPECT_EQ(OpenProject(project_, temp_.path(), "P1", platform::Env::Default()), DBERR_FILE_OPEN);
}

// P2 is a complete project, so only the state of the handle can cause the refusal.
TEST_F(ProjectOpen, SecondOpenIsRefusedAndFirstStays) {
    MakeProjectLayout(temp_.path(), "P1");
    MakeProjectLayout(temp_.path(), "P2");
    ASSERT_EQ(OpenProject(project_, temp_.path(), "P1", platform::Env::Default()), DBERR_NONE);
    EXPECT_EQ(OpenProject(project_, temp_.path(), "P2", platform::Env::Default()),
              DBERR_ALREADY_OPEN);
    EXPECT_EQ(project_.projectPath, temp_.path() + "\\P1");
    EXPECT_EQ(project_.projectName, "P1");
}

// Under GB18030 a folder whose bytes do not convert still gets its
// separator: open and delete never reach the sibling whose name continues it.
TEST_F(ProjectOpen, UnconvertedGb18030FolderNeverReachesASibling) {
    if (!platform::test_support::SystemReadsNamesIn(54936)) {
        GTEST_SKIP() << "this system reads file names in another code page";
    }
    CodePageScope scope(54936);
    ASSERT_TRUE(scope.set());
    // This name is what folder and "P1" give when joined without a separator. As a whole project
    // it would open, and be deleted, if the separator were lost.
    const std::string sibling = MakeProjectLayout(temp_.path(), "dir\x80nameP1");
    testing::MakeFolders(temp_.Join("dir\x80name"));
    const std::string folder = temp_.Join("dir\x80name");
    EXPECT_EQ(project_.DBProjectOpen(folder.c_str(), "P1"), DBERR_FILE_OPEN);
    EXPECT_EQ(project_.projectPath, folder + "\\P1");
    EXPECT_NE(project_.DBProjectDelete(folder.c_str(), "P1"), DBERR_NONE);
    EXPECT_TRUE(testing::PathExists(sibling + Sep("/Project.inf")));
    EXPECT_TRUE(testing::PathExists(sibling + Sep("/Resource/POU/Body")));
}

// The length is checked before the handle is touched, unlike a missing Project.inf, which leaves
// the tried path behind.
TEST_F(ProjectOpen, TooLongPathChangesNothing) {
    project_.projectPath = "before";
    EXPECT_EQ(OpenProject(project_, std::string(140, 'f'), std::string(10, 'n'),
                          platform::Env::Default()),
              DBERR_PATH_TOO_LONG);
    EXPECT_EQ(project_.projectPath, "before");
}

// Another process holding Project.inf makes the open fail; once it lets go the
// open succeeds, and an open project holds nothing itself.
TEST_F(ProjectOpen, ProjectInfoHeldByAnotherProcess) {
    std::string project = MakeProjectLayout(temp_.path(), "P1");
    {
        testing::HeldByOtherProcess holder(project + Sep("/Project.inf"));
        ASSERT_TRUE(holder.held());
        EXPECT_EQ(OpenProject(project_, temp_.path(), "P1", platform::Env::Default()),
                  DBERR_FILE_OPEN);
    }
    ASSERT_EQ(OpenProject(project_, temp_.path(), "P1", platform::Env::Default()), DBERR_NONE);
    // A second handle is needed because project_ would answer DBERR_ALREADY_OPEN; that refusal
    // holds per handle, not per project.
    QDDatabaseProject other;
    EXPECT_EQ(OpenProject(other, temp_.path(), "P1", platform::Env::Default()), DBERR_NONE);
}

TEST_F(ProjectOpen, CloseEmptiesTheFourFieldsOnly) {
    MakeProjectLayout(temp_.path(), "P1");
    ASSERT_EQ(OpenProject(project_, temp_.path(), "P1", platform::Env::Default()), DBERR_NONE);
    // Set by hand, because opening fills neither field: workPath must be emptied by the close,
    // copySourcePath must outlast it.
    project_.workPath = "work";
    project_.copySourcePath = "source";
    CloseProject(project_);
    EXPECT_TRUE(project_.projectPath.empty());
    EXPECT_TRUE(project_.projectName.empty());
    EXPECT_TRUE(project_.projectFilePath.empty());
    EXPECT_TRUE(project_.workPath.empty());
    EXPECT_EQ(project_.copySourcePath, "source");
}

}  // namespace
}  // namespace qdprojectdb::store
