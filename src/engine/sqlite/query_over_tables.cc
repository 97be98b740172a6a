// SQL queries over the tables of a driver that has no query engine of its own
// (the Jet reader): SQLite's query engine on a private in-memory connection,
// on which every table of the source is an eponymous virtual table, a module
// registered under the table's name. No table or field name ever becomes SQL
// text except as a quoted identifier in the column declarations.
//
// Only queries run: an authorizer lets a statement select, read and call
// functions and nothing else, so writes, ATTACH, PRAGMA and transactions are
// refused while the statement is prepared. With attached databases limited
// to none and temporary storage (sorts, materialised subqueries) in memory,
// the connection opens no file at all.
//
// Snapshot: the cursor keeps its statement, the connection and the source
// alive, and steps the statement as it moves, so memory does not grow with
// the rows. Every table cursor the statement opens from the source is kept
// for the life of the query and reused, rewound, when the statement runs
// again from its first row; each of them sees its table as it was when it
// was opened, so a query sees the same rows however often it restarts.
//
// Callbacks run inside SQLite's C frames, which an exception must not
// cross: the first failure of the source is kept, the callback reports an
// error, and the failure is thrown again once SQLite has returned.
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <sqlite3.h>

#include "engine/engine.h"
#include "engine/sqlite/sqlite_support.h"

namespace qdprojectdb::driver {
namespace {

using engine::FieldInfo;
using engine::FieldValue;
using engine::ValueKind;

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
};

struct QueryState {
    std::shared_ptr<TableSource> source;
    std::vector<std::unique_ptr<SourceTable>> tables;
    std::exception_ptr failure;  // the first one a callback caught
    bool guarding = true;        // whether the authorizer refuses what a query does not do
    bool refused = false;        // whether it refused anything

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

