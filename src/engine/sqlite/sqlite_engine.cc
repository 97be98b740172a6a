// The SQLite driver of the engine layer.
//
// Snapshots: each snapshot recordset reads through a connection of its own
// that begins a transaction and steps its query to the first row when the
// recordset opens. The read transaction it holds from then on pins the
// database as it was at that moment, however long the recordset stays open
// and however often it goes back to the first row; rows are read straight
// from the file as the cursor moves, so memory does not grow with the number
// of rows. In a WAL database (every database this library creates is made in
// WAL mode) writers on other connections go on meanwhile; in a
// rollback-journal database a writer waits for the snapshot to close, since
// its commit would need the file to itself.
//
// Reading never changes a database: an open keeps the journal mode the file
// has, and connections that only read are made with query_only. They are
// still opened for writing where the file allows it, because only such a
// connection removes a WAL database's -wal and -shm files when it is the last
// to close; a read-only connection would leave them behind.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <sqlite3.h>

#include "engine/engine.h"
#include "engine/sqlite/sqlite_support.h"
#include "platform/ascii.h"
#include "platform/env.h"

namespace qdprojectdb::engine::sqlite {
namespace {

// How a database file is handed to SQLite: by its path, or for a file read
// as immutable (see OpenTargetOf) by a URI that says so.
struct OpenTarget {
    std::string path;  // for messages
    std::string name;  // what sqlite3_open_v2 is given
    bool immutable = false;
};

// A connection to target. Without readOnly it is opened for writing where the
// file allows it (SQLite falls back to reading when the file is
// write-protected); with readOnly it also refuses every change (query_only).
// Its statements have the query bounds, *bounds when given.
Connection OpenTargetConnection(const OpenTarget& target, bool readOnly,
                                QueryBounds** bounds = nullptr) {
    int flags = SQLITE_OPEN_NOMUTEX;
    flags |= target.immutable ? SQLITE_OPEN_READONLY | SQLITE_OPEN_URI : SQLITE_OPEN_READWRITE;
    sqlite3* raw = nullptr;
    int code = sqlite3_open_v2(target.name.c_str(), &raw, flags, nullptr);
    Connection db(raw);  // closed on every path, a failed open included
    if (code != SQLITE_OK) ThrowFrom(db.get(), code, "cannot open " + target.path);
    (void)sqlite3_busy_timeout(db.get(), kBusyTimeoutMs);  // only fails on a null handle
    QueryBounds* bound = BindQueryBounds(db.get());
    if (bounds != nullptr) *bounds = bound;
    // A reader's sorts and temporary tables stay in memory, where the heap
    // bound holds them, rather than grow files in the temporary folder.
    if (readOnly) Exec(db.get(), "PRAGMA query_only = 1; PRAGMA temp_store = MEMORY");
    return db;
}

std::string_view ColumnBytes(sqlite3_stmt* statement, int index, bool text) {
    const void* data = text ? static_cast<const void*>(sqlite3_column_text(statement, index))
                            : sqlite3_column_blob(statement, index);
    int size = sqlite3_column_bytes(statement, index);
    if (data == nullptr || size <= 0) return {};
    return {static_cast<const char*>(data), static_cast<size_t>(size)};
}

// Lets a snapshot's query select, read and call the functions reading needs.
int AuthorizeQuery(void*, int action, const char*, const char* function, const char*, const char*) {
    return QueryMayDo(action, function) ? SQLITE_OK : SQLITE_DENY;
}

// A snapshot of a query (REQUIRES: sql is one) through a connection of its
// own: an explicit transaction keeps the read snapshot across resets.
std::unique_ptr<SnapshotCursor> OpenQuerySnapshot(const OpenTarget& target, const std::string& sql,
                                                  ParameterValues parameters) {
    QueryBounds* bounds = nullptr;
    Connection db = OpenTargetConnection(target, true, &bounds);
    Exec(db.get(), "BEGIN");
    // From here on the connection runs the query alone.
    (void)sqlite3_set_authorizer(db.get(), AuthorizeQuery, nullptr);
    Statement statement = PrepareOne(db.get(), sql);
    if (!sqlite3_stmt_readonly(statement.get())) {
        ThrowEngine(kEngineReadOnly, "a snapshot cannot change the database");
    }
    BindParameters(db.get(), statement.get(), parameters);
    return std::make_unique<StatementCursor>(nullptr, std::move(db), bounds, std::move(statement));
}

class SqliteDatabase final : public DatabaseDriver {
public:
    SqliteDatabase(OpenTarget target, Connection db, QueryBounds* bounds, bool readOnly)
        : target_(std::move(target)), db_(std::move(db)), bounds_(bounds), readOnly_(readOnly) {}

    bool CanUpdate() const override {
        return !readOnly_ && sqlite3_db_readonly(db_.get(), "main") == 0;
    }

