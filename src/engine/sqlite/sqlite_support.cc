// Helpers of the SQLite driver and of the SQL module over other drivers'
// tables (sqlite_support.h).
#include "engine/sqlite/sqlite_support.h"

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <utility>

#include "engine/sqlite/jet_functions.h"

namespace qdprojectdb::engine::sqlite {
namespace {

// The bytes stay owned by SQLite, so the view must be used before the value is converted again or
// its statement moves on. A zero-length blob has a null pointer and comes back as an empty view.
// ReadStored has sorted out NULL beforehand, so empty here means an empty value.
std::string_view ValueBytes(sqlite3_value* stored, bool text) {
    // The pointer first, then the size: asking for the size first could make
    // the pointer's conversion change it.
    const void* data =
        text ? static_cast<const void*>(sqlite3_value_text(stored)) : sqlite3_value_blob(stored);
    int size = sqlite3_value_bytes(stored);
    if (data == nullptr || size <= 0) return {};
    return {static_cast<const char*>(data), static_cast<size_t>(size)};
}

// The limits in force and the heap limit this library gave SQLite last.
std::mutex limitsMutex;
QueryLimits limitsInForce;       // guarded by limitsMutex
bool heapLimitApplied = false;   // guarded by limitsMutex
sqlite3_int64 heapLimitSet = 0;  // guarded by limitsMutex

// SQLite counts its memory for the whole process only, so the heap bound is
// its process-wide hard heap limit. A limit that a host of the process set
// itself is left as it is. REQUIRES: limitsMutex held.
void ApplyHeapLimit(int64_t heapBytes) {
    heapLimitApplied = true;
    const sqlite3_int64 current = sqlite3_hard_heap_limit64(-1);
    if (current != 0 && current != heapLimitSet) return;
    (void)sqlite3_hard_heap_limit64(heapBytes);  // answers the limit it replaced
    heapLimitSet = heapBytes;
}

// The progress handler runs after every so many steps of the virtual machine.
constexpr int kStepsPerCheck = 1000;

int64_t NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// A number's decimal text (std::to_string would put a digit table of the
// standard library's among the exports).
std::string Decimal(int64_t number) {
    char text[32];
    std::snprintf(text, sizeof text, "%" PRId64, number);
    return text;
}

std::string HowToRaise(const char* name) {
    return std::string("; QDSetQueryLimits or qdproj --query-limits ") + name +
           "=N raises the bound";
}

// "SELECT printf('x' || ?1, ?2, ...)" for count arguments: the engine's own
// printf, whose text is never empty, so that NULL tells its failure.
std::string PrintfQuery(int count) {
    std::string sql = "SELECT printf('x' || ?1";
    for (int i = 2; i <= count; ++i) sql += ", ?" + Decimal(i);
    return sql + ")";
}

// Whether the text of printf(values[0], values[1], ...) is surely longer than
// bound: a width or a repeat count of %c above it. SQLite's printf takes
// seconds to find out about such a count. Formats as SQL's printf reads them.
bool SurelyLongerThan(int count, sqlite3_value** values, int64_t bound) {
    const auto* format = sqlite3_value_text(values[0]);
    if (format == nullptr) return false;
    int next = 1;  // the argument a '*' or a conversion takes
    auto number = [&](const unsigned char** at) -> int64_t {
        if (**at == '*') {
            ++*at;
            const int64_t given = next < count ? sqlite3_value_int64(values[next++]) : 0;
            return given < 0 ? -(given + 1) : given;  // negative: left-justified
        }
        int64_t digits = 0;
        for (; **at >= '0' && **at <= '9'; ++*at) {
            digits = std::min<int64_t>(digits * 10 + (**at - '0'), INT32_MAX);
        }
        return digits;
    };
    for (const unsigned char* at = format; *at != '\0'; ++at) {
        if (*at != '%') continue;
        ++at;
        while (*at != '\0' && std::strchr("-+ #!0,", *at) != nullptr) ++at;
        const int64_t width = number(&at);
        int64_t precision = 0;
        if (*at == '.') {
            ++at;
            precision = number(&at);
        }
        while (*at == 'l') ++at;
        if (*at == '%') continue;
        if (*at == '\0' || std::strchr("diuxXofeEgGcszqQwp", *at) == nullptr) return false;
        ++next;
        if (width > bound || (*at == 'c' && precision > bound)) return true;
    }
    return false;
}

// The functions of SQLite that reading needs; the authorizer refuses the
// others (fts3_tokenizer, load_extension, the functions that tell about the
// connection or the build).
constexpr const char* kReadingFunctions[] = {
    // scalar
    "abs", "char", "coalesce", "concat", "concat_ws", "format", "glob", "hex", "ifnull", "iif",
    "instr", "length", "like", "likelihood", "likely", "lower", "ltrim", "max", "min", "nullif",
    "octet_length", "printf", "quote", "random", "randomblob", "replace", "round", "rtrim", "sign",
    "soundex", "sqlite_version", "substr", "substring", "trim", "typeof", "unhex", "unicode",
    "unlikely", "upper", "zeroblob",
    // aggregate and window
    "avg", "count", "group_concat", "string_agg", "sum", "total", "row_number", "rank",
    "dense_rank", "percent_rank", "cume_dist", "ntile", "lag", "lead", "first_value", "last_value",
    "nth_value",
    // date and time
    "date", "time", "datetime", "julianday", "strftime", "unixepoch", "timediff", "current_date",
    "current_time", "current_timestamp",
    // math
    "acos", "acosh", "asin", "asinh", "atan", "atan2", "atanh", "ceil", "ceiling", "cos", "cosh",
    "degrees", "exp", "floor", "ln", "log", "log10", "log2", "mod", "pi", "pow", "power", "radians",
    "sin", "sinh", "sqrt", "tan", "tanh", "trunc",
    // JSON
    "json", "json_array", "json_array_length", "json_extract", "json_insert", "json_object",
    "json_patch", "json_remove", "json_replace", "json_set", "json_type", "json_valid",
    "json_quote", "json_group_array", "json_group_object", "->", "->>"};

// Lets every action but a call of a function that reading does not need.
int AuthorizeFunctions(void*, int action, const char*, const char* function, const char*,
                       const char*) {
    return action != SQLITE_FUNCTION || IsReadingFunction(function) ? SQLITE_OK : SQLITE_DENY;
}

}  // namespace

// The mask cuts an extended SQLite result code down to its primary one: 266 (SQLITE_IOERR_READ,
// 0x10A) becomes 10 (SQLITE_IOERR).
void ThrowEngine(int code, const std::string& what) {
    throw EngineException(EngineException::kNoLibraryError, code & 0xff, what);
}

void ThrowFrom(sqlite3* db, int code, const std::string& what) {
    std::string message = what;
    if (db != nullptr) {
        message += ": ";
        message += sqlite3_errmsg(db);
    }
    if ((code & 0xff) == SQLITE_TOOBIG && db != nullptr) {
        message += ": a value may hold at most " +
                   Decimal(sqlite3_limit(db, SQLITE_LIMIT_LENGTH, -1)) + " bytes" +
                   HowToRaise("length");
    } else if ((code & 0xff) == SQLITE_NOMEM) {
        const sqlite3_int64 heap = sqlite3_hard_heap_limit64(-1);
        message += heap > 0 ? ": the engine may use at most " + Decimal(heap) +
                                  " bytes in this process" + HowToRaise("heap")
                            : std::string(": the system has no more memory for it");
    }
    ThrowEngine(code, message);
}

bool SetQueryLimits(const QueryLimits& limits) {
    if (limits.steps < 0 || limits.milliseconds < 0 || limits.valueBytes < 0 ||
        limits.heapBytes < 0) {
        return false;
    }
    std::lock_guard<std::mutex> lock(limitsMutex);
    limitsInForce = limits;
    ApplyHeapLimit(limits.heapBytes);
    return true;
}

QueryLimits CurrentQueryLimits() {
    std::lock_guard<std::mutex> lock(limitsMutex);
    return limitsInForce;
}

void QueryBounds::BeginRun() {
    steps_ = 0;
    spentNs_ = 0;
    stopped_ = Stop::kNone;
}

template <typename Body>
int QueryBounds::Stepping(Body body) {
    inStep_ = true;
    ++stepSerial_;
    int code = body();
    inStep_ = false;
    return code;
}

int QueryBounds::Step(sqlite3_stmt* statement) {
    return Stepping([&] { return sqlite3_step(statement); });
}

void QueryBounds::Exec(sqlite3* db, const char* sql) {
    BeginRun();
    int code = Stepping([&] { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr); });
    if (code != SQLITE_OK) ThrowStepFailure(db, code, "statement failed");
}

