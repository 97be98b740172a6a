// Changes to usage maps: the global map of free pages (row 0 of page 1), and
// the maps that list a table's or a long-value column's pages and those of
// them with room. Pages are allocated by appending them to the file.
#ifndef QDPROJECTDB_ENGINE_JET_USAGE_MAP_WRITER_H_
#define QDPROJECTDB_ENGINE_JET_USAGE_MAP_WRITER_H_

#include <cstdint>
#include <string>
#include <vector>

#include "engine/jet/page_store.h"

namespace qdprojectdb::engine::jet {

// New pages: appended at the end of the file and marked in use in the
// global map. Pages the global map marks free are not reused: a map that
// lists a freed page may still be read by someone, and appending is always
// right.
class PageAllocator {
public:
    explicit PageAllocator(PageStore& store) : store_(store) {}
    // Appends a page of these bytes; returns its number. Throws
    // EngineException (kEngineReadOnly) when the global map cannot record
    // it, and Damage for a damaged map.
    uint32_t Append(const uint8_t* page);

    // Marks page free in the global map, where the map keeps a bit for it
    // (a page it keeps none for stays taken: never reused, never wrong).
    void Free(uint32_t page);

private:
    // Sets (free) or clears page's bit in the global map. Inside an inline
    // map's window the bit is changed; to clear a bit past it the map row
    // grows to cover the page (pages past a window count as free).
    void Mark(uint32_t page, bool free);

    PageStore& store_;
};

// One usage map, found by the row pointer a table definition holds. The map
// row keeps its length: an inline map's window moves to take a page
// outside it (its start a multiple of 8), and when the pages no longer fit
// one window the map becomes a reference map (bitmap pages allocated as
// they are needed).
class UsageMapWriter {
public:
    UsageMapWriter(PageStore& store, PageAllocator& allocator, uint32_t mapPointer);

    // The pages the map marks, in increasing order. Throws Damage.
    std::vector<uint32_t> Pages();
    bool Contains(uint32_t page);
    // Throw Damage, and EngineException (kEngineReadOnly) for a page that
    // the map's row has no room to reach.
    void Add(uint32_t page);
    void Remove(uint32_t page);

    // Whether the map is a reference map now.
    bool IsReference();

private:
    std::string LoadRow();
    void StoreRow(const std::string& row);
    // In a reference map row: sets or clears page's bit, allocating its
    // bitmap page when set is true and there is none yet.
    void SetInReference(std::string* row, uint32_t page, bool set);

    PageStore& store_;
    PageAllocator& allocator_;
    uint32_t mapPage_;
    unsigned mapRow_;
};

}  // namespace qdprojectdb::engine::jet

#endif  // QDPROJECTDB_ENGINE_JET_USAGE_MAP_WRITER_H_
