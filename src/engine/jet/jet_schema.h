// A table's definition (TDEF) as the engine's schema: fields with their
// Numeric precision and scale, and the indexes that the definition names.
#ifndef QDPROJECTDB_ENGINE_JET_JET_SCHEMA_H_
#define QDPROJECTDB_ENGINE_JET_JET_SCHEMA_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/engine.h"
#include "engine/jet/jet_file.h"
#include "engine/jet/jet_table.h"

namespace qdprojectdb::engine::jet {

// The schema of table, named name, whose columns fields describes (one per
// column, in the same order), without what the table's properties say
// (fieldPropertiesRead false). Throws Damage for an index that names a
// column the table does not have.
TableSchema SchemaOfTable(const std::string& name, const TableDef& table,
                          const std::vector<FieldInfo>& fields);

// Adds what the column properties of a table's catalog row say (Required,
// DefaultValue) to *schema, and sets fieldPropertiesRead, when the catalog
// row of the table whose definition begins on definitionPage is found and
// its properties, if any, can be read; a blob that cannot be read leaves
// *schema as it was. Throws Damage for a damaged catalog.
void AddFieldProperties(const std::shared_ptr<const JetFile>& file, uint32_t definitionPage,
                        TableSchema* schema);

// The same from the properties blob itself (LvProp: "KKD\0" or "MR2\0", a
// block of property names, then a block of values per object): false, with
// *schema unchanged, for a blob that cannot be read.
bool ApplyFieldProperties(const JetFile& file, std::string_view blob, TableSchema* schema);

}  // namespace qdprojectdb::engine::jet

#endif  // QDPROJECTDB_ENGINE_JET_JET_SCHEMA_H_
