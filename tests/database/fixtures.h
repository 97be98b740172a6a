// Database fixtures of the database suites: files made by this engine, files
// made by hand with SQLite as another program would make them, a second
// connection that writes, and switches for the engine's failures.
#ifndef QDPROJECTDB_TESTS_DATABASE_FIXTURES_H_
#define QDPROJECTDB_TESTS_DATABASE_FIXTURES_H_

#include <string>
#include <string_view>

#include <sqlite3.h>

#include "qdprojectdb/qdprojectdb.hpp"

#include "engine/engine.h"
#include "testutil/temp_folder.h"

namespace qdprojectdb::testing {

constexpr char kLocale[] = ";LANGID=0x0409;CP=1252;COUNTRY=0";

// A database made by this engine at path, then sql run on it.
inline void MakeDatabase(const std::string& path, const std::string& sql = "") {
    engine::Database database;
    database.Create(path.c_str(), kLocale, 0x20);
    if (!sql.empty()) database.Execute(sql.c_str());
}

// Runs sql on path through a connection of SQLite's own that does not wait
// for locks, as another program would; the file is made when missing, in
// SQLite's default rollback-journal mode. Returns SQLite's code.
inline int RunOther(const std::string& path, const std::string& sql) {
    sqlite3* db = nullptr;
    int code =
        sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (code == SQLITE_OK) code = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return code;
}

// The first bytes of a file of the product's existing Jet databases, padded
// to one page: what the engine recognises them by.
inline std::string JetFileBytes() {
    std::string bytes("\x00\x01\x00\x00Standard Jet DB\x00\x01\x00\x00\x00", 24);
    bytes.resize(4096, '\x5a');
    return bytes;
}

// Engine failures for the life of the object.
class ScopedEngineFaults {
public:
    explicit ScopedEngineFaults(const engine::EngineFaults& faults) {
        engine::SetEngineFaultsForTesting(faults);
    }
    ScopedEngineFaults(const ScopedEngineFaults&) = delete;
    ScopedEngineFaults& operator=(const ScopedEngineFaults&) = delete;
    ~ScopedEngineFaults() { engine::SetEngineFaultsForTesting({}); }
};

inline engine::EngineFaults InitializationFails() {
    engine::EngineFaults faults;
    faults.initialization = true;
    return faults;
}

inline engine::EngineFaults WorkspaceCloseFails() {
    engine::EngineFaults faults;
    faults.workspaceClose = true;
    return faults;
}

inline engine::EngineFaults RecordsetCloseFails() {
    engine::EngineFaults faults;
    faults.recordsetClose = true;
    return faults;
}

}  // namespace qdprojectdb::testing

#endif  // QDPROJECTDB_TESTS_DATABASE_FIXTURES_H_
