// SQL queries over the tables of a driver that has no query engine of its own
// (the Jet reader): SQLite's query engine on a private in-memory connection,
// on which every table of the source is an eponymous virtual table, a module
// registered under the table's name. No table or field name ever becomes SQL
// text except as a quoted identifier in the column declarations.
//
// Queries only read: an authorizer lets a statement select, read and call
// the functions that reading needs and nothing else, so writes, ATTACH, PRAGMA and transactions are
// refused while the statement is prepared. With attached databases limited
// to none and temporary storage (sorts, materialised subqueries) in memory,
// the connection opens no file at all.
//
// Changes (ExecuteOverTables) are one INSERT, UPDATE or DELETE statement,
// which the authorizer also lets change the source's tables: SQLite plans
// it and hands each row to xUpdate, naming rows by their key in the source
// (RowKey) as their rowid. The statement is one change of the source, begun
// when SQLite begins writing a table and committed only when the statement
// ran to its end; any failure on the way rolls back every row of it. The
// tables' cursors read the source as it was before the change, so a
// statement never sees its own rows.
//
// Snapshot: the cursor keeps its statement, the connection and the source
// alive, and steps the statement as it moves, so memory does not grow with
// the rows (but for the copies of joined tables, below). Every table cursor the statement opens
// from the source is kept for the life of the query and reused, rewound, when the statement runs
// again from its first row; each of them sees its table as it was when it
// was opened, so a query sees the same rows however often it restarts.
//
// Joins: SQLite makes no automatic index on a virtual table, so the inner
// side of a join or of a correlated subquery would read its whole table for
// every row of the outer side. A table looked up by an equal value more than
// a couple of times is copied, once per query and through a cursor of the
// query's own where one is idle, into a table of a second in-memory
// connection with the same declared types, and the lookups run on an index
// of it. SQLite checks every condition again on the rows a lookup returns,
// so the index only narrows the rows down.
//
// Callbacks run inside SQLite's C frames, which an exception must not
// cross: the first failure of the source is kept, the callback reports an
// error, and the failure is thrown again once SQLite has returned.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <sqlite3.h>

#include "engine/engine.h"
#include "engine/sqlite/sqlite_support.h"
#include "platform/ascii.h"

namespace qdprojectdb::engine::sqlite {
namespace {

struct QueryState;

// One table of the source: the client data of its module.
struct SourceTable {
    QueryState* query = nullptr;
    std::string name;
    // Cursors opened from the source that no scan is using now; fresh ones
    // stand on their first row, the others are rewound when taken.
    struct Idle {
        std::unique_ptr<SnapshotCursor> rows;
        bool fresh;
    };
    std::vector<Idle> idle;
    int lookups = 0;             // scans asked for rows equal to a value
    std::string copy;            // the table's copy in the lookup connection, once made
    std::vector<bool> indexed;   // by field: whether the copy has an index on it
    std::vector<int16_t> types;  // by field, as the first cursor described them
};

struct QueryState final : StatementSource {
    std::shared_ptr<TableSource> source;
    std::vector<std::unique_ptr<SourceTable>> tables;
    Connection lookupDb;         // holds the copies of looked-up tables; opened when needed
    std::exception_ptr failure;  // the first one a callback caught
    bool guarding = true;        // whether the authorizer refuses what a query does not do
    bool refused = false;        // whether it refused anything
    bool changes = false;        // whether the statement may change the tables
    bool changing = false;       // whether the source's change has begun

    // Runs body, keeping what it throws; SQLITE_ERROR when it threw.
    template <typename Body>
    int Guarded(Body body) noexcept {
        try {
            body();
            return SQLITE_OK;
        } catch (...) {
            if (failure == nullptr) failure = std::current_exception();
            return SQLITE_ERROR;
        }
    }

