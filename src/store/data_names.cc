#include "store/data_names.h"

#include "platform/codepage.h"
#include "text/text.h"

namespace qdprojectdb::store {

std::string_view KindFolderSuffix(std::string_view kind) {
    if (text::TextCompareNoCase(kind, "Parameter") == 0) return "\\Resource";
    if (text::TextCompareNoCase(kind, "Program") == 0) return "\\Resource\\POU\\Body";
    if (text::TextCompareNoCase(kind, "Project") == 0) return "";
    return "\\Resource\\Others";
}

bool IsDataKind(const QDDatabaseProject& project, std::string_view kind) {
    for (const std::string& name : project.kindNames) {
        if (text::TextCompareNoCase(kind, name) == 0) return true;
    }
    return false;
}

bool IsWritableDataKind(const QDDatabaseProject& project, std::string_view kind) {
    // Index 0 is "Project", whose folder holds the project's own files.
    for (int i = 1; i < QDDatabaseProject::kKindCount; ++i) {
        if (text::TextCompareNoCase(kind, project.kindNames[i]) == 0) return true;
    }
    return false;
}

Result CheckDataFileName(std::string_view name) {
    if (name.size() > kMaxDataFileName) return DBERR_NAME_TOO_LONG;
    return CheckNameStaysInFolder(name);
}

Result CheckNameStaysInFolder(std::string_view name) {
    if (name == "." || name == "..") return DBERR_BAD_FILE_NAME;
    for (size_t i = 0; i < name.size(); ++i) {
        // The second byte of a double-byte character may be 0x5C; it is part
        // of the character, not a separator.
        if ((name[i] == '\\' || name[i] == '/') && !platform::IsTrailByteAt(name, i)) {
            return DBERR_BAD_FILE_NAME;
        }
    }
    return DBERR_NONE;
}

}  // namespace qdprojectdb::store
