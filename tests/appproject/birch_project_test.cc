#include "appproject/birch_project.h"

#include <gtest/gtest.h>

#include "tool_cases.h"

namespace qdprojectdb::appproject {
namespace {

TEST(BirchProject, ClassifiesFixedNamesThenTypedExtensions) {
    QDDatabaseBirchProject birch(platform::Env::Default());
    const ClassifyCase cases[] = {
        {"MLADDERS.BIN", 1, 1},
        {"mladders.bin", 1, 1},
        {"SLADDERS.BIN", 1, 2},
        {"TLADDERS.BIN", 1, 3},
        {"uLadders.Bin", 1, 4},
        {"MBLOCK.BIN", 13, 1},
        {"SBLOCK.BIN", 13, 2},
        {"SETUP.BIN", 2, 0},
        {"TAGTEXT.BIN", 3, 5},
        {"TAGNAMES.BIN", 3, 6},
        {"REMARK.BIN", 3, 7},
        {"REMARK2.BIN", 3, 8},
        {"REMARK3.BIN", 3, 9},
        {"remark4.bin", 3, 10},
        {"X.bdn", 4, 0},
        {"X.TXS", 6, 0},
        {"X.BLK", 7, 0},
        {"X.bsn", 11, 0},
        {"X.BMT", 10, 0},
        // Companion files are reached only through their data items.
        {"NETSETUP.BIN", 0, 0},
        {"MDETAIL.BIN", 0, 0},
        {"UMEMO.BIN", 0, 0},
        {"REMARK5.BIN", 0, 0},
        {"X.DAT", 0, 0},
        {"NODOT", 0, 0},
        {"A.B.BDN", 0, 0},
        {"X.BIN", 0, 0},
    };
    for (const ClassifyCase& c : cases) CheckClassify(birch, c);
}

TEST(BirchProject, ResolvesFixedSetsAndNamedFiles) {
    QDDatabaseBirchProject birch(platform::Env::Default());
    ASSERT_EQ(birch.Open("/srv/plc/", "B1"), DBERR_NONE);
    const int32_t ok = DBERR_NONE;
    const int32_t badName = DBERR_BAD_FILE_NAME;
    const int32_t badSub = DBERR_BAD_SUB_TYPE;
    const ResolveCase cases[] = {
        {"main program",
         nullptr,
         1,
         1,
         ok,
         4,
         "\\",
         {"MLADDERS.BIN", "MDETAIL.BIN", "MMEMO.BIN", "SETUP.BIN"}},
        {"program 2",
         "IGNORED",
         1,
         2,
         ok,
         4,
         "\\",
         {"SLADDERS.BIN", "SDETAIL.BIN", "SMEMO.BIN", "SETUP.BIN"}},
        {"program 3",
         nullptr,
         1,
         3,
         ok,
         4,
         "\\",
         {"TLADDERS.BIN", "TDETAIL.BIN", "TMEMO.BIN", "SETUP.BIN"}},
        {"program 4",
         nullptr,
         1,
         4,
         ok,
         4,
         "\\",
         {"ULADDERS.BIN", "UDETAIL.BIN", "UMEMO.BIN", "SETUP.BIN"}},
        {"program sub-type 0", nullptr, 1, 0, badSub, 4, "", {}},
        {"program sub-type 5", nullptr, 1, 5, badSub, 4, "", {}},
        {"parameters, any sub-type", "..\\X", 2, 200, ok, 2, "\\", {"SETUP.BIN", "NETSETUP.BIN"}},
        {"tag texts", nullptr, 3, 5, ok, 1, "\\", {"TAGTEXT.BIN"}},
        {"tag names", nullptr, 3, 6, ok, 1, "\\", {"TAGNAMES.BIN"}},
        {"remarks", nullptr, 3, 7, ok, 1, "\\", {"REMARK.BIN"}},
        {"remarks 2", nullptr, 3, 8, ok, 1, "\\", {"REMARK2.BIN"}},
        {"remarks 3", nullptr, 3, 9, ok, 1, "\\", {"REMARK3.BIN"}},
        {"remarks 4", nullptr, 3, 10, ok, 1, "\\", {"REMARK4.BIN"}},
        {"comment sub-type 4", nullptr, 3, 4, badSub, 1, "", {}},
        {"comment sub-type 11", nullptr, 3, 11, badSub, 1, "", {}},
        {"device data", "D1", 4, 0, ok, 1, "\\", {"D1.BDN"}},
        {"device data with its extension", "D1.bdn", 4, 9, ok, 1, "\\", {"D1.bdn"}},
        {"device data with another extension", "D1.TXS", 4, 0, badName, 1, "", {}},
        {"device data without name", nullptr, 4, 0, badName, 1, "", {}},
        {"sampling trace", "S", 6, 0, ok, 1, "\\", {"S.TXS"}},
        {"block", "B.BLK", 7, 0, ok, 1, "\\", {"B.BLK"}},
        {"SFC trace", "F", 11, 0, ok, 1, "\\", {"F.BSN"}},
        {"SFC trace with a block extension", "F.BLK", 11, 0, badName, 1, "", {}},
        {"other file", "NOTES.ANY", 10, 0, ok, 1, "\\", {"NOTES.ANY"}},
        {"other file without name", "", 10, 0, badName, 1, "", {}},
        {"main block program",
         nullptr,
         13,
         1,
         ok,
         3,
         "\\",
         {"MBLOCK.BIN", "MLADDERS.BIN", "SETUP.BIN"}},
        {"block program 3",
         nullptr,
         13,
         3,
         ok,
         3,
         "\\",
         {"SBLOCK.BIN", "MLADDERS.BIN", "SETUP.BIN"}},
        {"block program 4",
         nullptr,
         13,
         4,
         ok,
         3,
         "\\",
         {"SBLOCK.BIN", "MLADDERS.BIN", "SETUP.BIN"}},
        {"block program sub-type 5", nullptr, 13, 5, badSub, 3, "", {}},
        {"12-byte name", "ABCDEFGH", 4, 0, ok, 1, "\\", {"ABCDEFGH.BDN"}},
        {"13-byte name", "ABCDEFGHI", 4, 0, DBERR_NAME_TOO_LONG, 1, "\\", {"ABCDEFGHI.BDN"}},
        {"type 5", "X", 5, 0, DBERR_BAD_DATA_TYPE, kUntouched, "", {}},
        {"type 0", "X", 0, 0, DBERR_BAD_DATA_TYPE, kUntouched, "", {}},
        {"type 8", "X", 8, 0, DBERR_BAD_DATA_TYPE, kUntouched, "", {}},
        {"type 9", "X", 9, 0, DBERR_BAD_DATA_TYPE, kUntouched, "", {}},
        {"type 12", "X", 12, 0, DBERR_BAD_DATA_TYPE, kUntouched, "", {}},
        {"type 14", "X", 14, 0, DBERR_BAD_DATA_TYPE, kUntouched, "", {}},
        {"separator", "..\\SETUP", 4, 0, badName, 1, "", {}},
        {"slash", "sub/NOTES", 10, 0, badName, 1, "", {}},
        {"dot dot", "..", 10, 0, badName, 1, "", {}},
    };
    for (const ResolveCase& c : cases) CheckResolve(birch, c);
}

}  // namespace
}  // namespace qdprojectdb::appproject
