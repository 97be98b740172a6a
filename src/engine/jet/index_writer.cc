/*
 * Keeps a table's indexes in step with its rows. IndexWriter loads the entries of every index into
 * ordered sets, and row changes alter only these sets until Flush writes the changed ones as page
 * trees. An insert comes in two steps: Inserting makes and checks the keys while a refusal still
 * costs nothing, and Inserted files them once the row has its pointer. Flush goes through
 * UpdateIndex, which leaves existing leaves on their pages, while WriteIndex packs a whole index
 * afresh; both end in PlaceIndex, which allocates, frees and writes pages and then updates the
 * table's definition.
 */
#include "engine/jet/index_writer.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "engine/engine.h"
#include "engine/jet/index_check.h"
#include "engine/jet/index_keys.h"
#include "engine/jet/index_pages.h"
#include "engine/jet/memory_page_store.h"
#include "engine/jet/usage_map_writer.h"
#include "platform/codepage.h"

namespace qdprojectdb::engine::jet {
namespace {

// Writes value at place of the table's definition, on into the next
// definition page (from its byte 8) when the field crosses a page's end. A
// page whose bytes stay the same is not written.
void PutDefinition32(PageStore& store, const TableDef& table, DefinitionPlace place,
                     uint32_t value) {
    const size_t pageSize = store.file().pageSize();
    std::vector<uint8_t> page(pageSize);
    // The iterator is kept, not just the page number, because a field crossing the page's end goes
    // on in the page that follows in this list.
    auto at = std::find(table.definitionPages.begin(), table.definitionPages.end(), place.page);
    if (at == table.definitionPages.end()) {
        ThrowDamage(place.page, "a field of a table definition lies outside its pages");
    }
    store.Read(*at, page.data());
    bool changed = false;
    size_t offset = place.offset;
    // The low byte goes first. With offset at pageSize - 2, bytes 0 and 1 end this page and bytes
    // 2 and 3 land at offsets 8 and 9 of the next.
    for (int i = 0; i < 4; ++i) {
        if (offset >= pageSize) {
            // The page being left must be written before the next one is read into the same
            // buffer, or its new bytes would be lost.
            if (changed) store.Write(*at, page.data());
            if (++at == table.definitionPages.end()) {
                ThrowDamage(place.page, "a field runs past the end of a table definition");
            }
            store.Read(*at, page.data());
            changed = false;
            offset = 8;
        }
        const auto byte = static_cast<uint8_t>(value >> (8 * i));
        changed = changed || page[offset] != byte;
        page[offset++] = byte;
    }
    if (changed) store.Write(*at, page.data());
}

bool IsText(const Column& column) {
    return column.type == kColumnText || column.type == kColumnMemo;
}

}  // namespace

// Counts the places where the key differs from the one before, so entries must be in index order,
// with equal keys side by side: keys A, A, B give 2, and no entries give 0.
uint32_t DistinctKeys(const std::vector<IndexEntry>& entries) {
    uint32_t count = 0;
    for (size_t i = 0; i < entries.size(); ++i) {
        if (i == 0 || entries[i].key != entries[i - 1].key) ++count;
    }
    return count;
}

namespace {

// Writes the pages of shape at numbers (root first, then each level below
// it from the left; 0: a page to append), frees the pages unused, and sets
// the index's root and unique-key count. Only pages whose bytes change are
// written: a change at the end of an index rewrites its last leaf alone.
// Returns the index's pages as they now stand.
IndexPagesNow PlaceIndex(PageStore& store, const TableDef& table, const PhysicalIndex& index,
                         const std::vector<IndexEntry>& entries, const IndexTreeShape& shape,
                         std::vector<uint32_t> numbers, const std::vector<uint32_t>& unused) {
    const JetFile& file = store.file();
    PageAllocator allocator(store);
    UsageMapWriter map(store, allocator, index.usageMap);
    const std::vector<uint8_t> blank(file.pageSize(), 0);
    // New pages get their numbers before any image is made, because an image holds the numbers of
    // its neighbours and children. They start blank, which differs from every index page image, so
    // the comparison below always writes them.
    for (uint32_t& number : numbers) {
        if (number != 0) continue;
        number = allocator.Append(blank.data());
        map.Add(number);
    }
    for (const uint32_t page : unused) {
        map.Remove(page);
        allocator.Free(page);
    }
    const std::vector<std::string> pages =
        MakeIndexPages(file, table.page, entries, shape, numbers);
    std::vector<uint8_t> now(file.pageSize());
    for (size_t i = 0; i < pages.size(); ++i) {
        const auto* image = reinterpret_cast<const uint8_t*>(pages[i].data());
        store.Read(numbers[i], now.data());
        if (!std::equal(now.begin(), now.end(), image)) store.Write(numbers[i], image);
    }
    // The root comes first in numbers; in an index of one page that is the leaf itself.
    PutDefinition32(store, table, index.firstPageAt, numbers[0]);
    PutDefinition32(store, table, index.uniqueKeyCountAt, DistinctKeys(entries));

    IndexPagesNow placed;
    const size_t leaves = shape.levels[0].size();
    // The leaves are the last level in numbers, so the inner pages are what precedes them: with
    // one root and three leaves, numbers[0] is inner and numbers[1] to numbers[3] are the leaves.
    placed.inner.assign(numbers.begin(), numbers.end() - static_cast<std::ptrdiff_t>(leaves));
    for (size_t i = 0; i < leaves; ++i) {
        IndexLeaf leaf;
        leaf.page = numbers[numbers.size() - leaves + i];
        // An empty index still has one leaf, whose node is {0, 0}; its last must not be used to
        // look into entries, which holds nothing.
        leaf.empty = entries.empty();
        if (!leaf.empty) leaf.last = entries[shape.levels[0][i].last];
        placed.leaves.push_back(std::move(leaf));
    }
    return placed;
}

}  // namespace

namespace {

// The pages of an index walked in order (as ReadIndexEntries gives them).
IndexPagesNow IndexPagesWalked(PageStore& store, const TableDef& table,
                               const std::vector<uint32_t>& walked) {
    IndexPagesNow now;
    std::vector<uint8_t> bytes(store.file().pageSize());
    for (const uint32_t page : walked) {
        store.Read(page, bytes.data());
        IndexPage parsed = ParseIndexPage(store.file(), bytes.data(), page, table.page);
        if (!parsed.leaf) {
            now.inner.push_back(page);
            continue;
        }
        IndexLeaf leaf;
        leaf.page = page;
        leaf.empty = parsed.entries.empty();
        // The last entry is the leaf's upper bound, by which ShapeIndexTreeAlong later decides
        // which entries stay on this page.
        if (!leaf.empty) leaf.last = std::move(parsed.entries.back());
        now.leaves.push_back(std::move(leaf));
    }
    return now;
}

}  // namespace

// Walks the index for its page numbers alone and drops the entries it returns, then reads each
// page again to tell inner pages from leaves.
IndexPagesNow ReadIndexPages(PageStore& store, const TableDef& table, const PhysicalIndex& index) {
    std::vector<uint32_t> walked;
    ReadIndexEntries(store, table, index, &walked);
    return IndexPagesWalked(store, table, walked);
}

// Builds the tree without regard to the leaves that stood before, reusing the pages in the index's
// usage map, and returns the root's page number.
uint32_t WriteIndex(PageStore& store, const TableDef& table, size_t physical,
                    const std::vector<IndexEntry>& entries) {
    const PhysicalIndex& index = table.physicalIndexes[physical];
    PageAllocator allocator(store);
    const std::vector<uint32_t> had = UsageMapWriter(store, allocator, index.usageMap).Pages();
    const IndexTreeShape shape = ShapeIndexTree(store.file(), entries);
    // The index's own pages first, in increasing order; then new ones.
    const size_t count = shape.pageCount();
    // A 0 asks PlaceIndex to append a page. An index that had 3 pages and needs 5 gets those 3 and
    // two zeros; one that needs 2 leaves its third page in unused.
    std::vector<uint32_t> numbers(count, 0);
    std::copy_n(had.begin(), std::min(count, had.size()), numbers.begin());
    const std::vector<uint32_t> unused(
        had.begin() + static_cast<std::ptrdiff_t>(std::min(count, had.size())), had.end());
    const IndexPagesNow placed = PlaceIndex(store, table, index, entries, shape, numbers, unused);
    return placed.inner.empty() ? placed.leaves[0].page : placed.inner[0];
}

// now must describe the index's pages as the store holds them; it is replaced by the new state
// once PlaceIndex returns, ready for the next update.
void UpdateIndex(PageStore& store, const TableDef& table, size_t physical,
                 const std::vector<IndexEntry>& entries, IndexPagesNow* now) {
    const PhysicalIndex& index = table.physicalIndexes[physical];
    std::vector<size_t> origins;
    // With leaves ending at keys 10, 20 and 30, a new key 15 falls to the second leaf, and the
    // other two keep their entries.
    const IndexTreeShape shape = ShapeIndexTreeAlong(store.file(), entries, now->leaves, &origins);
    const size_t count = shape.pageCount();
    const size_t leaves = shape.levels[0].size();
    // Inner pages on the index's inner pages, in increasing order; the leaves
    // on the pages they keep.
    std::vector<uint32_t> inner = now->inner;
    // The root takes the lowest inner page, so it can move. With inner pages 40 and 12 and only
    // one needed, 12 becomes the root and 40 is freed; when a single leaf remains, both are freed.
    std::sort(inner.begin(), inner.end());
    std::vector<uint32_t> numbers(count, 0);
    const size_t innerCount = count - leaves;
    std::copy_n(inner.begin(), std::min(innerCount, inner.size()), numbers.begin());
    std::vector<uint32_t> unused;
    for (size_t i = innerCount; i < inner.size(); ++i) unused.push_back(inner[i]);
    std::vector<bool> kept(now->leaves.size(), false);
    for (size_t i = 0; i < leaves; ++i) {
        // The added leaf of a split stays 0 and gets an appended page; the first part of the split
        // keeps the old page.
        if (origins[i] == kNewPage) continue;
        numbers[innerCount + i] = now->leaves[origins[i]].page;
        kept[origins[i]] = true;
    }
    // A leaf no origin names has lost all its entries, so its page is given back.
    for (size_t k = 0; k < kept.size(); ++k) {
        if (!kept[k]) unused.push_back(now->leaves[k].page);
    }
    *now = PlaceIndex(store, table, index, entries, shape, numbers, unused);
}

// Unless the caller vouches for the indexes with knownExact, they are first verified against the
// table, and a mismatch refuses the table before anything is changed.
IndexWriter::IndexWriter(PageStore& store, uint32_t definitionPage, bool knownExact)
    : store_(store), table_(ReadWritableTable(store, definitionPage)) {
    if (!knownExact) {
        const std::shared_ptr<JetFile> view = OpenStoreView(store);
        // (Made with new: make_shared's type tag would be exported.)
        const std::shared_ptr<const TableDef> table(new TableDef(table_.table));
        const std::string inexact = FirstInexactIndex(VerifyIndexEntries(view, table));
        if (!inexact.empty()) ThrowRefusal(kEngineReadOnly, "the table is not written: " + inexact);
    }
    const size_t count = table_.table.physicalIndexes.size();
    kept_.resize(count);
    for (size_t i = 0; i < count; ++i) {
        names_.push_back(IndexName(table_.table, i));
        Kept& kept = kept_[i];
        std::vector<uint32_t> walked;
        // Entries arrive in index order, so the end of the set is the right hint for each
        // insertion.
        for (IndexEntry& entry :
             ReadIndexEntries(store, table_.table, table_.table.physicalIndexes[i], &walked)) {
            // A row pointer is the page above the row's low byte: page 0x123, row 5 gives 0x12305.
            // It maps to the entry's place in the set, which stays valid while other entries come
            // and go.
            const uint32_t pointer = (entry.page << 8) | entry.row;
            kept.entry[pointer] = kept.entries.insert(kept.entries.end(), std::move(entry));
        }
        kept.pages = IndexPagesWalked(store, table_.table, walked);
    }
}

// Makes the row's key in index i from its values, which are indexed by table column, not by key
// column. False means the index holds no entry for such a row.
bool IndexWriter::KeyOf(size_t i, const std::vector<WriteValue>& values, std::string* key) const {
    const JetFile& file = store_.file();
    const PhysicalIndex& index = table_.table.physicalIndexes[i];
    const size_t n = index.columns.size();
    // Owns the encoded bytes that keyValues only views. It is sized at once because growing it
    // would move the strings and leave those views dangling.
    std::vector<std::string> bytes(n);
    std::vector<KeyValue> keyValues(n);
    for (size_t k = 0; k < n; ++k) {
        const size_t c = index.columns[k].column;
        const Column& column = table_.table.columns[c];
        const WriteValue& value = values[c];
        KeyValue& keyValue = keyValues[k];
        // Tested before the null case, since a Boolean key is never null.
        if (column.type == kColumnBoolean) {
            keyValue.null = false;
            keyValue.boolean = IsTrue(value);
            continue;
        }
        if (value.kind == ValueKind::kNull) continue;
        keyValue.null = false;
        if (IsText(column) && !file.jet3()) {
            keyValue.text = value.text;
        } else if (IsText(column)) {
            bytes[k] = EncodeText(file, table_.facts[c], value.text);
        } else {
            bytes[k] = EncodeValue(file, column, table_.facts[c], value);
        }
        keyValue.bytes = bytes[k];
    }
    return MakeIndexKey(file.jet3(), table_.table, index, keyValues, key);
}

// Throws when the row would break a rule of index i; otherwise returns KeyOf's answer with the key
// in *key. It changes no entry, so callers can check every index before altering one.
bool IndexWriter::Check(size_t i, const std::vector<WriteValue>& values, uint32_t rowPointer,
                        std::string* key) const {
    const TableDef& table = table_.table;
    const PhysicalIndex& index = table.physicalIndexes[i];
    bool primaryKey = false;
    // Several logical indexes can share one physical index; a single primary key among them makes
    // all its columns required.
    for (const LogicalIndex& logical : table.logicalIndexes) {
        if (logical.physical == i && logical.primaryKey()) primaryKey = true;
    }
    bool allNull = true;
    for (const IndexColumn& keyColumn : index.columns) {
        const Column& column = table.columns[keyColumn.column];
        const bool null =
            column.type != kColumnBoolean && values[keyColumn.column].kind == ValueKind::kNull;
        if (null && (index.required() || primaryKey)) {
            ThrowRefusal(kEngineConstraint, "field " + HostName(column.name) + " is required by index " +
                                          names_[i] + " and has no value");
        }
        allNull = allNull && null;
    }
    // A row without an entry can neither be too long nor clash, but the required columns above are
    // checked for it all the same.
    if (!KeyOf(i, values, key)) return false;
    if (key->size() > LongestIndexKey(store_.file())) {
        ThrowRefusal(kEngineError, "the key of index " + names_[i] + " would be " + Decimal(key->size()) +
                                 " bytes long, longer than its pages hold");
    }
    // Rows whose key columns are all null do not clash in a unique index.
    if (!table.IsUnique(i) || allNull) return true;
    const std::set<IndexEntry>& entries = kept_[i].entries;
    // Equal keys lie together, so the search starts at the first of them and ends where the key
    // changes.
    IndexEntry probe;
    probe.key = *key;
    for (auto at = entries.lower_bound(probe); at != entries.end() && at->key == *key; ++at) {
        // The row's own entry is no clash, so an update that keeps its key passes. Inserting
        // passes 0, as the row has no pointer yet.
        if (((at->page << 8) | at->row) != rowPointer) {
            ThrowRefusal(kEngineConstraint, "the change would give the unique index " + names_[i] +
                                          " a second row of the same key");
        }
    }
    return true;
}

void IndexWriter::Remove(size_t i, uint32_t rowPointer) {
    Kept& kept = kept_[i];
    const auto found = kept.entry.find(rowPointer);
    if (found == kept.entry.end()) return;  // a row the index holds no entry for
    // The set entry goes first, while the map still holds its place.
    kept.entries.erase(found->second);
    kept.entry.erase(found);
    kept.changed = true;
}

// Splits the pointer back into page and row, 0x12305 into 0x123 and 5. Any earlier entry of the
// row must have been removed, or it would stay in the set with nothing pointing to it.
void IndexWriter::Add(size_t i, uint32_t rowPointer, std::string key) {
    Kept& kept = kept_[i];
    IndexEntry entry;
    entry.key = std::move(key);
    entry.page = rowPointer >> 8;
    entry.row = static_cast<uint8_t>(rowPointer);
    kept.entry[rowPointer] = kept.entries.insert(std::move(entry)).first;
    kept.changed = true;
}

void IndexWriter::Inserting(const std::vector<WriteValue>& values) {
    // Cleared until every index has passed, so that keys from a refused insert are not taken for
    // finished ones.
    checkedValues_ = nullptr;
    checked_.assign(kept_.size(), {});
    hasKey_.assign(kept_.size(), false);
    for (size_t i = 0; i < kept_.size(); ++i) hasKey_[i] = Check(i, values, 0, &checked_[i]);
    checkedValues_ = &values;
}

void IndexWriter::Inserted(uint32_t rowPointer, const std::vector<WriteValue>& values) {
    // The keys Inserting made for these values, made again for any others.
    const bool checked = checkedValues_ == &values;
    // The keys are moved out below and can serve only one insert.
    checkedValues_ = nullptr;
    for (size_t i = 0; i < kept_.size(); ++i) {
        std::string key;
        if (checked ? hasKey_[i] : KeyOf(i, values, &key)) {
            Add(i, rowPointer, checked ? std::move(checked_[i]) : std::move(key));
        }
    }
}

// The pointer alone finds each entry, so the deleted row's bytes are not needed.
void IndexWriter::Deleted(uint32_t rowPointer, std::string_view) {
    for (size_t i = 0; i < kept_.size(); ++i) Remove(i, rowPointer);
}

void IndexWriter::Updated(uint32_t rowPointer, std::string_view,
                          const std::vector<WriteValue>& values) {
    // Every index is checked before any of them changes.
    std::vector<std::string> keys(kept_.size());
    std::vector<bool> has(kept_.size());
    for (size_t i = 0; i < kept_.size(); ++i) has[i] = Check(i, values, rowPointer, &keys[i]);
    for (size_t i = 0; i < kept_.size(); ++i) {
        const auto found = kept_[i].entry.find(rowPointer);
        const bool had = found != kept_[i].entry.end();
        // Skips an index where the row had no entry and gets none, or keeps the same key; it is
        // then not marked changed. Otherwise the old entry, if there is one, makes way for the
        // new, if there is one.
        if (has[i] == had && (!had || found->second->key == keys[i])) continue;  // the entry stays
        Remove(i, rowPointer);
        if (has[i]) Add(i, rowPointer, std::move(keys[i]));
    }
}

void IndexWriter::Flush() {
    for (size_t i = 0; i < kept_.size(); ++i) {
        Kept& kept = kept_[i];
        if (!kept.changed) continue;
        // The set's order is the index order that shaping the tree requires.
        const std::vector<IndexEntry> entries(kept.entries.begin(), kept.entries.end());
        UpdateIndex(store_, table_.table, i, entries, &kept.pages);
        // Cleared only after the update returns, so an index whose writing throws still counts as
        // changed.
        kept.changed = false;
    }
}

}  // namespace qdprojectdb::engine::jet
