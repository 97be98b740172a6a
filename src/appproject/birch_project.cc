/*
 * Translates between the files of a Birch project and its data items. ClassifyFile goes from a
 * file name to a type and sub-type, ResolveFiles from a type, sub-type and data name to a folder
 * and file names, and both work from the constant tables below. The two are not exact inverses: an
 * item may resolve to several files of which only some classify back to a type. MDETAIL.BIN, for
 * example, belongs to type 1 sub-type 1 but classifies as type 0, because neither table matches
 * it.
 */
#include "appproject/birch_project.h"

#include "platform/codepage.h"
#include "text/text.h"

namespace qdprojectdb::appproject {
namespace {

struct FixedFile {
    const char* name;
    uint16_t type;
    uint8_t subType;
};

// Tested in this order, whole names without regard to ASCII case.
constexpr FixedFile kFixedFiles[] = {
    {"MLADDERS.BIN", 1, 1}, {"SLADDERS.BIN", 1, 2}, {"TLADDERS.BIN", 1, 3}, {"ULADDERS.BIN", 1, 4},
    {"MBLOCK.BIN", 13, 1},  {"SBLOCK.BIN", 13, 2},  {"SETUP.BIN", 2, 0},    {"TAGTEXT.BIN", 3, 5},
    {"TAGNAMES.BIN", 3, 6}, {"REMARK.BIN", 3, 7},   {"REMARK2.BIN", 3, 8},  {"REMARK3.BIN", 3, 9},
    {"REMARK4.BIN", 3, 10},
};

struct TypedExtension {
    const char* extension;
    uint16_t type;
};

// The user-named files, tested after the fixed names, in this order.
constexpr TypedExtension kTypedExtensions[] = {
    {".BDN", 4}, {".TXS", 6}, {".BLK", 7}, {".BSN", 11}, {".BMT", 10},
};

// The extension appended to a data name of a user-named type; null for the
// others.
const char* ExtensionOfType(uint16_t type) {
    for (const TypedExtension& entry : kTypedExtensions) {
        // The .BMT row serves classification only: type 10 names are used as given, so that type
        // gets null here although it has a row.
        if (entry.type == type && type != 10) return entry.extension;
    }
    return nullptr;
}

// The program, detail and memo files of programs 1 to 4.
constexpr const char* kProgramFiles[4][3] = {
    {"MLADDERS.BIN", "MDETAIL.BIN", "MMEMO.BIN"},
    {"SLADDERS.BIN", "SDETAIL.BIN", "SMEMO.BIN"},
    {"TLADDERS.BIN", "TDETAIL.BIN", "TMEMO.BIN"},
    {"ULADDERS.BIN", "UDETAIL.BIN", "UMEMO.BIN"},
};

// Indexed by sub-type minus 5, so 5 gives TAGTEXT.BIN and 10 gives REMARK4.BIN. The order must
// agree with the type 3 rows of kFixedFiles, or a classified file would resolve to another one.
constexpr const char* kCommentFilesBySubType[] = {
    "TAGTEXT.BIN", "TAGNAMES.BIN", "REMARK.BIN", "REMARK2.BIN", "REMARK3.BIN", "REMARK4.BIN",
};
constexpr uint8_t kFirstCommentSubType = 5;

constexpr char kSetupFile[] = "SETUP.BIN";

}  // namespace
}  // namespace qdprojectdb::appproject

using qdprojectdb::Result;
namespace appproject = qdprojectdb::appproject;
namespace platform = qdprojectdb::platform;

QDDatabaseBirchProject::~QDDatabaseBirchProject() = default;

Result QDDatabaseBirchProject::ClassifyFile(std::string_view fileName, uint16_t* type,
                                            uint8_t* subType) {
    *type = 0;
    *subType = 0;
    // These names can only be told apart as a whole: .BIN is no typed extension, so a .BIN file
    // without a row here stays type 0.
    for (const appproject::FixedFile& file : appproject::kFixedFiles) {
        if (platform::CompareNoCaseAscii(fileName, file.name) == 0) {
            *type = file.type;
            *subType = file.subType;
            return DBERR_NONE;
        }
    }
    std::string_view extension = appproject::ExtensionOf(fileName);
    if (extension.empty()) return DBERR_NONE;
    for (const appproject::TypedExtension& entry : appproject::kTypedExtensions) {
        if (qdprojectdb::text::TextCompareNoCase(extension, entry.extension, env()) == 0) {
            *type = entry.type;
            return DBERR_NONE;
        }
    }
    return DBERR_NONE;
}

// The first switch sets the count and checks the request; the second builds the names and relies
// on those checks for its array indexes.
Result QDDatabaseBirchProject::ResolveFiles(std::string_view dataName, uint16_t type,
                                            uint8_t subType, std::string* folder, int32_t* count,
                                            std::vector<std::string>* names) {
    // The count is set before the request is checked: a host that gets
    // DBERR_BAD_SUB_TYPE still learns how many files the type has.
    switch (type) {
        case 1:
            *count = 4;
            if (subType < 1 || subType > 4) return DBERR_BAD_SUB_TYPE;
            break;
        case 2:
            *count = 2;
            break;
        case 3:
            *count = 1;
            if (subType < appproject::kFirstCommentSubType || subType > 10) {
                return DBERR_BAD_SUB_TYPE;
            }
            break;
        case 13:
            *count = 3;
            if (subType < 1 || subType > 4) return DBERR_BAD_SUB_TYPE;
            break;
        // Each of these four types has a row in kTypedExtensions, so ExtensionOfType does not
        // return null here or in the second switch.
        case 4:
        case 6:
        case 7:
        case 11:
            *count = 1;
            if (dataName.empty() || appproject::LeavesFolder(dataName) ||
                !appproject::ExtensionFits(dataName, appproject::ExtensionOfType(type), env())) {
                return DBERR_BAD_FILE_NAME;
            }
            break;
        case 10:
            *count = 1;
            if (dataName.empty() || appproject::LeavesFolder(dataName)) return DBERR_BAD_FILE_NAME;
            break;
        default:
            return DBERR_BAD_DATA_TYPE;
    }
    // With null names the call is only a check and a count; folder is not written on this path.
    if (names == nullptr) return DBERR_NONE;

    *folder = ProjectFolder();
    switch (type) {
        case 1: {
            // Sub-type 2 takes row 1: SLADDERS.BIN, SDETAIL.BIN and SMEMO.BIN, followed by the
            // setup file.
            const auto& files = appproject::kProgramFiles[subType - 1];
            names->assign({files[0], files[1], files[2], appproject::kSetupFile});
            break;
        }
        case 2:
            names->assign({appproject::kSetupFile, "NETSETUP.BIN"});
            break;
        case 3:
            names->assign(
                1, appproject::kCommentFilesBySubType[subType - appproject::kFirstCommentSubType]);
            break;
        // Sub-types 2, 3 and 4 all give SBLOCK.BIN, and the main program is MLADDERS.BIN whatever
        // the sub-type.
        case 13:
            names->assign({subType == 1 ? "MBLOCK.BIN" : "SBLOCK.BIN", "MLADDERS.BIN",
                           appproject::kSetupFile});
            break;
        case 10:
            names->assign(1, std::string(dataName));
            break;
        default:
            names->assign(1,
                          appproject::WithExtension(dataName, appproject::ExtensionOfType(type)));
            break;
    }
    // Folder and names are already filled in when the length error is returned.
    return appproject::AnyNameTooLong(*names) ? DBERR_NAME_TOO_LONG : DBERR_NONE;
}
