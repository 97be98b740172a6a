// A database's table definitions as SQL for SQLite: CREATE TABLE and CREATE
// INDEX statements that make an empty copy whose fields read back with the
// same types, sizes and keys.
#ifndef QDPROJ_SCHEMA_SQL_H_
#define QDPROJ_SCHEMA_SQL_H_

#include <string>
#include <string_view>
#include <vector>

#include "qdprojectdb/qdprojectdb.hpp"

namespace qdproj {

// name as an SQL identifier: in double quotes, inner quotes doubled.
std::string SqlIdentifier(std::string_view name);

// The statements for tables, in their order. Index names, which SQLite
// keeps once per database while a Jet file keeps them per table, stay as
// they are unless another table or index of the output has them already
// (or they begin with SQLite's reserved "sqlite_"): those become
// TABLE_INDEX (with _2, _3, ... while still taken).
std::string SchemaSql(const std::vector<qdprojectdb::engine::TableSchema>& tables);

}  // namespace qdproj

#endif  // QDPROJ_SCHEMA_SQL_H_
