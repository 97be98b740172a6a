// What the SQLite driver and the SQL module over other drivers' tables share:
// owners of connections and statements, the engine exception of a failed
// call, preparing exactly one statement, and reading result columns as field
// descriptions and field values. Internal to src/engine/sqlite/.
#ifndef QDPROJECTDB_ENGINE_SQLITE_SQLITE_SUPPORT_H_
#define QDPROJECTDB_ENGINE_SQLITE_SQLITE_SUPPORT_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <sqlite3.h>

#include "engine/engine.h"

namespace qdprojectdb::driver {

// How long a connection waits for another one's lock before it gives up.
constexpr int kBusyTimeoutMs = 5000;

struct ConnectionCloser {
    void operator()(sqlite3* db) const { (void)sqlite3_close_v2(db); }  // closes after finalize
};
struct StatementFinalizer {
    void operator()(sqlite3_stmt* statement) const { (void)sqlite3_finalize(statement); }
};
using Connection = std::unique_ptr<sqlite3, ConnectionCloser>;
using Statement = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

[[noreturn]] void ThrowEngine(int code, const std::string& what);
// what, followed by the connection's last error message when there is one.
[[noreturn]] void ThrowFrom(sqlite3* db, int code, const std::string& what);

// Opens path with flags (plus SQLITE_OPEN_NOMUTEX: one thread at a time uses
// a connection) and the busy timeout.
Connection OpenConnection(const std::string& path, int flags);

// Runs the statements of sql, which is the engine's own.
void Exec(sqlite3* db, const char* sql);

// The first statement of sql; *tail is where the text after it begins.
Statement PrepareFirst(sqlite3* db, std::string_view sql, const char** tail);
// Throws kEngineError unless tail holds nothing but blanks and comments.
void RefuseMoreStatements(sqlite3* db, const char* tail);
// One statement, with no text after it but blanks and comments.
Statement PrepareOne(sqlite3* db, std::string_view sql);

// name as an SQL identifier in double quotes, inner quotes doubled.
std::string QuoteIdentifier(std::string_view name);

// The field descriptions of a prepared statement's result columns: the
// declared type of each column's origin through ShapeOfDeclaredType (an
// expression declares nothing: LongBinary), or Date for an expression whose
// values all come from Date columns (MarkDateResults).
std::vector<engine::FieldInfo> DescribeColumns(sqlite3* db, sqlite3_stmt* statement);
// Gives the Date type to the result columns of statement (described in
// *fields) that SQLite declares no type for and whose values all come from
// Date columns: MIN, MAX, COALESCE and IFNULL of them.
void MarkDateResults(sqlite3* db, sqlite3_stmt* statement, std::vector<engine::FieldInfo>* fields);

// A stored value as a value of the field's type. SQLite keeps whatever a
// writer stored, so a value that does not convert cleanly is handed over as
// it was stored.
void ReadStored(sqlite3_value* stored, int16_t type, engine::FieldValue* value);

}  // namespace qdprojectdb::driver

#endif  // QDPROJECTDB_ENGINE_SQLITE_SQLITE_SUPPORT_H_
