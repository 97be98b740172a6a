// Host values (FieldValue, as statements and recordsets hand them over) as
// the values a Jet column stores (WriteValue): text from the host's code
// page into characters, numbers and text into the column's type as a SQL
// column of that type takes them.
#ifndef QDPROJECTDB_ENGINE_JET_WRITE_VALUES_H_
#define QDPROJECTDB_ENGINE_JET_WRITE_VALUES_H_

#include <string>
#include <string_view>

#include "qdprojectdb/qdprojectdb.hpp"

#include "engine/jet/jet_table.h"
#include "engine/jet/row_encoding.h"

namespace qdprojectdb::engine::jet {

// Host text (the process's multibyte code page, or the LC_CTYPE code set
// when none is set) as UTF-16. False for bytes that are no text there: only
// text that reads back as the same bytes is taken.
bool HostTextToWide(std::string_view text, std::u16string* out);

// value as a value of column. Throws EngineException (kEngineError) for a
// value the column's type cannot take, naming the column; the range of
// numbers and the length of text are checked where the row is encoded.
WriteValue ToWriteValue(const Column& column, const FieldValue& value);

}  // namespace qdprojectdb::engine::jet

#endif  // QDPROJECTDB_ENGINE_JET_WRITE_VALUES_H_
