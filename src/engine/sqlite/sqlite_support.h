// What the SQLite driver and the SQL module over other drivers' tables share:
// owners of connections and statements, the engine exception of a failed
// call, preparing exactly one statement, reading result columns as field
// descriptions and field values, and the one cursor over a statement's rows.
// Internal to src/engine/sqlite/.
#ifndef QDPROJECTDB_ENGINE_SQLITE_SQLITE_SUPPORT_H_
#define QDPROJECTDB_ENGINE_SQLITE_SQLITE_SUPPORT_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <sqlite3.h>

#include "engine/engine.h"

namespace qdprojectdb::engine::sqlite {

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
// what, followed by the connection's last error message when there is one,
// and for a value too long or memory run out, which bound it was and how to
// raise it.
[[noreturn]] void ThrowFrom(sqlite3* db, int code, const std::string& what);

// The bounds of the statements of one connection (QueryLimits, taken when
// the connection opened): the length limit of its values, a progress handler
// that stops a run past its steps or time, printf and format that fail
// instead of giving NULL when their text would be too long, and an authorizer
// that refuses every function reading does not need (fts3_tokenizer,
// load_extension, ...). It belongs to the connection and goes with it.
class QueryBounds {
public:
    explicit QueryBounds(const QueryLimits& limits) : limits_(limits) {}
    QueryBounds(const QueryBounds&) = delete;
    QueryBounds& operator=(const QueryBounds&) = delete;

    // A run of a statement begins: its steps and time start from 0.
    void BeginRun();
    // Steps a statement of the run (sqlite3_step), counting the time it takes.
    int Step(sqlite3_stmt* statement);
    // Runs the statements of sql as one run (sqlite3_exec).
    void Exec(sqlite3* db, const char* sql);
    // Throws the engine's error of a failed step: which bound stopped the
    // run where one did, otherwise as ThrowFrom.
    [[noreturn]] void ThrowStepFailure(sqlite3* db, int code, const std::string& what) const;

private:
    friend QueryBounds* BindQueryBounds(sqlite3* db);
    template <typename Body>
    int Stepping(Body body);
    static int Progress(void* client);
    static void Printf(sqlite3_context* context, int count, sqlite3_value** values);
    enum class Stop { kNone, kSteps, kTime };

