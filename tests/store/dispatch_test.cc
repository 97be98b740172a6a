/*
 * Checks how the tokens of a data path such as Program!Body!PROG1.MPR select a folder and a result
 * code in DBProjectRead and DBProjectWrite. The fixture builds a project layout and opens it on a
 * fresh handle for each test, so no test sees another's files or workPath. Tests place and inspect
 * files through folder_, the path on disk, and compare workPath with base_, which is spelled with
 * a backslash on any platform. A read with a null buffer is a size query, enough to check dispatch
 * without fetching bytes.
 */
#include "store/dispatch.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qdprojectdb/qdprojectdb.h"

#include "testutil/temp_folder.h"

namespace qdprojectdb::store {
namespace {

using testing::ReadFile;
using testing::WriteFile;

class Dispatch : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = testing::MakeProjectLayout(temp_.path(), "P1");
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs on a handle
        // that did not open.
        ASSERT_EQ(project_.DBProjectOpen(temp_.path().c_str(), "P1"), DBERR_NONE);
        base_ = temp_.path() + "\\P1";
    }

    // Declared before project_, so it is destroyed after the handle.
    testing::TempFolder temp_;
    std::string folder_;
    std::string base_;  // projectPath as the handle holds it
    QDDatabaseProject project_;
};

TEST_F(Dispatch, KindsSelectTheirFolders) {
    const std::string file(70, 'f');
    WriteFile(folder_ + Sep("/Resource/DATA1.MPM"), file);
    WriteFile(folder_ + Sep("/Resource/POU/Body/PROG1.MPR"), file);
    WriteFile(folder_ + Sep("/X.BIN"), file);
    WriteFile(folder_ + Sep("/Resource/Others/A.B"), file);
    const std::string tooLong(600, 'x');  // refused by the lexer: analysed as empty
    struct Case {
        const char* path;
        int32_t want;
        const char* workPath;
    } cases[] = {
        {"parameter!header!DATA1.MPM", 0, "\\Resource"},
        {"Program!Body!PROG1.MPR", 0, "\\Resource\\POU\\Body"},
        {"PROJECT!All!X.BIN", 0, ""},
        {"DeviceMemory!All!A.B", 0, "\\Resource\\Others"},
        {"Foo!Header!A.B", DBERR_BAD_DATA_PATH, "\\Resource\\Others"},
        {"Program!Bdy!PROG1.MPR", DBERR_BAD_DATA_PATH, "\\Resource\\POU\\Body"},
        {"", DBERR_BAD_DATA_PATH, "\\Resource\\Others"},
        {tooLong.c_str(), DBERR_BAD_DATA_PATH, "\\Resource\\Others"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // The marker shows that workPath is set even when the call fails: an unknown kind or an
        // empty path falls back to Others, while Program!Bdy has its kind's folder selected
        // although the operation is refused.
        project_.workPath = "before";
        int32_t size = 0;
        EXPECT_EQ(project_.DBProjectRead(c.path, &size, nullptr), c.want);
        EXPECT_EQ(project_.workPath, base_ + c.workPath);
    }
}

// Each analysis stands alone: a path with fewer tokens than the one before
// finds none of the earlier ones in their place.
TEST_F(Dispatch, ShorterPathFindsNoTokenOfTheOneBefore) {
    WriteFile(folder_ + Sep("/Resource/POU/Body/PROG1.MPR"), std::string(70, 'f'));
    int32_t size = 0;
    // Leaves three tokens behind. Were PROG1.MPR still seen as the third token of the next path,
    // that read would return 0 instead of finding no file.
    ASSERT_EQ(project_.DBProjectRead("Program!Body!PROG1.MPR", &size, nullptr), 0);
    // The file has 70 bytes and a Body read leaves out the first 64, so 6 remain.
    EXPECT_EQ(size, 6);
    EXPECT_EQ(project_.DBProjectRead("Program!Body", &size, nullptr), DBERR_FILE_NOT_FOUND)
        << "no name: the folder is no file";
    ASSERT_EQ(project_.DBProjectRead("Program!Body!PROG1.MPR", &size, nullptr), 0);
    EXPECT_EQ(project_.DBProjectRead("", &size, nullptr), DBERR_BAD_DATA_PATH);
    EXPECT_EQ(project_.workPath, base_ + "\\Resource\\Others") << "no kind";
}

TEST_F(Dispatch, SingleTokenIsAWholeFileInTheProjectFolder) {
    const std::string image = "a whole file, header and all";
    ASSERT_EQ(project_.DBProjectWrite("PROG1.MPR", static_cast<int32_t>(image.size()),
                                      const_cast<char*>(image.data())),
              0);
    EXPECT_EQ(ReadFile(folder_ + Sep("/PROG1.MPR")), image);
    std::vector<char> buffer(100);
    // Capacity on the way in, bytes read on the way out: 100 becomes 28, the length of image.
    int32_t size = 100;
    ASSERT_EQ(project_.DBProjectRead("  PROG1.MPR  ", &size, buffer.data()), 0);
    EXPECT_EQ(std::string(buffer.data(), static_cast<size_t>(size)), image);
    EXPECT_EQ(project_.workPath, base_);
}

TEST_F(Dispatch, SqlDoesNothing) {
    // Arbitrary value that must survive: an SQL text reports success without touching the size or
    // the buffer.
    int32_t size = 1234;
    char byte = 'x';
    EXPECT_EQ(project_.DBProjectRead("SELECT * FROM T", &size, &byte), 0);
    EXPECT_EQ(size, 1234);
    EXPECT_EQ(project_.DBProjectWrite("select * from T", 1, &byte), 0);
    EXPECT_EQ(project_.workPath, base_);
}

TEST_F(Dispatch, LexerFailuresPassUnchangedAndLeaveWorkPath) {
    project_.workPath = "before";
    int32_t size = 0;
    char byte = 'x';
    // 10 + 256 + 6 = 272 bytes, short enough for the lexer to take the text and then fail on the
    // token. A text of 600 bytes is instead analysed as empty and ends in DBERR_BAD_DATA_PATH.
    std::string longToken = "Parameter!" + std::string(256, 'B') + "!A.MPM";
    std::string manyTokens;
    for (int i = 0; i < 101; ++i) manyTokens += "T!";
    EXPECT_EQ(project_.DBProjectRead(longToken.c_str(), &size, nullptr), 1);
    EXPECT_EQ(project_.DBProjectWrite(manyTokens.c_str(), 1, &byte), 2);
    EXPECT_EQ(project_.workPath, "before");
}

TEST_F(Dispatch, WritesRefuseListAndCount) {
    char byte = 'x';
    EXPECT_EQ(project_.DBProjectWrite("DeviceComment!List!A.MCM", 1, &byte), DBERR_BAD_DATA_PATH);
    EXPECT_EQ(project_.DBProjectWrite("DeviceComment!Count!A.MCM", 1, &byte), DBERR_BAD_DATA_PATH);
    // The refusal has to come before the file is created, or an empty A.MCM would be left behind.
    EXPECT_FALSE(testing::PathExists(folder_ + Sep("/Resource/Others/A.MCM")));
}

TEST_F(Dispatch, RoundTripOfEveryKind) {
    QDDatabaseProject& p = project_;
    for (int i = 1; i < QDDatabaseProject::kKindCount; ++i) {
        const std::string& kind = p.kindNames[i];
        SCOPED_TRACE(kind);
        const std::string body = "body of " + kind;
        const std::string path = kind + "!Body!ITEM.DAT";
        ASSERT_EQ(p.DBProjectWrite(path.c_str(), static_cast<int32_t>(body.size()),
                                   const_cast<char*>(body.data())),
                  0);
        // Sized for the body alone, so the read succeeds only if the header is neither counted nor
        // copied. Reading back before the next write also matters, as kinds that share a folder
        // overwrite the same ITEM.DAT.
        std::vector<char> buffer(body.size());
        int32_t size = static_cast<int32_t>(buffer.size());
        ASSERT_EQ(p.DBProjectRead(path.c_str(), &size, buffer.data()), 0);
        EXPECT_EQ(std::string(buffer.data(), static_cast<size_t>(size)), body);
    }
}

}  // namespace
}  // namespace qdprojectdb::store