void QueryBounds::ThrowStepFailure(sqlite3* db, int code, const std::string& what) const {
    if ((code & 0xff) == SQLITE_INTERRUPT && stopped_ == Stop::kSteps) {
        ThrowEngine(kEngineInterrupted, what + ": the query ran past its bound of " +
                                            Decimal(limits_.steps) + " steps" +
                                            HowToRaise("steps"));
    }
    if ((code & 0xff) == SQLITE_INTERRUPT && stopped_ == Stop::kTime) {
        ThrowEngine(kEngineInterrupted, what + ": the query ran past its bound of " +
                                            Decimal(limits_.milliseconds) + " ms" +
                                            HowToRaise("ms"));
    }
    ThrowFrom(db, code, what);
}

// Counts and checks only inside Step: the engine's own statements end by
// themselves, and run inside a step where they serve a query.
int QueryBounds::Progress(void* client) {
    auto* bounds = static_cast<QueryBounds*>(client);
    if (!bounds->inStep_) return 0;
    bounds->steps_ += kStepsPerCheck;
    if (bounds->limits_.steps > 0 && bounds->steps_ > bounds->limits_.steps) {
        bounds->stopped_ = Stop::kSteps;
        return 1;
    }
    if (bounds->limits_.milliseconds <= 0) return 0;
    const int64_t now = NowNs();
    if (bounds->checkedSerial_ == bounds->stepSerial_) bounds->spentNs_ += now - bounds->checkedNs_;
    bounds->checkedSerial_ = bounds->stepSerial_;
    bounds->checkedNs_ = now;
    if (bounds->spentNs_ > int64_t{bounds->limits_.milliseconds} * 1000000) {
        bounds->stopped_ = Stop::kTime;
        return 1;
    }
    return 0;
}

