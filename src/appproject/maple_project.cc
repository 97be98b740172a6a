#include "appproject/maple_project.h"

#include <cstring>

#include "platform/codepage.h"
#include "store/bin_file.h"
#include "store/layout.h"
#include "text/text.h"

namespace qdprojectdb::appproject {
namespace {

constexpr uint16_t kProgram = 1;
constexpr uint16_t kParameter = 2;
constexpr uint16_t kDeviceComment = 3;
constexpr uint16_t kOther = 10;
constexpr uint16_t kSfc = 13;

constexpr char kSfcFile[] = "MAIN-SFC.mfp";

struct TypedExtension {
    const char* extension;
    uint16_t type;
};

// The extensions with a type of their own, tested in this order. .mfq is a
// program too but never appended; .mfp and .mfg are handled apart.
constexpr TypedExtension kExtensions[] = {
    {".mpr", kProgram},
    {".mfq", kProgram},
    {".mfp", kSfc},
    {".mpm", kParameter},
    {".mcm", kDeviceComment},
    {".mdm", 4},
    {".miv", 5},
    {".mst", 6},
    {".msl", 7},
    {".mpt", 8},
    {".mft", 11},
    {".mgt", 12},
    {".mfg", 0},
};

// The extension appended to a data name of a type without a fixed name.
std::string_view ExtensionOfType(uint16_t type) {
    // Type 10 has no row and gets the empty view. Type 0 would find .mfg, but ResolveFiles turns
    // that type away before it asks.
    for (const TypedExtension& entry : kExtensions) {
        if (entry.type == type) return entry.extension;  // .mpr comes before .mfq
    }
    return std::string_view();
}

// Sub-types 1 to 4 of programs and device comments name the main program and
// the three sub-programs; sub-type 11 names the common device comment.
constexpr const char* kPrograms[] = {"MAIN.mpr", "SUB1.mpr", "SUB2.mpr", "SUB3.mpr"};
constexpr const char* kComments[] = {"MAIN.mcm", "SUB1.mcm", "SUB2.mcm", "SUB3.mcm"};
constexpr char kCommonComment[] = "COMMENT.mcm";
constexpr uint8_t kCommonCommentSubType = 11;

bool IsFixedProgram(uint16_t type, uint8_t subType) {
    return type == kProgram && subType >= 1 && subType <= 4;
}
// True does not mean that subType - 1 is an index into kComments: 11 passes too and has to be
// singled out before the array is used.
bool IsFixedComment(uint16_t type, uint8_t subType) {
    return type == kDeviceComment &&
           ((subType >= 1 && subType <= 4) || subType == kCommonCommentSubType);
}

// The sub-type of a fixed-name file among names (1-based), or 0.
uint8_t SubTypeByName(std::string_view fileName, const char* const (&names)[4]) {
    // The parameter is a reference to an array of exactly four names, so a list of another length
    // does not compile and the bound holds. SUB2.mpr is found at index 2 and gives sub-type 3.
    for (uint8_t i = 0; i < 4; ++i) {
        if (platform::CompareNoCaseAscii(fileName, names[i]) == 0) return i + 1;
    }
    return 0;
}

// A folder of the layout below the project folder, ending in a separator as
// the tool's listings and reads take it.
std::string LayoutFolderPath(std::string_view project, std::string_view folder) {
    std::string path = store::BelowProject(project, folder);
    store::QDDatabaseBinFile::AppendSeparator(&path);
    return path;
}

}  // namespace
}  // namespace qdprojectdb::appproject

using qdprojectdb::Result;
namespace appproject = qdprojectdb::appproject;
namespace platform = qdprojectdb::platform;

QDDatabaseMapleProject::~QDDatabaseMapleProject() = default;

