/*
 * Places new rows on one owner's data pages and keeps the two usage maps and an in-memory picture
 * of free room in step with the pages. AddRow offers the row to candidate pages through TryPage,
 * which stores the changed page and reports it to Changed; Changed then corrects the map of pages
 * with room. room_, listed_, listedRoom_ and listedUnknown_ describe the same pages, so they are
 * changed only through SetRoom and SetListed.
 */
#include "engine/jet/owned_pages.h"

#include <optional>
#include <vector>

namespace qdprojectdb::engine::jet {
namespace {

// A page stays listed as having room while it can take this many bytes.
constexpr size_t kRoomWorthListing = 64;

}  // namespace

bool IsDataPageOf(PageStore& store, uint32_t page, uint32_t owner) {
    if (page == 0 || page >= store.pageCount()) return false;
    std::vector<uint8_t> bytes(store.file().pageSize());
    store.Read(page, bytes.data());
    return bytes[0] == kDataPage && Get32(&bytes[4]) == owner;
}

OwnedPages::OwnedPages(PageStore& store, PageAllocator& allocator, uint32_t owner,
                       uint32_t ownedMap, uint32_t freeMap)
    : store_(store),
      allocator_(allocator),
      owner_(owner),
      owned_(store, allocator, ownedMap),
      free_(store, allocator, freeMap) {}

void OwnedPages::SetRoom(uint32_t number, size_t room) {
    const auto known = room_.find(number);
    if (listed_.count(number) != 0) {
        if (known == room_.end()) {
            --listedUnknown_;
        } else {
            // Erasing through find removes one entry; erasing by value would also drop the equal
            // figures of other pages.
            listedRoom_.erase(listedRoom_.find(known->second));
        }
        listedRoom_.insert(room);
    }
    room_[number] = room;
}

void OwnedPages::ReadListed() {
    if (listedRead_) return;
    // Set before the loop, because SetListed ignores calls while the flag is false.
    listedRead_ = true;
    for (uint32_t listed : free_.Pages()) SetListed(listed, true);
}

void OwnedPages::SetListed(uint32_t number, bool listed) {
    if (!listedRead_ || (listed_.count(number) != 0) == listed) return;
    const auto known = room_.find(number);
    if (listed) {
        listed_.insert(number);
        if (known == room_.end()) {
            ++listedUnknown_;
        } else {
            listedRoom_.insert(known->second);
        }
    } else {
        listed_.erase(number);
        if (known == room_.end()) {
            --listedUnknown_;
        } else {
            listedRoom_.erase(listedRoom_.find(known->second));
        }
    }
}

bool OwnedPages::TryPage(uint32_t number, std::string_view row, uint16_t flags, uint32_t* pointer) {
    const auto known = room_.find(number);
    // A page known to have 100 bytes is passed over unread for a row of 99, which needs 101.
    if (known != room_.end() && known->second < row.size() + 2) return false;
    std::optional<DataPage> read = DataPage::ReadOf(store_, number, owner_);
    if (!read) {
        // Room 0 is below any row's need, so the page is not read again for later rows.
        SetRoom(number, 0);
        return false;
    }
    DataPage& page = *read;
    if (!page.CanAdd(row.size())) {
        SetRoom(number, page.rowCount() < kMostRowsOnPage ? page.freeSpace() : 0);
        return false;
    }
    // The pointer carries the page above its low 8 bits and the row's index in them: page 5, row 3
    // gives 0x503.
    const unsigned added = page.Add(row, flags);
    page.Store();
    Changed(page);
    *pointer = (number << 8) | added;
    lastPage_ = number;
    return true;
}

uint32_t OwnedPages::AddRow(std::string_view row, uint16_t flags, uint32_t avoid) {
    // The page of the last row first, then the pages listed with room, the
    // last first: pages given room by deletes take new rows.
    uint32_t pointer = 0;
    if (lastPage_ != 0 && lastPage_ != avoid && TryPage(lastPage_, row, flags, &pointer)) {
        return pointer;
    }
    ReadListed();
    // One listed page of unknown room is reason enough to look; otherwise the largest known room
    // decides for all of them.
    const bool mayFit =
        listedUnknown_ > 0 || (!listedRoom_.empty() && *listedRoom_.rbegin() >= row.size() + 2);
    for (auto it = listed_.rbegin(); mayFit && it != listed_.rend(); ++it) {
        // TryPage changes listed_ only when it adds the row, and then returns.
        if (*it != lastPage_ && *it != avoid && TryPage(*it, row, flags, &pointer)) return pointer;
    }
    const DataPage fresh(store_, owner_, true);
    const uint32_t number = allocator_.Append(fresh.bytes());
    owned_.Add(number);
    if (!TryPage(number, row, flags, &pointer)) ThrowDamage(number, "a new data page takes no row");
    return pointer;
}

void OwnedPages::Changed(const DataPage& page) {
    // A page with 63 bytes free is recorded as having none, so even a short row no longer goes
    // there.
    const bool room = page.freeSpace() >= kRoomWorthListing && page.rowCount() < kMostRowsOnPage;
    SetRoom(page.number(), room ? page.freeSpace() : 0);
    ReadListed();
    if ((listed_.count(page.number()) != 0) == room) return;  // the map says so already
    if (room) {
        free_.Add(page.number());
    } else {
        free_.Remove(page.number());
    }
    // Follows the map's own change, so if Add or Remove throws, listed_ stays as it was.
    SetListed(page.number(), room);
}

}  // namespace qdprojectdb::engine::jet
