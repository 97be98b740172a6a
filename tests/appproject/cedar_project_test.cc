/*
 * Table-driven checks of how the Cedar project class maps between file names and data items, in
 * both directions. The first test goes from a file name to a type and subtype, the second from a
 * data name and type to the file names that make up the item. Both build the object directly,
 * without a host handle, and pass their rows one by one to a shared checker. The rows hold the
 * whole expectation, so a change to an extension or an error order shows up as a changed row.
 */
#include "appproject/cedar_project.h"

#include <gtest/gtest.h>

#include "tool_cases.h"

namespace qdprojectdb::appproject {
namespace {

TEST(CedarProject, ClassifiesByExtension) {
    QDDatabaseCedarProject cedar(platform::Env::Default());
    // A row is a file name with the expected type and subtype, and type 0 means the name is no
    // Cedar item. The extension matches in either case, so PLC1.cpr and PLC1.CPR both give 1.
    // A.B.CPR gives 0 although it ends in CPR: a second dot rules a name out.
    const ClassifyCase cases[] = {
        {"PLC1.cpr", 1, 0},
        {"PLC1.CPR", 1, 0},
        {"P.CPM", 2, 0},
        {"C.ccm", 3, 0},
        {"M.CDM", 4, 0},
        {"I.CIV", 5, 0},
        {"S.CST", 6, 0},
        {"L.CSL", 7, 0},
        {"T.CPT", 8, 0},
        {"Q.cqf", 9, 0},
        {"X.TXS", 11, 0},
        // Device memory companions and everything else are not listed.
        {"PLC1.CQR", 0, 0},
        {"M.CQG", 0, 0},
        {"M.CQJ", 0, 0},
        {"NODOT", 0, 0},
        {"A.B.CPR", 0, 0},
        {"NOTES.TXT", 0, 0},
        {"X.mpr", 0, 0},
    };
    for (const ClassifyCase& c : cases) CheckClassify(cedar, c);
}

TEST(CedarProject, ResolvesNamesFromTheDataName) {
    QDDatabaseCedarProject cedar(platform::Env::Default());
    ASSERT_EQ(cedar.Open("/srv/plc", "C1"), DBERR_NONE);
    const int32_t ok = DBERR_NONE;
    const int32_t badName = DBERR_BAD_FILE_NAME;
    // Result, file count and names are separate expectations. A base of 8 bytes plus a 4-byte
    // extension makes 12, the longest name accepted; ABCDEFGHI.CPR has 13 and fails, yet its names
    // are still made. A refused name leaves no names but keeps the count of its type, 4 for device
    // memory, while an unknown type leaves the count untouched.
    const ResolveCase cases[] = {
        {"program", "PLC1", 1, 0, ok, 1, "\\", {"PLC1.CPR"}},
        {"program with its extension", "plc1.cpr", 1, 3, ok, 1, "\\", {"plc1.cpr"}},
        {"parameter", "P", 2, 0, ok, 1, "\\", {"P.CPM"}},
        {"comment", "C", 3, 0, ok, 1, "\\", {"C.CCM"}},
        {"device memory", "MEM", 4, 0, ok, 4, "\\", {"MEM.CDM", "MEM.CQR", "MEM.CQG", "MEM.CQJ"}},
        {"device memory with its extension",
         "MEM.cdm",
         4,
         0,
         ok,
         4,
         "\\",
         {"MEM.CDM", "MEM.CQR", "MEM.CQG", "MEM.CQJ"}},
        {"device memory with a program extension", "MEM.CPR", 4, 0, badName, 4, "", {}},
        {"8-byte base",
         "ABCDEFGH",
         4,
         0,
         ok,
         4,
         "\\",
         {"ABCDEFGH.CDM", "ABCDEFGH.CQR", "ABCDEFGH.CQG", "ABCDEFGH.CQJ"}},
        {"9-byte base",
         "ABCDEFGHI",
         4,
         0,
         DBERR_NAME_TOO_LONG,
         4,
         "\\",
         {"ABCDEFGHI.CDM", "ABCDEFGHI.CQR", "ABCDEFGHI.CQG", "ABCDEFGHI.CQJ"}},
        {"initial values", "I", 5, 0, ok, 1, "\\", {"I.CIV"}},
        {"sampling trace", "S", 6, 0, ok, 1, "\\", {"S.CST"}},
        {"status latch", "L", 7, 0, ok, 1, "\\", {"L.CSL"}},
        {"program trace", "T", 8, 0, ok, 1, "\\", {"T.CPT"}},
        {"SFC trace", "Q.CQF", 9, 0, ok, 1, "\\", {"Q.CQF"}},
        {"other file", "NOTES.TXT", 10, 0, ok, 1, "\\", {"NOTES.TXT"}},
        {"other file without extension", "NOTES", 10, 0, ok, 1, "\\", {"NOTES"}},
        {"text", "X", 11, 0, ok, 1, "\\", {"X.TXS"}},
        {"text with a trace extension", "X.CST", 11, 0, badName, 1, "", {}},
        {"13-byte program", "ABCDEFGHI.CPR", 1, 0, DBERR_NAME_TOO_LONG, 1, "\\", {"ABCDEFGHI.CPR"}},
        {"type 12", "X", 12, 0, DBERR_BAD_DATA_TYPE, kUntouched, "", {}},
        {"type 0", "X", 0, 0, DBERR_BAD_DATA_TYPE, kUntouched, "", {}},
        {"type 13", "X", 13, 0, DBERR_BAD_DATA_TYPE, kUntouched, "", {}},
        // A missing name is refused before the type is looked at.
        {"no data name, type 1", nullptr, 1, 0, badName, kUntouched, "", {}},
        {"no data name, type 4", "", 4, 0, badName, kUntouched, "", {}},
        {"no data name, type 12", nullptr, 12, 0, badName, kUntouched, "", {}},
        {"separator", "..\\PLC1", 1, 0, badName, 1, "", {}},
        {"separator in device memory", "a/MEM", 4, 0, badName, 4, "", {}},
        {"dot dot", "..", 10, 0, badName, 1, "", {}},
        {"dot", ".", 10, 0, badName, 1, "", {}},
    };
    for (const ResolveCase& c : cases) CheckResolve(cedar, c);
}

}  // namespace
}  // namespace qdprojectdb::appproject
