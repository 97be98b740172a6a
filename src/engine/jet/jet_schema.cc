/*
 * Builds the engine's schema for one table in two separate steps. SchemaOfTable works from the
 * parsed definition alone, pairing columns with fields by position and turning logical indexes
 * into index entries. AddFieldProperties then scans the catalog for the table's row and passes its
 * properties blob to ApplyFieldProperties, which matches values to fields by name, so the schema
 * must already hold its fields. Damage in a definition throws, whereas a blob that cannot be
 * parsed only yields false and leaves the schema alone.
 */
#include "engine/jet/jet_schema.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/jet/jet_rows.h"
#include "platform/ascii.h"
#include "platform/codepage.h"

namespace qdprojectdb::engine::jet {
namespace {

constexpr uint32_t kCatalogPage = 2;
constexpr uint32_t kPageOfId = 0x00FFFFFF;
constexpr int64_t kLocalTable = 1;

// Blocks of a properties blob.
constexpr uint16_t kPropertyNames = 0x0080;
constexpr uint16_t kColumnProperties = 0x0001;
constexpr uint8_t kPropertyBoolean = 0x01;

// The catalog column of that name; columns.size() when there is none.
size_t ColumnNamed(const TableDef& table, std::u16string_view name) {
    for (size_t i = 0; i < table.columns.size(); ++i) {
        if (table.columns[i].name == name) return i;
    }
    return table.columns.size();
}

// Clears *out only once decoding has succeeded, so a failure leaves its old text.
bool DecodeHostText(const JetFile& file, const uint8_t* bytes, size_t n, std::string* out) {
    std::u16string wide;
    if (!file.DecodeText(bytes, n, &wide)) return false;
    out->clear();
    platform::WideToHostText(wide, out);
    return true;
}

}  // namespace

TableSchema SchemaOfTable(const std::string& name, const TableDef& table,
                          const std::vector<FieldInfo>& fields) {
    TableSchema schema = SchemaOfFields(name, fields);
    // Fields pair with columns by position, and the loop stops at the shorter list.
    for (size_t i = 0; i < table.columns.size() && i < schema.fields.size(); ++i) {
        const Column& column = table.columns[i];
        if (column.type != kColumnNumeric) continue;
        schema.fields[i].precision = column.precision;
        schema.fields[i].scale = column.scale;
    }
    // A foreign key's entry that shares its physical index with a plain
    // index or the primary key says nothing of its own about the keys.
    auto sharedWithOther = [&](const LogicalIndex& key) {
        for (const LogicalIndex& other : table.logicalIndexes) {
            if (!other.foreignKey() && other.physical == key.physical) return true;
        }
        return false;
    };
    for (const LogicalIndex& logical : table.logicalIndexes) {
        // Must come before IsUnique and the lookup below, which both index physicalIndexes
        // unchecked.
        if (logical.physical >= table.physicalIndexes.size()) {
            ThrowDamage(table.page, "an index names a physical index the table does not have");
        }
        // Foreign keys that share an index only with each other are all kept, since
        // sharedWithOther looks for an entry of another kind.
        if (logical.foreignKey() && sharedWithOther(logical)) continue;
        const PhysicalIndex& physical = table.physicalIndexes[logical.physical];
        IndexSchema index;
        platform::WideToHostText(logical.name, &index.name);
        index.primary = logical.primaryKey();
        // Asked of the physical index, so a plain entry that shares the primary key's index is
        // unique too, though its primary stays false.
        index.unique = table.IsUnique(logical.physical);
        index.ignoreNulls = physical.ignoresNulls();
        index.required = physical.required() || index.primary;
        for (const IndexColumn& key : physical.columns) {
            // key.column is a position in the table's columns, not the stored column number, so it
            // can index fields directly.
            if (key.column >= schema.fields.size()) {
                ThrowDamage(table.page, "an index names a column the table does not have");
            }
            // The second member is true for a descending key.
            index.fields.push_back({schema.fields[key.column].name, !key.ascending});
        }
        schema.indexes.push_back(std::move(index));
    }
    return schema;
}

bool ApplyFieldProperties(const JetFile& file, std::string_view blob, TableSchema* schema) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(blob.data());
    const size_t size = blob.size();
    // The explicit length 4 keeps the trailing NUL in the signature; a bare literal would end
    // after three characters and never match.
    if (size < 4 || (blob.substr(0, 4) != std::string_view("KKD\0", 4) &&
                     blob.substr(0, 4) != std::string_view("MR2\0", 4))) {
        return false;
    }
    // All changes go to a copy, so each early return leaves *schema untouched even after some
    // values were applied.
    TableSchema result = *schema;
    // Names accumulate over all name blocks, and values refer to them by index, so a name must
    // come before its first use.
    std::vector<std::string> names;
    for (size_t block = 4; block < size;) {
        // A block: its length (the 6-byte head included) and type.
        if (size - block < 6) return false;
        const uint32_t length = Get32(bytes + block);
        const uint16_t type = Get16(bytes + block + 4);
        // A length below 6 could keep the loop from advancing. Comparing with what remains avoids
        // overflow: at block 4 of 30 bytes, at most 26 passes.
        if (length < 6 || length > size - block) return false;
        const size_t end = block + length;
        size_t at = block + 6;
        if (type == kPropertyNames) {
            while (at < end) {
                if (end - at < 2) return false;
                const size_t n = Get16(bytes + at);
                if (n > end - at - 2) return false;
                names.emplace_back();
                if (!DecodeHostText(file, bytes + at + 2, n, &names.back())) return false;
                at += 2 + n;
            }
        } else {
            // The object the values are for: a 4-byte length of this part
            // (itself included), then its name's length and the name.
            if (end - at < 6) return false;
            const uint32_t head = Get32(bytes + at);
            const size_t nameLength = Get16(bytes + at + 4);
            // The head counts its own 6 bytes, so an 8-byte name needs a head of at least 14.
            if (head < 6 || head > end - at || nameLength > head - 6) return false;
            std::string object;
            if (!DecodeHostText(file, bytes + at + 6, nameLength, &object)) return false;
            // Steps by the stated length, skipping any bytes after the name.
            at += head;
            // Stays null for other block types and unknown columns; their values are still
            // checked, and a malformed one rejects the whole blob.
            FieldSchema* field = nullptr;
            for (FieldSchema& each : result.fields) {
                if (type == kColumnProperties && platform::EqualNoCaseAscii(each.name, object)) {
                    field = &each;
                }
            }
            // Each value: its length (all of it), a flag, its type, the
            // index of its name, the length of the value, the value.
            while (at < end) {
                if (end - at < 8) return false;
                const size_t total = Get16(bytes + at);
                const uint8_t valueType = bytes[at + 3];
                const size_t nameIndex = Get16(bytes + at + 4);
                const size_t valueLength = Get16(bytes + at + 6);
                // The 8 bytes before the value count in total: a one-byte value needs at least 9.
                // The minimum also keeps the loop moving.
                if (total < 8 || total > end - at || valueLength > total - 8 ||
                    nameIndex >= names.size()) {
                    return false;
                }
                const uint8_t* value = bytes + at + 8;
                const std::string& name = names[nameIndex];
                // A Required value of another type is passed over, not treated as an error.
                if (field != nullptr && platform::EqualNoCaseAscii(name, "Required") &&
                    valueType == kPropertyBoolean && valueLength >= 1) {
                    field->required = value[0] != 0;
                } else if (field != nullptr && platform::EqualNoCaseAscii(name, "DefaultValue")) {
                    if (!DecodeHostText(file, value, valueLength, &field->defaultValue)) {
                        return false;
                    }
                    // Set even when the default's text is empty.
                    field->hasDefault = true;
                }
                at += total;
            }
        }
        block = end;
    }
    // Reached also by a blob with no blocks: the flag means the properties were read, not that any
    // were found.
    result.fieldPropertiesRead = true;
    *schema = std::move(result);
    return true;
}

