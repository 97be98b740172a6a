// A header-only C++ layer over the C table calls of qdprojectdb.h, for hosts
// that cannot use the exported C++ classes: hosts built with another compiler
// (whose C++ ABI differs) and hosts of the 32-bit DLL, whose C++ exceptions
// cannot unwind out of the DLL into the host. Only C calls cross the
// boundary; failures become qdprojectdb::tables::Error here, on the host's
// side. Every handle is owned by an object that closes it.
//
//     auto db = qdprojectdb::tables::Database::OpenWritable("ProjectDB.mdb");
//     {
//         qdprojectdb::tables::Transaction transaction(db);
//         db.Execute("UPDATE t SET name = ? WHERE id = ?", {Value::Text("x"), Value::Integer(7)});
//         transaction.Commit();  // rolled back when left without it
//     }
//     auto rows = db.Query("SELECT name FROM t");
//     while (rows.Next()) std::string name = rows.Get(0).bytes;
#ifndef QDPROJECTDB_TABLES_HPP_
#define QDPROJECTDB_TABLES_HPP_

#include <cstdint>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "qdprojectdb/qdprojectdb.h"

namespace qdprojectdb::tables {

// A failed call: its result code (DBERR_...), the engine's code where the
// engine refused a change (QD_ENGINE_..., 0 otherwise) and the cause.
class Error : public std::runtime_error {
public:
    Error(int32_t result, int32_t engineCode, const std::string& cause)
        : std::runtime_error(cause), result_(result), engineCode_(engineCode) {}
    int32_t result() const noexcept { return result_; }
    int32_t engineCode() const noexcept { return engineCode_; }
    // A unique key or a required field refused the change.
    bool constraint() const noexcept { return engineCode_ == QD_ENGINE_CONSTRAINT; }

private:
    int32_t result_;
    int32_t engineCode_;
};

namespace detail {

inline std::string LastErrorText() {
    int32_t size = 0;
    if (QDGetLastErrorText(nullptr, &size) != DBERR_NONE || size <= 0) return {};
    std::string text(static_cast<size_t>(size), '\0');
    if (QDGetLastErrorText(&text[0], &size) != DBERR_NONE) return {};
    text.resize(static_cast<size_t>(size - 1));
    return text;
}

// Throws for a failed result; database (when not null) tells the engine code.
inline void Check(int32_t result, QDTableDatabase* database = nullptr) {
    if (result == DBERR_NONE) return;
    const std::string cause = LastErrorText();
    int32_t engineCode = 0;
    if (database != nullptr) (void)QDTableEngineCode(database, &engineCode);
    throw Error(result, engineCode, cause);
}

}  // namespace detail

// One value, as the C calls take and give it: kind (QD_VALUE_...), integer
// for booleans, integers and currency units (and a decimal's scale), real
// for doubles and dates, bytes for text, binary, GUIDs and decimals.
struct Value {
    int32_t kind = QD_VALUE_NULL;
    int64_t integer = 0;
    double real = 0;
    std::string bytes;

    static Value Null() { return Value(); }
    static Value Boolean(bool b) { return Of(QD_VALUE_BOOLEAN, b ? 1 : 0, 0, {}); }
    static Value Integer(int64_t i) { return Of(QD_VALUE_INTEGER, i, 0, {}); }
    static Value Currency(int64_t units) { return Of(QD_VALUE_CURRENCY, units, 0, {}); }
    static Value Double(double d) { return Of(QD_VALUE_DOUBLE, 0, d, {}); }
    static Value Date(double days) { return Of(QD_VALUE_DATE, 0, days, {}); }
    static Value Text(std::string s) { return Of(QD_VALUE_TEXT, 0, 0, std::move(s)); }
    static Value Binary(std::string b) { return Of(QD_VALUE_BINARY, 0, 0, std::move(b)); }
    static Value Decimal(std::string text) { return Of(QD_VALUE_DECIMAL, 0, 0, std::move(text)); }
    bool null() const { return kind == QD_VALUE_NULL; }

private:
    static Value Of(int32_t kind, int64_t integer, double real, std::string bytes) {
        Value value;
        value.kind = kind;
        value.integer = integer;
        value.real = real;
        value.bytes = std::move(bytes);
        return value;
    }
};

namespace detail {

// The records and byte pointers of values, for the C calls.
struct Records {
    explicit Records(const std::vector<Value>& values) {
        for (const Value& v : values) {
            STTABLEVALUE record{};
            record.kind = v.kind;
            record.integer = v.integer;
            record.real = v.real;
            record.size = static_cast<int32_t>(v.bytes.size());
            records.push_back(record);
            bytes.push_back(v.bytes.data());
        }
    }
    const STTABLEVALUE* data() const { return records.empty() ? nullptr : records.data(); }
    const void* const* pointers() const { return bytes.empty() ? nullptr : bytes.data(); }
    int32_t count() const { return static_cast<int32_t>(records.size()); }

    std::vector<STTABLEVALUE> records;
    std::vector<const void*> bytes;
};

}  // namespace detail

// The rows of a query or table, read forward.
class Rows {
public:
    explicit Rows(QDTableRows* rows) : rows_(rows) {}
    Rows(Rows&& other) noexcept : rows_(std::exchange(other.rows_, nullptr)) {}
    Rows& operator=(Rows&& other) noexcept {
        std::swap(rows_, other.rows_);
        return *this;
    }
    Rows(const Rows&) = delete;
    Rows& operator=(const Rows&) = delete;
    ~Rows() {
        if (rows_ != nullptr) (void)QDTableRowsClose(rows_);
    }

