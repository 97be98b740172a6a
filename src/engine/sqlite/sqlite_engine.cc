// The SQLite driver of the engine layer.
//
// Snapshots: each snapshot recordset reads through a connection of its own,
// opened read-only, that begins a transaction and steps its query to the
// first row when the recordset opens. The read transaction it holds from then
// on pins the database as it was at that moment, however long the recordset
// stays open and however often it goes back to the first row; rows are read
// straight from the file as the cursor moves, so memory does not grow with
// the number of rows. Writers on other connections go on in WAL mode, which
// is why databases opened for writing are put into WAL mode (every database
// this library creates is made in it). In a rollback-journal database opened
// read-only, a writer waits for the snapshot to close instead.
#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <sqlite3.h>

#include "engine/engine.h"
#include "engine/sqlite/sqlite_support.h"

namespace qdprojectdb::driver {
namespace {

using engine::EngineException;
using engine::FieldInfo;
using engine::FieldValue;

std::string_view ColumnBytes(sqlite3_stmt* statement, int index, bool text) {
    const void* data = text ? static_cast<const void*>(sqlite3_column_text(statement, index))
                            : sqlite3_column_blob(statement, index);
    int size = sqlite3_column_bytes(statement, index);
    if (data == nullptr || size <= 0) return {};
    return {static_cast<const char*>(data), static_cast<size_t>(size)};
}

class SqliteSnapshot final : public SnapshotCursor {
public:
    // REQUIRES: sql is a query.
    SqliteSnapshot(const std::string& path, const std::string& sql) {
        db_ = OpenConnection(path, SQLITE_OPEN_READONLY);
        // An explicit transaction keeps the read snapshot across resets.
        Exec(db_.get(), "BEGIN");
        statement_ = PrepareOne(db_.get(), sql);
        if (!sqlite3_stmt_readonly(statement_.get())) {
            ThrowEngine(kEngineReadOnly, "a snapshot cannot change the database");
        }
        fields_ = DescribeColumns(db_.get(), statement_.get());
        Step();  // the first step takes the read snapshot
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
            ThrowFrom(db_.get(), code, "cannot read the rows");
        }
    }

    Connection db_;  // declared first: goes last
    Statement statement_;
    std::vector<FieldInfo> fields_;
    bool onRow_ = false;
};

class SqliteDatabase final : public DatabaseDriver {
public:
    SqliteDatabase(std::string path, Connection db) : path_(std::move(path)), db_(std::move(db)) {}

    bool CanUpdate() const override { return sqlite3_db_readonly(db_.get(), "main") == 0; }

    void Execute(const std::string& sql) override { Exec(db_.get(), sql.c_str()); }

    std::vector<engine::TableDefInfo> Tables() override {
        Statement statement = PrepareOne(
            db_.get(), "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY rowid");
        std::vector<engine::TableDefInfo> tables;
        int code;
        while ((code = sqlite3_step(statement.get())) == SQLITE_ROW) {
            engine::TableDefInfo info;
            info.name = std::string(ColumnBytes(statement.get(), 0, true));
            if (info.name.compare(0, 7, "sqlite_") == 0 || info.name == "qd_properties") {
                info.attributes = engine::kSystemObject;
            }
            tables.push_back(std::move(info));
        }
        if (code != SQLITE_DONE) ThrowFrom(db_.get(), code, "cannot list the tables");
        return tables;
    }

    std::unique_ptr<SnapshotCursor> OpenSnapshot(std::string_view source) override {
        // A table name is quoted as an identifier, so it cannot become SQL.
        std::string sql =
            IsQueryText(source) ? std::string(source) : "SELECT * FROM " + QuoteIdentifier(source);
        return std::make_unique<SqliteSnapshot>(path_, sql);
    }

private:
    std::string path_;
    Connection db_;
};

void RemoveCreatedFile(const std::string& path) {
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
        (void)std::remove((path + suffix).c_str());  // best effort: some never existed
    }
}

}  // namespace

void StartEngine() {
    if (CurrentEngineFaults().initialization || sqlite3_initialize() != SQLITE_OK) {
        throw EngineException(EngineException::kEngineInitialization, 0,
                              "the database engine cannot be initialised");
    }
}