    void ThrowKeptFailure() {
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
    sqlite3_int64 rowid = 0;
    FieldValue value;  // reused by every column read
};

// The declared column type that ShapeOfDeclaredType maps back onto the
// field's type, size and attributes.
std::string DeclaredType(const FieldInfo& field) {
    // The size through the C library: std::to_string would put a template
    // static of the standard library among the shared library's symbols.
    auto sized = [&](const char* name) {
        char text[48];
        std::snprintf(text, sizeof text, field.size > 0 ? "%s(%d)" : "%s", name,
                      static_cast<int>(field.size));
        return std::string(text);
    };
    switch (field.type) {
        case engine::kTypeBoolean:
            return "BOOLEAN";
        case engine::kTypeByte:
            return "BYTE";
        case engine::kTypeInteger:
            return "SMALLINT";
        case engine::kTypeLong:
            return (field.attributes & engine::kAutoIncrField) != 0 ? "COUNTER" : "LONG";
        case engine::kTypeCurrency:
            return "CURRENCY";
        case engine::kTypeSingle:
            return "SINGLE";
        case engine::kTypeDouble:
            return "DOUBLE";
        case engine::kTypeDate:
            return "DATETIME";
        case engine::kTypeBinary:
            return sized("BINARY");
        case engine::kTypeText:
            return sized("TEXT");
        case engine::kTypeLongBinary:
            return "LONGBINARY";
        case engine::kTypeMemo:
            return "LONGTEXT";  // a text column to SQLite too, unlike MEMO
        case engine::kTypeGuid:
            return "GUID";
        case engine::kTypeBigInt:
            return "BIGINT";
        case engine::kTypeDecimal:
            return "DECIMAL";  // a number, as a SQLite copy of the table has it
    }
    return "";  // no declared type: values go through as they are
}

// "CREATE TABLE x(...)" with a column per field, for sqlite3_declare_vtab.
std::string TableDeclaration(const SourceTable& table, const std::vector<FieldInfo>& fields) {
    std::string sql = "CREATE TABLE x(";
    for (size_t i = 0; i < fields.size(); ++i) {
        if (fields[i].name.find('\0') != std::string::npos) {
            ThrowEngine(kEngineError, "a field name of table " + table.name + " holds a NUL");
        }
        if (i != 0) sql += ", ";
        sql += QuoteIdentifier(fields[i].name);
        std::string type = DeclaredType(fields[i]);
        if (!type.empty()) sql += " " + type;
    }
    // A table without fields still needs a column; a hidden one shows nowhere.
    if (fields.empty()) sql += "qd_no_fields HIDDEN";
    return sql + ")";
}

// A double as a column of the field's type keeps it in a SQLite table: a
// whole number within 64 bits as an integer, except in a Double column (the
// numeric and real affinities of the declared types).
void ResultNumber(double number, int16_t type, sqlite3_context* context) {
    constexpr double kTwoTo63 = 9223372036854775808.0;
    if (type != engine::kTypeDouble && number > -kTwoTo63 && number < kTwoTo63) {
        const auto whole = static_cast<int64_t>(number);
        if (static_cast<double>(whole) == number) {
            sqlite3_result_int64(context, whole);
            return;
        }
    }
    sqlite3_result_double(context, number);
}

// A value of the source as an SQLite value, as a SQLite table with the
// declared type of the field stores it: currency and decimals as numbers,
// dates as days, GUIDs as their bytes.
void ResultOf(const FieldValue& value, int16_t type, sqlite3_context* context) {
    switch (value.kind()) {
        case ValueKind::kNull:
            sqlite3_result_null(context);
            return;
        case ValueKind::kBoolean:
        case ValueKind::kInteger:
            sqlite3_result_int64(context, value.AsInteger());
            return;
        case ValueKind::kCurrency: {
            const int64_t units = value.AsCurrencyUnits();
            if (units % 10000 == 0) {
                sqlite3_result_int64(context, units / 10000);  // exact at any size
            } else {
                sqlite3_result_double(context, static_cast<double>(units) / 10000.0);
            }
            return;
        }
        case ValueKind::kDecimal: {
            // Exact while it is whole and fits 64 bits, else the nearest double.
            int64_t whole = 0;
            const std::string& text = value.AsBytes();
            auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), whole);
            if (value.DecimalScale() == 0 && error == std::errc() &&
                end == text.data() + text.size()) {
                sqlite3_result_int64(context, whole);
            } else {
                ResultNumber(value.AsDouble(), type, context);
            }
            return;
        }
        case ValueKind::kDouble:
        case ValueKind::kDate:
            ResultNumber(value.AsDouble(), type, context);
            return;
        case ValueKind::kText: {
            const std::string& text = value.AsBytes();
            sqlite3_result_text64(context, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
            return;
        }
        case ValueKind::kBinary:
        case ValueKind::kGuid: {
            const std::string& bytes = value.AsBytes();
            if (bytes.empty()) {
                sqlite3_result_zeroblob(context, 0);  // empty, not NULL
            } else {
                sqlite3_result_blob64(context, bytes.data(), bytes.size(), SQLITE_TRANSIENT);
            }
            return;
        }
    }
    // Any other kind as its exact text.
    const std::string text = value.ToString();
    sqlite3_result_text64(context, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
}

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

// Every scan reads the whole table; SQLite filters and sorts the rows.
int BestIndex(sqlite3_vtab*, sqlite3_index_info* info) {
    info->estimatedCost = 1e6;
    return SQLITE_OK;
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

int Filter(sqlite3_vtab_cursor* base, int, const char*, int, sqlite3_value**) {
    auto* cursor = static_cast<TableCursor*>(base);
    QueryState& query = *cursor->table->query;
    int code = query.Guarded([&] {
        if (!cursor->fresh) cursor->rows->First();
        cursor->fresh = false;
        cursor->rowid = 0;
    });
    if (code != SQLITE_OK) KeepMessage(base->pVtab, query);
    return code;
}

int Next(sqlite3_vtab_cursor* base) {
    auto* cursor = static_cast<TableCursor*>(base);
    QueryState& query = *cursor->table->query;
    int code = query.Guarded([&] {
        cursor->rows->Next();
        ++cursor->rowid;
    });
    if (code != SQLITE_OK) KeepMessage(base->pVtab, query);
    return code;
}

int Eof(sqlite3_vtab_cursor* base) {
    return static_cast<TableCursor*>(base)->rows->OnRow() ? 0 : 1;
}

int Column(sqlite3_vtab_cursor* base, sqlite3_context* context, int index) {
    auto* cursor = static_cast<TableCursor*>(base);
    QueryState& query = *cursor->table->query;
    int code = query.Guarded([&] {
        if (index < 0 || static_cast<size_t>(index) >= cursor->rows->Fields().size()) {
            sqlite3_result_null(context);  // the hidden column of a table without fields
            return;
        }
        cursor->rows->Read(index, &cursor->value);
        ResultOf(cursor->value, cursor->rows->Fields()[static_cast<size_t>(index)].type, context);
    });
    if (code != SQLITE_OK) sqlite3_result_error(context, "cannot read a value of the table", -1);
    return code;
}

// Never runs: statements that would change a table are refused when they are
// prepared. Offered so that they reach that refusal as every other change does.
int Update(sqlite3_vtab*, int, sqlite3_value**, sqlite3_int64*) { return SQLITE_READONLY; }

int Rowid(sqlite3_vtab_cursor* base, sqlite3_int64* rowid) {
    *rowid = static_cast<TableCursor*>(base)->rowid;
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
        return m;
    }();
    return module;
}

// Lets a statement select, read and call functions; refuses every other
// action while it is prepared.
int Authorize(void* client, int action, const char*, const char*, const char*, const char*) {
    auto* query = static_cast<QueryState*>(client);
    if (!query->guarding) return SQLITE_OK;
    switch (action) {
        case SQLITE_SELECT:
        case SQLITE_READ:
        case SQLITE_FUNCTION:
        case SQLITE_RECURSIVE:
            return SQLITE_OK;
    }
    query->refused = true;
    return SQLITE_DENY;
}

class QueryCursor final : public SnapshotCursor {
public:
    QueryCursor(std::unique_ptr<QueryState> state, Connection db, Statement statement)
        : state_(std::move(state)), db_(std::move(db)), statement_(std::move(statement)) {
        fields_ = DescribeColumns(db_.get(), statement_.get());
        Step();
    }

