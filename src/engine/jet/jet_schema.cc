#include "engine/jet/jet_schema.h"

#include <string>
#include <vector>

#include "platform/codepage.h"

namespace qdprojectdb::engine::jet {

TableSchema SchemaOfTable(const std::string& name, const TableDef& table,
                          const std::vector<FieldInfo>& fields) {
    TableSchema schema = SchemaOfFields(name, fields);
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
        if (logical.physical >= table.physicalIndexes.size()) {
            ThrowDamage(table.page, "an index names a physical index the table does not have");
        }
        if (logical.foreignKey() && sharedWithOther(logical)) continue;
        const PhysicalIndex& physical = table.physicalIndexes[logical.physical];
        IndexSchema index;
        platform::WideToHostText(logical.name, &index.name);
        index.primary = logical.primaryKey();
        index.unique = table.IsUnique(logical.physical);
        index.ignoreNulls = physical.ignoresNulls();
        index.required = physical.required() || index.primary;
        for (const IndexColumn& key : physical.columns) {
            if (key.column >= schema.fields.size()) {
                ThrowDamage(table.page, "an index names a column the table does not have");
            }
            index.fields.push_back({schema.fields[key.column].name, !key.ascending});
        }
        schema.indexes.push_back(std::move(index));
    }
    return schema;
}

}  // namespace qdprojectdb::engine::jet
