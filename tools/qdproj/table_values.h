// How qdproj shows the field types and values of database tables, shared by
// the table commands and diff.
#ifndef QDPROJ_TABLE_VALUES_H_
#define QDPROJ_TABLE_VALUES_H_

#include <cstdint>
#include <string>

#include "qdprojectdb/qdprojectdb.hpp"

#include "text_escape.h"

namespace qdproj {

// "Long" for the DAO code 4, "unknown" for a code the engine never gives.
const char* FieldTypeName(int32_t type);

// Whether values of the type are numbers, aligned to the right in a table.
bool IsNumericType(int32_t type);

// A value as JSON: integers and booleans bare, doubles in the shortest form
// that reads back the same, null as null, and the rest as strings: currency
// (four decimals) and decimals (every digit) as their exact text, so that no
// reader rounds them; a double that is no finite number as "Infinity",
// "-Infinity" or "NaN"; dates as text, binary and GUIDs in hex. Two values
// are the same exactly when their JSON is.
std::string JsonValue(const qdprojectdb::engine::FieldValue& value);
void AppendJsonValue(const qdprojectdb::engine::FieldValue& value, Sink* out);

// A value as a CSV field: text as its bytes, binary in hex, null as an empty
// field, the rest as ToString gives it.
void AppendCsvValue(const qdprojectdb::engine::FieldValue& value, char separator, Sink* out);

// A value for a table for people: NULL as (null), text printable, cut to
// width characters (0: not cut) without escaping more than it shows.
std::string TableValue(const qdprojectdb::engine::FieldValue& value, size_t width);

}  // namespace qdproj

#endif  // QDPROJ_TABLE_VALUES_H_
