// The data pages of one owner (a table, or a long-value column) with the
// two usage maps that list them: all of its pages, and those with room. A
// new row goes to a listed page where it fits, or to a page appended for
// it; a page stays listed as having room while it has some.
#ifndef QDPROJECTDB_ENGINE_JET_OWNED_PAGES_H_
#define QDPROJECTDB_ENGINE_JET_OWNED_PAGES_H_

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string_view>

#include "engine/jet/data_page.h"
#include "engine/jet/page_store.h"
#include "engine/jet/usage_map_writer.h"

namespace qdprojectdb::engine::jet {

// Whether page is a data page of owner (read through store).
bool IsDataPageOf(PageStore& store, uint32_t page, uint32_t owner);

class OwnedPages {
public:
    // owner: the value of the pages' owner field; the maps: row pointers.
    OwnedPages(PageStore& store, PageAllocator& allocator, uint32_t owner, uint32_t ownedMap,
               uint32_t freeMap);

    // Adds row with these offset flags on a page with room (never on page
    // avoid), or on a new page; returns its row pointer. Throws Damage and
    // EngineException as the usage maps do.
    uint32_t AddRow(std::string_view row, uint16_t flags, uint32_t avoid = 0);
    // Lists page as having room, or not, as it now stands.
    void Changed(const DataPage& page);

private:
    // Adds the row on page number when it fits there.
    bool TryPage(uint32_t number, std::string_view row, uint16_t flags, uint32_t* pointer);
    // Keep room_, listed_ and the two figures of the listed pages in step.
    void SetRoom(uint32_t number, size_t room);
    void SetListed(uint32_t number, bool listed);
    // Reads the map of pages with room into listed_ the first time.
    void ReadListed();

    PageStore& store_;
    PageAllocator& allocator_;
    uint32_t owner_;
    UsageMapWriter owned_;
    UsageMapWriter free_;
    // The room of pages as last seen: which are worth reading for a row of
    // some length (each is read again before a row goes there); and the
    // page the last row went to, tried first.
    std::map<uint32_t, size_t> room_;
    uint32_t lastPage_ = 0;
    // The pages the map of pages with room lists, read from it once when
    // first needed and kept as this owner changes the map since; the room
    // of those whose room is known, and how many are not known: a row that
    // no listed page can take goes to a new page without a look at them.
    std::set<uint32_t> listed_;
    std::multiset<size_t> listedRoom_;
    size_t listedUnknown_ = 0;
    bool listedRead_ = false;
};

}  // namespace qdprojectdb::engine::jet

#endif  // QDPROJECTDB_ENGINE_JET_OWNED_PAGES_H_
