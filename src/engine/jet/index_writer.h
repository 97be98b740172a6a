// Keeps every index of one table exact while a TableWriter changes its rows.
//
// Before the first change the stored entries of every index are made again
// from the table's rows and compared byte for byte; a table whose entries
// this encoder does not reproduce is refused, so no index is ever left
// stale. The entries are then kept in memory as rows change, unique keys
// and required fields checked before anything is written, and Flush writes
// each changed index again from its entries: its leaves kept where they are
// (a leaf split when it overflows, dropped when emptied), the inner levels
// made again above them, more pages appended when the index grows and those
// left over freed, only the pages whose bytes change written, and its root
// and unique-key count set in the table definition.
//
// IndexedTableWriter puts it together with the TableWriter it follows. When
// a change fails part-way and the store's changes are abandoned, the writer
// is abandoned with them.
#ifndef QDPROJECTDB_ENGINE_JET_INDEX_WRITER_H_
#define QDPROJECTDB_ENGINE_JET_INDEX_WRITER_H_

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/jet/index_pages.h"
#include "engine/jet/jet_index.h"
#include "engine/jet/jet_table.h"
#include "engine/jet/page_store.h"
#include "engine/jet/row_encoding.h"
#include "engine/jet/table_writer.h"

namespace qdprojectdb::engine::jet {

// The pages of an index as they stand: its leaves in order, and its inner
// pages.
struct IndexPagesNow {
    std::vector<IndexLeaf> leaves;
    std::vector<uint32_t> inner;
};
// Walks them through store. Throws Damage.
IndexPagesNow ReadIndexPages(PageStore& store, const TableDef& table, const PhysicalIndex& index);

// Writes the pages of index (entry `physical` of table) holding entries, in
// index order, packed from the first: on the pages it has now (in increasing
// order, the root first) and pages appended to it; frees the pages left over
// and sets the index's root and unique-key count in the table definition.
// Returns the root. Throws Damage, EngineException (kEngineReadOnly) for a
// map that cannot record a page and for an entry longer than a page holds.
uint32_t WriteIndex(PageStore& store, const TableDef& table, size_t physical,
                    const std::vector<IndexEntry>& entries);
// The same with the leaves of *now (the index's pages) kept where they are
// (ShapeIndexTreeAlong), so that only the pages a change falls on are
// written; *now then holds the pages as written.
void UpdateIndex(PageStore& store, const TableDef& table, size_t physical,
                 const std::vector<IndexEntry>& entries, IndexPagesNow* now);

// The number of distinct keys among entries (in index order).
uint32_t DistinctKeys(const std::vector<IndexEntry>& entries);

class IndexWriter final : public RowChangeHook {
public:
    // Reads the table's definition and entries through store. Throws
    // EngineException (kEngineReadOnly, the cause naming the index) for a
    // table whose stored entries are not made again exactly, or that the
    // table writer refuses; Damage for a damaged page. knownExact: the
    // caller knows the stored entries exact (they are what this writer left
    // and the file has not changed since), so they are not checked again.
    IndexWriter(PageStore& store, uint32_t definitionPage, bool knownExact = false);

    // Throw EngineException (kEngineConstraint) for a row that would give a
    // unique index a second entry of a key, or that leaves a field an index
    // requires without a value; nothing is changed then.
    void Inserting(const std::vector<WriteValue>& values) override;
    void Inserted(uint32_t rowPointer, const std::vector<WriteValue>& values) override;
    void Deleted(uint32_t rowPointer, std::string_view oldRow) override;
    void Updated(uint32_t rowPointer, std::string_view oldRow,
                 const std::vector<WriteValue>& values) override;

    // Writes every index changed since the last Flush, as WriteIndex does.
    void Flush();

private:
    struct Kept {
        std::set<IndexEntry> entries;  // in index order
        // By row pointer, the entry of each row that has one.
        std::unordered_map<uint32_t, std::set<IndexEntry>::iterator> entry;
        IndexPagesNow pages;  // as they stand
        bool changed = false;
    };
    // The key of the row of values in index i; false when it has no entry.
    bool KeyOf(size_t i, const std::vector<WriteValue>& values, std::string* key) const;
    // Refuses values that index i does not take for the row at rowPointer
    // (0: a new row); otherwise makes their key, false when they have no
    // entry in the index.
    bool Check(size_t i, const std::vector<WriteValue>& values, uint32_t rowPointer,
               std::string* key) const;
    void Remove(size_t i, uint32_t rowPointer);
    void Add(size_t i, uint32_t rowPointer, std::string key);

    PageStore& store_;
    WritableTable table_;
    std::vector<std::string> names_;  // per physical index, for causes
    std::vector<Kept> kept_;          // per physical index
    // The keys Inserting made, per index, for the values at checkedValues_
    // (null once Inserted has used them).
    std::vector<std::string> checked_;
    std::vector<bool> hasKey_;
    const std::vector<WriteValue>* checkedValues_ = nullptr;
};

// The writer of a table's rows with its indexes kept: what a change of a
// table's rows goes through. Flush before the store's changes are committed.
class IndexedTableWriter {
public:
    // Throws as IndexWriter and TableWriter do.
    IndexedTableWriter(PageStore& store, uint32_t definitionPage, bool indexesKnownExact = false)
        : indexes_(store, definitionPage, indexesKnownExact),
          rows_(store, definitionPage, &indexes_) {}

    TableWriter& rows() { return rows_; }
    void Flush() { indexes_.Flush(); }

private:
    IndexWriter indexes_;  // made first: it refuses the table before anything is written
    TableWriter rows_;
};

}  // namespace qdprojectdb::engine::jet

#endif  // QDPROJECTDB_ENGINE_JET_INDEX_WRITER_H_
