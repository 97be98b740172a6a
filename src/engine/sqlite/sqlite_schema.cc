// The definition of a table of a SQLite file, through SQLite's own pragmas:
// table_xinfo for the fields, index_list and index_xinfo for the indexes.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <sqlite3.h>

#include "engine/engine.h"
#include "engine/sqlite/sqlite_support.h"

namespace qdprojectdb::engine::sqlite {
namespace {

std::string Text(sqlite3_stmt* statement, int index) {
    const unsigned char* text = sqlite3_column_text(statement, index);
    const int size = sqlite3_column_bytes(statement, index);
    if (text == nullptr || size <= 0) return {};
    return std::string(reinterpret_cast<const char*>(text), static_cast<size_t>(size));
}

// A statement over one of the pragmas' tables, the table's name bound.
Statement PragmaOver(sqlite3* db, const char* sql, const std::string& name) {
    Statement statement = PrepareOne(db, sql);
    const int code = sqlite3_bind_text(statement.get(), 1, name.data(),
                                       static_cast<int>(name.size()), SQLITE_TRANSIENT);
    if (code != SQLITE_OK) ThrowFrom(db, code, "cannot read the table's definition");
    return statement;
}

// Steps statement through its rows, calling row for each.
template <typename Row>
void EachRow(sqlite3* db, sqlite3_stmt* statement, Row&& row) {
    int code;
    while ((code = sqlite3_step(statement)) == SQLITE_ROW) row(statement);
    if (code != SQLITE_DONE) ThrowFrom(db, code, "cannot read the table's definition");
}

// The precision and scale of a declared "NUMERIC(18,4)" or "DECIMAL(10)";
// both 0 when the declaration gives none.
void PrecisionOf(std::string_view declared, int32_t* precision, int32_t* scale) {
    *precision = 0;
    *scale = 0;
    const size_t open = declared.find('(');
    if (open == std::string_view::npos) return;
    int32_t* at = precision;
    for (size_t i = open + 1; i < declared.size() && declared[i] != ')'; ++i) {
        const char c = declared[i];
        if (c >= '0' && c <= '9') {
            if (*at < 1000) *at = *at * 10 + (c - '0');
        } else if (c == ',' && at == precision) {
            at = scale;
        } else if (c != ' ') {
            *precision = 0;
            *scale = 0;
            return;
        }
    }
}

// Whether a partial index leaves out exactly the rows whose key is all
// null: its statement ends in the condition that says so, as an index that
// ignores nulls is written for SQLite ("WHERE "a" IS NOT NULL OR ...").
bool LeavesOutNullKeys(sqlite3* db, const IndexSchema& index) {
    std::string condition = " WHERE ";
    for (size_t i = 0; i < index.fields.size(); ++i) {
        if (i != 0) condition += " OR ";
        condition += QuoteIdentifier(index.fields[i].name) + " IS NOT NULL";
    }
    Statement statement = PragmaOver(
        db, "SELECT sql FROM sqlite_master WHERE type = 'index' AND name = ?1", index.name);
    bool leavesOut = false;
    EachRow(db, statement.get(), [&](sqlite3_stmt* row) {
        const std::string sql = Text(row, 0);
        leavesOut = !index.fields.empty() && sql.size() > condition.size() &&
                    sql.compare(sql.size() - condition.size(), condition.size(), condition) == 0;
    });
    return leavesOut;
}

}  // namespace

TableSchema ReadTableSchema(sqlite3* db, std::string_view table) {
    // The stored spelling of the name: the pragmas compare it exactly.
    Statement found = PragmaOver(
        db, "SELECT name FROM sqlite_master WHERE type = 'table' AND name = ?1 COLLATE NOCASE",
        std::string(table));
    TableSchema schema;
    const int code = sqlite3_step(found.get());
    if (code == SQLITE_DONE) ThrowEngine(kEngineError, "no table named " + std::string(table));
    if (code != SQLITE_ROW) ThrowFrom(db, code, "cannot read the table's definition");
    schema.name = Text(found.get(), 0);

    std::vector<std::string> keyFields;  // the primary key's, in key order
    std::vector<int> keyOrder;
    Statement fields =
        PragmaOver(db,
                   "SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_xinfo(?1)"
                   " WHERE hidden IN (0, 2, 3)",
                   schema.name);
    EachRow(db, fields.get(), [&](sqlite3_stmt* row) {
        FieldSchema field;
        field.name = Text(row, 0);
        field.declaredType = Text(row, 1);
        const FieldShape shape = ShapeOfDeclaredType(field.declaredType);
        field.type = shape.type;
        field.size = shape.size;
        if (shape.type == kTypeDouble || shape.type == kTypeDecimal) {
            PrecisionOf(field.declaredType, &field.precision, &field.scale);
        }
        field.required = sqlite3_column_int(row, 2) != 0;
        field.hasDefault = sqlite3_column_type(row, 3) != SQLITE_NULL;
        if (field.hasDefault) field.defaultValue = Text(row, 3);
        int autoIncrement = 0;
        field.autoNumber = (shape.attributes & kAutoIncrField) != 0 ||
                           (sqlite3_table_column_metadata(
                                db, "main", schema.name.c_str(), field.name.c_str(), nullptr,
                                nullptr, nullptr, nullptr, &autoIncrement) == SQLITE_OK &&
                            autoIncrement != 0);
        if (const int key = sqlite3_column_int(row, 4); key > 0) {
            keyOrder.push_back(key);
            keyFields.push_back(field.name);
        }
        schema.fields.push_back(std::move(field));
    });

    bool keyHasIndex = false;
    Statement indexes = PragmaOver(
        db, "SELECT name, \"unique\", origin, partial FROM pragma_index_list(?1) ORDER BY seq DESC",
        schema.name);
    EachRow(db, indexes.get(), [&](sqlite3_stmt* row) {
        IndexSchema index;
        index.name = Text(row, 0);
        index.unique = sqlite3_column_int(row, 1) != 0;
        index.primary = Text(row, 2) == "pk";
        keyHasIndex = keyHasIndex || index.primary;
        Statement keys = PragmaOver(
            db, "SELECT name, \"desc\" FROM pragma_index_xinfo(?1) WHERE key ORDER BY seqno",
            index.name);
        EachRow(db, keys.get(), [&](sqlite3_stmt* key) {
            index.fields.push_back(IndexFieldSchema{Text(key, 0), sqlite3_column_int(key, 1) != 0});
        });
        index.required = index.primary;
        index.ignoreNulls = sqlite3_column_int(row, 3) != 0 && LeavesOutNullKeys(db, index);
        schema.indexes.push_back(std::move(index));
    });
    // A key on the row id (INTEGER PRIMARY KEY) has no index of its own.
    if (!keyFields.empty() && !keyHasIndex) {
        IndexSchema key;
        key.primary = key.unique = key.required = true;
        for (size_t order = 1; order <= keyFields.size(); ++order) {
            for (size_t i = 0; i < keyOrder.size(); ++i) {
                if (keyOrder[i] == static_cast<int>(order)) key.fields.push_back({keyFields[i]});
            }
        }
        schema.indexes.insert(schema.indexes.begin(), std::move(key));
    }
    return schema;
}

}  // namespace qdprojectdb::engine::sqlite
