// The exported calls for hosts that check projects: a folder's every entry,
// links included, and paths in the system's own form.
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>

#include "qdprojectdb/qdprojectdb.h"

#include "database/guard.h"
#include "platform/env.h"
#include "platform/path.h"
#include "store/bin_file.h"

namespace {

namespace platform = qdprojectdb::platform;
using qdprojectdb::database::Guard;
using qdprojectdb::store::QDDatabaseBinFile;

std::string_view Text(const char* text) { return text != nullptr ? text : ""; }

int32_t KindCode(platform::EntryKind kind) {
    switch (kind) {
        case platform::EntryKind::kFile:
            return QD_ENTRY_FILE;
        case platform::EntryKind::kFolder:
            return QD_ENTRY_FOLDER;
        case platform::EntryKind::kLink:
            return QD_ENTRY_LINK;
        case platform::EntryKind::kOther:
            break;
    }
    return QD_ENTRY_OTHER;
}

void FillEntry(const std::string& name, platform::EntryKind kind, uint64_t size,
               QDFOLDERENTRY* entry) {
    std::memset(entry, 0, sizeof *entry);
    const size_t stored = name.size() < sizeof entry->name ? name.size() : sizeof entry->name - 1;
    std::memcpy(entry->name, name.data(), stored);
    entry->nameLength = static_cast<int32_t>(name.size() < INT32_MAX ? name.size() : INT32_MAX);
    entry->kind = KindCode(kind);
    entry->size = size;
}

// The entries of folder/below into entries, as QDListFolder says; every
// element after folder is resolved without following a link.
int32_t ListFolderEntries(platform::Env& env, const char* folder, const char* below,
                          QDFOLDERENTRY* entries, int32_t* size) {
    // A doubled separator adds no element.
    const std::string_view given = Text(folder);
    std::string pattern(given);
    if (!pattern.empty()) QDDatabaseBinFile::AppendSeparator(&pattern);
    if (const std::string_view rest = Text(below); !rest.empty()) {
        pattern.append(rest.data(), rest.size());
        QDDatabaseBinFile::AppendSeparator(&pattern);
    }
    pattern += '*';
    std::unique_ptr<platform::FolderListing> listing;
    if (!env.ListFolder(platform::Path(pattern, given.size()), &listing)) {
        return DBERR_NOT_FOUND;
    }
    const size_t capacity = entries != nullptr ? static_cast<size_t>(*size) : 0;
    size_t needed = 0;
    std::string name;
    platform::EntryKind kind = platform::EntryKind::kOther;
    uint64_t entrySize = 0;
    while (listing->NextAnyEntry(&name, &kind, &entrySize)) {
        if (name == "." || name == "..") continue;
        if (needed + sizeof(QDFOLDERENTRY) > INT32_MAX) return DBERR_BUFFER_SIZE;
        if (needed + sizeof(QDFOLDERENTRY) <= capacity) {
            FillEntry(name, kind, entrySize, &entries[needed / sizeof(QDFOLDERENTRY)]);
        }
        needed += sizeof(QDFOLDERENTRY);
    }
    const bool fits = entries == nullptr || needed <= capacity;
    *size = static_cast<int32_t>(needed);
    return fits ? DBERR_NONE : DBERR_BUFFER_SIZE;
}

}  // namespace

extern "C" {

QDPROJECTDB_API int32_t QDPROJECTDB_CALL QDListFolder(const char* folder, const char* below,
                                                      QDFOLDERENTRY* entries, int32_t* size) {
    if (size == nullptr || *size < 0) return DBERR_BUFFER_SIZE;
    return Guard(
        [&] { return ListFolderEntries(platform::Env::Default(), folder, below, entries, size); });
}

// Not guarded: hosts convert the paths of a failure before they ask for its
// cause, so the thread's last failure must stay as it is.
QDPROJECTDB_API int32_t QDPROJECTDB_CALL QDGetNativePath(const char* path, char* buffer,
                                                         int32_t* size) {
    if (size == nullptr || *size < 0) return DBERR_BUFFER_SIZE;
    const std::string_view text = Text(path);
    if (text.size() >= INT32_MAX) return DBERR_BUFFER_SIZE;
    const auto needed = static_cast<int32_t>(text.size() + 1);
    if (buffer == nullptr) {
        *size = needed;
        return DBERR_NONE;
    }
    if (*size < needed) {
        *size = needed;
        return DBERR_BUFFER_SIZE;
    }
    platform::CopyAsNativePath(text, buffer);  // as long as the text; no allocation
    buffer[text.size()] = '\0';
    *size = needed;
    return DBERR_NONE;
}

QDPROJECTDB_API int32_t QDPROJECTDB_CALL QDIsTerminal(int32_t stream) {
    return platform::IsTerminal(stream) ? 1 : 0;
}

}  // extern "C"