Result QDDatabaseMapleProject::ClassifyFile(std::string_view fileName, uint16_t* type,
                                            uint8_t* subType) {
    *type = 0;
    *subType = 0;
    const std::string_view extension = appproject::ExtensionOf(fileName);
    // A name without an extension skips the table and becomes type 10, as an unknown extension
    // does. The .mfg row with type 0 is there to keep such files from ending up as type 10.
    if (!extension.empty()) {
        for (const appproject::TypedExtension& entry : appproject::kExtensions) {
            if (qdprojectdb::text::TextCompareNoCase(extension, entry.extension, env()) != 0) {
                continue;
            }
            *type = entry.type;
            // Compares the table's own spelling, not the file's, so an exact comparison is enough
            // even for a file named main.MPR. A .mfq file matches none of these branches and keeps
            // sub-type 0.
            if (std::strcmp(entry.extension, ".mpr") == 0) {
                *subType = appproject::SubTypeByName(fileName, appproject::kPrograms);
            } else if (std::strcmp(entry.extension, ".mcm") == 0) {
                *subType = appproject::SubTypeByName(fileName, appproject::kComments);
                // COMMENT.mcm is not in kComments, so the lookup above gave 0 for it and the
                // sub-type is set here.
                if (platform::CompareNoCaseAscii(fileName, appproject::kCommonComment) == 0) {
                    *subType = appproject::kCommonCommentSubType;
                }
            } else if (entry.type == appproject::kSfc &&
                       platform::CompareNoCaseAscii(fileName, appproject::kSfcFile) != 0) {
                *type = 0;  // only the one SFC file belongs to the tool
            }
            return DBERR_NONE;
        }
    }
    *type = appproject::kOther;
    return DBERR_NONE;
}

Result QDDatabaseMapleProject::ReadComment(std::string_view path,
                                           appproject::CommentBuffer& comment) {
    appproject::ReadStoredComment(env(), InProject(path), comment);
    return DBERR_NONE;
}

Result QDDatabaseMapleProject::ResolveFiles(std::string_view dataName, uint16_t type,
                                            uint8_t subType, std::string* folder, int32_t* count,
                                            std::vector<std::string>* names) {
    // Whether the data name, when the type needs one, can name the file.
    const bool named = !dataName.empty() && !appproject::LeavesFolder(dataName);
    const std::string_view extension = appproject::ExtensionOf(dataName);
    bool fits = false;
    switch (type) {
        case appproject::kProgram:
            fits = appproject::IsFixedProgram(type, subType) ||
                   (named && (extension.empty() ||
                              qdprojectdb::text::TextCompareNoCase(extension, ".mfq", env()) == 0 ||
                              qdprojectdb::text::TextCompareNoCase(extension, ".mpr", env()) == 0));
            break;
        case appproject::kDeviceComment:
            fits = appproject::IsFixedComment(type, subType) ||
                   (named && appproject::ExtensionFits(dataName, ".mcm", env()));
            break;
        case appproject::kParameter:
        case 4:
        case 5:
        case 6:
        case 7:
        case 8:
        case 11:
        case 12:
            fits = named &&
                   appproject::ExtensionFits(dataName, appproject::ExtensionOfType(type), env());
            break;
        case appproject::kOther:
            fits = named;
            break;
        case appproject::kSfc:
            fits = true;
            break;
        default:
            return DBERR_BAD_DATA_TYPE;
    }
    *count = 1;
    if (!fits) return DBERR_BAD_FILE_NAME;
    if (names == nullptr) return DBERR_NONE;

    *folder =
        appproject::LayoutFolderPath(applicationPath, qdprojectdb::store::MapleFolderOfType(type));
    std::string name;
    if (appproject::IsFixedProgram(type, subType)) {
        name = appproject::kPrograms[subType - 1];
    } else if (appproject::IsFixedComment(type, subType)) {
        name = subType == appproject::kCommonCommentSubType ? appproject::kCommonComment
                                                            : appproject::kComments[subType - 1];
    } else if (type == appproject::kSfc) {
        name = appproject::kSfcFile;
    } else if (type == appproject::kOther) {
        name = dataName;
    } else {
        name = appproject::WithExtension(dataName, appproject::ExtensionOfType(type));
    }
    names->assign(1, std::move(name));
    return appproject::AnyNameTooLong(*names) ? DBERR_NAME_TOO_LONG : DBERR_NONE;
}

Result QDDatabaseMapleProject::FileListRead(int32_t* count, STFILEINFO* records, uint64_t* sizes) {
    if (count == nullptr) return DBERR_BUFFER_SIZE;
    const int32_t capacity = records != nullptr ? *count : 0;
    *count = 0;
    for (std::string_view layoutFolder : qdprojectdb::store::kMapleFolders) {
        // Each folder gets the room that the ones before it left.
        int32_t listed = records != nullptr ? capacity - *count : 0;
        Result result =
            ListFiles(appproject::LayoutFolderPath(applicationPath, layoutFolder), "*.*", &listed,
                      records != nullptr ? records + *count : nullptr,
                      records != nullptr && sizes != nullptr ? sizes + *count : nullptr);
        *count += listed;
        if (!result.ok()) return result;
    }
    return DBERR_NONE;
}
