// Changes to the rows of one table of a Jet 3 or Jet 4 file, through a
// PageStore: rows inserted into the table's data pages (a page appended
// when none has room), deleted (their bytes given back), and updated in
// place or through an overflow row; long values stored and freed; the
// usage maps and the table definition's row count and autonumber kept.
//
// Indexes are not kept here: a RowChangeHook is told of every row changed,
// with its row pointer, for the index work to follow it (IndexWriter).
#ifndef QDPROJECTDB_ENGINE_JET_TABLE_WRITER_H_
#define QDPROJECTDB_ENGINE_JET_TABLE_WRITER_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/jet/jet_table.h"
#include "engine/jet/long_values.h"
#include "engine/jet/owned_pages.h"
#include "engine/jet/page_store.h"
#include "engine/jet/row_encoding.h"
#include "engine/jet/usage_map_writer.h"

namespace qdprojectdb::engine::jet {

// Told of each row change. Row pointers are those of a row's first place
// (an overflow row keeps it), as indexes hold them. Deleted and Updated come
// before the row changes, while its old bytes and long values can still be
// read through the store; Inserted comes after. oldRow is the row's stored
// image (an overflow row's target). A hook that throws stops the change:
// the caller then abandons the store's changes.
class RowChangeHook {
public:
    virtual ~RowChangeHook() = default;
    // Before a row is added, its values checked and nothing written yet
    // (autonumbers filled): a hook that throws here leaves the store as it was.
    virtual void Inserting(const std::vector<WriteValue>& /*values*/) {}
    virtual void Inserted(uint32_t rowPointer, const std::vector<WriteValue>& values) = 0;
    virtual void Deleted(uint32_t rowPointer, std::string_view oldRow) = 0;
    virtual void Updated(uint32_t rowPointer, std::string_view oldRow,
                         const std::vector<WriteValue>& values) = 0;
};

// The facts of a table definition that writing needs beyond the reader's.
struct WritableTable {
    TableDef table;
    std::vector<ColumnFacts> facts;  // per column
    uint32_t freeSpaceMap = 0;       // row pointer of the map of pages with room
    unsigned maxColumns = 0;         // columns ever (the null mask's size)
    unsigned variableColumns = 0;
    uint32_t physicalIndexes = 0;
    // Per column: the usage maps of a Memo or OLE column's LVAL pages (0
    // when the definition lists none).
    std::vector<uint32_t> longValueOwnedMap;
    std::vector<uint32_t> longValueFreeMap;
};

// Reads the definition on page through store. Throws Damage, and
// EngineException (kEngineReadOnly, the cause named) for a table this
// writer does not change: encoded pages, calculated, complex or other
// unwritten column types, a table without usage maps.
WritableTable ReadWritableTable(PageStore& store, uint32_t definitionPage);

// The values of a stored row image of table (as RowChangeHook hands it
// over), long values read through store: what the row's index entries were
// made of. Throws Damage.
std::vector<WriteValue> DecodeRow(PageStore& store, const TableDef& table, std::string_view image,
                                  uint32_t page);

class TableWriter {
public:
    // Throws as ReadWritableTable does.
    TableWriter(PageStore& store, uint32_t definitionPage, RowChangeHook* hook = nullptr);

    const TableDef& table() const { return table_.table; }

    // Adds a row of values (one per column, in the definition's order). A
    // null autonumber Long gets the next number, which *values then holds;
    // a larger given number moves the counter on. Returns the row pointer.
    // Throws EngineException (kEngineError) for a value its column cannot
    // hold, (kEngineReadOnly) for a change not supported, and Damage.
    uint32_t Insert(std::vector<WriteValue>* values);
    // Replaces the row at rowPointer with values.
    void Update(uint32_t rowPointer, const std::vector<WriteValue>& values);
    // Removes the row at rowPointer, with its long values.
    void Delete(uint32_t rowPointer);
    // The values of the row at rowPointer as stored (one per column), for a
    // change that keeps some of them.
    std::vector<WriteValue> Values(uint32_t rowPointer);

    // The definition's counters as they stand.
    uint32_t storedRowCount();
    uint32_t lastAutoNumber();

private:
    struct Located {
        uint32_t page;
        unsigned row;
        uint16_t flags;
        uint32_t dataPage;  // where the row's data lies (the target of an overflow row)
        unsigned dataRow;
        std::string image;
    };
    Located Locate(uint32_t rowPointer);
    // A row encoded, its long values not stored yet: which of them leave the
    // row, and the row as it stands when none does.
    struct PreparedRow {
        std::vector<RowCell> cells;
        std::vector<std::string> longData;
        std::vector<bool> outside;
        std::string row;
    };
    // Encodes values, refusing what cannot be stored; writes nothing.
    PreparedRow PrepareRow(const std::vector<WriteValue>& values);
    // Stores the long values that leave the row; returns the row.
    std::string StoreRow(PreparedRow* prepared);
    // Frees the long values the stored row image (on page) holds.
    void FreeLongValues(std::string_view image, uint32_t page);
    // Deletes row of page and lists the page as having room.
    void DeleteSlot(uint32_t page, unsigned row);
    // The writer of column's long values, made when first needed.
    LongValueWriter& LongValues(size_t column);
    // Adds delta to the row count and sets the autonumber counter (left as
    // it is when none is given).
    void SetCounters(int delta, std::optional<uint32_t> lastAutoNumber);

    PageStore& store_;
    PageAllocator allocator_;
    WritableTable table_;
    RowShape shape_;
    RowChangeHook* hook_;
    OwnedPages rows_;                                           // the table's data pages
    std::vector<std::unique_ptr<LongValueWriter>> longValues_;  // per column
    size_t countAt_;
    size_t autoNumberAt_;
};

}  // namespace qdprojectdb::engine::jet

#endif  // QDPROJECTDB_ENGINE_JET_TABLE_WRITER_H_
