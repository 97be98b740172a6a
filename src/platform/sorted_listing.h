// The walk of a folder listing, the same on every system: names handed out
// in listing order from ListedNames, symbolic links (and other reparse
// points) left out by every call but NextAnyName, entries that vanished
// since the folder was read passed over. Each system describes its entries.
#ifndef QDPROJECTDB_PLATFORM_SORTED_LISTING_H_
#define QDPROJECTDB_PLATFORM_SORTED_LISTING_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/env.h"
#include "platform/env_rules.h"

namespace qdprojectdb::platform {

class SortedListing : public FolderListing {
public:
    bool NextName(std::string* name) override;
    bool NextAnyName(std::string* name) override;
    bool NextAnyEntry(std::string* name, EntryKind* kind, uint64_t* size) override;
    bool Next(FolderEntry* entry) override;
    bool NextWithHead(const std::function<bool(std::string_view)>& wanted, size_t headSize,
                      FolderEntry* entry, char* head, size_t* headBytes) override;

protected:
    // names each carry the system's kind byte; linkKind is that of a link.
    SortedListing(ListedNames names, unsigned char linkKind)
        : names_(std::move(names)), linkKind_(linkKind) {}

    // Fills entry for the entry name; false when it has vanished or has
    // become a link.
    virtual bool Describe(const char* name, FolderEntry* entry) = 0;
    // The kind and size of the entry name, asked without following it
    // (NextAnyEntry); false when it has vanished.
    virtual bool DescribeAny(const char* name, EntryKind* kind, uint64_t* size) = 0;
    // Fills entry for the entry name of the kind byte kind, and head with
    // up to headSize first bytes (*headBytes; 0 for an entry that cannot be
    // opened and read as NextWithHead says); false when it has vanished.
    virtual bool DescribeWithHead(const char* name, unsigned char kind, FolderEntry* entry,
                                  char* head, size_t headSize, size_t* headBytes) = 0;

    // Gives entry the FAT date and time of its modification time modified
    // (in the system's own unit), which convert(fatDate, fatTime) makes only
    // when it differs from the last entry's: files written or copied
    // together often share their time, and the conversion to local time
    // costs more than the rest of an entry.
    template <typename Convert>
    void Stamp(int64_t modified, Convert convert, FolderEntry* entry) {
        if (!stamped_ || modified != stampedTime_) {
            convert(&stampedDate_, &stampedFatTime_);
            stampedTime_ = modified;
            stamped_ = true;
        }
        entry->fatDate = stampedDate_;
        entry->fatTime = stampedFatTime_;
    }

private:
    ListedNames names_;
    unsigned char linkKind_;
    // The last modification time converted, and its FAT date and time.
    bool stamped_ = false;
    int64_t stampedTime_ = 0;
    uint16_t stampedDate_ = 0;
    uint16_t stampedFatTime_ = 0;
};

}  // namespace qdprojectdb::platform

#endif  // QDPROJECTDB_PLATFORM_SORTED_LISTING_H_
