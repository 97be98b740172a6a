/*
 * Tells the type of a Cedar project file from its extension alone, and names the files that make
 * up a data item. Both directions read the same extension table, while type 10 has no row in it:
 * ClassifyFile never reports that type, but ResolveFiles accepts it and takes the data name
 * unchanged. Comments are read from the file itself through ReadStoredComment.
 */
#include "appproject/cedar_project.h"

#include "text/text.h"

namespace qdprojectdb::appproject {
namespace {

struct TypedExtension {
    const char* extension;
    uint16_t type;
};

// Tested in this order; the first match gives the type.
constexpr TypedExtension kExtensions[] = {
    {".CPR", 1}, {".CPM", 2}, {".CCM", 3}, {".CDM", 4}, {".CIV", 5},
    {".CST", 6}, {".CSL", 7}, {".CPT", 8}, {".CQF", 9}, {".TXS", 11},
};

constexpr uint16_t kDeviceMemory = 4;
constexpr uint16_t kOther = 10;

// The extension of a type's files; empty for type 10, which has none.
std::string_view ExtensionOfType(uint16_t type) {
    for (const TypedExtension& entry : kExtensions) {
        if (entry.type == type) return entry.extension;
    }
    return std::string_view();
}

// A device memory item: the memory file, then its three companions.
constexpr const char* kDeviceMemoryExtensions[] = {".CDM", ".CQR", ".CQG", ".CQJ"};

}  // namespace
}  // namespace qdprojectdb::appproject

using qdprojectdb::Result;
namespace appproject = qdprojectdb::appproject;

QDDatabaseCedarProject::~QDDatabaseCedarProject() = default;

Result QDDatabaseCedarProject::ClassifyFile(std::string_view fileName, uint16_t* type,
                                            uint8_t* subType) {
    *type = 0;
    *subType = 0;
    std::string_view extension = appproject::ExtensionOf(fileName);
    if (extension.empty()) return DBERR_NONE;
    for (const appproject::TypedExtension& entry : appproject::kExtensions) {
        if (qdprojectdb::text::TextCompareNoCase(extension, entry.extension, env()) == 0) {
            *type = entry.type;
            return DBERR_NONE;
        }
    }
    return DBERR_NONE;
}

// The result is DBERR_NONE in every case; what was read shows only in the comment buffer.
Result QDDatabaseCedarProject::ReadComment(std::string_view path,
                                           appproject::CommentBuffer& comment) {
    appproject::ReadStoredComment(env(), InProject(path), comment);
    return DBERR_NONE;
}

Result QDDatabaseCedarProject::ResolveFiles(std::string_view dataName, uint16_t type, uint8_t,
                                            std::string* folder, int32_t* count,
                                            std::vector<std::string>* names) {
    if (dataName.empty()) return DBERR_BAD_FILE_NAME;
    // Both early returns leave the count untouched. Types 1 to 11 pass, and of these only type 10
    // gets an empty extension from the lookup below.
    if (type == 0 || type > 11) return DBERR_BAD_DATA_TYPE;
    const std::string_view extension = appproject::ExtensionOfType(type);
    // Type 10 skips the extension test because it has no extension to compare with, but its name
    // must still stay inside the folder.
    const bool fits =
        !appproject::LeavesFolder(dataName) &&
        (type == appproject::kOther || appproject::ExtensionFits(dataName, extension, env()));
    *count = type == appproject::kDeviceMemory ? 4 : 1;
    if (!fits) return DBERR_BAD_FILE_NAME;
    // A null names asks only for the check and the count, so folder is left alone.
    if (names == nullptr) return DBERR_NONE;

    *folder = ProjectFolder();
    if (type == appproject::kDeviceMemory) {
        // Cuts off the extension, if there is one, so that each of the four can be put on the same
        // base: PLC1.CDM is 8 characters less 4, giving PLC1, then PLC1.CDM, PLC1.CQR, PLC1.CQG
        // and PLC1.CQJ.
        const std::string_view base =
            dataName.substr(0, dataName.size() - appproject::ExtensionOf(dataName).size());
        names->clear();
        for (const char* companion : appproject::kDeviceMemoryExtensions) {
            names->push_back(std::string(base) + companion);
        }
    } else if (type == appproject::kOther) {
        names->assign(1, std::string(dataName));
    } else {
        names->assign(1, appproject::WithExtension(dataName, extension));
    }
    return appproject::AnyNameTooLong(*names) ? DBERR_NAME_TOO_LONG : DBERR_NONE;
}