// Through SQLite's own file layer: POSIX locks belong to the process, and
// closing any descriptor of a file drops every lock the process holds on it,
// those of open SQLite connections included. SQLite's layer keeps the
// descriptor until those locks are gone.
bool ReadFileStart(const std::string& path, std::string* firstBytes) {
    sqlite3_vfs* vfs = sqlite3_vfs_find(nullptr);
    if (vfs == nullptr) return false;
    std::vector<char> fullPath(static_cast<size_t>(vfs->mxPathname) + 1);
    if (vfs->xFullPathname(vfs, path.c_str(), vfs->mxPathname + 1, fullPath.data()) != SQLITE_OK) {
        return false;
    }
    struct FileNameFree {
        void operator()(char* name) const { sqlite3_free_filename(name); }
    };
    std::unique_ptr<char, FileNameFree> name(
        const_cast<char*>(sqlite3_create_filename(fullPath.data(), "", "", 0, nullptr)));
    if (name == nullptr) return false;

    size_t slots = (static_cast<size_t>(vfs->szOsFile) + sizeof(std::max_align_t) - 1) /
                   sizeof(std::max_align_t);
    auto storage = std::make_unique<std::max_align_t[]>(slots);
    auto* file = reinterpret_cast<sqlite3_file*>(storage.get());
    int flags = 0;
    int code =
        vfs->xOpen(vfs, name.get(), file, SQLITE_OPEN_READONLY | SQLITE_OPEN_MAIN_DB, &flags);
    if (code != SQLITE_OK) {
        if (file->pMethods != nullptr) (void)file->pMethods->xClose(file);
        return false;
    }
    sqlite3_int64 size = 0;
    char buffer[100] = {};
    code = file->pMethods->xFileSize(file, &size);
    int wanted = size < 0 ? 0 : static_cast<int>(std::min<sqlite3_int64>(size, sizeof(buffer)));
    if (code == SQLITE_OK && wanted > 0) code = file->pMethods->xRead(file, buffer, wanted, 0);
    (void)file->pMethods->xClose(file);  // a read-only file: nothing to lose
    if (code != SQLITE_OK) return false;
    firstBytes->assign(buffer, static_cast<size_t>(wanted));
    return true;
}

std::unique_ptr<DatabaseDriver> CreateSqliteDatabase(const std::string& path,
                                                     std::string_view locale, int32_t options) {
    // "x": made here or not at all, so an existing file is never touched.
    std::FILE* made = std::fopen(path.c_str(), "wbx");
    if (made == nullptr) {
        ThrowEngine(kEngineCantOpen, "cannot create " + path + ": " + std::strerror(errno));
    }
    (void)std::fclose(made);  // empty, nothing written yet
    try {
        Connection db = OpenConnection(path, SQLITE_OPEN_READWRITE);
        Exec(db.get(),
             "PRAGMA journal_mode = WAL;"
             "CREATE TABLE qd_properties (name TEXT PRIMARY KEY, value)");
        Statement insert =
            PrepareOne(db.get(), "INSERT INTO qd_properties (name, value) VALUES (?1, ?2)");
        auto record = [&](const char* name, auto bind) {
            (void)sqlite3_reset(insert.get());
            if (sqlite3_bind_text(insert.get(), 1, name, -1, SQLITE_STATIC) != SQLITE_OK ||
                bind() != SQLITE_OK || sqlite3_step(insert.get()) != SQLITE_DONE) {
                ThrowFrom(db.get(), sqlite3_errcode(db.get()), "cannot record the properties");
            }
        };
        record("Locale", [&] {
            return sqlite3_bind_text(insert.get(), 2, locale.data(),
                                     static_cast<int>(locale.size()), SQLITE_TRANSIENT);
        });
        record("Options", [&] { return sqlite3_bind_int(insert.get(), 2, options); });
        insert.reset();
        return std::make_unique<SqliteDatabase>(path, std::move(db));
    } catch (...) {
        RemoveCreatedFile(path);
        throw;
    }
}

std::unique_ptr<DatabaseDriver> OpenSqliteDatabase(const std::string& path, bool readOnly) {
    Connection db = OpenConnection(path, readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE);
    // SQLite reads a file lazily: reading the schema now finds a damaged or
    // truncated file before anyone relies on it.
    Statement probe = PrepareOne(db.get(), "SELECT count(*) FROM sqlite_master");
    int code = sqlite3_step(probe.get());
    if (code != SQLITE_ROW) ThrowFrom(db.get(), code, "cannot read " + path);
    probe.reset();
    if (!readOnly && sqlite3_db_readonly(db.get(), "main") == 0) {
        // So that writers can go on while snapshots read. A file whose mode
        // cannot change now (another connection is reading or writing it)
        // keeps its mode, without waiting; it is still read correctly.
        (void)sqlite3_busy_timeout(db.get(), 0);
        (void)sqlite3_exec(db.get(), "PRAGMA journal_mode = WAL", nullptr, nullptr, nullptr);
        (void)sqlite3_busy_timeout(db.get(), kBusyTimeoutMs);
    }
    return std::make_unique<SqliteDatabase>(path, std::move(db));
}

}  // namespace qdprojectdb::driver
