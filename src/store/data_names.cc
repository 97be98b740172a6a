#include "store/data_names.h"

#include "platform/codepage.h"
#include "platform/path.h"
#include "text/text.h"

namespace qdprojectdb::store {
NameCompare::NameCompare(platform::Env& env)
    : env_(&env), general_(platform::MultibyteCodePage() == platform::kCodePageGb18030) {}

bool NameCompare::SameGenerally(std::string_view a, std::string_view b) const {
    return text::TextCompareNoCase(a, b, *env_) == 0;
}

bool IsDataKind(const QDDatabaseProject& project, std::string_view kind, platform::Env& env) {
    const NameCompare names(env);
    for (const std::string& name : project.kindNames) {
        if (names.Same(kind, name)) return true;
    }
    return false;
}

bool IsWritableDataKind(const QDDatabaseProject& project, std::string_view kind,
                        platform::Env& env) {
    // Index 0 is "Project", whose folder holds the project's own files.
    const NameCompare names(env);
    for (int i = 1; i < QDDatabaseProject::kKindCount; ++i) {
        if (names.Same(kind, project.kindNames[i])) return true;
    }
    return false;
}

Result CheckDataFileName(std::string_view name) {
    // Length is tested first, in bytes: a 13-byte name with a separator gives DBERR_NAME_TOO_LONG,
    // a 12-byte one DBERR_BAD_FILE_NAME.
    if (name.size() > kMaxDataFileName) return DBERR_NAME_TOO_LONG;
    return CheckNameStaysInFolder(name);
}

Result CheckNameStaysInFolder(std::string_view name) {
    return platform::NameLeavesFolder(name) ? DBERR_BAD_FILE_NAME : DBERR_NONE;
}

}  // namespace qdprojectdb::store
