// Helpers of the SQLite driver and of the SQL module over other drivers'
// tables (sqlite_support.h).
#include "engine/sqlite/sqlite_support.h"

#include <cmath>
#include <cstddef>
#include <utility>

#include "platform/file_type.h"

namespace qdprojectdb::driver {
namespace {

using engine::EngineException;
using engine::FieldInfo;
using engine::FieldValue;

std::string_view ValueBytes(sqlite3_value* stored, bool text) {
    // The pointer first, then the size: asking for the size first could make
    // the pointer's conversion change it.
    const void* data =
        text ? static_cast<const void*>(sqlite3_value_text(stored)) : sqlite3_value_blob(stored);
    int size = sqlite3_value_bytes(stored);
    if (data == nullptr || size <= 0) return {};
    return {static_cast<const char*>(data), static_cast<size_t>(size)};
}

}  // namespace

void ThrowEngine(int code, const std::string& what) {
    throw EngineException(EngineException::kNoLibraryError, code & 0xff, what);
}

void ThrowFrom(sqlite3* db, int code, const std::string& what) {
    std::string message = what;
    if (db != nullptr) {
        message += ": ";
        message += sqlite3_errmsg(db);
    }
    ThrowEngine(code, message);
}

Connection OpenConnection(const std::string& path, int flags) {
    sqlite3* raw = nullptr;
    const std::string name = platform::PathForSqlite(path);
    int code = sqlite3_open_v2(name.c_str(), &raw, flags | SQLITE_OPEN_NOMUTEX, nullptr);
    Connection db(raw);  // closed on every path, a failed open included
    if (code != SQLITE_OK) ThrowFrom(db.get(), code, "cannot open " + path);
    (void)sqlite3_busy_timeout(db.get(), kBusyTimeoutMs);  // only fails on a null handle
    return db;
}

void Exec(sqlite3* db, const char* sql) {
    int code = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
    if (code != SQLITE_OK) ThrowFrom(db, code, "statement failed");
}

Statement PrepareFirst(sqlite3* db, std::string_view sql, const char** tail) {
    sqlite3_stmt* raw = nullptr;
    int code = sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &raw, tail);
    Statement statement(raw);
    if (code != SQLITE_OK) ThrowFrom(db, code, "cannot prepare the query");
    if (statement == nullptr) ThrowEngine(kEngineError, "the query is empty");
    return statement;
}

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

Statement PrepareOne(sqlite3* db, std::string_view sql) {
    const char* tail = nullptr;
    Statement statement = PrepareFirst(db, sql, &tail);
    RefuseMoreStatements(db, tail);
    return statement;
}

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
            info.attributes |= engine::kAutoIncrField;
        }
        fields.push_back(std::move(info));
    }
    MarkDateResults(db, statement, &fields);
    return fields;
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
                case engine::kTypeBoolean:
                    value->SetBoolean(number != 0);
                    return;
                case engine::kTypeCurrency:
                    if (number <= INT64_MAX / 10000 && number >= INT64_MIN / 10000) {
                        value->SetCurrencyUnits(number * 10000);
                    } else {
                        value->SetInteger(number);
                    }
                    return;
                case engine::kTypeSingle:
                case engine::kTypeDouble:
                    value->SetDouble(static_cast<double>(number));
                    return;
                case engine::kTypeDate:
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
                case engine::kTypeBoolean:
                    value->SetBoolean(number != 0.0);
                    return;
                case engine::kTypeCurrency:
                    if (number < 9.2e14 && number > -9.2e14) {
                        value->SetCurrencyUnits(std::llround(number * 10000.0));
                    } else {
                        value->SetDouble(number);
                    }
                    return;
                case engine::kTypeDate:
                    value->SetDate(number);
                    return;
                default:
                    value->SetDouble(number);
                    return;
            }
        }
        case SQLITE_TEXT: {
            std::string_view text = ValueBytes(stored, true);
            if (type == engine::kTypeDate) {
                double days = 0.0;
                if (ParseDateText(text, &days)) {
                    value->SetDate(days);
                    return;
                }
            } else if (type == engine::kTypeGuid) {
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
            if (type == engine::kTypeGuid && bytes.size() == 16) {
                value->SetGuid(bytes);
            } else {
                value->SetBinary(bytes);
            }
            return;
        }
    }
}

}  // namespace qdprojectdb::driver
