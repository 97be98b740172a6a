// Table definitions as the engine reports them: what every driver gives by
// default, from a snapshot's fields.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/engine.h"

namespace qdprojectdb::engine {

TableSchema SchemaOfFields(std::string_view table, const std::vector<FieldInfo>& fields) {
    TableSchema schema;
    schema.name = std::string(table);
    schema.fields.reserve(fields.size());
    for (const FieldInfo& field : fields) {
        FieldSchema out;
        out.name = field.name;
        out.type = field.type;
        out.size = field.size;
        out.autoNumber = (field.attributes & kAutoIncrField) != 0;
        schema.fields.push_back(std::move(out));
    }
    schema.fieldPropertiesRead = false;
    return schema;
}

TableSchema DatabaseDriver::Schema(std::string_view table) {
    // A query is no table: its text must not reach OpenSnapshot as one.
    if (IsQueryText(table)) {
        throw EngineException(EngineException::kNoLibraryError, kEngineError,
                              "no table named " + std::string(table));
    }
    const std::unique_ptr<SnapshotCursor> cursor = OpenSnapshot(table);
    return SchemaOfFields(table, cursor->Fields());
}

}  // namespace qdprojectdb::engine
