// The exported table objects: a table of a database file in the project
// database folder opened as a snapshot with one call, and its placeholder.
#include <new>

#include "qdprojectdb/qdprojectdb.hpp"

#include "database/guard.h"

using qdprojectdb::database::Guard;

QDDatabaseSnpTable::QDDatabaseSnpTable() : connection(nullptr), record(nullptr) {}

QDDatabaseSnpTable::~QDDatabaseSnpTable() {
    // The snapshot reads the connection's database, so it goes first.
    delete record;
    record = nullptr;
    delete connection;
    connection = nullptr;
}

int32_t QDDatabaseSnpTable::InitDatabaseSnpTable(const char* databaseName, const char* tableName) {
    // Once made, the objects stay until destruction; a second call would
    // replace them without releasing them.
    if (connection != nullptr || record != nullptr) return DBERR_DB_ALREADY_OPEN;
    return Guard([&] {
        connection = new (std::nothrow) QDDatabaseSnp;
        if (connection == nullptr) return DBERR_NO_MEMORY;
        int32_t result = connection->Open(databaseName);
        if (result != DBERR_NONE) return result;
        record = new (std::nothrow) QDDatabaseRecordSnp;
        if (record == nullptr) return DBERR_NO_MEMORY;
        return record->OpenTable(connection, tableName);
    });
}

QDDatabaseTable::QDDatabaseTable() : connection(nullptr), record(nullptr) {}

QDDatabaseTable::~QDDatabaseTable() {
    delete record;
    record = nullptr;
    delete connection;
    connection = nullptr;
}

int32_t QDDatabaseTable::InitDatabaseTable(const char* databaseName, const char* tableName) {
    return DBERR_NONE;
}
