// The database engine behind the public classes of qdprojectdb::engine
// (Workspace, Database, Recordset): the drivers that store databases, the
// choice between them by a file's first bytes, the map from declared SQL
// column types onto field type codes, and switches that let tests make the
// engine fail.
//
// What every driver shares is in this folder, a file a topic:
// public_classes.cc (the public objects and the engine exception),
// values.cc (field values and their text), type_map.cc (declared SQL types
// and field types), driver_choice.cc (which driver opens a file) and
// engine_faults.cc (the test switches). sqlite/ is the SQLite engine,
// namespace sqlite; only its files include <sqlite3.h> (sqlite_support.h
// and the files beside it), and this header does not. jet/ is the reader of
// the product's existing Jet files, namespace jet, chosen in OpenDriver.
// sql/ translates the Jet dialect of hosts' SQL into SQLite's (namespace
// sql), for every recordset source and Execute.
#ifndef QDPROJECTDB_ENGINE_ENGINE_H_
#define QDPROJECTDB_ENGINE_ENGINE_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "qdprojectdb/qdprojectdb.hpp"

namespace qdprojectdb::engine {

// Engine codes carried by EngineException::engineCode (SQLite's primary
// result codes, whichever driver raises them).
constexpr int32_t kEngineError = 1;      // bad SQL, missing table or field
constexpr int32_t kEngineReadOnly = 8;   // a change refused
constexpr int32_t kEngineBusy = 5;       // another writer or reader holds the file
constexpr int32_t kEngineIoError = 10;   // a file that could not be read or written
constexpr int32_t kEngineCorrupt = 11;   // a damaged or truncated file
constexpr int32_t kEngineCantOpen = 14;  // missing, existing (Create) or unreadable file
constexpr int32_t kEngineMisuse = 21;    // wrong state: no current record, already open
constexpr int32_t kEngineAuth = 23;      // a database password missing or wrong
constexpr int32_t kEngineNotADatabase = 26;
constexpr int32_t kEngineRange = 25;  // a query's parameters and the values given differ
// A change that a unique key or a required field refuses.
constexpr int32_t kEngineConstraint = 19;
// Codes of a query that ran into one of its bounds (sqlite::QueryLimits).
constexpr int32_t kEngineNoMemory = 7;     // the heap bound, or the system's memory
constexpr int32_t kEngineInterrupted = 9;  // the step or time bound
constexpr int32_t kEngineTooBig = 18;      // a value longer than the length bound

// What a database file is, judged by its first bytes.
enum class DatabaseFormat {
    kSqlite,   // "SQLite format 3\0" at byte 0
    kJet,      // "Standard Jet DB" (or "Standard ACE DB") at byte 4
    kUnknown,  // anything else, an empty or too short file included
};
DatabaseFormat DetectDatabaseFormat(std::string_view firstBytes);

// The type code, size and attributes that a declared SQL column type stands
// for. Case is ignored, and so is a bracketed size or precision except as the
// size of Text and Binary ("VARCHAR(50)" is Text of 50). An empty declared
// type (an expression, an untyped column) is LongBinary, as SQLite stores
// such values as given. The whole map is in type_map.cc, beside the table.
struct FieldShape {
    int16_t type;
    int32_t size;
    int32_t attributes;
};
FieldShape ShapeOfDeclaredType(std::string_view declared);
// The declared column type that ShapeOfDeclaredType maps back onto the
// field's type, size and attributes ("TEXT(50)", "COUNTER", ...); empty for
// a type without one, whose values go through as they are.
std::string DeclaredTypeOf(const FieldInfo& field);

// Decimal text through the C library: the standard library's integer
// conversions would put template statics of their own among the shared
// library's exported symbols.
std::string DecimalText(long long value);

// "YYYY-MM-DD", optionally followed by ' ' or 'T' and "HH:MM", ":SS" and a
// fraction of seconds, or a time "HH:MM[:SS]" alone, as days since
// 1899-12-30 (negative dates keep the time as a positive fraction). False for
// any other text.
bool ParseDateText(std::string_view text, double* days);
// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", braces optional, as the 16 bytes
// of a GUID (first three groups little-endian). False for any other text.
bool ParseGuidText(std::string_view text, std::string* bytes);

// The values of a query's parameters in order: a view of the caller's, which
// must outlive the call that takes it.
struct ParameterValues {
    const FieldValue* values = nullptr;
    size_t count = 0;
};

// A row's values, one per field. The value is wrapped: the standard
// library's code over the exported FieldValue itself would be exported too.
// An unchanged value of an update keeps what the row holds, exactly.
struct HeldValue {
    FieldValue value;
    bool unchanged = false;
};
using RowValues = std::vector<HeldValue>;

namespace jet {
class RowBatch;
}  // namespace jet

// A cursor over the rows of one read-only query, positioned on its first row
// when the driver hands it out. It sees the rows as they were at that moment.
// Every failure throws EngineException.
class SnapshotCursor {
public:
    SnapshotCursor() = default;
    SnapshotCursor(const SnapshotCursor&) = delete;
    SnapshotCursor& operator=(const SnapshotCursor&) = delete;
    virtual ~SnapshotCursor() = default;

