// The exported table calls: database files read through plain C, for hosts
// in any language. The handles they hand out are numbers kept in a registry
// of live handles, never pointers to objects, so a closed handle, or one
// that was never handed out, is looked up and refused instead of followed,
// and is never mistaken for a newer one. Each call holds its database busy
// for its duration; a second call that meets it from another thread is
// refused, since the engine's objects serve one caller at a time.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "qdprojectdb/qdprojectdb.h"
#include "qdprojectdb/qdprojectdb.hpp"

#include "database/guard.h"
#include "engine/engine.h"
#include "interface/table_handles.h"
#include "platform/failure.h"
#include "platform/path.h"

namespace {

namespace engine = qdprojectdb::engine;
using qdprojectdb::platform::NoteFailure;

using Handle = uintptr_t;

// One open database file with the rows handles opened on it.
struct OpenDatabase {
    engine::Workspace workspace;
    engine::Database database{&workspace};
    bool busy = false;         // a call is working on it or on its rows
    std::vector<Handle> rows;  // its open rows handles
    int32_t tableCount = -1;   // as QDTableCount last read it; -1 before
    int32_t engineCode = 0;    // of the last change call, 0 when it succeeded
};

// The rows of one table or query, and where the caller stands in them.
struct OpenRows {
    explicit OpenRows(OpenDatabase* database) : owner(database), recordset(&database->database) {}
    OpenDatabase* owner;
    engine::Recordset recordset;
    bool started = false;  // QDTableNext was called
    bool onRow = false;    // a current row can be read
    bool failed = false;   // a step failed: no further rows
    std::string failure;   // its cause, given again by every later step
    // QDTableNextRows stepped to the current row but could not hand it out
    // (it did not fit): its next call begins with it.
    bool pending = false;
    int32_t fieldCount = 0;
    // The last value read, so that the bytes of a value asked for after its
    // kind are not read twice.
    uint64_t rowNumber = 0;
    uint64_t cachedRow = 0;
    int32_t cachedIndex = -1;
    engine::FieldValue value;
    // The values of one row for the row calls, kept for their storage.
    std::vector<engine::FieldValue> rowValues;
};

// The live handles. Never destroyed: a host may still call while the
// process ends.
struct Registry {
    // Guards the maps, the counter and the busy flags. It is held for lookups and bookkeeping, not
    // while the engine reads, so a slow read in one database does not hold up calls on another.
    std::mutex mutex;
    Handle lastHandle = 0;
    std::unordered_map<Handle, std::unique_ptr<OpenDatabase>> databases;
    std::unordered_map<Handle, std::unique_ptr<OpenRows>> rows;

    // The caller must hold the mutex; it is not recursive, so taking it again here would not work.
    Handle NextHandle() {
        // Numbers are not reused, so a stale handle finds nothing; 0 stays
        // the null handle.
        do {
            // Databases and rows draw from one counter, so a number is live in at most one map. If
            // a database gets 1 and its rows get 2, passing 2 to QDTableCount finds no database
            // and is refused. Should the counter wrap, 0 and numbers still live are passed over.
            ++lastHandle;
        } while (lastHandle == 0 || databases.count(lastHandle) != 0 ||
                 rows.count(lastHandle) != 0);
        return lastHandle;
    }
};

Registry& TheRegistry() {
    // A local static is initialised once even if two threads arrive together for the first time.
    static Registry* registry = new Registry;
    return *registry;
}

// The pointer is only turned into a number to look up and is never followed, so whatever value a
// host passes can be tested.
Handle HandleOf(const void* pointer) { return reinterpret_cast<Handle>(pointer); }

// Notes why a call was refused and returns its code.
int32_t Refuse(int32_t code, std::string_view call, std::string_view reason) {
    // The note survives because Guard clears it only for DBERR_NONE. Every code passed here must
    // therefore be nonzero, which the callers' if (int32_t refused = ...) tests rely on as well.
    NoteFailure(std::string(call) + ": " + std::string(reason));
    return code;
}

// The database of a handle, held busy for the life of the lease.
class Lease {
public:
    Lease() = default;
    // A copy would clear the busy flag twice, the second time perhaps while another call holds the
    // database.
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    ~Lease() {
        // A lease that was refused never set database_, so it leaves alone the flag that belongs
        // to the call it collided with.
        if (database_ == nullptr) return;
        std::lock_guard<std::mutex> lock(TheRegistry().mutex);
        database_->busy = false;
    }

    // Takes the database handle's database, or the database of a rows
    // handle; 0 or the code that refuses the call.
    int32_t TakeDatabase(const QDTableDatabase* handle, std::string_view call) {
        Registry& registry = TheRegistry();
        std::lock_guard<std::mutex> lock(registry.mutex);
        auto found = registry.databases.find(HandleOf(handle));
        if (handle == nullptr || found == registry.databases.end()) {
            return Refuse(DBERR_DB_NOT_OPEN, call, "not an open database handle");
        }
        // Lookup and marking busy happen under one lock. If the lock were released in between,
        // another thread could close the database before it was marked.
        return Hold(found->second.get(), call);
    }