// SQLite's printf gives NULL, without an error, when its text would be longer
// than the length bound; this one fails as every other function does. The
// text is made by the engine's own printf on a connection of its own.
void QueryBounds::Printf(sqlite3_context* context, int count, sqlite3_value** values) {
    auto* bounds = static_cast<QueryBounds*>(sqlite3_user_data(context));
    if (count < 1 || sqlite3_value_type(values[0]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    const int bound = sqlite3_limit(sqlite3_context_db_handle(context), SQLITE_LIMIT_LENGTH, -1);
    if (SurelyLongerThan(count, values, bound)) {
        sqlite3_result_error_toobig(context);
        return;
    }
    if (bounds->printer_ == nullptr) {
        sqlite3* raw = nullptr;
        int code = sqlite3_open_v2(
            ":memory:", &raw,
            SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_MEMORY | SQLITE_OPEN_NOMUTEX,
            nullptr);
        Connection printer(raw);
        if (code != SQLITE_OK) {
            sqlite3_result_error_code(context, code);
            return;
        }
        // One byte more for the 'x' in front.
        (void)sqlite3_limit(printer.get(), SQLITE_LIMIT_LENGTH,
                            bound < INT32_MAX ? bound + 1 : bound);
        bounds->printer_ = std::move(printer);
    }
    sqlite3* printer = bounds->printer_.get();
    auto& statements = bounds->printStatements_;
    if (statements.size() <= static_cast<size_t>(count)) statements.resize(count + 1);
    Statement& statement = statements[static_cast<size_t>(count)];
    if (statement == nullptr) {
        const std::string sql = PrintfQuery(count);
        sqlite3_stmt* raw = nullptr;
        int code = sqlite3_prepare_v2(printer, sql.c_str(), -1, &raw, nullptr);
        statement.reset(raw);
        if (code != SQLITE_OK) {
            sqlite3_result_error(context, sqlite3_errmsg(printer), -1);
            return;
        }
    }
    for (int i = 0; i < count; ++i) (void)sqlite3_bind_value(statement.get(), i + 1, values[i]);
    int code = sqlite3_step(statement.get());
    if (code == SQLITE_ROW) {
        sqlite3_value* text = sqlite3_column_value(statement.get(), 0);
        const auto* bytes = sqlite3_value_text(text);
        int size = sqlite3_value_bytes(text);
        if (bytes == nullptr || size < 1 || size - 1 > bound) {
            sqlite3_result_error_toobig(context);
        } else if (size == 1) {
            sqlite3_result_null(context);  // as SQLite's printf gives empty text
        } else {
            sqlite3_result_text(context, reinterpret_cast<const char*>(bytes) + 1, size - 1,
                                SQLITE_TRANSIENT);
        }
    } else {
        sqlite3_result_error(context, sqlite3_errmsg(printer), -1);
        sqlite3_result_error_code(context, code);
    }
    (void)sqlite3_reset(statement.get());
    (void)sqlite3_clear_bindings(statement.get());  // lets go of the copies of long values
}

QueryBounds* BindQueryBounds(sqlite3* db) {
    QueryLimits limits;
    {
        std::lock_guard<std::mutex> lock(limitsMutex);
        if (!heapLimitApplied) ApplyHeapLimit(limitsInForce.heapBytes);
        limits = limitsInForce;
    }
    auto owned = std::make_unique<QueryBounds>(limits);
    QueryBounds* bounds = owned.get();
    // The connection owns the bounds through the destructor of its printf,
    // which it calls when it closes (or when the function cannot be made).
    int code = sqlite3_create_function_v2(
        db, "printf", -1, SQLITE_UTF8 | SQLITE_INNOCUOUS, owned.release(), QueryBounds::Printf,
        nullptr, nullptr, [](void* client) { delete static_cast<QueryBounds*>(client); });
    if (code == SQLITE_OK) {
        code = sqlite3_create_function_v2(db, "format", -1, SQLITE_UTF8 | SQLITE_INNOCUOUS, bounds,
                                          QueryBounds::Printf, nullptr, nullptr, nullptr);
    }
    if (code != SQLITE_OK) ThrowFrom(db, code, "cannot bound the queries");
    (void)sqlite3_limit(db, SQLITE_LIMIT_LENGTH,
                        limits.valueBytes > 0 ? limits.valueBytes : INT32_MAX);
    (void)sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_FTS3_TOKENIZER, 0, nullptr);
    (void)sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
    sqlite3_progress_handler(db, kStepsPerCheck, QueryBounds::Progress, bounds);
    (void)sqlite3_set_authorizer(db, AuthorizeFunctions, nullptr);
    RegisterJetFunctions(db);  // what the Jet dialect's translation calls
    return bounds;
}

bool IsReadingFunction(const char* name) {
    if (name == nullptr) return false;
    if (IsJetFunction(name)) return true;
    for (const char* reading : kReadingFunctions) {
        if (sqlite3_stricmp(name, reading) == 0) return true;
    }
    return false;
}

bool QueryMayDo(int action, const char* function) {
    switch (action) {
        case SQLITE_SELECT:
        case SQLITE_READ:
        case SQLITE_RECURSIVE:
            return true;
        case SQLITE_FUNCTION:
            return IsReadingFunction(function);
    }
    return false;
}

Connection OpenConnection(const std::string& path, int flags, QueryBounds** bounds) {
    sqlite3* raw = nullptr;
    int code = sqlite3_open_v2(path.c_str(), &raw, flags | SQLITE_OPEN_NOMUTEX, nullptr);
    Connection db(raw);  // closed on every path, a failed open included
    if (code != SQLITE_OK) ThrowFrom(db.get(), code, "cannot open " + path);
    (void)sqlite3_busy_timeout(db.get(), kBusyTimeoutMs);  // only fails on a null handle
    QueryBounds* bound = BindQueryBounds(db.get());
    if (bounds != nullptr) *bounds = bound;
    return db;
}

// Runs every statement in sql in turn and drops any rows. It stops at the first failure, and
// outside a transaction the statements before it keep their effect.
void Exec(sqlite3* db, const char* sql) {
    int code = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
    if (code != SQLITE_OK) ThrowFrom(db, code, "statement failed");
}

// On return tail points into the text of sql, just past the first statement, so that text must
// outlive its use.
Statement PrepareFirst(sqlite3* db, std::string_view sql, const char** tail) {
    sqlite3_stmt* raw = nullptr;
    int code = sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &raw, tail);
    Statement statement(raw);
    if (code != SQLITE_OK) ThrowFrom(db, code, "cannot prepare the query");
    // SQLite reports success but gives no statement when the text holds only blanks or comments.
    if (statement == nullptr) ThrowEngine(kEngineError, "the query is empty");
    return statement;
}

