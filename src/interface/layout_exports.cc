// The exported layout of a project folder, for hosts that check projects:
// the folders, the markers, the kinds and the folders of the tools' files,
// all of them store/layout.h's, as static text.
#include <cstdint>
#include <iterator>
#include <string_view>

#include "qdprojectdb/qdprojectdb.h"

#include "store/layout.h"

namespace {

namespace store = qdprojectdb::store;

// Entry index of a table as text, or null outside it. Every entry is a
// literal, so its view ends in a NUL.
template <size_t N>
const char* EntryText(const std::string_view (&table)[N], int32_t index) {
    if (index < 0 || static_cast<size_t>(index) >= N) return nullptr;
    return table[index].data();
}

// The flat tools keep every file in the project folder itself.
constexpr std::string_view kFlatToolFolders[] = {""};

}  // namespace

extern "C" {

QDPROJECTDB_API const char* QDPROJECTDB_CALL QDLayoutFolder(int32_t index) {
    return EntryText(store::kLayoutFolders, index);
}

QDPROJECTDB_API const char* QDPROJECTDB_CALL QDLayoutMarker(int32_t index) {
    return EntryText(store::kProjectMarkers, index);
}

QDPROJECTDB_API int32_t QDPROJECTDB_CALL QDLayoutKindCount(void) {
    return static_cast<int32_t>(std::size(store::kDataKinds));
}

QDPROJECTDB_API int32_t QDPROJECTDB_CALL QDLayoutKind(int32_t index, const char** name,
                                                      const char** folder, const char** pattern) {
    if (index < 0 || index >= QDLayoutKindCount()) return DBERR_NOT_FOUND;
    const store::DataKind& kind = store::kDataKinds[index];
    if (name != nullptr) *name = kind.name.data();
    if (folder != nullptr) *folder = kind.folder.data();
    if (pattern != nullptr) *pattern = kind.pattern.data();
    return DBERR_NONE;
}

QDPROJECTDB_API const char* QDPROJECTDB_CALL QDLayoutToolFolder(int32_t tool, int32_t index) {
    switch (tool) {
        case DB_APP_MAPLE:
            return EntryText(store::kMapleFolders, index);
        case DB_APP_BIRCH:
        case DB_APP_CEDAR:
            return EntryText(kFlatToolFolders, index);
    }
    return nullptr;
}

QDPROJECTDB_API const char* QDPROJECTDB_CALL QDLayoutToolFolderOfType(int32_t tool,
                                                                      uint16_t fileType) {
    switch (tool) {
        case DB_APP_MAPLE:
            return store::MapleFolderOfType(fileType).data();
        case DB_APP_BIRCH:
        case DB_APP_CEDAR:
            return kFlatToolFolders[0].data();
    }
    return nullptr;
}

}  // extern "C"