void AddFieldProperties(const std::shared_ptr<const JetFile>& file, uint32_t definitionPage,
                        TableSchema* schema) {
    std::shared_ptr<const TableDef> catalog(new TableDef(ReadTableDef(*file, kCatalogPage)));
    const size_t idColumn = ColumnNamed(*catalog, u"Id");
    const size_t typeColumn = ColumnNamed(*catalog, u"Type");
    const size_t propertiesColumn = ColumnNamed(*catalog, u"LvProp");
    const size_t none = catalog->columns.size();
    // Leaves fieldPropertiesRead as it was, as does a scan that finds no matching row.
    if (idColumn == none || typeColumn == none || propertiesColumn == none) return;
    TableReader rows(file, catalog);
    while (rows.Next()) {
        int64_t id = 0;
        int64_t type = 0;
        if (!rows.ReadInteger(idColumn, &id) || !rows.ReadInteger(typeColumn, &type)) continue;
        // The cast keeps the low 32 bits and the mask the low 24, so an id of -2147483643
        // (0x80000005) matches definition page 5.
        if (type != kLocalTable || (static_cast<uint32_t>(id) & kPageOfId) != definitionPage) {
            continue;
        }
        std::string blob;
        if (!rows.ReadStored(propertiesColumn, &blob)) {
            schema->fieldPropertiesRead = true;  // a table without properties
            return;
        }
        (void)ApplyFieldProperties(*file, blob, schema);  // unread when it cannot be read
        // The first matching row ends the scan, whether or not its blob could be read.
        return;
    }
}

}  // namespace qdprojectdb::engine::jet