// Compiles what follows the first statement without stepping it. In "SELECT 1; -- done" the rest
// yields no statement and the loop ends; in "SELECT 1; SELECT 2" it yields one and is refused. The
// text is read up to its terminating NUL, not to a given length.
void RefuseMoreStatements(sqlite3* db, const char* tail) {
    while (tail != nullptr && *tail != '\0') {
        sqlite3_stmt* rawNext = nullptr;
        const char* next = nullptr;
        int code = sqlite3_prepare_v2(db, tail, -1, &rawNext, &next);
        Statement following(rawNext);
        if (code != SQLITE_OK) ThrowFrom(db, code, "cannot prepare the query");
        if (following != nullptr) ThrowEngine(kEngineError, "only one statement is allowed");
        tail = next;
    }
}

// The bytes of sql must be followed by a NUL, because the check of the tail reads past the view's
// length to find its end.
Statement PrepareOne(sqlite3* db, std::string_view sql) {
    const char* tail = nullptr;
    Statement statement = PrepareFirst(db, sql, &tail);
    RefuseMoreStatements(db, tail);
    return statement;
}

// Doubles each inner quote, so a"b becomes "a""b" and the name cannot end the identifier early.
std::string QuoteIdentifier(std::string_view name) {
    std::string quoted = "\"";
    for (char c : name) {
        quoted += c;
        if (c == '"') quoted += '"';
    }
    quoted += '"';
    return quoted;
}

