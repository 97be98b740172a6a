/*
 * Two tables of cases drive the Maple tool through the shared checkers CheckClassify and
 * CheckResolve. Classification goes from a file name to a type and sub-type. Resolution goes the
 * other way, from type, sub-type and data name to a folder and one file name. Classification runs
 * on a project that was never opened, while resolution needs Open first, because the expected
 * folders are built on ApplicationPath().
 */
#include "appproject/maple_project.h"

#include <gtest/gtest.h>

#include "tool_cases.h"

namespace qdprojectdb::appproject {
namespace {

// The three folders are appended to ApplicationPath() and compared as whole strings, so the
// leading and trailing backslashes count. In the tables below types 1 and 13 resolve here.
constexpr const char* kBody = "\\Resource\\POU\\Body\\";
// Only type 2 resolves to this folder itself; the other types that resolve go to one of its
// subfolders.
constexpr const char* kResource = "\\Resource\\";
constexpr const char* kOthers = "\\Resource\\Others\\";

// Letter case does not matter, and an unknown name is no error: ClassifyFile must return
// DBERR_NONE for every row. Names with another extension, no dot or a second dot fall to type 10,
// so "A.B.mpr" is not a program. A known extension on the wrong name can give type 0, as
// "OTHER.mfp" does, since .mfp counts only as MAIN-SFC.
TEST(MapleProject, ClassifiesByExtensionAndFixedName) {
    QDDatabaseMapleProject maple(platform::Env::Default());
    // Each row is name, type, sub-type. MAIN gives sub-type 1 and SUB1 to SUB3 give 2 to 4; SUB4
    // is an ordinary named program with 0.
    const ClassifyCase cases[] = {
        {"main.MPR", 1, 1},      {"MAIN.mpr", 1, 1},      {"SUB1.mpr", 1, 2},
        {"sub2.mpr", 1, 3},      {"SUB3.MPR", 1, 4},      {"SUB4.mpr", 1, 0},
        {"PROG.mpr", 1, 0},      {"MAIN-SFC.mfq", 1, 0},  {"X.MFQ", 1, 0},
        {"MAIN-SFC.mfp", 13, 0}, {"main-sfc.MFP", 13, 0}, {"OTHER.mfp", 0, 0},
        {"A.mpm", 2, 0},         {"MAIN.mcm", 3, 1},      {"SUB1.MCM", 3, 2},
        {"SUB2.mcm", 3, 3},      {"SUB3.mcm", 3, 4},      {"comment.mcm", 3, 11},
        {"DEV.mcm", 3, 0},       {"D.mdm", 4, 0},         {"I.MIV", 5, 0},
        {"S.mst", 6, 0},         {"L.msl", 7, 0},         {"T.mpt", 8, 0},
        {"F.mft", 11, 0},        {"G.mgt", 12, 0},        {"X.mfg", 0, 0},
        {"MAIN.MFG", 0, 0},      {"README.TXT", 10, 0},   {"A.B.mpr", 10, 0},
        {"X.mxf", 10, 0},        {"NODOT", 10, 0},
    };
    for (const ClassifyCase& c : cases) CheckClassify(maple, c);
}

// A fixed sub-type or type picks the file name itself and ignores the data name, even one with a
// separator in it. Otherwise the data name is required, gets the type's extension when it has
// none, and keeps an accepted extension in its own case: "PROG" becomes "PROG.mpr", but "PROG.MPR"
// stays.
TEST(MapleProject, ResolvesEachTypeToOneFileInItsFolder) {
    QDDatabaseMapleProject maple(platform::Env::Default());
    ASSERT_EQ(maple.Open("/srv/plc", "M1"), DBERR_NONE);
    const int32_t ok = DBERR_NONE;
    const int32_t badName = DBERR_BAD_FILE_NAME;
    // A refused name still sets the count to 1, whereas a refused type leaves it at kUntouched.
    // The limit is 12 bytes with the extension: "ABCDEFGH.mpm" is 8 + 4 = 12 and passes,
    // "ABCDEFGHI" grows to 13 and gives DBERR_NAME_TOO_LONG, with folder and name filled in all
    // the same.
    const ResolveCase cases[] = {
        {"main program, no data name", nullptr, 1, 1, ok, 1, kBody, {"MAIN.mpr"}},
        {"sub-program 1 ignores the data name", "PROG", 1, 2, ok, 1, kBody, {"SUB1.mpr"}},
        {"sub-program 3", "", 1, 4, ok, 1, kBody, {"SUB3.mpr"}},
        {"named program", "PROG", 1, 0, ok, 1, kBody, {"PROG.mpr"}},
        {"named SFC program kept", "PROG.mfq", 1, 0, ok, 1, kBody, {"PROG.mfq"}},
        {"named program with extension", "PROG.MPR", 1, 0, ok, 1, kBody, {"PROG.MPR"}},
        {"MAIN-SFC program", "MAIN-SFC", 1, 0, ok, 1, kBody, {"MAIN-SFC.mpr"}},
        {"program sub-type 5 needs a name", "P5", 1, 5, ok, 1, kBody, {"P5.mpr"}},
        {"program with a text extension", "PROG.txt", 1, 0, badName, 1, "", {}},
        {"program without data name", nullptr, 1, 0, badName, 1, "", {}},
        {"parameter", "PARAM", 2, 0, ok, 1, kResource, {"PARAM.mpm"}},
        {"parameter refused name", "PARAM.mdm", 2, 0, badName, 1, "", {}},
        {"parameter without name", "", 2, 0, badName, 1, "", {}},
        {"12-byte name", "ABCDEFGH.mpm", 2, 0, ok, 1, kResource, {"ABCDEFGH.mpm"}},
        {"13-byte name",
         "ABCDEFGHI.mpm",
         2,
         0,
         DBERR_NAME_TOO_LONG,
         1,
         kResource,
         {"ABCDEFGHI.mpm"}},
        {"13 bytes once the extension is on",
         "ABCDEFGHI",
         2,
         0,
         DBERR_NAME_TOO_LONG,
         1,
         kResource,
         {"ABCDEFGHI.mpm"}},
        {"main comment", nullptr, 3, 1, ok, 1, kOthers, {"MAIN.mcm"}},
        {"sub-program 3 comment", nullptr, 3, 4, ok, 1, kOthers, {"SUB3.mcm"}},
        {"common comment", "X", 3, 11, ok, 1, kOthers, {"COMMENT.mcm"}},
        {"named comment", "DEV", 3, 0, ok, 1, kOthers, {"DEV.mcm"}},
        {"comment sub-type 5 named", "DEV.MCM", 3, 5, ok, 1, kOthers, {"DEV.MCM"}},
        {"comment sub-type 5 unnamed", nullptr, 3, 5, badName, 1, "", {}},
        {"device memory", "DEV1", 4, 0, ok, 1, kOthers, {"DEV1.mdm"}},
        {"initial values", "IV", 5, 0, ok, 1, kOthers, {"IV.miv"}},
        {"sampling trace", "ST.mst", 6, 0, ok, 1, kOthers, {"ST.mst"}},
        {"status latch", "SL", 7, 0, ok, 1, kOthers, {"SL.msl"}},
        {"program trace", "PT", 8, 0, ok, 1, kOthers, {"PT.mpt"}},
        {"SFC trace", "FT", 11, 0, ok, 1, kOthers, {"FT.mft"}},
        {"trace", "GT", 12, 0, ok, 1, kOthers, {"GT.mgt"}},
        {"trace with a program extension", "GT.mpr", 12, 0, badName, 1, "", {}},
        {"other file", "README.TXT", 10, 0, ok, 1, kOthers, {"README.TXT"}},
        {"other file without extension", "NOTES", 10, 0, ok, 1, kOthers, {"NOTES"}},
        {"other file without name", nullptr, 10, 0, badName, 1, "", {}},
        {"SFC file", nullptr, 13, 0, ok, 1, kBody, {"MAIN-SFC.mfp"}},
        {"SFC file ignores the name", "ANYTHING.XYZ", 13, 7, ok, 1, kBody, {"MAIN-SFC.mfp"}},
        {"SFC file ignores a separator", "..\\X", 13, 0, ok, 1, kBody, {"MAIN-SFC.mfp"}},
        {"type 0", "X", 0, 0, DBERR_BAD_DATA_TYPE, kUntouched, "", {}},
        {"type 9", "X.mxf", 9, 0, DBERR_BAD_DATA_TYPE, kUntouched, "", {}},
        {"type 14", "X", 14, 0, DBERR_BAD_DATA_TYPE, kUntouched, "", {}},
        {"type 0xFFFF", "X", 0xFFFF, 0, DBERR_BAD_DATA_TYPE, kUntouched, "", {}},
        // Names that would reach outside the resource folders.
        {"parent folder", "..\\..\\X", 2, 0, badName, 1, "", {}},
        {"slash", "../X", 4, 0, badName, 1, "", {}},
        {"dot dot", "..", 10, 0, badName, 1, "", {}},
        {"dot", ".", 10, 0, badName, 1, "", {}},
        {"separator in a named program", "A\\B", 1, 0, badName, 1, "", {}},
        {"separator ignored for a fixed program", "A\\B", 1, 1, ok, 1, kBody, {"MAIN.mpr"}},
    };
    for (const ResolveCase& c : cases) CheckResolve(maple, c);
}

}  // namespace
}  // namespace qdprojectdb::appproject