    // Moves to the next row (the first, at the first call); false past the last.
    bool Next() {
        int32_t hasRow = 0;
        detail::Check(QDTableNext(rows_, &hasRow));
        return hasRow != 0;
    }
    int32_t FieldCount() {
        int32_t count = 0;
        detail::Check(QDTableFieldCount(rows_, &count));
        return count;
    }
    std::string FieldName(int32_t index) {
        int32_t size = 0;
        detail::Check(QDTableFieldInfo(rows_, index, nullptr, &size, nullptr, nullptr));
        std::string name(static_cast<size_t>(size), '\0');
        detail::Check(QDTableFieldInfo(rows_, index, &name[0], &size, nullptr, nullptr));
        name.resize(static_cast<size_t>(size - 1));
        return name;
    }
    // The value of a field of the current row.
    Value Get(int32_t index) {
        STTABLEVALUE record{};
        detail::Check(QDTableValue(rows_, index, &record));
        Value value;
        value.kind = record.kind;
        value.integer = record.integer;
        value.real = record.real;
        if (record.size > 0) {
            value.bytes.resize(static_cast<size_t>(record.size));
            int32_t size = record.size;
            detail::Check(QDTableValueBytes(rows_, index, &value.bytes[0], &size));
        }
        return value;
    }

    QDTableRows* handle() const { return rows_; }

private:
    QDTableRows* rows_;
};

// One open database file.
class Database {
public:
    // Reads the file; nothing in it changes.
    static Database Open(const std::string& path, const std::string& password = "") {
        QDTableDatabase* database = nullptr;
        detail::Check(QDTableDatabaseOpen(path.c_str(), password.c_str(), &database));
        return Database(database);
    }
    // Opens the file to change its rows.
    static Database OpenWritable(const std::string& path, const std::string& password = "") {
        QDTableDatabase* database = nullptr;
        detail::Check(QDTableDatabaseOpenWritable(path.c_str(), password.c_str(), &database));
        return Database(database);
    }

    Database(Database&& other) noexcept : database_(std::exchange(other.database_, nullptr)) {}
    Database& operator=(Database&& other) noexcept {
        std::swap(database_, other.database_);
        return *this;
    }
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;
    // Closes the file; a transaction still open is rolled back.
    ~Database() {
        if (database_ != nullptr) (void)QDTableDatabaseClose(database_);
    }

    // Runs one statement with the values of its parameters ('?' in order)
    // and returns the rows it changed.
    int64_t Execute(const std::string& sql, const std::vector<Value>& parameters = {}) {
        const detail::Records records(parameters);
        int64_t changed = 0;
        detail::Check(QDTableExecute(database_, sql.c_str(), records.data(), records.pointers(),
                                     records.count(), &changed),
                      database_);
        return changed;
    }
    // The rows of a query (or a table, by its name) with its parameters.
    Rows Query(const std::string& source, const std::vector<Value>& parameters = {}) {
        const detail::Records records(parameters);
        QDTableRows* rows = nullptr;
        detail::Check(QDTableRowsOpenWith(database_, source.c_str(), records.data(),
                                          records.pointers(), records.count(), &rows));
        return Rows(rows);
    }

    void Begin() { detail::Check(QDTableBegin(database_), database_); }
    void Commit() { detail::Check(QDTableCommit(database_), database_); }
    void Rollback() { detail::Check(QDTableRollback(database_), database_); }

    QDTableDatabase* handle() const { return database_; }

private:
    explicit Database(QDTableDatabase* database) : database_(database) {}
    QDTableDatabase* database_;
};

// One statement with parameters bound one by one, run as often as wanted.
class Statement {
public:
    Statement(Database& database, std::string sql) : database_(&database), sql_(std::move(sql)) {}

    // Sets parameter index (0 the first '?').
    Statement& Bind(size_t index, Value value) {
        if (parameters_.size() <= index) parameters_.resize(index + 1);
        parameters_[index] = std::move(value);
        return *this;
    }
    void Clear() { parameters_.clear(); }
    int64_t Execute() { return database_->Execute(sql_, parameters_); }
    Rows Query() { return database_->Query(sql_, parameters_); }

private:
    Database* database_;
    std::string sql_;
    std::vector<Value> parameters_;
};

// A transaction for the life of the object: begun at construction, rolled
// back at destruction unless committed.
class Transaction {
public:
    explicit Transaction(Database& database) : database_(&database) { database.Begin(); }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    ~Transaction() {
        if (database_ != nullptr) (void)QDTableRollback(database_->handle());
    }

    // Puts the changes into the file. A commit that fails ends the
    // transaction too, the file as before.
    void Commit() { Ended()->Commit(); }
    void Rollback() { Ended()->Rollback(); }

private:
    Database* Ended() {
        if (database_ == nullptr) {
            throw Error(DBERR_DB_NOT_READY, QD_ENGINE_MISUSE, "the transaction has ended");
        }
        return std::exchange(database_, nullptr);
    }

    Database* database_;
};

}  // namespace qdprojectdb::tables

#endif  // QDPROJECTDB_TABLES_HPP_