    virtual const std::vector<FieldInfo>& Fields() const = 0;
    // Whether the cursor stands on a row (false past the last, or when empty).
    virtual bool OnRow() const = 0;
    // Back to the first row, in the same snapshot.
    virtual void First() = 0;
    virtual void Next() = 0;
    // REQUIRES: OnRow(); 0 <= index < Fields().size().
    virtual void Read(int index, FieldValue* value) = 0;
    // The key of the current row that a TableSource changes it by (the Jet
    // row pointer: page and row); -1 for a cursor whose rows have none.
    virtual int64_t RowKey() const { return -1; }

    // A cursor that reads its rows a batch at a time (a Jet table's) hands
    // out its batch, which stays the same object, and the current row's
    // place in it (*row); null for other cursors. A caller may walk the
    // batch's rows itself (RowBatch::ReadField); it then moves past them
    // with NextBatch alone, as Read, RowKey and Next follow the cursor's own
    // row.
    virtual const jet::RowBatch* Batch(size_t* row) const { return nullptr; }
    // To the first row of the next batch; OnRow() afterwards.
    virtual bool NextBatch() {
        Next();
        return OnRow();
    }
};

// A cursor over the rows of one table that also changes them (a dynaset):
// the keys of the rows are taken when it opens, and each row is read as it
// stands when the cursor moves onto it. Rows it adds come after the others;
// a row it deletes is skipped from then on. Every change is committed at
// once, all or nothing. Failures throw EngineException.
class DynasetCursor : public SnapshotCursor {
public:
    // One value per field; a null autonumber field gets the next number.
    virtual void Insert(const RowValues& values) = 0;
    // REQUIRES: OnRow().
    virtual void UpdateCurrent(const RowValues& values) = 0;
    // REQUIRES: OnRow(). Leaves the cursor on no row until it moves.
    virtual void DeleteCurrent() = 0;
};

// One open database file.
class DatabaseDriver {
public:
    DatabaseDriver() = default;
    DatabaseDriver(const DatabaseDriver&) = delete;
    DatabaseDriver& operator=(const DatabaseDriver&) = delete;
    virtual ~DatabaseDriver() = default;

    virtual bool CanUpdate() const = 0;
    // Why the database cannot be updated, for the refusal.
    virtual std::string ReadOnlyCause() const { return "the database is read-only"; }
    // REQUIRES: CanUpdate(). Returns the rows the statements changed.
    // parameters are bound in order into the one statement they go with
    // (kEngineRange when they do not match it).
    virtual int64_t Execute(const std::string& sql, ParameterValues parameters) = 0;
    // A transaction of the host around several Execute calls: committed or
    // rolled back as a whole. The defaults refuse (kEngineReadOnly); a
    // second Begin, and Commit or Rollback without one, are kEngineMisuse.
    virtual void BeginTransaction();
    virtual void CommitTransaction();
    virtual void RollbackTransaction();
    virtual std::vector<TableDefInfo> Tables() = 0;
    // source is a table or view name, taken literally, or an SQL query (see
    // IsQueryText); parameters are the values of a query's parameters ('?'
    // and the like), bound in order, never put into its text (a table name
    // takes none: Recordset::Open refuses them). The cursor has a lifetime of
    // its own: it stays valid when the driver goes first.
    virtual std::unique_ptr<SnapshotCursor> OpenSnapshot(std::string_view source,
                                                         ParameterValues parameters) = 0;
    std::unique_ptr<SnapshotCursor> OpenSnapshot(std::string_view source) {
        return OpenSnapshot(source, {});
    }
    // A dynaset over the table of that name. The default refuses
    // (kEngineError).
    virtual std::unique_ptr<DynasetCursor> OpenDynaset(std::string_view table);
    // The definition of a table (name compared without regard to ASCII
    // case); kEngineError for a missing one. This default has what a
    // snapshot of the table tells (types, sizes, autonumber): no indexes,
    // the field properties not read.
    virtual TableSchema Schema(std::string_view table);
};

// The schema that a snapshot's fields tell: what DatabaseDriver::Schema
// gives by default, and the start of a driver's own.
TableSchema SchemaOfFields(std::string_view table, const std::vector<FieldInfo>& fields);

// The tables of a database whose driver has no query engine of its own (the
// Jet reader), as the SQL module over them sees them. Shared: a cursor of a
// query keeps the source alive after the driver is gone.
class TableSource {
public:
    TableSource() = default;
    TableSource(const TableSource&) = delete;
    TableSource& operator=(const TableSource&) = delete;
    virtual ~TableSource() = default;

    virtual std::vector<TableDefInfo> Tables() = 0;
    // A cursor over the rows of one table (name compared without regard to
    // case), positioned on its first row; throws EngineException
    // (kEngineError) for a table that does not exist.
    virtual std::unique_ptr<SnapshotCursor> OpenTable(std::string_view name) = 0;

