// A table's definition (TDEF) as the engine's schema: fields with their
// Numeric precision and scale, and the indexes that the definition names.
#ifndef QDPROJECTDB_ENGINE_JET_JET_SCHEMA_H_
#define QDPROJECTDB_ENGINE_JET_JET_SCHEMA_H_

#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/jet/jet_table.h"

namespace qdprojectdb::engine::jet {

// The schema of table, named name, whose columns fields describes (one per
// column, in the same order). Required and defaults live in the table's
// properties, which are not read. Throws Damage for an index that names a
// column the table does not have.
TableSchema SchemaOfTable(const std::string& name, const TableDef& table,
                          const std::vector<FieldInfo>& fields);

}  // namespace qdprojectdb::engine::jet

#endif  // QDPROJECTDB_ENGINE_JET_JET_SCHEMA_H_