    QueryLimits limits_;
    int64_t steps_ = 0;
    int64_t spentNs_ = 0;  // time of the run spent inside its steps
    // The clock is read at the progress checks only, never per row: time
    // between two checks of one step counts, the host's time between steps
    // does not.
    bool inStep_ = false;
    uint64_t stepSerial_ = 0;     // counts the steps begun
    uint64_t checkedSerial_ = 0;  // the step of the last check
    int64_t checkedNs_ = 0;       // and when it was
    Stop stopped_ = Stop::kNone;
    Connection printer_;                      // runs the engine's own printf
    std::vector<Statement> printStatements_;  // by the number of arguments
};

// Puts db under bounds of the limits in force now; the bounds live as long
// as the connection. Throws kEngineError when they cannot be set up.
QueryBounds* BindQueryBounds(sqlite3* db);

// Whether a statement may call the function while it is prepared: the
// scalar, aggregate, window, date and time, math and JSON functions of
// SQLite, and nothing else.
bool IsReadingFunction(const char* name);
// Whether a query may take the authorizer's action: select, read, recurse
// and call a function that reading needs.
bool QueryMayDo(int action, const char* function);

// Opens path (":memory:", or a name as SQLite takes it: Env::PathForSqlite)
// with flags (plus SQLITE_OPEN_NOMUTEX: one thread at a time uses a
// connection), the busy timeout and the query bounds; *bounds, when given,
// points to the bounds.
Connection OpenConnection(const std::string& path, int flags, QueryBounds** bounds = nullptr);

// Runs the statements of sql, which is the engine's own.
void Exec(sqlite3* db, const char* sql);

// The first statement of sql; *tail is where the text after it begins.
Statement PrepareFirst(sqlite3* db, std::string_view sql, const char** tail);
// Throws kEngineError unless tail holds nothing but blanks and comments.
void RefuseMoreStatements(sqlite3* db, const char* tail);
// One statement, with no text after it but blanks and comments.
Statement PrepareOne(sqlite3* db, std::string_view sql);

// Binds parameters to the parameters of statement in order, each as a SQLite
// table stores a value of its kind (the SQL module's rule: currency and
// decimals as numbers, dates as days, GUIDs as their bytes). Throws
// kEngineRange unless there are as many values as the statement has
// parameters.
void BindParameters(sqlite3* db, sqlite3_stmt* statement, ParameterValues parameters);

// name as an SQL identifier in double quotes, inner quotes doubled.
std::string QuoteIdentifier(std::string_view name);

// The field descriptions of a prepared statement's result columns: the
// declared type of each column's origin through ShapeOfDeclaredType (an
// expression declares nothing: LongBinary), or Date for an expression whose
// values all come from Date columns (MarkDateResults).
std::vector<FieldInfo> DescribeColumns(sqlite3* db, sqlite3_stmt* statement);
// Gives the result columns that declare no type (and are no Date results)
// the type of their value in the row statement stands on: Long (BigInt
// beyond 32 bits), Double or Memo; a blob or a null leaves LongBinary.
// SQLite's column affinity cannot tell: an expression has none.
void TypeResultsByFirstRow(sqlite3_stmt* statement, std::vector<FieldInfo>* fields);
// Gives the Date type to the result columns of statement (described in
// *fields) that SQLite declares no type for and whose values all come from
// Date columns: MIN, MAX, COALESCE and IFNULL of them.
void MarkDateResults(sqlite3* db, sqlite3_stmt* statement, std::vector<FieldInfo>* fields);

// The definition of a table of db (name compared without regard to ASCII
// case): kEngineError for a missing one. sqlite_schema.cc.
TableSchema ReadTableSchema(sqlite3* db, std::string_view table);

// What a statement reads beside its connection's own tables (another
// driver's tables, which the SQL module offers): the cursor keeps it until
// after the connection has closed, and asks it first when a step fails,
// since a failure it caught explains the step better than SQLite's code.
class StatementSource {
public:
    StatementSource() = default;
    StatementSource(const StatementSource&) = delete;
    StatementSource& operator=(const StatementSource&) = delete;
    virtual ~StatementSource() = default;

    // Throws the failure the source kept, if there is one.
    virtual void ThrowKeptFailure() = 0;
};

// The cursor over the rows of one prepared statement that only reads,
// stepped to its first row when made. First resets the statement and steps
// it again: the same rows, as the connection's transaction (or a source that
// does not change) keeps them. Every run has the connection's query bounds.
// The statement goes first, then the connection, then the source.
class StatementCursor final : public SnapshotCursor {
public:
    // source may be null. bounds are db's.
    StatementCursor(std::unique_ptr<StatementSource> source, Connection db, QueryBounds* bounds,
                    Statement statement);

    const std::vector<FieldInfo>& Fields() const override { return fields_; }
    bool OnRow() const override { return onRow_; }
    void First() override;
    void Next() override { Step(); }
    void Read(int index, FieldValue* value) override;

private:
    void Step();

    std::unique_ptr<StatementSource> source_;  // declared first: goes last
    Connection db_;
    QueryBounds* bounds_;
    Statement statement_;
    std::vector<FieldInfo> fields_;
    bool onRow_ = false;
};

// A stored value as a value of the field's type. SQLite keeps whatever a
// writer stored, so a value that does not convert cleanly is handed over as
// it was stored.
void ReadStored(sqlite3_value* stored, int16_t type, FieldValue* value);

}  // namespace qdprojectdb::engine::sqlite

#endif  // QDPROJECTDB_ENGINE_SQLITE_SQLITE_SUPPORT_H_
