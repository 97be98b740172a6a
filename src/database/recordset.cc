// Recordset wrappers over a connection's database, and the description of
// the fields of a table opened as a snapshot.
#include <cstring>
#include <new>

#include "qdprojectdb/qdprojectdb.hpp"

#include "database/guard.h"

namespace {

namespace engine = qdprojectdb::engine;
using qdprojectdb::database::Guard;

}  // namespace

// --- STFIELDINFORMATION -----------------------------------------------------

STFIELDINFORMATION::STFIELDINFORMATION()
    : fieldCount(0), fieldNames(nullptr), fieldTypes(nullptr) {}

STFIELDINFORMATION::~STFIELDINFORMATION() { Release(); }

void STFIELDINFORMATION::Release() {
    if (fieldNames != nullptr) {
        for (int32_t i = 0; i < fieldCount; ++i) delete[] fieldNames[i];
        delete[] fieldNames;
        fieldNames = nullptr;
    }
    delete[] fieldTypes;
    fieldTypes = nullptr;
    fieldCount = 0;
}

int32_t STFIELDINFORMATION::SetSize(int32_t count) {
    Release();
    if (count < 1) return DBERR_NONE;
    // The arrays are held in 32-bit byte counts on every platform.
    if (static_cast<uint64_t>(count) * sizeof(char*) > UINT32_MAX) return DBERR_NO_MEMORY;
    char** names = new (std::nothrow) char*[static_cast<size_t>(count)]();
    int32_t* types = new (std::nothrow) int32_t[static_cast<size_t>(count)]();
    if (names == nullptr || types == nullptr) {
        delete[] names;
        delete[] types;
        return DBERR_NO_MEMORY;
    }
    // The count is set with the arrays, never ahead of them: the release
    // walks fieldCount entries.
    fieldNames = names;
    fieldTypes = types;
    fieldCount = count;
    return DBERR_NONE;
}

int32_t STFIELDINFORMATION::SetField(int32_t index, const char* name, int32_t type) {
    if (index < 0 || index >= fieldCount) return DBERR_BUFFER_SIZE;
    const char* text = name != nullptr ? name : "";
    size_t length = std::strlen(text);
    char* copy = new (std::nothrow) char[length + 1];
    if (copy == nullptr) return DBERR_NO_MEMORY;
    std::memcpy(copy, text, length + 1);  // copied first: name may be the entry replaced
    delete[] fieldNames[index];
    fieldNames[index] = copy;
    fieldTypes[index] = type;
    return DBERR_NONE;
}

QDFieldInformation::QDFieldInformation() = default;
QDFieldInformation::~QDFieldInformation() = default;

// --- QDDatabaseRecord -------------------------------------------------------

QDDatabaseRecord::QDDatabaseRecord() : openType(0), connection(nullptr), recordset(nullptr) {}

QDDatabaseRecord::~QDDatabaseRecord() {
    if (recordset != nullptr) {
        (void)Close();  // nothing to report to
        delete recordset;
        recordset = nullptr;
    }
}

bool QDDatabaseRecord::IsReady() const {
    if (connection == nullptr || recordset == nullptr) return false;
    engine::Database* database = connection->GetDatabase();
    return database != nullptr && database->IsOpen();
}

int32_t QDDatabaseRecord::Create(QDDatabase* newConnection) {
    if (newConnection == nullptr) return DBERR_DB_NO_RECORDSET;
    engine::Database* database = newConnection->GetDatabase();
    if (database == nullptr || !database->IsOpen()) return DBERR_DB_NOT_OPEN;
    // A second Create never drops an open recordset, nor leaks a closed one.
    if (recordset != nullptr && recordset->IsOpen()) return DBERR_DB_ALREADY_OPEN;
    connection = newConnection;
    delete recordset;
    recordset = nullptr;
    try {
        recordset = new (std::nothrow) engine::Recordset(database);
    } catch (const std::bad_alloc&) {
        recordset = nullptr;
    }
    return recordset != nullptr ? DBERR_NONE : DBERR_DB_NO_RECORDSET;
}

int32_t QDDatabaseRecord::Open(int32_t type, const char* sql, int32_t options) {
    if (!IsReady()) return DBERR_DB_NOT_READY;
    if (recordset->IsOpen()) return DBERR_DB_ALREADY_OPEN;
    return Guard([&] {
        try {
            recordset->Open(type, sql, options);
        } catch (const engine::EngineException& error) {
            qdprojectdb::platform::NoteFailure(error.what());
            return DBERR_DB_RECORDSET_OPEN;
        }
        openType = type;
        return DBERR_NONE;
    });
}

int32_t QDDatabaseRecord::Close() {
    if (!IsReady()) return DBERR_DB_NOT_READY;
    if (!recordset->IsOpen()) return DBERR_DB_RECORDSET_OPEN;
    try {
        recordset->Close();
    } catch (const engine::EngineException& error) {
        qdprojectdb::platform::NoteFailure(error.what());
        return DBERR_DB_RECORDSET_CLOSE;
    }
    return DBERR_NONE;
}

// --- QDDatabaseRecordSnp ----------------------------------------------------

QDDatabaseRecordSnp::QDDatabaseRecordSnp() = default;

// The recordset closes before the field description goes, and both before
// the base releases the recordset object.
QDDatabaseRecordSnp::~QDDatabaseRecordSnp() { (void)Close(); }

int32_t QDDatabaseRecordSnp::OpenTable(QDDatabase* newConnection, const char* tableName) {
    // A failed Create leaves the wrapper not ready, which Open reports.
    (void)Create(newConnection);
    int32_t result = Open(engine::kOpenSnapshot, tableName, engine::kReadOnly);
    if (result != DBERR_NONE) return result;
    return Guard([&] {
        try {
            int16_t count = recordset->GetFieldCount();
            int32_t sized = fieldInformation.SetSize(count);
            if (sized != DBERR_NONE) return sized;
            for (int16_t i = 0; i < count; ++i) {
                engine::FieldInfo info;
                recordset->GetFieldInfo(i, &info, engine::kPrimaryInfo);
                int32_t set = fieldInformation.SetField(i, info.name.c_str(), info.type);
                if (set != DBERR_NONE) return set;
            }
        } catch (const engine::EngineException& error) {
            // An open recordset always describes its fields; should it not,
            // the table counts as not opened.
            qdprojectdb::platform::NoteFailure(error.what());
            return DBERR_DB_RECORDSET_OPEN;
        }
        return DBERR_NONE;
    });
}
