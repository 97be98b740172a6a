/*
 * Walks one list of names, filtering and describing entries as they come up. The calls share the
 * single cursor in names_, so mixing them continues one pass instead of starting over. Kind bytes
 * date from the reading of the folder, while the Describe hooks ask the system afresh.
 */
#include "platform/sorted_listing.h"

#include <algorithm>

namespace qdprojectdb::platform {

bool SortedListing::NextName(std::string* name) {
    const char* listed;
    unsigned char kind;
    while (names_.Next(&listed, &kind)) {
        // Judged by the stored kind alone, so a name returned here may have vanished since.
        if (kind == linkKind_) continue;
        name->assign(listed);
        return true;
    }
    return false;
}

bool SortedListing::NextAnyName(std::string* name) {
    const char* listed;
    unsigned char kind;
    if (!names_.Next(&listed, &kind)) return false;
    name->assign(listed);
    return true;
}

bool SortedListing::NextAnyEntry(std::string* name, EntryKind* kind, uint64_t* size) {
    const char* listed;
    unsigned char listedKind;
    while (names_.Next(&listed, &listedKind)) {
        if (!DescribeAny(listed, kind, size)) continue;  // vanished
        name->assign(listed);
        return true;
    }
    return false;
}

bool SortedListing::Next(FolderEntry* entry) {
    const char* name;
    unsigned char kind;
    while (names_.Next(&name, &kind)) {
        // The stored kind spares a known link the query; Describe still catches an entry that
        // became one later.
        if (kind != linkKind_ && Describe(name, entry)) return true;
    }
    return false;  // an entry that vanished is passed over
}

bool SortedListing::NextWithHead(const std::function<bool(std::string_view)>& wanted,
                                 size_t headSize, FolderEntry* entry, char* head,
                                 size_t* headBytes) {
    headSize = std::min(headSize, kMaxListedHead);
    const char* name;
    unsigned char kind;
    while (names_.Next(&name, &kind)) {
        // Asked before the hook, so only wanted names cost a description and a read.
        if (kind == linkKind_ || !wanted(name)) continue;
        if (DescribeWithHead(name, kind, entry, head, headSize, headBytes)) return true;
    }
    return false;
}

}  // namespace qdprojectdb::platform