std::vector<FieldInfo> DescribeColumns(sqlite3* db, sqlite3_stmt* statement) {
    std::vector<FieldInfo> fields;
    int count = sqlite3_column_count(statement);
    fields.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        const char* declared = sqlite3_column_decltype(statement, i);
        FieldShape shape = ShapeOfDeclaredType(declared != nullptr ? declared : "");
        FieldInfo info;
        const char* name = sqlite3_column_name(statement, i);
        info.name = name != nullptr ? name : "";
        info.type = shape.type;
        info.size = shape.size;
        info.attributes = shape.attributes;
        const char* database = sqlite3_column_database_name(statement, i);
        const char* table = sqlite3_column_table_name(statement, i);
        const char* column = sqlite3_column_origin_name(statement, i);
        int autoIncrement = 0;
        if (database != nullptr && table != nullptr && column != nullptr &&
            sqlite3_table_column_metadata(db, database, table, column, nullptr, nullptr, nullptr,
                                          nullptr, &autoIncrement) == SQLITE_OK &&
            autoIncrement != 0) {
            info.attributes |= kAutoIncrField;
        }
        fields.push_back(std::move(info));
    }
    MarkDateResults(db, statement, &fields);
    return fields;
}

void TypeResultsByFirstRow(sqlite3_stmt* statement, std::vector<FieldInfo>* fields) {
    for (size_t i = 0; i < fields->size(); ++i) {
        const int column = static_cast<int>(i);
        FieldInfo& field = (*fields)[i];
        if (sqlite3_column_decltype(statement, column) != nullptr) continue;
        if (field.type != kTypeLongBinary) continue;  // a Date result keeps its type
        const char* declared = nullptr;
        switch (sqlite3_column_type(statement, column)) {
            case SQLITE_INTEGER: {
                const sqlite3_int64 value = sqlite3_column_int64(statement, column);
                declared = value >= INT32_MIN && value <= INT32_MAX ? "LONG" : "BIGINT";
                break;
            }
            case SQLITE_FLOAT:
                declared = "DOUBLE";
                break;
            case SQLITE_TEXT:
                declared = "LONGTEXT";  // no length is known
                break;
            default:  // a blob, or a null that tells nothing
                continue;
        }
        const FieldShape shape = ShapeOfDeclaredType(declared);
        field.type = shape.type;
        field.size = shape.size;
        field.attributes = shape.attributes;
    }
}