    const std::vector<FieldInfo>& Fields() const override { return fields_; }
    bool OnRow() const override { return onRow_; }

    void First() override {
        (void)sqlite3_reset(statement_.get());  // repeats the last step's error, if any
        Step();
    }

    void Next() override { Step(); }

    void Read(int index, FieldValue* value) override {
        ReadStored(sqlite3_column_value(statement_.get(), index),
                   fields_[static_cast<size_t>(index)].type, value);
    }

private:
    void Step() {
        int code = sqlite3_step(statement_.get());
        onRow_ = code == SQLITE_ROW;
        if (code != SQLITE_ROW && code != SQLITE_DONE) {
            state_->ThrowKeptFailure();
            ThrowFrom(db_.get(), code, "cannot read the rows");
        }
    }

    // In this order, so that the statement goes first and the tables last.
    std::unique_ptr<QueryState> state_;
    Connection db_;
    Statement statement_;
    std::vector<FieldInfo> fields_;
    bool onRow_ = false;
};

}  // namespace

std::unique_ptr<SnapshotCursor> QueryOverTables(std::shared_ptr<TableSource> source,
                                                std::string_view sql) {
    auto state = std::make_unique<QueryState>();
    state->source = std::move(source);
    Connection db =
        OpenConnection(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_MEMORY);
    (void)sqlite3_limit(db.get(), SQLITE_LIMIT_ATTACHED, 0);
    (void)sqlite3_db_config(db.get(), SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    (void)sqlite3_db_config(db.get(), SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    int code = sqlite3_exec(db.get(), "PRAGMA temp_store = MEMORY", nullptr, nullptr, nullptr);
    if (code != SQLITE_OK) ThrowFrom(db.get(), code, "cannot set up the query");

    for (engine::TableDefInfo& info : state->source->Tables()) {
        if (info.name.empty() || info.name.find('\0') != std::string::npos) continue;  // unnamable
        auto table = std::make_unique<SourceTable>();
        table->query = state.get();
        table->name = std::move(info.name);
        code = sqlite3_create_module_v2(db.get(), table->name.c_str(), &TableModule(), table.get(),
                                        nullptr);
        if (code != SQLITE_OK) ThrowFrom(db.get(), code, "cannot offer table " + table->name);
        state->tables.push_back(std::move(table));
    }

    (void)sqlite3_set_authorizer(db.get(), Authorize, state.get());
    Statement statement;
    try {
        const char* tail = nullptr;
        statement = PrepareFirst(db.get(), sql, &tail);
        // What follows is only looked at, never run: a second statement is
        // refused as on a SQLite file, whatever it would do.
        state->guarding = false;
        RefuseMoreStatements(db.get(), tail);
        state->guarding = true;
    } catch (const engine::EngineException&) {
        state->ThrowKeptFailure();
        if (state->refused) ThrowEngine(kEngineReadOnly, "a query on these tables can only read");
        throw;
    }
    state->ThrowKeptFailure();
    if (!sqlite3_stmt_readonly(statement.get())) {
        ThrowEngine(kEngineReadOnly, "a query on these tables can only read");
    }
    return std::make_unique<QueryCursor>(std::move(state), std::move(db), std::move(statement));
}

}  // namespace qdprojectdb::driver
