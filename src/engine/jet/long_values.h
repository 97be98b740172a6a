// Memo and OLE values outside their row: one row on a long-value (LVAL)
// page, or a chain of rows across pages, each beginning with the pointer to
// the next. LVAL pages belong to their column: they are listed in the
// column's own usage maps (owned pages, and those with room), never in the
// table's.
#ifndef QDPROJECTDB_ENGINE_JET_LONG_VALUES_H_
#define QDPROJECTDB_ENGINE_JET_LONG_VALUES_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/jet/owned_pages.h"
#include "engine/jet/page_store.h"
#include "engine/jet/usage_map_writer.h"

namespace qdprojectdb::engine::jet {

// The 12-byte header of a long value, and the kinds in its length's top bits.
constexpr size_t kLongValueHeaderSize = 12;
// Values up to this many bytes are kept in the row when it has room.
constexpr size_t kLongestInlineValue = 64;

// The header of a value kept in the row, followed by the value.
std::string InlineLongValue(std::string_view data);
// The most bytes one LVAL row holds (a value of one row), and a piece of a
// chain (after its 4-byte pointer).
size_t LongestLongValueRow(const JetFile& file);

class LongValueWriter {
public:
    // The column's usage maps (row pointers from the table definition). One
    // writer serves a column for as long as its table is changed.
    LongValueWriter(PageStore& store, PageAllocator& allocator, uint32_t ownedMap,
                    uint32_t freeMap);

    // Stores data outside the row; returns the 12-byte header for the row.
    // Throws Damage and EngineException as the usage maps do.
    std::string Write(std::string_view data);
    // Gives back the LVAL rows of the value whose stored bytes (header, with
    // inline data) are stored; nothing for an inline or empty one. Throws
    // Damage for a value whose rows cannot be found.
    void Free(std::string_view stored);

private:
    // Deletes the LVAL row of pointer and returns its bytes.
    std::string DeleteRow(uint32_t pointer);

    PageStore& store_;
    OwnedPages pages_;  // the column's LVAL pages
};

}  // namespace qdprojectdb::engine::jet

#endif  // QDPROJECTDB_ENGINE_JET_LONG_VALUES_H_
