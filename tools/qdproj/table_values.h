// How qdproj shows the field types and values of database tables, shared by
// the table commands and diff.
#ifndef QDPROJ_TABLE_VALUES_H_
#define QDPROJ_TABLE_VALUES_H_

#include <cstdint>
#include <string>

#include "qdprojectdb/qdprojectdb.hpp"

namespace qdproj {

// "Long" for the DAO code 4, "unknown" for a code the engine never gives.
const char* FieldTypeName(int32_t type);

// Whether values of the type are numbers, aligned to the right in a table.
bool IsNumericType(int32_t type);

// A value as JSON: numbers and booleans bare (currency with four decimals,
// decimals with every digit, doubles in the shortest form that reads back
// the same), null as null, the rest as strings (dates as text, binary in
// hex). Two values are the same exactly when their JSON is.
std::string JsonValue(const qdprojectdb::engine::FieldValue& value);

// A value for a table on a terminal: NULL as (null), text printable.
std::string TableValue(const qdprojectdb::engine::FieldValue& value);

}  // namespace qdproj

#endif  // QDPROJ_TABLE_VALUES_H_