    int64_t Execute(const std::string& sql, ParameterValues parameters) override {
        const int64_t before = sqlite3_total_changes64(db_.get());
        bounds_->BeginRun();
        if (parameters.count > 0) {
            // Values belong to one statement, so only one is taken.
            Statement statement = PrepareOne(db_.get(), sql);
            BindParameters(db_.get(), statement.get(), parameters);
            Run(statement.get());
        } else {
            // Each statement is prepared after the one before it ran, which
            // may have made its table. One that wants values is refused.
            const char* at = sql.c_str();
            while (at != nullptr && *at != '\0') {
                sqlite3_stmt* raw = nullptr;
                int code = sqlite3_prepare_v2(db_.get(), at, -1, &raw, &at);
                Statement statement(raw);
                if (code != SQLITE_OK)
                    bounds_->ThrowStepFailure(db_.get(), code, "statement failed");
                if (statement == nullptr) continue;  // blanks or a comment
                BindParameters(db_.get(), statement.get(), parameters);
                Run(statement.get());
            }
        }
        return sqlite3_total_changes64(db_.get()) - before;
    }

    // SQLite undoes a failed statement alone inside a transaction, as the
    // host's transaction promises. IMMEDIATE takes the writer's lock at once,
    // so a second writer is told at Begin, not half-way.
    void BeginTransaction() override {
        if (sqlite3_get_autocommit(db_.get()) == 0) {
            ThrowEngine(kEngineMisuse, "a transaction is already under way");
        }
        bounds_->Exec(db_.get(), "BEGIN IMMEDIATE");
    }
    // A commit that fails (busy among them) ends the transaction rolled
    // back, so that the host's transaction always ends at its commit.
    void CommitTransaction() override {
        try {
            EndTransaction("COMMIT");
        } catch (const EngineException&) {
            RollbackTransaction();
            throw;
        }
    }
    void RollbackTransaction() override {
        if (sqlite3_get_autocommit(db_.get()) != 0) return;
        // SQLite ends the transaction whatever it reports.
        (void)sqlite3_exec(db_.get(), "ROLLBACK", nullptr, nullptr, nullptr);
    }

    std::vector<TableDefInfo> Tables() override {
        Statement statement = PrepareOne(
            db_.get(), "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY rowid");
        std::vector<TableDefInfo> tables;
        int code;
        while ((code = sqlite3_step(statement.get())) == SQLITE_ROW) {
            TableDefInfo info;
            info.name = std::string(ColumnBytes(statement.get(), 0, true));
            if (info.name.compare(0, 7, "sqlite_") == 0 || info.name == "qd_properties") {
                info.attributes = kSystemObject;
            }
            tables.push_back(std::move(info));
        }
        if (code != SQLITE_DONE) ThrowFrom(db_.get(), code, "cannot list the tables");
        return tables;
    }

    std::unique_ptr<SnapshotCursor> OpenSnapshot(std::string_view source,
                                                 ParameterValues parameters) override {
        // A table name is quoted as an identifier, so it cannot become SQL.
        std::string sql =
            IsQueryText(source) ? std::string(source) : "SELECT * FROM " + QuoteIdentifier(source);
        return OpenQuerySnapshot(target_, sql, parameters);
    }

    TableSchema Schema(std::string_view table) override {
        return ReadTableSchema(db_.get(), table);
    }

private:
    void Run(sqlite3_stmt* statement) {
        int code;
        while ((code = bounds_->Step(statement)) == SQLITE_ROW) {
        }
        if (code != SQLITE_DONE) bounds_->ThrowStepFailure(db_.get(), code, "statement failed");
    }

    // A failure that SQLite answers by rolling back (a full disk) has ended
    // the transaction already: the end then has nothing left to do.
    void EndTransaction(const char* sql) {
        if (sqlite3_get_autocommit(db_.get()) != 0) return;
        bounds_->Exec(db_.get(), sql);
    }

