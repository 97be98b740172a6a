// The exported schema calls: a table's fields and indexes through plain C,
// over the handles of the table calls. Each call reads the definition
// afresh, so a host needs no handle of its own for it.
#include <cstdint>
#include <string>
#include <string_view>

#include "qdprojectdb/qdprojectdb.h"
#include "qdprojectdb/qdprojectdb.hpp"

#include "database/guard.h"
#include "engine/engine.h"
#include "interface/table_handles.h"

namespace {

namespace engine = qdprojectdb::engine;
using qdprojectdb::interface::DeliverTableBytes;
using qdprojectdb::interface::RefuseTableCall;

// Runs work on the schema of table of the database of handle.
template <typename Work>
int32_t WithSchema(QDTableDatabase* handle, const char* table, std::string_view call, Work work) {
    // The database stays held busy from the lease WithTableDatabase takes until work returns, so
    // work must not make another table call on the same handle: that call would be refused with
    // DBERR_DB_NOT_READY.
    return qdprojectdb::database::Guard([&]() -> int32_t {
        return qdprojectdb::interface::WithTableDatabase(
            handle, call, [&](engine::Database& database) -> int32_t {
                // Local to this one call: references that work takes into the schema are good
                // until it returns, so names are copied out to the host before then.
                engine::TableSchema schema;
                // The try covers the schema read alone; an exception thrown by work does not
                // become one of the codes below.
                try {
                    // A null table name is passed on as an empty one, so the engine is left to
                    // answer for it like any other name.
                    database.GetTableSchema(table != nullptr ? table : "", &schema);
                } catch (const engine::EngineException& error) {
                    // The engine's general error code is reported as a missing table; other engine
                    // codes count as a failure to read the file.
                    return RefuseTableCall(error.engineCode() == engine::kEngineError
                                               ? DBERR_NOT_FOUND
                                               : DBERR_FILE_READ,
                                           call, error.what());
                }
                return work(schema);
            });
    });
}

// Whether index is an entry of a list of count; refuses the call if not.
int32_t CheckIndex(int32_t index, size_t count, const char* what, std::string_view call) {
    // Callers test the result as a condition, so DBERR_NONE has to be zero. With a count of 3,
    // indexes 0 to 2 pass while -1 and 3 are refused; an empty list refuses them all.
    if (index >= 0 && static_cast<size_t>(index) < count) return DBERR_NONE;
    std::string reason = "no ";
    reason += what;
    reason += " at index ";
    // Gives the same wording as NoEntryAt in the table calls, such as "no field at index 7".
    reason += engine::DecimalText(index);
    return RefuseTableCall(DBERR_BUFFER_SIZE, call, reason);
}

// Caps a count instead of letting it wrap: 3000000000 gives 2147483647, where a bare cast would
// give a negative number.
int32_t Clamped(size_t count) {
    return count > static_cast<size_t>(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(count);
}

// DeliverTableBytes writes through size without checking it, so a call that delivers text has to
// rule out a null size with this first.
int32_t NoSize(std::string_view call) {
    return RefuseTableCall(DBERR_BUFFER_SIZE, call, "no place for the size");
}

}  // namespace

extern "C" {

// Either count may be null and is then skipped; with both null the call still tells whether the
// schema can be read. The counts are the exclusive upper bounds of the indexes the calls below
// accept.
QDPROJECTDB_API int32_t QDPROJECTDB_CALL QDTableSchemaCounts(QDTableDatabase* database,
                                                             const char* table, int32_t* fieldCount,
                                                             int32_t* indexCount) {
    return WithSchema(database, table, "QDTableSchemaCounts",
                      [&](const engine::TableSchema& schema) -> int32_t {
                          if (fieldCount != nullptr) *fieldCount = Clamped(schema.fields.size());
                          if (indexCount != nullptr) *indexCount = Clamped(schema.indexes.size());
                          return DBERR_NONE;
                      });
}

// A null name asks for the size and still succeeds, so field is filled on that first call too. For
// a field named "Id" the size is 3 with the terminator; a capacity of 2 is refused and *size
// becomes 3.
QDPROJECTDB_API int32_t QDPROJECTDB_CALL QDTableSchemaField(QDTableDatabase* database,
                                                            const char* table, int32_t index,
                                                            char* name, int32_t* size,
                                                            STTABLEFIELD* field) {
    constexpr std::string_view kCall = "QDTableSchemaField";
    return WithSchema(database, table, kCall, [&](const engine::TableSchema& schema) -> int32_t {
        // Checked inside the work, so a bad handle or an unreadable table is reported ahead of a
        // missing size.
        if (size == nullptr) return NoSize(kCall);
        if (int32_t refused = CheckIndex(index, schema.fields.size(), "field", kCall)) {
            return refused;
        }
        const engine::FieldSchema& found = schema.fields[static_cast<size_t>(index)];
        // Returning here leaves the host's field record as it was when the name does not fit.
        if (int32_t result = DeliverTableBytes(found.name, true, name, size, kCall)) return result;
        if (field != nullptr) {
            // Zeroed first, because the flags below are only ever added with |=.
            STTABLEFIELD out{};
            out.type = found.type;
            out.size = found.size;
            out.precision = found.precision;
            out.scale = found.scale;
            if (found.autoNumber) out.flags |= QD_FIELD_AUTONUMBER;
            if (found.required) out.flags |= QD_FIELD_REQUIRED;
            if (found.hasDefault) out.flags |= QD_FIELD_HAS_DEFAULT;
            // Set when the properties were not read. It comes from the schema as a whole, so the
            // fields of one table all carry it or all lack it.
            if (!schema.fieldPropertiesRead) out.flags |= QD_FIELD_PROPERTIES_UNREAD;
            *field = out;
        }
        return DBERR_NONE;
    });
}

// Delivers the default's text without looking at hasDefault; QD_FIELD_HAS_DEFAULT from
// QDTableSchemaField tells whether there is one. An empty text succeeds with a size of 1, the
// terminator alone.
QDPROJECTDB_API int32_t QDPROJECTDB_CALL QDTableSchemaFieldDefault(QDTableDatabase* database,
                                                                   const char* table, int32_t index,
                                                                   char* text, int32_t* size) {
    constexpr std::string_view kCall = "QDTableSchemaFieldDefault";
    return WithSchema(database, table, kCall, [&](const engine::TableSchema& schema) -> int32_t {
        if (size == nullptr) return NoSize(kCall);
        if (int32_t refused = CheckIndex(index, schema.fields.size(), "field", kCall)) {
            return refused;
        }
        return DeliverTableBytes(schema.fields[static_cast<size_t>(index)].defaultValue, true, text,
                                 size, kCall);
    });
}

// Follows the same size protocol as QDTableSchemaField: info is filled on a size query, and left
// untouched when the name does not fit.
QDPROJECTDB_API int32_t QDPROJECTDB_CALL QDTableSchemaIndex(QDTableDatabase* database,
                                                            const char* table, int32_t index,
                                                            char* name, int32_t* size,
                                                            STTABLEINDEX* info) {
    constexpr std::string_view kCall = "QDTableSchemaIndex";
    return WithSchema(database, table, kCall, [&](const engine::TableSchema& schema) -> int32_t {
        if (size == nullptr) return NoSize(kCall);
        if (int32_t refused = CheckIndex(index, schema.indexes.size(), "index", kCall)) {
            return refused;
        }
        const engine::IndexSchema& found = schema.indexes[static_cast<size_t>(index)];
        if (int32_t result = DeliverTableBytes(found.name, true, name, size, kCall)) return result;
        if (info != nullptr) {
            STTABLEINDEX out{};
            if (found.unique) out.flags |= QD_INDEX_UNIQUE;
            if (found.primary) out.flags |= QD_INDEX_PRIMARY;
            if (found.ignoreNulls) out.flags |= QD_INDEX_IGNORE_NULLS;
            if (found.required) out.flags |= QD_INDEX_REQUIRED;
            // The bound for position in QDTableSchemaIndexField.
            out.fieldCount = Clamped(found.fields.size());
            *info = out;
        }
        return DBERR_NONE;
    });
}

// Takes two zero-based numbers: index picks the index within the table, position the key field
// within that index.
QDPROJECTDB_API int32_t QDPROJECTDB_CALL QDTableSchemaIndexField(QDTableDatabase* database,
                                                                 const char* table, int32_t index,
                                                                 int32_t position, char* name,
                                                                 int32_t* size,
                                                                 int32_t* descending) {
    constexpr std::string_view kCall = "QDTableSchemaIndexField";
    return WithSchema(database, table, kCall, [&](const engine::TableSchema& schema) -> int32_t {
        if (size == nullptr) return NoSize(kCall);
        // Has to pass before the index is looked up, since the count that position is checked
        // against belongs to it.
        if (int32_t refused = CheckIndex(index, schema.indexes.size(), "index", kCall)) {
            return refused;
        }
        const engine::IndexSchema& found = schema.indexes[static_cast<size_t>(index)];
        // The different wording tells the host which number was wrong: position 2 of a two-field
        // index gives "no key field at index 2".
        if (int32_t refused = CheckIndex(position, found.fields.size(), "key field", kCall)) {
            return refused;
        }
        const engine::IndexFieldSchema& key = found.fields[static_cast<size_t>(position)];
        if (int32_t result = DeliverTableBytes(key.name, true, name, size, kCall)) return result;
        // Written after the name is delivered, so a refused call leaves *descending unchanged.
        if (descending != nullptr) *descending = key.descending ? 1 : 0;
        return DBERR_NONE;
    });
}

}  // extern "C"
