#include "store/layout.h"

#include "store/bin_file.h"

namespace qdprojectdb::store {
namespace {

// The Maple file types whose folder is not Others.
constexpr uint16_t kMapleProgram = 1;
constexpr uint16_t kMapleParameter = 2;
constexpr uint16_t kMapleSfc = 13;

}  // namespace

const DataKind* FindKind(std::string_view word, const NameCompare& names) {
    for (const DataKind& kind : kDataKinds) {
        if (names.Same(word, kind.name)) return &kind;
    }
    return nullptr;
}

std::string_view KindFolder(std::string_view kind, const NameCompare& names) {
    const DataKind* found = FindKind(kind, names);
    return found != nullptr ? found->folder : kOthersFolder;
}

std::string_view KindPattern(std::string_view kind, const NameCompare& names) {
    const DataKind* found = FindKind(kind, names);
    return found != nullptr && !found->pattern.empty() ? found->pattern : "*.*";
}

std::string BelowProject(std::string_view project, std::string_view relative) {
    if (relative.empty()) return std::string(project);
    return QDDatabaseBinFile::JoinPath(project, relative);
}

uint16_t FileTypeOf(std::string_view name, const NameCompare& names) {
    const size_t dot = name.substr(0, 260).find('.');
    if (dot == std::string_view::npos) return kFileTypeOther;
    const std::string_view extension = name.substr(dot + 1);
    for (const ExtensionType& entry : kExtensionTypes) {
        if (names.Same(extension, entry.extension)) return entry.type;
    }
    return kFileTypeOther;
}

std::string_view MapleFolderOfType(uint16_t type) {
    if (type == kMapleProgram || type == kMapleSfc) return kBodyFolder;
    if (type == kMapleParameter) return kResourceFolder;
    return kOthersFolder;
}

}  // namespace qdprojectdb::store