    OpenTarget target_;
    Connection db_;
    QueryBounds* bounds_;  // db_'s
    bool readOnly_;
};

bool Access(sqlite3_vfs* vfs, const std::string& path, platform::Env& env, int what) {
    int result = 0;
    const std::string name = env.PathForSqlite(path);
    return vfs->xAccess(vfs, name.c_str(), what, &result) == SQLITE_OK && result != 0;
}

// The folder of an engine path, which always holds a separator ("./name" at
// least). Windows takes '/' inside a path as well.
std::string FolderOf(const std::string& path) {
#if defined(_WIN32)
    size_t slash = path.find_last_of("\\/");
#else
    size_t slash = path.find_last_of('/');
#endif
    if (slash == std::string::npos) return ".";
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// "file:PATH?immutable=1", every byte of the path but the plain ones escaped.
std::string ImmutableUri(const std::string& path) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string uri = "file:";
    for (char c : path) {
        const bool plain = platform::IsAsciiLetterOrDigit(c) ||
                           std::string_view("/-._~").find(c) != std::string_view::npos;
        if (plain) {
            uri += c;
        } else {
            uri += '%';
            uri += kHex[static_cast<unsigned char>(c) >> 4];
            uri += kHex[static_cast<unsigned char>(c) & 0x0F];
        }
    }
    return uri + "?immutable=1";
}

// How the database at path is opened: as SQLite opens any file, with its
// locks, so that other connections' writes are seen correctly; as immutable
// (no lock, no WAL index, nothing made beside it) only for a WAL database
// that could not be read otherwise without changing its folder.
//
// A WAL database is read through a WAL index shared in its -shm file, made
// on first use together with a -wal file. Where we may write neither the
// file nor its folder, SQLite cannot make them (the open fails) or makes them
// and cannot remove them again (a write-protected file is opened read-only,
// and only a writer may fold the log back in). If no -wal file exists, no
// connection has the database open now and every committed row is in the
// file itself, so it is read as it stands. That is sound only while nobody
// writes, which is why immutable is never used where we could take part in
// the locking: a writer would have to make the -wal file first, with rights
// to the folder or file that we lack, and only a checkpoint of that writer's
// log during our read could show a snapshot rows newer than its start. A
// database that is being used (its -wal exists) is opened with the locks.
OpenTarget OpenTargetOf(const std::string& path, platform::Env& env) {
    OpenTarget target{path, env.PathForSqlite(path), false};
    sqlite3_vfs* vfs = sqlite3_vfs_find(nullptr);
    std::string firstBytes;
    // Byte 19 is the file format version for writers: 2 in WAL mode.
    if (vfs == nullptr || !ReadFileStart(path, env, &firstBytes) || firstBytes.size() < 20 ||
        firstBytes[19] != 2) {
        return target;
    }
    if (Access(vfs, path + "-wal", env, SQLITE_ACCESS_EXISTS)) return target;
    if (Access(vfs, path, env, SQLITE_ACCESS_READWRITE) &&
        Access(vfs, FolderOf(path), env, SQLITE_ACCESS_READWRITE)) {
        return target;
    }
    target.name = ImmutableUri(target.name);
    target.immutable = true;
    return target;
}

void RemoveCreatedFile(const std::string& path, platform::Env& env) {
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
        env.RemoveFileIfThere(path + suffix);  // some never existed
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
bool ReadFileStart(const std::string& path, platform::Env& env, std::string* firstBytes) {
    sqlite3_vfs* vfs = sqlite3_vfs_find(nullptr);
    if (vfs == nullptr) return false;
    std::vector<char> fullPath(static_cast<size_t>(vfs->mxPathname) + 1);
    const std::string sqlitePath = env.PathForSqlite(path);
    // A path through a symbolic link resolves with SQLITE_OK_SYMLINK, which
    // is success too.
    if ((vfs->xFullPathname(vfs, sqlitePath.c_str(), vfs->mxPathname + 1, fullPath.data()) &
         0xff) != SQLITE_OK) {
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

std::unique_ptr<DatabaseDriver> CreateDatabase(const std::string& path, std::string_view locale,
                                               int32_t options, platform::Env& env) {
    // Made here or not at all, so an existing file is never touched.
    if (platform::Status made = env.CreateEmptyFile("create", path); !made) {
        ThrowEngine(kEngineCantOpen, "cannot create " + made.text());
    }
    try {
        OpenTarget target{path, env.PathForSqlite(path), false};
        QueryBounds* bounds = nullptr;
        Connection db = OpenTargetConnection(target, false, &bounds);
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
        return std::make_unique<SqliteDatabase>(std::move(target), std::move(db), bounds, false);
    } catch (...) {
        RemoveCreatedFile(path, env);
        throw;
    }
}

std::unique_ptr<DatabaseDriver> OpenDatabase(const std::string& path, bool readOnly,
                                             platform::Env& env) {
    OpenTarget target = OpenTargetOf(path, env);
    QueryBounds* bounds = nullptr;
    Connection db = OpenTargetConnection(target, readOnly, &bounds);
    // SQLite reads a file lazily: reading the schema now finds a damaged or
    // truncated file before anyone relies on it. The journal mode stays what
    // the file has.
    Statement probe = PrepareOne(db.get(), "SELECT count(*) FROM sqlite_master");
    int code = sqlite3_step(probe.get());
    if (code != SQLITE_ROW) ThrowFrom(db.get(), code, "cannot read " + path);
    probe.reset();
    return std::make_unique<SqliteDatabase>(std::move(target), std::move(db), bounds, readOnly);
}

}  // namespace qdprojectdb::engine::sqlite