// The value comes from sqlite3_column_value, which may be read this way on a
// connection that only one thread uses at a time (opened without mutex, as
// every connection here is).
void ReadStored(sqlite3_value* stored, int16_t type, FieldValue* value) {
    switch (sqlite3_value_type(stored)) {
        case SQLITE_NULL:
            value->SetNull();
            return;
        case SQLITE_INTEGER: {
            sqlite3_int64 number = sqlite3_value_int64(stored);
            switch (type) {
                case kTypeBoolean:
                    value->SetBoolean(number != 0);
                    return;
                case kTypeCurrency:
                    if (number <= INT64_MAX / 10000 && number >= INT64_MIN / 10000) {
                        value->SetCurrencyUnits(number * 10000);
                    } else {
                        value->SetInteger(number);
                    }
                    return;
                case kTypeSingle:
                case kTypeDouble:
                    value->SetDouble(static_cast<double>(number));
                    return;
                case kTypeDate:
                    value->SetDate(static_cast<double>(number));
                    return;
                default:
                    value->SetInteger(number);
                    return;
            }
        }
        case SQLITE_FLOAT: {
            double number = sqlite3_value_double(stored);
            switch (type) {
                case kTypeBoolean:
                    value->SetBoolean(number != 0.0);
                    return;
                case kTypeCurrency:
                    if (number < 9.2e14 && number > -9.2e14) {
                        value->SetCurrencyUnits(std::llround(number * 10000.0));
                    } else {
                        value->SetDouble(number);
                    }
                    return;
                case kTypeDate:
                    value->SetDate(number);
                    return;
                default:
                    value->SetDouble(number);
                    return;
            }
        }
        case SQLITE_TEXT: {
            std::string_view text = ValueBytes(stored, true);
            if (type == kTypeDate) {
                double days = 0.0;
                if (ParseDateText(text, &days)) {
                    value->SetDate(days);
                    return;
                }
            } else if (type == kTypeGuid) {
                std::string bytes;
                if (ParseGuidText(text, &bytes)) {
                    value->SetGuid(bytes);
                    return;
                }
            }
            value->SetText(text);
            return;
        }
        default: {
            std::string_view bytes = ValueBytes(stored, false);
            if (type == kTypeGuid && bytes.size() == 16) {
                value->SetGuid(bytes);
            } else {
                value->SetBinary(bytes);
            }
            return;
        }
    }
}

StatementCursor::StatementCursor(std::unique_ptr<StatementSource> source, Connection db,
                                 QueryBounds* bounds, Statement statement)
    : source_(std::move(source)),
      db_(std::move(db)),
      bounds_(bounds),
      statement_(std::move(statement)) {
    fields_ = DescribeColumns(db_.get(), statement_.get());
    bounds_->BeginRun();
    Step();  // in a transaction, the first step takes the read snapshot
    if (onRow_) TypeResultsByFirstRow(statement_.get(), &fields_);
}

void StatementCursor::First() {
    (void)sqlite3_reset(statement_.get());  // repeats the last step's error, if any
    bounds_->BeginRun();
    Step();
}

void StatementCursor::Read(int index, FieldValue* value) {
    ReadStored(sqlite3_column_value(statement_.get(), index),
               fields_[static_cast<size_t>(index)].type, value);
}

void StatementCursor::Step() {
    int code = bounds_->Step(statement_.get());
    onRow_ = code == SQLITE_ROW;
    if (code != SQLITE_ROW && code != SQLITE_DONE) {
        if (source_ != nullptr) source_->ThrowKeptFailure();
        bounds_->ThrowStepFailure(db_.get(), code, "cannot read the rows");
    }
}

}  // namespace qdprojectdb::engine::sqlite
