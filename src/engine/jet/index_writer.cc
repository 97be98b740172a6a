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

[[noreturn]] void Refuse(int32_t code, std::string what) {
    throw EngineException(EngineException::kNoLibraryError, code, std::move(what));
}

std::string HostName(const std::u16string& name) {
    std::string text;
    platform::WideToHostText(name, &text);
    return text;
}

// Writes value at place of the table's definition, on into the next
// definition page (from its byte 8) when the field crosses a page's end. A
// page whose bytes stay the same is not written.
void PutDefinition32(PageStore& store, const TableDef& table, DefinitionPlace place,
                     uint32_t value) {
    const size_t pageSize = store.file().pageSize();
    std::vector<uint8_t> page(pageSize);
    auto at = std::find(table.definitionPages.begin(), table.definitionPages.end(), place.page);
    if (at == table.definitionPages.end()) {
        ThrowDamage(place.page, "a field of a table definition lies outside its pages");
    }
    store.Read(*at, page.data());
    bool changed = false;
    size_t offset = place.offset;
    for (int i = 0; i < 4; ++i) {
        if (offset >= pageSize) {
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

uint32_t DistinctKeys(const std::vector<IndexEntry>& entries) {
    uint32_t count = 0;
    for (size_t i = 0; i < entries.size(); ++i) {
        if (i == 0 || entries[i].key != entries[i - 1].key) ++count;
    }
    return count;
}

uint32_t WriteIndex(PageStore& store, const TableDef& table, size_t physical,
                    const std::vector<IndexEntry>& entries) {
    const JetFile& file = store.file();
    const PhysicalIndex& index = table.physicalIndexes[physical];
    PageAllocator allocator(store);
    UsageMapWriter map(store, allocator, index.usageMap);
    const IndexTreeShape shape = ShapeIndexTree(file, entries);
    const size_t count = shape.pageCount();
    // The index's own pages first, in increasing order; then new ones.
    const std::vector<uint32_t> had = map.Pages();
    std::vector<uint32_t> numbers(had.begin(), had.begin() + std::min(had.size(), count));
    const std::vector<uint8_t> blank(file.pageSize(), 0);
    while (numbers.size() < count) {
        const uint32_t page = allocator.Append(blank.data());
        map.Add(page);
        numbers.push_back(page);
    }
    for (size_t i = count; i < had.size(); ++i) {
        map.Remove(had[i]);
        allocator.Free(had[i]);
    }
    const std::vector<std::string> pages =
        MakeIndexPages(file, table.page, entries, shape, numbers);
    // Only pages whose bytes change are written: a change at the end of an
    // index (a new autonumber, say) rewrites its last leaf alone.
    std::vector<uint8_t> now(file.pageSize());
    for (size_t i = 0; i < count; ++i) {
        const auto* image = reinterpret_cast<const uint8_t*>(pages[i].data());
        if (i < had.size()) {
            store.Read(numbers[i], now.data());
            if (std::equal(now.begin(), now.end(), image)) continue;
        }
        store.Write(numbers[i], image);
    }
    PutDefinition32(store, table, index.firstPageAt, numbers[0]);
    PutDefinition32(store, table, index.uniqueKeyCountAt, DistinctKeys(entries));
    return numbers[0];
}

IndexWriter::IndexWriter(PageStore& store, uint32_t definitionPage)
    : store_(store), table_(ReadWritableTable(store, definitionPage)) {
    const std::shared_ptr<JetFile> view = OpenStoreView(store);
    // (Made with new: make_shared's type tag would be exported.)
    const std::shared_ptr<const TableDef> table(new TableDef(table_.table));
    const std::vector<IndexVerdict> verdicts = VerifyIndexEntries(view, table);
    const std::string inexact = FirstInexactIndex(verdicts);
    if (!inexact.empty()) Refuse(kEngineReadOnly, "the table is not written: " + inexact);
    const size_t count = table_.table.physicalIndexes.size();
    kept_.resize(count);
    for (size_t i = 0; i < count; ++i) {
        names_.push_back(verdicts[i].name);
        Kept& kept = kept_[i];
        for (IndexEntry& entry :
             ReadIndexEntries(*view, table_.table, table_.table.physicalIndexes[i])) {
            kept.key[(entry.page << 8) | entry.row] = entry.key;
            kept.entries.insert(kept.entries.end(), std::move(entry));
        }
    }
}

bool IndexWriter::KeyOf(size_t i, const std::vector<WriteValue>& values, std::string* key) const {
    const JetFile& file = store_.file();
    const PhysicalIndex& index = table_.table.physicalIndexes[i];
    const size_t n = index.columns.size();
    std::vector<std::string> bytes(n);
    std::vector<KeyValue> keyValues(n);
    for (size_t k = 0; k < n; ++k) {
        const size_t c = index.columns[k].column;
        const Column& column = table_.table.columns[c];
        const WriteValue& value = values[c];
        KeyValue& keyValue = keyValues[k];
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

void IndexWriter::Check(size_t i, const std::vector<WriteValue>& values,
                        uint32_t rowPointer) const {
    const TableDef& table = table_.table;
    const PhysicalIndex& index = table.physicalIndexes[i];
    bool primaryKey = false;
    for (const LogicalIndex& logical : table.logicalIndexes) {
        if (logical.physical == i && logical.primaryKey()) primaryKey = true;
    }
    bool allNull = true;
    for (const IndexColumn& keyColumn : index.columns) {
        const Column& column = table.columns[keyColumn.column];
        const bool null =
            column.type != kColumnBoolean && values[keyColumn.column].kind == ValueKind::kNull;
        if (null && (index.required() || primaryKey)) {
            Refuse(kEngineConstraint, "field " + HostName(column.name) + " is required by index " +
                                          names_[i] + " and has no value");
        }
        allNull = allNull && null;
    }
    std::string key;
    if (!KeyOf(i, values, &key)) return;
    if (key.size() > LongestIndexKey(store_.file())) {
        Refuse(kEngineError, "the key of index " + names_[i] + " would be " + Decimal(key.size()) +
                                 " bytes long, longer than its pages hold");
    }
    // Rows whose key columns are all null do not clash in a unique index.
    if (!table.IsUnique(i) || allNull) return;
    const std::set<IndexEntry>& entries = kept_[i].entries;
    IndexEntry probe;
    probe.key = key;
    for (auto at = entries.lower_bound(probe); at != entries.end() && at->key == key; ++at) {
        if (((at->page << 8) | at->row) != rowPointer) {
            Refuse(kEngineConstraint, "the change would give the unique index " + names_[i] +
                                          " a second row of the same key");
        }
    }
}

void IndexWriter::Remove(size_t i, uint32_t rowPointer) {
    Kept& kept = kept_[i];
    const auto found = kept.key.find(rowPointer);
    if (found == kept.key.end()) return;  // a row the index holds no entry for
    IndexEntry entry;
    entry.key = std::move(found->second);
    entry.page = rowPointer >> 8;
    entry.row = static_cast<uint8_t>(rowPointer);
    kept.entries.erase(entry);
    kept.key.erase(found);
    kept.changed = true;
}

void IndexWriter::Add(size_t i, uint32_t rowPointer, const std::vector<WriteValue>& values) {
    IndexEntry entry;
    if (!KeyOf(i, values, &entry.key)) return;
    Kept& kept = kept_[i];
    entry.page = rowPointer >> 8;
    entry.row = static_cast<uint8_t>(rowPointer);
    kept.key[rowPointer] = entry.key;
    kept.entries.insert(std::move(entry));
    kept.changed = true;
}

void IndexWriter::Inserting(const std::vector<WriteValue>& values) {
    for (size_t i = 0; i < kept_.size(); ++i) Check(i, values, 0);
}

void IndexWriter::Inserted(uint32_t rowPointer, const std::vector<WriteValue>& values) {
    for (size_t i = 0; i < kept_.size(); ++i) Add(i, rowPointer, values);
}

void IndexWriter::Deleted(uint32_t rowPointer, std::string_view) {
    for (size_t i = 0; i < kept_.size(); ++i) Remove(i, rowPointer);
}

void IndexWriter::Updated(uint32_t rowPointer, std::string_view,
                          const std::vector<WriteValue>& values) {
    // Every index is checked before any of them changes.
    for (size_t i = 0; i < kept_.size(); ++i) Check(i, values, rowPointer);
    for (size_t i = 0; i < kept_.size(); ++i) {
        std::string key;
        const bool has = KeyOf(i, values, &key);
        const auto found = kept_[i].key.find(rowPointer);
        const bool had = found != kept_[i].key.end();
        if (has == had && (!has || found->second == key)) continue;  // the entry stays
        Remove(i, rowPointer);
        Add(i, rowPointer, values);
    }
}

void IndexWriter::Flush() {
    for (size_t i = 0; i < kept_.size(); ++i) {
        Kept& kept = kept_[i];
        if (!kept.changed) continue;
        const std::vector<IndexEntry> entries(kept.entries.begin(), kept.entries.end());
        WriteIndex(store_, table_.table, i, entries);
        kept.changed = false;
    }
}

}  // namespace qdprojectdb::engine::jet