    // Changes, for a source that can be changed: one change at a time, all
    // or nothing, between BeginChange and CommitChange or RollbackChange.
    // Rows are named by the RowKey of the source's cursors. Values are one
    // per field of the table. The defaults refuse (kEngineReadOnly).
    virtual void BeginChange();
    virtual int64_t InsertRow(std::string_view table, const RowValues& values);
    virtual void UpdateRow(std::string_view table, int64_t key, const RowValues& values);
    virtual void DeleteRow(std::string_view table, int64_t key);
    // Puts the change into the file; afterwards cursors opened from the
    // source see it. Throws with the change undone.
    virtual void CommitChange();
    // Drops the change; never throws.
    virtual void RollbackChange() noexcept {}
};

// Whether a recordset source is an SQL query rather than a table name: it
// begins, after blanks, with the word SELECT, WITH or VALUES and goes on
// after it. A table whose name is such a word alone is still a table.
bool IsQueryText(std::string_view source);
// The SQL statement word (upper case) that source begins with when it is a
// statement other than a query ("DELETE" for "delete from t"), in the same
// way; empty otherwise. Used to say why such text cannot give rows when it
// was not a table's name either.
std::string_view StatementVerb(std::string_view source);

// The one place that decides, by its first bytes, which driver opens a file.
// The Jet reader reads through env; SQLite files go through SQLite's own
// file layer, handed over by env (Env::PathForSqlite and the calls beside it).
std::unique_ptr<DatabaseDriver> OpenDriver(const std::string& path, bool readOnly,
                                           std::string_view password, platform::Env& env);

// The SQLite engine (sqlite/): it stores every database this library makes,
// and runs the queries over the tables of drivers without a query engine of
// their own. Each throws EngineException on failure.
namespace sqlite {

// Starts the engine once; kEngineInitialization when it cannot be started.
void StartEngine();
// The first bytes (up to 100) of a file, read without disturbing the locks
// that this process holds on it. False when it cannot be opened or read.
bool ReadFileStart(const std::string& path, platform::Env& env, std::string* firstBytes);
// A new SQLite database file at path (which must not exist), made through
// env, recording locale and options; the file is removed again when making
// it fails.
std::unique_ptr<DatabaseDriver> CreateDatabase(const std::string& path, std::string_view locale,
                                               int32_t options, platform::Env& env);
std::unique_ptr<DatabaseDriver> OpenDatabase(const std::string& path, bool readOnly,
                                             platform::Env& env);

// Runs one SQL query that changes nothing (see IsQueryText) in SQLite over a
// read-only virtual table for each table of source, and returns its rows as
// a snapshot. Throws EngineException: kEngineError for bad SQL or a missing
// table or field, kEngineReadOnly for a statement that would change anything,
// kEngineRange for parameters that do not match the query's, and whatever the
// source throws while it is read.
std::unique_ptr<SnapshotCursor> QueryOverTables(std::shared_ptr<TableSource> source,
                                                std::string_view sql,
                                                ParameterValues parameters = {});

// Runs one INSERT, UPDATE or DELETE statement in SQLite over a virtual table
// for each table of source, as one change of the source (all or nothing),
// and returns the number of rows it changed. Throws EngineException:
// kEngineError for bad SQL or a missing table or field, kEngineReadOnly for
// a statement of another kind (DDL among them), and whatever the source
// throws; the change is then rolled back. parameters as for QueryOverTables.
int64_t ExecuteOverTables(std::shared_ptr<TableSource> source, std::string_view sql,
                          ParameterValues parameters = {});

// The bounds of every statement the engine runs, so that no query runs
// without end or takes the process's memory (QDSetQueryLimits). A run is a
// statement from its start (an open, a move to the first row) through every
// row it gives. Connections take the bounds in force when they open.
struct QueryLimits {
    int64_t steps = 1000000000;     // the engine's virtual machine steps of one run; 0 none
    int32_t milliseconds = 10000;   // time spent in the engine by one run; 0 none
    int32_t valueBytes = 64 << 20;  // the longest text or binary value; 0 the engine's own
    int64_t heapBytes = int64_t{512} << 20;  // all of SQLite's memory, process-wide; 0 none
};
// False (nothing changed) for a negative value.
bool SetQueryLimits(const QueryLimits& limits);
QueryLimits CurrentQueryLimits();

}  // namespace sqlite

namespace jet {

// A Jet file (Jet 3, Jet 4, or the later engine's format where its tables use
// only the Jet 4 types), once password matches the database's (any password
// is accepted when it has none), every read and write through env. Read-only
// unless writable; a writable one whose writer's lock cannot be had (a
// read-only folder) opens read-only. jet/jet_driver.cc.
std::unique_ptr<DatabaseDriver> OpenDatabase(const std::string& path, std::string_view password,
                                             platform::Env& env, bool writable = false);

}  // namespace jet

// Failures that tests can ask of the engine, process-wide, until reset.
struct EngineFaults {
    bool initialization = false;  // the engine cannot be started
    bool workspaceClose = false;  // Workspace::Close throws (after closing)
    bool recordsetClose = false;  // Recordset::Close throws (after closing)
};
void SetEngineFaultsForTesting(const EngineFaults& faults);
EngineFaults CurrentEngineFaults();

}  // namespace qdprojectdb::engine

#endif  // QDPROJECTDB_ENGINE_ENGINE_H_