    void ThrowKeptFailure() override {
        if (failure != nullptr) std::rethrow_exception(std::exchange(failure, nullptr));
    }
};

struct TableVtab : sqlite3_vtab {
    SourceTable* table = nullptr;
};

struct TableCursor : sqlite3_vtab_cursor {
    SourceTable* table = nullptr;
    std::unique_ptr<SnapshotCursor> rows;
    bool fresh = false;
    sqlite3_int64 rowid = 0;  // the row's place in a whole scan, for rows without a key
    FieldValue value;         // reused by every column read
    // A lookup on the table's copy, when the scan runs on it: the row's place
    // in the table, then its fields.
    Statement lookup;
    int lookupField = -1;  // the field the lookup statement asks for
    bool onCopy = false;
    bool lookupOnRow = false;
};

// Scans by an equal value that read the table itself before it is copied:
// a filter on a constant asks once, a join asks for every outer row.
constexpr int kLookupsBeforeCopy = 2;

// "CREATE TABLE x(...)" with a column per field, for sqlite3_declare_vtab.
std::string TableDeclaration(const SourceTable& table, const std::vector<FieldInfo>& fields) {
    std::string sql = "CREATE TABLE x(";
    for (size_t i = 0; i < fields.size(); ++i) {
        if (fields[i].name.find('\0') != std::string::npos) {
            ThrowEngine(kEngineError, "a field name of table " + table.name + " holds a NUL");
        }
        if (i != 0) sql += ", ";
        sql += QuoteIdentifier(fields[i].name);
        std::string type = DeclaredTypeOf(fields[i]);
        if (!type.empty()) sql += " " + type;
    }
    // A table without fields still needs a column; a hidden one shows nowhere.
    if (fields.empty()) sql += "qd_no_fields HIDDEN";
    return sql + ")";
}

// Where a value goes: the result of a column read, or a parameter of the
// insert that copies a table. Each gives SQLite's code.
struct ToResult {
    sqlite3_context* context;
    int Null() const {
        sqlite3_result_null(context);
        return SQLITE_OK;
    }
    int Integer(int64_t number) const {
        sqlite3_result_int64(context, number);
        return SQLITE_OK;
    }
    int Real(double number) const {
        sqlite3_result_double(context, number);
        return SQLITE_OK;
    }
    int Text(const std::string& text) const {
        sqlite3_result_text64(context, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
        return SQLITE_OK;
    }
    int Blob(const std::string& bytes) const {
        if (bytes.empty()) {
            sqlite3_result_zeroblob(context, 0);  // empty, not NULL
        } else {
            sqlite3_result_blob64(context, bytes.data(), bytes.size(), SQLITE_TRANSIENT);
        }
        return SQLITE_OK;
    }
};

struct ToParameter {
    sqlite3_stmt* statement;
    int index;
    int Null() const { return sqlite3_bind_null(statement, index); }
    int Integer(int64_t number) const { return sqlite3_bind_int64(statement, index, number); }
    int Real(double number) const { return sqlite3_bind_double(statement, index, number); }
    int Text(const std::string& text) const {
        return sqlite3_bind_text64(statement, index, text.data(), text.size(), SQLITE_TRANSIENT,
                                   SQLITE_UTF8);
    }
    int Blob(const std::string& bytes) const {
        return bytes.empty() ? sqlite3_bind_zeroblob(statement, index, 0)
                             : sqlite3_bind_blob64(statement, index, bytes.data(), bytes.size(),
                                                   SQLITE_TRANSIENT);
    }
};

// A double as a column of the field's type keeps it in a SQLite table: a
// whole number within 64 bits as an integer, except in a Double column (the
// numeric and real affinities of the declared types).
template <typename Sink>
int DeliverNumber(double number, int16_t type, const Sink& sink) {
    constexpr double kTwoTo63 = 9223372036854775808.0;
    if (type != kTypeDouble && number > -kTwoTo63 && number < kTwoTo63) {
        const auto whole = static_cast<int64_t>(number);
        if (static_cast<double>(whole) == number) return sink.Integer(whole);
    }
    return sink.Real(number);
}

// The plain text of a whole decimal of at most 18 digits (which always fit
// 64 bits) as its number; false for any other. Digit by digit: the standard
// library's conversion would put a table of its own among the exports.
bool WholeNumber(const std::string& text, int64_t* number) {
    const size_t start = !text.empty() && text[0] == '-' ? 1 : 0;
    if (text.size() == start || text.size() - start > 18) return false;
    int64_t magnitude = 0;
    for (size_t i = start; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        magnitude = magnitude * 10 + (text[i] - '0');
    }
    *number = start == 1 ? -magnitude : magnitude;
    return true;
}

// A value of the source as an SQLite value, as a SQLite table with the
// declared type of the field stores it: currency and decimals as numbers,
// dates as days, GUIDs as their bytes.
template <typename Sink>
int Deliver(const FieldValue& value, int16_t type, const Sink& sink) {
    switch (value.kind()) {
        case ValueKind::kNull:
            return sink.Null();
        case ValueKind::kBoolean:
        case ValueKind::kInteger:
            return sink.Integer(value.AsInteger());
        case ValueKind::kCurrency: {
            const int64_t units = value.AsCurrencyUnits();
            if (units % 10000 == 0) return sink.Integer(units / 10000);  // exact at any size
            return sink.Real(static_cast<double>(units) / 10000.0);
        }
        case ValueKind::kDecimal: {
            int64_t whole = 0;
            if (value.DecimalScale() == 0 && WholeNumber(value.AsBytes(), &whole)) {
                return sink.Integer(whole);
            }
            return DeliverNumber(value.AsDouble(), type, sink);
        }
        case ValueKind::kDouble:
        case ValueKind::kDate:
            return DeliverNumber(value.AsDouble(), type, sink);
        case ValueKind::kText:
            return sink.Text(value.AsBytes());
        case ValueKind::kBinary:
        case ValueKind::kGuid:
            return sink.Blob(value.AsBytes());
    }
    return sink.Text(value.ToString());  // any other kind as its exact text
}

}  // namespace

void BindParameters(sqlite3* db, sqlite3_stmt* statement, ParameterValues parameters) {
    const int wanted = sqlite3_bind_parameter_count(statement);
    if (static_cast<size_t>(wanted) != parameters.count) {
        const size_t given = parameters.count;
        ThrowEngine(kEngineRange, "the query has " + DecimalText(wanted) +
                                      (wanted == 1 ? " parameter, and " : " parameters, and ") +
                                      DecimalText(static_cast<long long>(given)) +
                                      (given == 1 ? " value was given" : " values were given"));
    }
    for (int index = 1; index <= wanted; ++index) {
        const FieldValue& value = parameters.values[index - 1];
        // A Double stays a real number; the other kinds as a column of their
        // own type keeps them.
        const int16_t type = value.kind() == ValueKind::kDouble ? kTypeDouble : kTypeLong;
        const int code = Deliver(value, type, ToParameter{statement, index});
        if (code != SQLITE_OK) {
            ThrowFrom(db, code, "cannot bind parameter " + DecimalText(index));
        }
    }
}

namespace {

// The message of the kept failure, for SQLite's own error message.
char* MessageOf(const QueryState& query) {
    if (query.failure == nullptr) return nullptr;
    try {
        std::rethrow_exception(query.failure);
    } catch (const std::exception& error) {
        return sqlite3_mprintf("%s", error.what());
    } catch (...) {
        return nullptr;
    }
}

void KeepMessage(sqlite3_vtab* vtab, const QueryState& query) {
    sqlite3_free(vtab->zErrMsg);
    vtab->zErrMsg = MessageOf(query);
}

int Connect(sqlite3* db, void* client, int, const char* const*, sqlite3_vtab** result,
            char** message) {
    auto* table = static_cast<SourceTable*>(client);
    QueryState& query = *table->query;
    int code = query.Guarded([&] {
        // The columns come from a cursor, which the first scan then uses.
        std::unique_ptr<SnapshotCursor> rows = query.source->OpenTable(table->name);
        std::string declaration = TableDeclaration(*table, rows->Fields());
        table->types.clear();
        for (const FieldInfo& field : rows->Fields()) table->types.push_back(field.type);
        table->idle.push_back({std::move(rows), true});
        // The declaration is SQL of this module's own, not the query's.
        const bool guarding = std::exchange(query.guarding, false);
        int declared = sqlite3_declare_vtab(db, declaration.c_str());
        query.guarding = guarding;
        if (declared != SQLITE_OK) {
            ThrowFrom(db, declared, "cannot declare the fields of table " + table->name);
        }
        auto vtab = std::make_unique<TableVtab>();
        vtab->table = table;
        *result = vtab.release();
    });
    if (code != SQLITE_OK) *message = MessageOf(query);
    return code;
}

int Disconnect(sqlite3_vtab* vtab) {
    delete static_cast<TableVtab*>(vtab);
    return SQLITE_OK;
}

// A whole scan, unless a field is to equal a value that changes from scan to
// scan (a column of another table: a join, a correlated subquery), compared
// with the plain byte collation as the copy's index compares. A constant or
// an IN list is left to a whole scan, which keeps the rows in the table's
// order, as on a SQLite table without an index; so is an OR of lookups,
// which costs more than one scan.
int BestIndex(sqlite3_vtab*, sqlite3_index_info* info) {
    info->estimatedCost = 1e6;
    for (int i = 0; i < info->nConstraint; ++i) {
        const auto& constraint = info->aConstraint[i];
        if (!constraint.usable || constraint.op != SQLITE_INDEX_CONSTRAINT_EQ ||
            constraint.iColumn < 0) {
            continue;
        }
        sqlite3_value* constant = nullptr;
        if (sqlite3_vtab_rhs_value(info, i, &constant) == SQLITE_OK) continue;
        if (sqlite3_vtab_in(info, i, -1) != 0) continue;
        const char* collation = sqlite3_vtab_collation(info, i);
        if (collation != nullptr && sqlite3_stricmp(collation, "BINARY") != 0) continue;
        info->aConstraintUsage[i].argvIndex = 1;
        info->aConstraintUsage[i].omit = 0;  // SQLite checks it on every row again
        info->idxNum = constraint.iColumn + 1;
        info->estimatedCost = 7e5;
        info->estimatedRows = 10;
        break;
    }
    return SQLITE_OK;
}

// "t12": the engine's own names in the lookup connection.
std::string Numbered(char prefix, size_t number) {
    char name[32];
    std::snprintf(name, sizeof name, "%c%zu", prefix, number);
    return name;
}

// Copies the rows of table into the lookup connection, through a cursor
// of the query's own when one is idle.
void CopyTable(QueryState& query, SourceTable& table, const std::vector<FieldInfo>& fields) {
    if (query.lookupDb == nullptr) {
        query.lookupDb = OpenConnection(
            ":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_MEMORY);
    }
    sqlite3* db = query.lookupDb.get();
    size_t number = 0;
    while (query.tables[number].get() != &table) ++number;
    const std::string name = Numbered('t', number);
    std::string create = "DROP TABLE IF EXISTS " + name + "; CREATE TABLE " + name + " (";
    // The row's key is the copy's rowid, as a lookup hands it to SQLite.
    std::string columns = "rowid";
    std::string places = "?";
    for (size_t i = 0; i < fields.size(); ++i) {
        create += (i == 0 ? "" : ", ") + Numbered('c', i) + " " + DeclaredTypeOf(fields[i]);
        columns += ", " + Numbered('c', i);
        places += ", ?";
    }
    const std::string insert = "INSERT INTO " + name + " (" + columns + ") VALUES (" + places;
    Exec(db, (create + ")").c_str());
    Statement add = PrepareOne(db, insert + ")");

    std::unique_ptr<SnapshotCursor> rows;
    if (!table.idle.empty()) {
        rows = std::move(table.idle.back().rows);
        if (!table.idle.back().fresh) rows->First();
        table.idle.pop_back();
    } else {
        rows = query.source->OpenTable(table.name);
    }
    Exec(db, "BEGIN");
    try {
        FieldValue value;
        for (sqlite3_int64 place = 0; rows->OnRow(); rows->Next(), ++place) {
            (void)sqlite3_reset(add.get());
            const int64_t key = rows->RowKey();
            int code = sqlite3_bind_int64(add.get(), 1, key >= 0 ? key : place);
            if (code != SQLITE_OK) ThrowFrom(db, code, "cannot copy table " + table.name);
            for (size_t i = 0; i < fields.size(); ++i) {
                rows->Read(static_cast<int>(i), &value);
                code =
                    Deliver(value, fields[i].type, ToParameter{add.get(), static_cast<int>(i) + 2});
                if (code != SQLITE_OK) ThrowFrom(db, code, "cannot copy table " + table.name);
            }
            code = sqlite3_step(add.get());
            if (code != SQLITE_DONE) ThrowFrom(db, code, "cannot copy table " + table.name);
        }
        Exec(db, "COMMIT");
    } catch (...) {
        (void)sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
    table.idle.push_back({std::move(rows), false});
    table.indexed.assign(fields.size(), false);
    table.copy = name;
}

void StepLookup(QueryState& query, TableCursor* cursor) {
    int code = sqlite3_step(cursor->lookup.get());
    cursor->lookupOnRow = code == SQLITE_ROW;
    if (code != SQLITE_ROW && code != SQLITE_DONE) {
        ThrowFrom(query.lookupDb.get(), code, "cannot look up rows of " + cursor->table->name);
    }
}

// Positions cursor on the first row of the table's copy whose field equals
// wanted, copying the table and indexing the field first where needed.
void LookUp(QueryState& query, TableCursor* cursor, int field, sqlite3_value* wanted) {
    SourceTable& table = *cursor->table;
    if (table.copy.empty()) CopyTable(query, table, cursor->rows->Fields());
    sqlite3* db = query.lookupDb.get();
    const std::string column = Numbered('c', static_cast<size_t>(field));
    if (!table.indexed[static_cast<size_t>(field)]) {
        Exec(db, ("CREATE INDEX " + table.copy + "_" + column + " ON " + table.copy + " (" +
                  column + ")")
                     .c_str());
        table.indexed[static_cast<size_t>(field)] = true;
    }
    if (cursor->lookupField != field) {
        cursor->lookup =
            PrepareOne(db, "SELECT rowid, * FROM " + table.copy + " WHERE " + column + " = ?1");
        cursor->lookupField = field;
    }
    (void)sqlite3_reset(cursor->lookup.get());
    int code = sqlite3_bind_value(cursor->lookup.get(), 1, wanted);
    if (code != SQLITE_OK) ThrowFrom(db, code, "cannot look up rows of " + table.name);
    cursor->onCopy = true;
    StepLookup(query, cursor);
}

int Open(sqlite3_vtab* vtab, sqlite3_vtab_cursor** result) {
    SourceTable* table = static_cast<TableVtab*>(vtab)->table;
    QueryState& query = *table->query;
    int code = query.Guarded([&] {
        auto cursor = std::make_unique<TableCursor>();
        cursor->table = table;
        if (!table->idle.empty()) {
            cursor->rows = std::move(table->idle.back().rows);
            cursor->fresh = table->idle.back().fresh;
            table->idle.pop_back();
        } else {
            cursor->rows = query.source->OpenTable(table->name);
            cursor->fresh = true;
        }
        *result = cursor.release();
    });
    if (code != SQLITE_OK) KeepMessage(vtab, query);
    return code;
}

int Close(sqlite3_vtab_cursor* base) {
    std::unique_ptr<TableCursor> cursor(static_cast<TableCursor*>(base));
    SourceTable* table = cursor->table;
    // Kept for the next run of the statement; a failure to keep it only
    // means the next run opens the table again.
    (void)table->query->Guarded([&] {
        table->idle.push_back({std::move(cursor->rows), cursor->fresh});
    });
    return SQLITE_OK;
}

int Filter(sqlite3_vtab_cursor* base, int field, const char*, int count, sqlite3_value** values) {
    auto* cursor = static_cast<TableCursor*>(base);
    QueryState& query = *cursor->table->query;
    int code = query.Guarded([&] {
        cursor->onCopy = false;
        cursor->rowid = 0;
        --field;  // 0 for a whole scan, else the field's index + 1
        if (field >= 0 && static_cast<size_t>(field) < cursor->rows->Fields().size() &&
            count == 1 && ++cursor->table->lookups > kLookupsBeforeCopy) {
            LookUp(query, cursor, field, values[0]);
            return;
        }
        // The whole table: SQLite keeps the rows that equal the value.
        if (!cursor->fresh) cursor->rows->First();
        cursor->fresh = false;
    });
    if (code != SQLITE_OK) KeepMessage(base->pVtab, query);
    return code;
}

int Next(sqlite3_vtab_cursor* base) {
    auto* cursor = static_cast<TableCursor*>(base);
    QueryState& query = *cursor->table->query;
    int code = query.Guarded([&] {
        if (cursor->onCopy) {
            StepLookup(query, cursor);
        } else {
            cursor->rows->Next();
            ++cursor->rowid;
        }
    });
    if (code != SQLITE_OK) KeepMessage(base->pVtab, query);
    return code;
}

int Eof(sqlite3_vtab_cursor* base) {
    auto* cursor = static_cast<TableCursor*>(base);
    const bool onRow = cursor->onCopy ? cursor->lookupOnRow : cursor->rows->OnRow();
    return onRow ? 0 : 1;
}

int Column(sqlite3_vtab_cursor* base, sqlite3_context* context, int index) {
    auto* cursor = static_cast<TableCursor*>(base);
    QueryState& query = *cursor->table->query;
    int code = query.Guarded([&] {
        const std::vector<FieldInfo>& fields = cursor->rows->Fields();
        if (index < 0 || static_cast<size_t>(index) >= fields.size()) {
            sqlite3_result_null(context);  // the hidden column of a table without fields
        } else if (sqlite3_vtab_nochange(context) != 0) {
            // An update that leaves the field alone: nothing is read.
        } else if (cursor->onCopy) {
            sqlite3_result_value(context, sqlite3_column_value(cursor->lookup.get(), index + 1));
        } else {
            cursor->rows->Read(index, &cursor->value);
            (void)Deliver(cursor->value, fields[static_cast<size_t>(index)].type,
                          ToResult{context});
        }
    });
    if (code != SQLITE_OK) sqlite3_result_error(context, "cannot read a value of the table", -1);
    return code;
}

// Begins the source's change once, whichever table is written first.
void BeginChange(QueryState& query) {
    if (query.changing) return;
    query.source->BeginChange();
    query.changing = true;
}

void RollBackChange(QueryState& query) {
    if (!query.changing) return;
    query.changing = false;
    query.source->RollbackChange();
}

// One row deleted (argc 1), inserted (argv[0] null) or updated. The key is
// the source's: an insert cannot choose it, and an update cannot change it.
int Update(sqlite3_vtab* vtab, int argc, sqlite3_value** argv, sqlite3_int64* rowid) {
    SourceTable* table = static_cast<TableVtab*>(vtab)->table;
    QueryState& query = *table->query;
    int code = query.Guarded([&] {
        if (!query.changes) ThrowEngine(kEngineReadOnly, "a query on these tables can only read");
        BeginChange(query);
        if (argc == 1) {
            query.source->DeleteRow(table->name, sqlite3_value_int64(argv[0]));
            return;
        }
        RowValues values(table->types.size());
        for (size_t i = 0; i < values.size() && static_cast<int>(i) + 2 < argc; ++i) {
            // A field an update leaves alone keeps its stored value: a round
            // trip through SQLite's values is not exact for every type.
            values[i].unchanged = sqlite3_value_nochange(argv[i + 2]) != 0;
            if (!values[i].unchanged) ReadStored(argv[i + 2], table->types[i], &values[i].value);
        }
        const bool given = sqlite3_value_type(argv[1]) != SQLITE_NULL;
        if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
            if (given)
                ThrowEngine(kEngineError, "the rowid of a new row is not chosen by a statement");
            *rowid = query.source->InsertRow(table->name, values);
            return;
        }
        const sqlite3_int64 key = sqlite3_value_int64(argv[0]);
        if (!given || sqlite3_value_int64(argv[1]) != key) {
            ThrowEngine(kEngineError, "the rowid of a row cannot be changed");
        }
        query.source->UpdateRow(table->name, key, values);
    });
    if (code != SQLITE_OK) KeepMessage(vtab, query);
    return code;
}

int Begin(sqlite3_vtab* vtab) {
    QueryState& query = *static_cast<TableVtab*>(vtab)->table->query;
    int code = query.Guarded([&] { BeginChange(query); });
    if (code != SQLITE_OK) KeepMessage(vtab, query);
    return code;
}

// The change is committed once the statement has run to its end
// (ExecuteOverTables), not here: SQLite also commits a statement that
// failed half-way under OR FAIL, which a change of the source never does.
int Sync(sqlite3_vtab*) { return SQLITE_OK; }
int Commit(sqlite3_vtab*) { return SQLITE_OK; }

int Rollback(sqlite3_vtab* vtab) {
    RollBackChange(*static_cast<TableVtab*>(vtab)->table->query);
    return SQLITE_OK;
}

// The row's key in the source where its rows have one, otherwise its place
// in the table; the same in a whole scan and in a lookup: SQLite tells rows
// apart by it (an OR of lookups, for one), and changes name rows by it.
int Rowid(sqlite3_vtab_cursor* base, sqlite3_int64* rowid) {
    auto* cursor = static_cast<TableCursor*>(base);
    if (cursor->onCopy) {
        *rowid = sqlite3_column_int64(cursor->lookup.get(), 0);
    } else {
        const int64_t key = cursor->rows->RowKey();
        *rowid = key >= 0 ? key : cursor->rowid;
    }
    return SQLITE_OK;
}

const sqlite3_module& TableModule() {
    static const sqlite3_module module = [] {
        sqlite3_module m{};
        m.iVersion = 1;
        m.xCreate = nullptr;  // eponymous only: no CREATE VIRTUAL TABLE makes one
        m.xConnect = Connect;
        m.xBestIndex = BestIndex;
        m.xDisconnect = Disconnect;
        m.xDestroy = Disconnect;
        m.xOpen = Open;
        m.xClose = Close;
        m.xFilter = Filter;
        m.xNext = Next;
        m.xEof = Eof;
        m.xColumn = Column;
        m.xRowid = Rowid;
        m.xUpdate = Update;
        m.xBegin = Begin;
        m.xSync = Sync;
        m.xCommit = Commit;
        m.xRollback = Rollback;
        return m;
    }();
    return module;
}

// Lets a statement select, read and call the functions reading needs, and a
// change also insert, update and delete rows of the tables (the source's,
// the only ones there are); refuses every other action while it is prepared.
int Authorize(void* client, int action, const char*, const char* function, const char*,
              const char*) {
    auto* query = static_cast<QueryState*>(client);
    if (!query->guarding || QueryMayDo(action, function)) return SQLITE_OK;
    if (query->changes &&
        (action == SQLITE_INSERT || action == SQLITE_UPDATE || action == SQLITE_DELETE)) {
        return SQLITE_OK;
    }
    // A function refused says so in SQLite's message; anything else is a change.
    if (action != SQLITE_FUNCTION) query->refused = true;
    return SQLITE_DENY;
}

// Whether sql begins, after blanks, with one of the words (in capitals),
// without regard to case.
bool FirstWordIsOneOf(std::string_view sql, std::initializer_list<std::string_view> words) {
    const size_t start = sql.find_first_not_of(" \t\r\n");
    if (start == std::string_view::npos) return false;
    sql.remove_prefix(start);
    size_t end = 0;
    while (end < sql.size() &&
           ((sql[end] >= 'A' && sql[end] <= 'Z') || (sql[end] >= 'a' && sql[end] <= 'z'))) {
        ++end;
    }
    for (std::string_view word : words) {
        if (platform::EqualNoCaseAscii(sql.substr(0, end), word)) return true;
    }
    return false;
}

// A connection on which every table of state's source is a module, the
// authorizer in place, and state's one statement of sql prepared; refusals
// (refusal, kEngineReadOnly) said as the caller's kind of statement wants.
Statement PrepareOverTables(QueryState* state, std::string_view sql, const char* refusal,
                            Connection* connection, QueryBounds** bounds) {
    Connection db = OpenConnection(
        ":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_MEMORY, bounds);
    (void)sqlite3_limit(db.get(), SQLITE_LIMIT_ATTACHED, 0);
    (void)sqlite3_db_config(db.get(), SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    (void)sqlite3_db_config(db.get(), SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    Exec(db.get(), "PRAGMA temp_store = MEMORY");

    for (TableDefInfo& info : state->source->Tables()) {
        if (info.name.empty() || info.name.find('\0') != std::string::npos) continue;  // unnamable
        auto table = std::make_unique<SourceTable>();
        table->query = state;
        table->name = std::move(info.name);
        int code = sqlite3_create_module_v2(db.get(), table->name.c_str(), &TableModule(),
                                            table.get(), nullptr);
        if (code != SQLITE_OK) ThrowFrom(db.get(), code, "cannot offer table " + table->name);
        state->tables.push_back(std::move(table));
    }

    (void)sqlite3_set_authorizer(db.get(), Authorize, state);
    Statement statement;
    try {
        const char* tail = nullptr;
        statement = PrepareFirst(db.get(), sql, &tail);
        // What follows is only looked at, never run: a second statement is
        // refused as on a SQLite file, whatever it would do.
        state->guarding = false;
        RefuseMoreStatements(db.get(), tail);
        state->guarding = true;
    } catch (const EngineException&) {
        state->ThrowKeptFailure();
        if (state->refused) ThrowEngine(kEngineReadOnly, refusal);
        throw;
    }
    state->ThrowKeptFailure();
    *connection = std::move(db);
    return statement;
}

}  // namespace

std::unique_ptr<SnapshotCursor> QueryOverTables(std::shared_ptr<TableSource> source,
                                                std::string_view sql, ParameterValues parameters) {
    auto state = std::make_unique<QueryState>();
    state->source = std::move(source);
    constexpr const char* kRefusal = "a query on these tables can only read";
    Connection db;
    QueryBounds* bounds = nullptr;
    Statement statement = PrepareOverTables(state.get(), sql, kRefusal, &db, &bounds);
    if (!sqlite3_stmt_readonly(statement.get())) ThrowEngine(kEngineReadOnly, kRefusal);
    BindParameters(db.get(), statement.get(), parameters);
    return std::make_unique<StatementCursor>(std::move(state), std::move(db), bounds,
                                             std::move(statement));
}

int64_t ExecuteOverTables(std::shared_ptr<TableSource> source, std::string_view sql,
                          ParameterValues parameters) {
    // Said before SQLite reads the statement, which refuses some of these on
    // a virtual table with a message of its own.
    if (FirstWordIsOneOf(sql, {"CREATE", "ALTER", "DROP"})) {
        ThrowEngine(kEngineReadOnly,
                    "tables of this database are not made or changed by statements: CREATE, "
                    "ALTER and DROP are not supported");
    }
    QueryState state;
    state.source = std::move(source);
    state.changes = true;
    Connection db;
    QueryBounds* bounds = nullptr;
    Statement statement = PrepareOverTables(
        &state, sql,
        "only INSERT, UPDATE, DELETE and queries run on these tables: creating, altering or "
        "dropping tables and other statements are not supported",
        &db, &bounds);
    BindParameters(db.get(), statement.get(), parameters);
    try {
        bounds->BeginRun();
        int code;
        while ((code = bounds->Step(statement.get())) == SQLITE_ROW) {
        }
        if (code != SQLITE_DONE) {
            state.ThrowKeptFailure();
            bounds->ThrowStepFailure(db.get(), code, "the statement failed");
        }
        const int64_t changed = sqlite3_changes64(db.get());
        statement.reset();
        if (state.changing) {
            state.changing = false;  // committed or, when that throws, rolled back by the source
            state.source->CommitChange();
        }
        return changed;
    } catch (...) {
        RollBackChange(state);
        throw;
    }
}

}  // namespace qdprojectdb::engine::sqlite