    int32_t TakeRows(const QDTableRows* handle, std::string_view call) {
        Registry& registry = TheRegistry();
        std::lock_guard<std::mutex> lock(registry.mutex);
        auto found = registry.rows.find(HandleOf(handle));
        if (handle == nullptr || found == registry.rows.end()) {
            return Refuse(DBERR_DB_NOT_OPEN, call, "not an open rows handle");
        }
        rows_ = found->second.get();
        // Rows have no flag of their own: taking them marks the whole database busy, so two
        // threads reading different rows of one database also exclude each other.
        return Hold(rows_->owner, call);
    }

    OpenDatabase& database() const { return *database_; }
    OpenRows& rows() const { return *rows_; }

private:
    int32_t Hold(OpenDatabase* database, std::string_view call) {
        if (database->busy) {
            return Refuse(DBERR_DB_NOT_READY, call, "the handle is in use by another call");
        }
        database->busy = true;
        // Set only after the flag was won, since the destructor takes a non-null database_ to mean
        // that this lease must clear it.
        database_ = database;
        return DBERR_NONE;
    }

    OpenDatabase* database_ = nullptr;
    OpenRows* rows_ = nullptr;
};

// The size protocol of the calls that fill a buffer with bytes: NULL asks
// for the size, otherwise *size is the capacity. A terminator is added when
// terminate is set (and counted in the size).
int32_t DeliverBytes(std::string_view bytes, bool terminate, void* buffer, int32_t* size,
                     std::string_view call) {
    // Computed in 64 bits so that the comparison with INT32_MAX is made before anything is
    // narrowed to the host's 32-bit size.
    const uint64_t needed = bytes.size() + (terminate ? 1 : 0);
    if (needed > static_cast<uint64_t>(INT32_MAX)) {
        *size = INT32_MAX;
        return Refuse(DBERR_BUFFER_SIZE, call, "the value does not fit a 32-bit size");
    }
    if (buffer == nullptr) {
        *size = static_cast<int32_t>(needed);
        return DBERR_NONE;
    }
    // Bytes are delivered whole or not at all. The name "Items" with its terminator needs 6: a
    // capacity of 5 is refused with *size set to 6, and the host can call again with that much
    // room. The sign is tested first because a negative size would convert to a huge unsigned one.
    if (*size < 0 || static_cast<uint64_t>(*size) < needed) {
        *size = static_cast<int32_t>(needed);
        return Refuse(DBERR_BUFFER_SIZE, call, "the buffer is too small");
    }
    // An empty view may hold a null pointer, which memcpy must not be given even for zero bytes.
    if (!bytes.empty()) std::memcpy(buffer, bytes.data(), bytes.size());
    if (terminate) static_cast<char*>(buffer)[bytes.size()] = '\0';
    *size = static_cast<int32_t>(needed);
    return DBERR_NONE;
}

// "no field at index 7". Through the C library: std::to_string would put a
// template static of the standard library among the library's symbols.
std::string NoEntryAt(const char* what, int32_t index) {
    char text[48];
    // The longest text the callers produce, "no table at index -2147483648", has 29 characters and
    // fits. The cast makes the argument match %ld whatever type int32_t is.
    std::snprintf(text, sizeof text, "no %s at index %ld", what, static_cast<long>(index));
    return text;
}

int32_t NoField(int32_t index, std::string_view call) {
    return Refuse(DBERR_BUFFER_SIZE, call, NoEntryAt("field", index));
}

// The value of field index of the current row, read once per row and field.
int32_t CurrentValue(OpenRows& rows, int32_t index, std::string_view call,
                     const engine::FieldValue** value) {
    // The index is judged before the row, so a wrong index is reported as such even when no row is
    // current.
    if (index < 0 || index >= rows.fieldCount) return NoField(index, call);
    if (!rows.onRow) return Refuse(DBERR_DB_NOT_READY, call, "there is no current row");
    // Both the field and the row must match. After QDTableValue has read field 2 of a row,
    // QDTableValueBytes for field 2 reuses the value; once QDTableNext succeeds, rowNumber differs
    // and the field is read afresh.
    if (rows.cachedIndex != index || rows.cachedRow != rows.rowNumber) {
        // Emptied before the read, because a read that throws may leave rows.value half changed;
        // the old index would then vouch for the wrong content.
        rows.cachedIndex = -1;
        try {
            rows.recordset.GetFieldValue(index, &rows.value);
        } catch (const engine::EngineException& error) {
            // A value that cannot be read does not set failed, so the row's other fields and the
            // following rows can still be asked for.
            return Refuse(DBERR_FILE_READ, call, error.what());
        }
        rows.cachedIndex = index;
        rows.cachedRow = rows.rowNumber;
    }
    *value = &rows.value;
    return DBERR_NONE;
}

int32_t KindCode(engine::ValueKind kind) {
    switch (kind) {
        case engine::ValueKind::kNull:
            return QD_VALUE_NULL;
        case engine::ValueKind::kBoolean:
            return QD_VALUE_BOOLEAN;
        case engine::ValueKind::kInteger:
            return QD_VALUE_INTEGER;
        case engine::ValueKind::kCurrency:
            return QD_VALUE_CURRENCY;
        case engine::ValueKind::kDouble:
            return QD_VALUE_DOUBLE;
        case engine::ValueKind::kDate:
            return QD_VALUE_DATE;
        case engine::ValueKind::kText:
            return QD_VALUE_TEXT;
        case engine::ValueKind::kBinary:
            return QD_VALUE_BINARY;
        case engine::ValueKind::kGuid:
            return QD_VALUE_GUID;
        case engine::ValueKind::kDecimal:
            return QD_VALUE_DECIMAL;
    }
    // Reached only by a value outside the enumeration. Leaving out a default label lets compilers
    // that check enum switches point to a kind added later.
    return QD_VALUE_NULL;
}

bool HasBytes(engine::ValueKind kind) {
    // QDTableValue and QDTableValueBytes both use this test, so the size one reports and the bytes
    // the other delivers stay in agreement. A new kind with bytes must be added here.
    return kind == engine::ValueKind::kText || kind == engine::ValueKind::kBinary ||
           kind == engine::ValueKind::kGuid || kind == engine::ValueKind::kDecimal;
}

// The plain text of a decimal ("-12.3400", at most 38 digits) as the value
// it stands for; false for any other text.
bool ParseDecimal(std::string_view text, engine::FieldValue* value) {
    const bool negative = !text.empty() && text[0] == '-';
    if (negative) text.remove_prefix(1);
    uint64_t high = 0;
    uint64_t low = 0;
    int32_t digits = 0;
    int32_t scale = -1;  // digits after the point; -1 before it
    for (char c : text) {
        if (c == '.' && scale < 0 && digits > 0) {
            scale = 0;
            continue;
        }
        if (c < '0' || c > '9' || ++digits > 38) return false;
        if (scale >= 0) ++scale;
        // (high, low) = (high, low) * 10 + digit, in 32-bit halves of low.
        const uint64_t lowHalf = (low & 0xFFFFFFFFu) * 10 + static_cast<uint64_t>(c - '0');
        const uint64_t highHalf = (low >> 32) * 10 + (lowHalf >> 32);
        low = (highHalf << 32) | (lowHalf & 0xFFFFFFFFu);
        high = high * 10 + (highHalf >> 32);
    }
    if (digits == 0 || scale == 0) return false;  // no digits, or none after the point
    value->SetDecimal(negative, high, low, scale < 0 ? 0 : scale);
    return true;
}

// A value record of a host (with the bytes its kind has) as a field value;
// the reason it is refused, or empty.
std::string ValueOfRecord(const STTABLEVALUE& record, const void* bytes,
                          engine::FieldValue* value) {
    const bool hasBytes = record.kind == QD_VALUE_TEXT || record.kind == QD_VALUE_BINARY ||
                          record.kind == QD_VALUE_GUID || record.kind == QD_VALUE_DECIMAL;
    std::string_view data;
    if (hasBytes) {
        if (record.size < 0) return "a negative size";
        if (record.size > 0 && bytes == nullptr) return "no bytes for its size";
        if (record.size > 0)
            data =
                std::string_view(static_cast<const char*>(bytes), static_cast<size_t>(record.size));
    }
    switch (record.kind) {
        case QD_VALUE_NULL:
            value->SetNull();
            return {};
        case QD_VALUE_BOOLEAN:
            value->SetBoolean(record.integer != 0);
            return {};
        case QD_VALUE_INTEGER:
            value->SetInteger(record.integer);
            return {};
        case QD_VALUE_CURRENCY:
            value->SetCurrencyUnits(record.integer);
            return {};
        case QD_VALUE_DOUBLE:
            value->SetDouble(record.real);
            return {};
        case QD_VALUE_DATE:
            value->SetDate(record.real);
            return {};
        case QD_VALUE_TEXT:
            value->SetText(data);
            return {};
        case QD_VALUE_BINARY:
            value->SetBinary(data);
            return {};
        case QD_VALUE_GUID:
            if (data.size() != 16) return "a GUID of other than 16 bytes";
            value->SetGuid(data);
            return {};
        case QD_VALUE_DECIMAL:
            if (!ParseDecimal(data, value)) return "a decimal that is not plain decimal text";
            return {};
        default:
            return "an unknown kind";
    }
}

// Steps to the next row (the first one on the first step), as QDTableNext
// does; *hasRow tells whether there is one.
int32_t StepRows(OpenRows& rows, std::string_view call, bool* hasRow) {
    rows.pending = false;
    if (rows.failed) return Refuse(DBERR_FILE_READ, call, rows.failure);
    try {
        if (!rows.started) {
            rows.started = true;
            rows.onRow = !rows.recordset.IsEOF();
        } else if (rows.onRow) {
            rows.onRow = false;
            rows.recordset.MoveNext();
            rows.onRow = !rows.recordset.IsEOF();
        }
    } catch (const engine::EngineException& error) {
        rows.failed = true;
        rows.onRow = false;
        rows.failure = error.what();
        return Refuse(DBERR_FILE_READ, call, rows.failure);
    }
    ++rows.rowNumber;
    *hasRow = rows.onRow;
    return DBERR_NONE;
}

// The record of a value as QDTableValue gives it; size is its bytes for the
// kinds that have bytes.
STTABLEVALUE RecordOf(const engine::FieldValue& value) {
    STTABLEVALUE out{};
    out.kind = KindCode(value.kind());
    switch (value.kind()) {
        case engine::ValueKind::kBoolean:
        case engine::ValueKind::kInteger:
            out.integer = value.AsInteger();
            break;
        case engine::ValueKind::kCurrency:
            out.integer = value.AsCurrencyUnits();
            break;
        case engine::ValueKind::kDouble:
        case engine::ValueKind::kDate:
            out.real = value.AsDouble();
            break;
        case engine::ValueKind::kDecimal:
            out.integer = value.DecimalScale();
            break;
        default:
            break;
    }
    if (HasBytes(value.kind())) {
        const size_t bytes = value.AsBytes().size();
        out.size = bytes > static_cast<size_t>(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(bytes);
    }
    return out;
}

// Reads every value of the current row into rows.rowValues and the sum of
// their bytes into *bytes; nothing of the caller's is touched yet, so a
// failure or a row that does not fit leaves the caller's buffers as they were.
int32_t ReadCurrentRow(OpenRows& rows, std::string_view call, uint64_t* bytes) {
    if (!rows.onRow) return Refuse(DBERR_DB_NOT_READY, call, "there is no current row");
    if (rows.rowValues.size() != static_cast<size_t>(rows.fieldCount)) {
        rows.rowValues = std::vector<engine::FieldValue>(static_cast<size_t>(rows.fieldCount));
    }
    uint64_t total = 0;
    try {
        for (int32_t i = 0; i < rows.fieldCount; ++i) {
            engine::FieldValue& value = rows.rowValues[static_cast<size_t>(i)];
            rows.recordset.GetFieldValue(i, &value);
            if (HasBytes(value.kind())) total += value.AsBytes().size();
        }
    } catch (const engine::EngineException& error) {
        return Refuse(DBERR_FILE_READ, call, error.what());
    }
    *bytes = total;
    return DBERR_NONE;
}

// Hands out the row ReadCurrentRow read: its records into values, the bytes
// of its values back to back, in field order, into buffer.
void DeliverRow(const OpenRows& rows, STTABLEVALUE* values, char* buffer) {
    for (int32_t i = 0; i < rows.fieldCount; ++i) {
        const engine::FieldValue& value = rows.rowValues[static_cast<size_t>(i)];
        values[i] = RecordOf(value);
        if (!HasBytes(value.kind())) continue;
        const std::string_view bytes(value.AsBytes());
        if (!bytes.empty()) std::memcpy(buffer, bytes.data(), bytes.size());
        buffer += bytes.size();
    }
}

// QDTableRowsOpen with the values of the query's parameters.
int32_t OpenRowsOf(QDTableDatabase* database, const char* source,
                   const std::vector<engine::FieldValue>& parameters, QDTableRows** rows,
                   std::string_view call) {
    Lease lease;
    if (int32_t refused = lease.TakeDatabase(database, call)) return refused;
    if (rows == nullptr) return Refuse(DBERR_BUFFER_SIZE, call, "no place for the handle");
    *rows = nullptr;
    auto opened = std::make_unique<OpenRows>(&lease.database());
    try {
        opened->recordset.Open(engine::kOpenSnapshot, source != nullptr ? source : "",
                               parameters.data(), parameters.size(), engine::kReadOnly);
        opened->fieldCount = opened->recordset.GetFieldCount();
    } catch (const engine::EngineException& error) {
        return Refuse(DBERR_DB_RECORDSET_OPEN, call, error.what());
    }
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    const Handle handle = registry.NextHandle();
    auto entry = registry.rows.emplace(handle, std::move(opened)).first;
    try {
        lease.database().rows.push_back(handle);
    } catch (...) {
        registry.rows.erase(entry);  // every listed handle stays a live one
        throw;
    }
    *rows = reinterpret_cast<QDTableRows*>(handle);
    return DBERR_NONE;
}

// The value records a host gives as the values of a statement's parameters.
int32_t ParametersOf(const STTABLEVALUE* values, const void* const* bytes, int32_t count,
                     std::string_view call, std::vector<engine::FieldValue>* parameters) {
    if (count < 0) return Refuse(DBERR_BUFFER_SIZE, call, "a negative count of values");
    if (count > 0 && values == nullptr) return Refuse(DBERR_BUFFER_SIZE, call, "no values");
    *parameters = std::vector<engine::FieldValue>(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        const std::string refused =
            ValueOfRecord(values[i], bytes != nullptr ? bytes[i] : nullptr, &(*parameters)[i]);
        if (!refused.empty()) {
            return Refuse(DBERR_BUFFER_SIZE, call,
                          "value " + engine::DecimalText(i) + ": " + refused);
        }
    }
    return DBERR_NONE;
}

// Runs one change call of the engine on the handle's database, keeping its
// engine code for QDTableEngineCode: a wrong state is DBERR_DB_NOT_READY,
// every other failure DBERR_WRITE.
template <typename Work>
int32_t Change(QDTableDatabase* database, std::string_view call, Work work) {
    Lease lease;
    if (int32_t refused = lease.TakeDatabase(database, call)) return refused;
    OpenDatabase& open = lease.database();
    open.engineCode = 0;
    try {
        work(open.database);
    } catch (const engine::EngineException& error) {
        open.engineCode = error.engineCode();
        return Refuse(
            error.engineCode() == engine::kEngineMisuse ? DBERR_DB_NOT_READY : DBERR_WRITE, call,
            error.what());
    }
    return DBERR_NONE;
}

// QDTableDatabaseOpen and its writable form.
int32_t OpenDatabaseFile(const char* path, const char* password, bool readOnly,
                         QDTableDatabase** database, std::string_view call) {
    if (database == nullptr) return Refuse(DBERR_BUFFER_SIZE, call, "no place for the handle");
    *database = nullptr;
    const std::string_view secret = password != nullptr ? password : "";
    // The password travels in a connect string, where ';' ends it.
    if (secret.find(';') != std::string_view::npos) {
        return Refuse(DBERR_DB_OPEN, call, "a password cannot hold ';'");
    }
    auto opened = std::make_unique<OpenDatabase>();
    try {
        opened->workspace.Open(nullptr);
    } catch (const engine::EngineException& error) {
        NoteFailure(error.what());
        return error.libraryError() == engine::EngineException::kEngineInitialization
                   ? DBERR_DB_ENGINE
                   : DBERR_DB_WORKSPACE;
    }
    const std::string nativePath = qdprojectdb::platform::ToNativePath(path != nullptr ? path : "");
    // The engine names a database's lock file and journal beside it by the
    // library's separator. Where '/' is not one (Windows, which takes either),
    // a host's '/' would put them elsewhere, and a second writer or a reader
    // would not find them: it becomes the separator. '/' is never the trail
    // byte of a double-byte character.
    std::string openPath = nativePath;
    if (!qdprojectdb::platform::IsPathSeparator('/')) {
        for (char& c : openPath) {
            if (c == '/') c = '\\';
        }
    }
    const std::string connect = secret.empty() ? "" : ";PWD=" + std::string(secret);
    try {
        opened->database.Open(openPath.c_str(), false, readOnly, connect.c_str());
    } catch (const engine::EngineException& error) {
        // The engine's cause names the file where it knows it, and it is
        // named as the host spelt it; the path goes first only where the
        // cause does not name it.
        std::string cause = error.what();
        const size_t named = cause.find(openPath);
        if (named == std::string::npos) {
            cause = nativePath + ": " + cause;
        } else {
            cause.replace(named, openPath.size(), nativePath);
        }
        NoteFailure(cause);
        return DBERR_DB_OPEN;
    }
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    const Handle handle = registry.NextHandle();
    registry.databases.emplace(handle, std::move(opened));
    *database = reinterpret_cast<QDTableDatabase*>(handle);
    return DBERR_NONE;
}

}  // namespace

extern "C" {

QDPROJECTDB_API int32_t QDPROJECTDB_CALL QDTableDatabaseOpen(const char* path, const char* password,
                                                             QDTableDatabase** database) {
    return qdprojectdb::database::Guard([&]() -> int32_t {
        return OpenDatabaseFile(path, password, true, database, "QDTableDatabaseOpen");
    });
}

QDPROJECTDB_API int32_t QDPROJECTDB_CALL QDTableDatabaseOpenWritable(const char* path,
                                                                     const char* password,
                                                                     QDTableDatabase** database) {
    return qdprojectdb::database::Guard([&]() -> int32_t {
        return OpenDatabaseFile(path, password, false, database, "QDTableDatabaseOpenWritable");
    });
}

QDPROJECTDB_API int32_t QDPROJECTDB_CALL QDTableDatabaseClose(QDTableDatabase* database) {
    constexpr std::string_view kCall = "QDTableDatabaseClose";
    return qdprojectdb::database::Guard([&]() -> int32_t {
        std::unique_ptr<OpenDatabase> closing;
        std::vector<std::unique_ptr<OpenRows>> closingRows;
        {
            Registry& registry = TheRegistry();
            std::lock_guard<std::mutex> lock(registry.mutex);
            auto found = registry.databases.find(HandleOf(database));
            if (database == nullptr || found == registry.databases.end()) {
                return Refuse(DBERR_DB_NOT_OPEN, kCall, "not an open database handle");
            }
            if (found->second->busy) {
                return Refuse(DBERR_DB_NOT_READY, kCall, "the handle is in use by another call");
            }
            closingRows.reserve(found->second->rows.size());
            for (Handle rows : found->second->rows) {
                auto row = registry.rows.find(rows);
                if (row == registry.rows.end()) continue;
                closingRows.push_back(std::move(row->second));
                registry.rows.erase(row);
            }
            closing = std::move(found->second);
            registry.databases.erase(found);
        }
        // Out of every other caller's reach now: the recordsets go before
        // the database they read.
        closingRows.clear();
        closing.reset();
        return DBERR_NONE;
    });
}

QDPROJECTDB_API int32_t QDPROJECTDB_CALL QDTableCount(QDTableDatabase* database, int32_t* count) {
    constexpr std::string_view kCall = "QDTableCount";
    return qdprojectdb::database::Guard([&]() -> int32_t {
        Lease lease;
        if (int32_t refused = lease.TakeDatabase(database, kCall)) return refused;
        if (count == nullptr) return Refuse(DBERR_BUFFER_SIZE, kCall, "no place for the count");
        try {
            lease.database().tableCount = lease.database().database.GetTableDefCount();
        } catch (const engine::EngineException& error) {
            return Refuse(DBERR_FILE_READ, kCall, error.what());
        }
        *count = lease.database().tableCount;
        return DBERR_NONE;
    });
}

QDPROJECTDB_API int32_t QDPROJECTDB_CALL QDTableInfo(QDTableDatabase* database, int32_t index,
                                                     char* name, int32_t* size, int32_t* system) {
    constexpr std::string_view kCall = "QDTableInfo";
    return qdprojectdb::database::Guard([&]() -> int32_t {
        Lease lease;
        if (int32_t refused = lease.TakeDatabase(database, kCall)) return refused;
        if (size == nullptr) return Refuse(DBERR_BUFFER_SIZE, kCall, "no place for the size");
        OpenDatabase& open = lease.database();
        engine::TableDefInfo info;
        try {
            if (open.tableCount < 0) open.tableCount = open.database.GetTableDefCount();
            if (index < 0 || index >= open.tableCount) {
                return Refuse(DBERR_BUFFER_SIZE, kCall, NoEntryAt("table", index));
            }
            open.database.GetTableDefInfo(index, &info);
        } catch (const engine::EngineException& error) {
            return Refuse(DBERR_FILE_READ, kCall, error.what());
        }
        if (int32_t result = DeliverBytes(info.name, true, name, size, kCall)) return result;
        if (system != nullptr) {
            *system = (info.attributes & engine::kSystemObject) == engine::kSystemObject ? 1 : 0;
        }
        return DBERR_NONE;
    });
}

QDPROJECTDB_API int32_t QDPROJECTDB_CALL QDTableRowsOpen(QDTableDatabase* database,
                                                         const char* source, QDTableRows** rows) {
    return qdprojectdb::database::Guard(
        [&]() -> int32_t { return OpenRowsOf(database, source, {}, rows, "QDTableRowsOpen"); });
}

QDPROJECTDB_API int32_t QDPROJECTDB_CALL QDTableRowsOpenWith(QDTableDatabase* database,
                                                             const char* source,
                                                             const STTABLEVALUE* values,
                                                             const void* const* bytes,
                                                             int32_t count, QDTableRows** rows) {
    constexpr std::string_view kCall = "QDTableRowsOpenWith";
    return qdprojectdb::database::Guard([&]() -> int32_t {
        if (rows != nullptr) *rows = nullptr;
        std::vector<engine::FieldValue> parameters;
        if (int32_t refused = ParametersOf(values, bytes, count, kCall, &parameters)) {
            return refused;
        }
        return OpenRowsOf(database, source, parameters, rows, kCall);
    });
}

QDPROJECTDB_API int32_t QDPROJECTDB_CALL QDTableExecute(QDTableDatabase* database, const char* sql,
                                                        const STTABLEVALUE* values,
                                                        const void* const* bytes, int32_t count,
                                                        int64_t* changed) {
    constexpr std::string_view kCall = "QDTableExecute";
    return qdprojectdb::database::Guard([&]() -> int32_t {
        if (changed != nullptr) *changed = 0;
        std::vector<engine::FieldValue> parameters;
        if (int32_t refused = ParametersOf(values, bytes, count, kCall, &parameters)) {
            return refused;
        }
        return Change(database, kCall, [&](engine::Database& open) {
            open.Execute(sql != nullptr ? sql : "", parameters.data(), parameters.size());
            if (changed != nullptr) *changed = open.RecordsAffected();
        });
    });
}

QDPROJECTDB_API int32_t QDPROJECTDB_CALL QDTableBegin(QDTableDatabase* database) {
    return qdprojectdb::database::Guard([&]() -> int32_t {
        return Change(database, "QDTableBegin", [](engine::Database& open) { open.BeginTrans(); });
    });
}

QDPROJECTDB_API int32_t QDPROJECTDB_CALL QDTableCommit(QDTableDatabase* database) {
    return qdprojectdb::database::Guard([&]() -> int32_t {
        return Change(database, "QDTableCommit",
                      [](engine::Database& open) { open.CommitTrans(); });
    });
}

QDPROJECTDB_API int32_t QDPROJECTDB_CALL QDTableRollback(QDTableDatabase* database) {
    return qdprojectdb::database::Guard([&]() -> int32_t {
        return Change(database, "QDTableRollback", [](engine::Database& open) { open.Rollback(); });
    });
}

QDPROJECTDB_API int32_t QDPROJECTDB_CALL QDTableEngineCode(QDTableDatabase* database,
                                                           int32_t* code) {
    constexpr std::string_view kCall = "QDTableEngineCode";
    return qdprojectdb::database::Guard([&]() -> int32_t {
        Lease lease;
        if (int32_t refused = lease.TakeDatabase(database, kCall)) return refused;
        if (code == nullptr) return Refuse(DBERR_BUFFER_SIZE, kCall, "no place for the code");
        *code = lease.database().engineCode;
        return DBERR_NONE;
    });
}

QDPROJECTDB_API int32_t QDPROJECTDB_CALL QDTableRowsClose(QDTableRows* rows) {
    constexpr std::string_view kCall = "QDTableRowsClose";
    return qdprojectdb::database::Guard([&]() -> int32_t {
        std::unique_ptr<OpenRows> closing;
        Lease lease;
        if (int32_t refused = lease.TakeRows(rows, kCall)) return refused;
        {
            Registry& registry = TheRegistry();
            std::lock_guard<std::mutex> lock(registry.mutex);
            auto found = registry.rows.find(HandleOf(rows));
            std::vector<Handle>& list = lease.database().rows;
            for (auto it = list.begin(); it != list.end(); ++it) {
                if (*it == found->first) {
                    list.erase(it);
                    break;
                }
            }
            closing = std::move(found->second);
            registry.rows.erase(found);
        }
        closing.reset();  // while the lease still keeps the database busy
        return DBERR_NONE;
    });
}

QDPROJECTDB_API int32_t QDPROJECTDB_CALL QDTableFieldCount(QDTableRows* rows, int32_t* count) {
    constexpr std::string_view kCall = "QDTableFieldCount";
    return qdprojectdb::database::Guard([&]() -> int32_t {
        Lease lease;
        if (int32_t refused = lease.TakeRows(rows, kCall)) return refused;
        if (count == nullptr) return Refuse(DBERR_BUFFER_SIZE, kCall, "no place for the count");
        *count = lease.rows().fieldCount;
        return DBERR_NONE;
    });
}

QDPROJECTDB_API int32_t QDPROJECTDB_CALL QDTableFieldInfo(QDTableRows* rows, int32_t index,
                                                          char* name, int32_t* size, int32_t* type,
                                                          int32_t* fieldSize) {
    constexpr std::string_view kCall = "QDTableFieldInfo";
    return qdprojectdb::database::Guard([&]() -> int32_t {
        Lease lease;
        if (int32_t refused = lease.TakeRows(rows, kCall)) return refused;
        if (size == nullptr) return Refuse(DBERR_BUFFER_SIZE, kCall, "no place for the size");
        OpenRows& open = lease.rows();
        if (index < 0 || index >= open.fieldCount) return NoField(index, kCall);
        engine::FieldInfo info;
        try {
            open.recordset.GetFieldInfo(index, &info, engine::kPrimaryInfo);
        } catch (const engine::EngineException& error) {
            return Refuse(DBERR_FILE_READ, kCall, error.what());
        }
        if (int32_t result = DeliverBytes(info.name, true, name, size, kCall)) return result;
        if (type != nullptr) *type = info.type;
        if (fieldSize != nullptr) *fieldSize = info.size;
        return DBERR_NONE;
    });
}

QDPROJECTDB_API int32_t QDPROJECTDB_CALL QDTableNext(QDTableRows* rows, int32_t* hasRow) {
    constexpr std::string_view kCall = "QDTableNext";
    return qdprojectdb::database::Guard([&]() -> int32_t {
        Lease lease;
        if (int32_t refused = lease.TakeRows(rows, kCall)) return refused;
        if (hasRow == nullptr) return Refuse(DBERR_BUFFER_SIZE, kCall, "no place for the answer");
        bool onRow = false;
        if (int32_t result = StepRows(lease.rows(), kCall, &onRow)) return result;
        *hasRow = onRow ? 1 : 0;
        return DBERR_NONE;
    });
}

QDPROJECTDB_API int32_t QDPROJECTDB_CALL QDTableValue(QDTableRows* rows, int32_t index,
                                                      STTABLEVALUE* value) {
    constexpr std::string_view kCall = "QDTableValue";
    return qdprojectdb::database::Guard([&]() -> int32_t {
        Lease lease;
        if (int32_t refused = lease.TakeRows(rows, kCall)) return refused;
        if (value == nullptr) return Refuse(DBERR_BUFFER_SIZE, kCall, "no place for the value");
        const engine::FieldValue* current = nullptr;
        if (int32_t result = CurrentValue(lease.rows(), index, kCall, &current)) return result;
        *value = RecordOf(*current);
        return DBERR_NONE;
    });
}

QDPROJECTDB_API int32_t QDPROJECTDB_CALL QDTableValueBytes(QDTableRows* rows, int32_t index,
                                                           void* buffer, int32_t* size) {
    constexpr std::string_view kCall = "QDTableValueBytes";
    return qdprojectdb::database::Guard([&]() -> int32_t {
        Lease lease;
        if (int32_t refused = lease.TakeRows(rows, kCall)) return refused;
        if (size == nullptr) return Refuse(DBERR_BUFFER_SIZE, kCall, "no place for the size");
        const engine::FieldValue* current = nullptr;
        if (int32_t result = CurrentValue(lease.rows(), index, kCall, &current)) return result;
        const std::string_view bytes =
            HasBytes(current->kind()) ? std::string_view(current->AsBytes()) : std::string_view();
        return DeliverBytes(bytes, false, buffer, size, kCall);
    });
}

QDPROJECTDB_API int32_t QDPROJECTDB_CALL QDTableRow(QDTableRows* rows, STTABLEVALUE* values,
                                                    int32_t count, void* buffer, int32_t* size) {
    constexpr std::string_view kCall = "QDTableRow";
    return qdprojectdb::database::Guard([&]() -> int32_t {
        Lease lease;
        if (int32_t refused = lease.TakeRows(rows, kCall)) return refused;
        if (size == nullptr) return Refuse(DBERR_BUFFER_SIZE, kCall, "no place for the size");
        OpenRows& open = lease.rows();
        if (buffer != nullptr && (values == nullptr || count < open.fieldCount)) {
            return Refuse(DBERR_BUFFER_SIZE, kCall, "fewer value records than fields");
        }
        uint64_t bytes = 0;
        if (int32_t result = ReadCurrentRow(open, kCall, &bytes)) return result;
        if (bytes > static_cast<uint64_t>(INT32_MAX)) {
            *size = INT32_MAX;
            return Refuse(DBERR_BUFFER_SIZE, kCall, "the row's bytes do not fit a 32-bit size");
        }
        const auto needed = static_cast<int32_t>(bytes);
        if (buffer == nullptr) {
            *size = needed;
            return DBERR_NONE;
        }
        if (*size < needed) {
            *size = needed;
            return Refuse(DBERR_BUFFER_SIZE, kCall, "the buffer is too small");
        }
        DeliverRow(open, values, static_cast<char*>(buffer));
        *size = needed;
        return DBERR_NONE;
    });
}

QDPROJECTDB_API int32_t QDPROJECTDB_CALL QDTableNextRows(QDTableRows* rows, int32_t maxRows,
                                                         STTABLEVALUE* values, void* buffer,
                                                         int32_t* size, int32_t* rowsFilled) {
    constexpr std::string_view kCall = "QDTableNextRows";
    return qdprojectdb::database::Guard([&]() -> int32_t {
        Lease lease;
        if (int32_t refused = lease.TakeRows(rows, kCall)) return refused;
        if (size == nullptr || rowsFilled == nullptr) {
            return Refuse(DBERR_BUFFER_SIZE, kCall, "no place for the size or the count");
        }
        *rowsFilled = 0;
        if (maxRows < 1 || values == nullptr) {
            return Refuse(DBERR_BUFFER_SIZE, kCall, "no value records for a row");
        }
        if (*size < 0 || (buffer == nullptr && *size != 0)) {
            return Refuse(DBERR_BUFFER_SIZE, kCall, "a capacity without a buffer");
        }
        OpenRows& open = lease.rows();
        const int32_t capacity = *size;
        int32_t used = 0;
        int32_t filled = 0;
        while (filled < maxRows) {
            // A failure after rows were filled ends the batch short; the next
            // call meets it again and reports it.
            if (!open.pending) {
                bool onRow = false;
                const int32_t stepped = StepRows(open, kCall, &onRow);
                if (stepped != DBERR_NONE && filled == 0) return stepped;
                if (stepped != DBERR_NONE || !onRow) break;
                open.pending = true;
            }
            uint64_t bytes = 0;
            const int32_t read = ReadCurrentRow(open, kCall, &bytes);
            if (read != DBERR_NONE && filled == 0) return read;
            if (read != DBERR_NONE) break;
            if (bytes > static_cast<uint64_t>(capacity - used)) {
                if (filled > 0) break;
                *size = bytes > static_cast<uint64_t>(INT32_MAX) ? INT32_MAX
                                                                 : static_cast<int32_t>(bytes);
                return Refuse(DBERR_BUFFER_SIZE, kCall, "the buffer is too small for the next row");
            }
            DeliverRow(open, values + static_cast<ptrdiff_t>(filled) * open.fieldCount,
                       static_cast<char*>(buffer) + used);
            used += static_cast<int32_t>(bytes);
            open.pending = false;
            ++filled;
        }
        *size = used;
        *rowsFilled = filled;
        return DBERR_NONE;
    });
}

QDPROJECTDB_API int32_t QDPROJECTDB_CALL QDSetQueryLimits(int64_t steps, int32_t milliseconds,
                                                          int32_t valueBytes, int64_t heapBytes) {
    qdprojectdb::engine::sqlite::QueryLimits limits;
    limits.steps = steps;
    limits.milliseconds = milliseconds;
    limits.valueBytes = valueBytes;
    limits.heapBytes = heapBytes;
    return qdprojectdb::engine::sqlite::SetQueryLimits(limits) ? 0 : -1;
}

QDPROJECTDB_API int32_t QDPROJECTDB_CALL QDGetQueryLimits(int64_t* steps, int32_t* milliseconds,
                                                          int32_t* valueBytes, int64_t* heapBytes) {
    const qdprojectdb::engine::sqlite::QueryLimits limits =
        qdprojectdb::engine::sqlite::CurrentQueryLimits();
    if (steps != nullptr) *steps = limits.steps;
    if (milliseconds != nullptr) *milliseconds = limits.milliseconds;
    if (valueBytes != nullptr) *valueBytes = limits.valueBytes;
    if (heapBytes != nullptr) *heapBytes = limits.heapBytes;
    return 0;
}

}  // extern "C"

namespace qdprojectdb::interface {

int32_t WithTableDatabase(QDTableDatabase* handle, std::string_view call,
                          const std::function<int32_t(engine::Database&)>& work) {
    Lease lease;
    if (int32_t refused = lease.TakeDatabase(handle, call)) return refused;
    return work(lease.database().database);
}

int32_t DeliverTableBytes(std::string_view bytes, bool terminate, void* buffer, int32_t* size,
                          std::string_view call) {
    return DeliverBytes(bytes, terminate, buffer, size, call);
}

int32_t RefuseTableCall(int32_t code, std::string_view call, std::string_view reason) {
    return Refuse(code, call, reason);
}

}  // namespace qdprojectdb::interface
