// The key bytes of index entries, column by column, as the original engine
// makes them: a flag byte (0x7F ascending, 0x80 descending; a null is 0x00
// or 0xFF alone), then the value in bytes whose unsigned order is the
// column's order, inverted for a descending column. An index's key is the
// keys of its columns one after the other.
#ifndef QDPROJECTDB_ENGINE_JET_INDEX_KEYS_H_
#define QDPROJECTDB_ENGINE_JET_INDEX_KEYS_H_

#include <string>
#include <string_view>
#include <vector>

#include "engine/jet/jet_file.h"
#include "engine/jet/jet_table.h"

namespace qdprojectdb::engine::jet {

// A column's value as a row stores it.
struct KeyValue {
    bool null = true;
    bool boolean = false;  // Boolean columns (never null)
    // Fixed types: the stored little-endian bytes (at least the type's
    // size); Binary: the bytes; Jet 3 Text and Memo: the stored code-page
    // bytes.
    std::string_view bytes;
    std::u16string_view text;  // Jet 4 Text and Memo
};

// Why keys of the column cannot be made as the original engine makes them
// (a type no key is made of here or whose keys are unconfirmed, another sort
// order or code page); empty when they can. (AppendColumnKey makes Binary
// and BigInt keys all the same.)
std::string KeyNotReproducible(const JetFile& file, const Column& column);

// Appends the key of value in column. REQUIRES: KeyNotReproducible(column)
// is empty.
void AppendColumnKey(bool jet3, const Column& column, bool ascending, const KeyValue& value,
                     std::string* key);

// The key of a row in index into *key: values[i] is the row's value of the
// index's i-th key column. False when the index holds no entry for the row
// (all of its key null, in an index that ignores nulls). REQUIRES: the
// index's columns are reproducible; values has one entry per key column.
bool MakeIndexKey(bool jet3, const TableDef& table, const PhysicalIndex& index,
                  const std::vector<KeyValue>& values, std::string* key);

}  // namespace qdprojectdb::engine::jet

#endif  // QDPROJECTDB_ENGINE_JET_INDEX_KEYS_H_
