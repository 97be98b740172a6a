// The public workspace, database and recordset objects and the engine
// exception: their state, the rules of their use, and what they ask of the
// drivers.
#include <algorithm>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/engine.h"
#include "engine/jet/jet_rows.h"
#include "engine/sql/jet_dialect.h"
#include "platform/ascii.h"
#include "platform/env.h"
#include "platform/path.h"

namespace qdprojectdb::engine {
namespace {

using platform::EqualNoCaseAscii;

[[noreturn]] void ThrowNotOpen(const char* what) {
    throw EngineException(EngineException::kObjectNotOpen, 0, std::string(what) + " is not open");
}

[[noreturn]] void ThrowMisuse(const char* what) {
    throw EngineException(EngineException::kNoLibraryError, kEngineMisuse, what);
}

// SQLite reads a file name that begins with "file:" as a URI, and ":memory:"
// as a private in-memory database. "./" in front of a name relative to the
// current folder keeps it a plain file. A path that is absolute by the
// system's rule, begins at a root, or begins with a drive ("C:x" on Windows,
// a plain name on POSIX) can be neither and goes as it is. An empty name
// would open a private temporary database.
std::string EnginePath(const char* path) {
    if (path == nullptr || *path == '\0') {
        throw EngineException(EngineException::kNoLibraryError, kEngineCantOpen,
                              "no database file name");
    }
    const std::string_view given(path);
    // Both separators begin at a root wherever the system takes the path:
    // Windows, too, reads "/x" as the root of the current drive.
    if (platform::IsAbsolutePath(given) || given[0] == '\\' || given[0] == '/' ||
        (given.size() >= 2 && given[1] == ':')) {
        return path;
    }
    return std::string("./") + path;
}

// The password of a connect string ";PWD=secret" (keys without regard to
// case, other parts ignored); empty when none is given.
std::string PasswordOf(std::string_view connect) {
    while (!connect.empty()) {
        size_t end = connect.find(';');
        std::string_view part = connect.substr(0, end);
        connect = end == std::string_view::npos ? std::string_view() : connect.substr(end + 1);
        size_t equals = part.find('=');
        if (equals == std::string_view::npos) continue;
        std::string_view key = part.substr(0, equals);
        while (!key.empty() && key.front() == ' ') key.remove_prefix(1);
        while (!key.empty() && key.back() == ' ') key.remove_suffix(1);
        if (EqualNoCaseAscii(key, "PWD")) return std::string(part.substr(equals + 1));
    }
    return {};
}

// The objects know each other so that closing or destroying one closes what
// was made on it, and no object is left pointing at one that is gone.
//
// Lists of the objects made on another one. Their element types are local to
// this file, so that the lists' code stays out of the exported symbols.
struct DatabaseLink {
    Database* database;
};
struct RecordsetLink {
    Recordset* recordset;
};

}  // namespace

struct Workspace::Impl {
    bool open = false;
    std::vector<DatabaseLink> databases;  // made on this workspace, not owned
};

struct Database::Impl {
    Workspace* workspace = nullptr;          // null: the default one
    platform::Env* env = nullptr;            // what the drivers reach the files through
    std::unique_ptr<DatabaseDriver> driver;  // null while closed
    std::string name;
    std::string connect;
    std::vector<RecordsetLink> recordsets;  // made on this database, not owned
    std::vector<TableDefInfo> tables;       // as GetTableDefCount last saw them
    int64_t recordsAffected = 0;            // by the last Execute
    bool inTransaction = false;             // BeginTrans without its end yet

    void RequireOpen() const {
        if (driver == nullptr) ThrowNotOpen("the database");
    }
    void RequireUpdatable() const {
        RequireOpen();
        if (!driver->CanUpdate()) {
            throw EngineException(EngineException::kNoLibraryError, kEngineReadOnly,
                                  driver->ReadOnlyCause());
        }
    }
    // A database connects only while closed, on an open workspace.
    void RequireCanConnect() const {
        if (driver != nullptr) ThrowMisuse("the database is already open");
        if (workspace != nullptr && !workspace->IsOpen()) ThrowNotOpen("the workspace");
        if (workspace == nullptr) sqlite::StartEngine();
    }
};

struct Recordset::Impl {
    Database* database = nullptr;            // null once the database is gone
    std::unique_ptr<SnapshotCursor> cursor;  // null while closed
    DynasetCursor* dynaset = nullptr;        // cursor, when it is a dynaset
    // The cursor's batch, when it reads its rows so: the current row is then
    // batchRow of it, walked here without a call to the cursor per row.
    const jet::RowBatch* batch = nullptr;
    size_t batchRow = 0;
    size_t fieldCount = 0;  // of the open cursor
    int32_t type = 0;
    int32_t options = 0;
    bool bof = true;
    bool eof = true;
    // A record being added or edited: its values until Update or CancelUpdate.
    enum class Editing { kNone, kAdd, kEdit };
    Editing editing = Editing::kNone;
    RowValues edited;

    const SnapshotCursor& Open() const {
        if (cursor == nullptr) ThrowNotOpen("the recordset");
        return *cursor;
    }
    int IndexOf(const char* name) const {
        const auto& fields = Open().Fields();
        std::string_view wanted = name != nullptr ? name : "";
        for (size_t i = 0; i < fields.size(); ++i) {
            if (EqualNoCaseAscii(fields[i].name, wanted)) return static_cast<int>(i);
        }
        throw EngineException(EngineException::kNoLibraryError, kEngineError,
                              "no field named " + std::string(wanted));
    }
    void CheckIndex(int index) const {
        Open();
        if (index < 0 || static_cast<size_t>(index) >= fieldCount) {
            throw EngineException(EngineException::kNoLibraryError, kEngineError,
                                  "no field at index " + DecimalText(index));
        }
    }
    // The dynaset to change, refusing a snapshot and a dynaset on a
    // database that cannot be updated.
    DynasetCursor& Changeable() const {
        Open();
        if (dynaset == nullptr) {
            throw EngineException(EngineException::kNoLibraryError, kEngineReadOnly,
                                  "a snapshot cannot be changed");
        }
        if (database == nullptr || !database->CanUpdate()) {
            throw EngineException(EngineException::kNoLibraryError, kEngineReadOnly,
                                  database != nullptr ? database->impl_->driver->ReadOnlyCause()
                                                      : "the database is gone");
        }
        return *dynaset;
    }
    void RequireRecord() const {
        if (bof || eof) ThrowMisuse("no current record");
    }
    void RequireEditing() const {
        if (editing == Editing::kNone) ThrowMisuse("no AddNew or Edit is under way");
    }
    void Reset() {
        cursor.reset();
        dynaset = nullptr;
        batch = nullptr;
        bof = eof = true;
        editing = Editing::kNone;
        edited.clear();
    }
};

// --- EngineException ------------------------------------------------------

EngineException::EngineException(int32_t libraryError, int32_t engineCode, std::string message)
    : libraryError_(libraryError), engineCode_(engineCode), message_(std::move(message)) {}

EngineException::~EngineException() = default;

const char* EngineException::what() const noexcept { return message_.c_str(); }

// --- Workspace --------------------------------------------------------------

Workspace::Workspace() : impl_(std::make_unique<Impl>()) {}

Workspace::~Workspace() {
    for (const DatabaseLink& link : impl_->databases) {
        link.database->Close();
        link.database->impl_->workspace = nullptr;
    }
}

void Workspace::Open(const char* name) {
    if (impl_->open) ThrowMisuse("the workspace is already open");
    if (name != nullptr && *name != '\0') {
        throw EngineException(EngineException::kNoLibraryError, kEngineError,
                              std::string("no workspace named ") + name);
    }
    sqlite::StartEngine();
    impl_->open = true;
}

void Workspace::Close() {
    if (!impl_->open) return;
    for (const DatabaseLink& link : impl_->databases) link.database->Close();
    impl_->open = false;
    if (CurrentEngineFaults().workspaceClose) {
        throw EngineException(EngineException::kNoLibraryError, kEngineError,
                              "the workspace failed to close");
    }
}

bool Workspace::IsOpen() const { return impl_->open; }

// --- Database ---------------------------------------------------------------

Database::Database(Workspace* workspace) : Database(workspace, platform::Env::Default()) {}

Database::Database(Workspace* workspace, platform::Env& env) : impl_(std::make_unique<Impl>()) {
    impl_->workspace = workspace;
    impl_->env = &env;
    if (workspace != nullptr) workspace->impl_->databases.push_back(DatabaseLink{this});
}

Database::~Database() {
    Close();
    for (const RecordsetLink& link : impl_->recordsets) link.recordset->impl_->database = nullptr;
    if (impl_->workspace != nullptr) {
        auto& list = impl_->workspace->impl_->databases;
        list.erase(
            std::remove_if(list.begin(), list.end(),
                           [this](const DatabaseLink& link) { return link.database == this; }),
            list.end());
    }
}

void Database::Create(const char* path, const char* locale, int32_t options) {
    impl_->RequireCanConnect();
    std::string enginePath = EnginePath(path);
    // Every database this library makes is a SQLite file.
    impl_->driver =
        sqlite::CreateDatabase(enginePath, locale != nullptr ? locale : "", options, *impl_->env);
    impl_->name = path;
    impl_->connect.clear();
}

void Database::Open(const char* path, bool exclusive, bool readOnly, const char* connect) {
    impl_->RequireCanConnect();
    if (exclusive) {
        // Snapshots read through connections of their own, which an exclusive
        // hold on the file would lock out.
        throw EngineException(EngineException::kNoLibraryError, kEngineCantOpen,
                              "exclusive opens are not supported");
    }
    std::string enginePath = EnginePath(path);
    std::string connectText = connect != nullptr ? connect : "";
    impl_->driver = OpenDriver(enginePath, readOnly, PasswordOf(connectText), *impl_->env);
    impl_->name = path;
    impl_->connect = std::move(connectText);
}

void Database::Close() {
    for (const RecordsetLink& link : impl_->recordsets) link.recordset->impl_->Reset();
    impl_->driver.reset();  // an open transaction is rolled back with it
    impl_->inTransaction = false;
    impl_->tables.clear();
}

bool Database::IsOpen() const { return impl_->driver != nullptr; }

std::string Database::GetName() const { return impl_->name; }

std::string Database::GetConnect() const { return impl_->connect; }

bool Database::CanUpdate() const { return impl_->driver != nullptr && impl_->driver->CanUpdate(); }

void Database::Execute(const char* sql) { Execute(sql, nullptr, 0); }

void Database::Execute(const char* sql, const FieldValue* parameters, size_t count) {
    impl_->RequireUpdatable();
    impl_->recordsAffected = 0;
    const sql::Translation translated = sql::TranslateJetSql(sql != nullptr ? sql : "");
    impl_->recordsAffected = impl_->driver->Execute(
        translated.sql,
        sql::BoundValues(translated, parameters, parameters != nullptr ? count : 0));
}

void Database::BeginTrans() {
    impl_->RequireUpdatable();
    if (impl_->inTransaction) ThrowMisuse("a transaction is already under way");
    impl_->driver->BeginTransaction();
    impl_->inTransaction = true;
}

void Database::CommitTrans() {
    impl_->RequireOpen();
    if (!impl_->inTransaction) ThrowMisuse("no transaction is under way");
    // A commit that fails has ended the transaction too, the file as before.
    impl_->inTransaction = false;
    impl_->driver->CommitTransaction();
}

void Database::Rollback() {
    impl_->RequireOpen();
    if (!impl_->inTransaction) ThrowMisuse("no transaction is under way");
    impl_->inTransaction = false;
    impl_->driver->RollbackTransaction();
}

bool Database::InTransaction() const { return impl_->driver != nullptr && impl_->inTransaction; }

int64_t Database::RecordsAffected() const { return impl_->recordsAffected; }

int16_t Database::GetTableDefCount() {
    impl_->RequireOpen();
    impl_->tables = impl_->driver->Tables();
    return static_cast<int16_t>(
        std::min<size_t>(impl_->tables.size(), std::numeric_limits<int16_t>::max()));
}

void Database::GetTableDefInfo(int index, TableDefInfo* info, int32_t level) {
    impl_->RequireOpen();
    if (impl_->tables.empty()) impl_->tables = impl_->driver->Tables();
    if (index < 0 || static_cast<size_t>(index) >= impl_->tables.size() || info == nullptr) {
        throw EngineException(EngineException::kNoLibraryError, kEngineError,
                              "no table at that index");
    }
    *info = impl_->tables[static_cast<size_t>(index)];
}

void Database::GetTableSchema(const char* table, TableSchema* schema) {
    impl_->RequireOpen();
    if (schema == nullptr) ThrowMisuse("no place for the schema");
    *schema = impl_->driver->Schema(table != nullptr ? table : "");
}

// --- Recordset --------------------------------------------------------------

Recordset::Recordset(Database* database) : impl_(std::make_unique<Impl>()) {
    impl_->database = database;
    if (database != nullptr) database->impl_->recordsets.push_back(RecordsetLink{this});
}

Recordset::~Recordset() {
    impl_->cursor.reset();
    if (impl_->database != nullptr) {
        auto& list = impl_->database->impl_->recordsets;
        list.erase(
            std::remove_if(list.begin(), list.end(),
                           [this](const RecordsetLink& link) { return link.recordset == this; }),
            list.end());
    }
}

void Recordset::Open(int32_t type, const char* source, int32_t options) {
    Open(type, source, nullptr, 0, options);
}

void Recordset::Open(int32_t type, const char* source, const FieldValue* parameters, size_t count,
                     int32_t options) {
    if (impl_->cursor != nullptr) ThrowMisuse("the recordset is already open");
    if (impl_->database == nullptr || !impl_->database->IsOpen()) ThrowNotOpen("the database");
    DatabaseDriver& driver = *impl_->database->impl_->driver;
    std::string_view from = source != nullptr ? source : "";
    // SQL as hosts write it (Jet's dialect) goes to the driver as SQLite's;
    // a PARAMETERS declaration's names take the values given, in order.
    sql::Translation translated;
    if (sql::IsJetStatementText(from)) {
        translated = sql::TranslateJetSql(from);
        from = translated.sql;
    }
    if (count != 0 && (type != kOpenSnapshot || !IsQueryText(from))) {
        throw EngineException(EngineException::kNoLibraryError, kEngineRange,
                              "a table takes no parameters; only a query (SELECT, WITH or "
                              "VALUES) has them");
    }
    if (type == kOpenDynaset) {
        std::unique_ptr<DynasetCursor> dynaset = driver.OpenDynaset(from);
        impl_->dynaset = dynaset.get();
        impl_->cursor = std::move(dynaset);
    } else if (type == kOpenSnapshot) {
        try {
            impl_->cursor = driver.OpenSnapshot(
                from, sql::BoundValues(translated, parameters, parameters != nullptr ? count : 0));
        } catch (const EngineException& error) {
            // Text that was no table's name either: say what it is, not that
            // no table has that name.
            const std::string_view verb = StatementVerb(from);
            if (error.engineCode() != kEngineError || IsQueryText(from) || verb.empty()) throw;
            throw EngineException(
                EngineException::kNoLibraryError, kEngineReadOnly,
                std::string(verb) +
                    (driver.CanUpdate()
                         ? " statements are not run by a recordset: Execute runs them (rows "
                           "come from a SELECT, WITH or VALUES query, or a table)"
                         : " statements are not run: the database is opened to read it only "
                           "(rows come from a SELECT, WITH or VALUES query, or a table)"));
        }
    } else {
        throw EngineException(EngineException::kNoLibraryError, kEngineError,
                              "only snapshot and dynaset recordsets are supported");
    }
    impl_->fieldCount = impl_->cursor->Fields().size();
    impl_->batch = impl_->cursor->Batch(&impl_->batchRow);
    impl_->type = type;
    impl_->options = options;
    impl_->bof = impl_->eof = !impl_->cursor->OnRow();
}

void Recordset::Close() {
    if (impl_->cursor == nullptr) return;
    impl_->Reset();
    if (CurrentEngineFaults().recordsetClose) {
        throw EngineException(EngineException::kNoLibraryError, kEngineError,
                              "the recordset failed to close");
    }
}

bool Recordset::IsOpen() const { return impl_->cursor != nullptr; }

bool Recordset::CanUpdate() const {
    return impl_->dynaset != nullptr && impl_->database != nullptr && impl_->database->CanUpdate();
}

int16_t Recordset::GetFieldCount() const {
    return static_cast<int16_t>(impl_->Open().Fields().size());
}

void Recordset::GetFieldInfo(int index, FieldInfo* info, int32_t level) const {
    impl_->CheckIndex(index);
    if (info == nullptr) ThrowMisuse("no field information record");
    // Every level gets the primary information: the engine keeps no more.
    *info = impl_->Open().Fields()[static_cast<size_t>(index)];
}

void Recordset::GetFieldInfo(const char* name, FieldInfo* info, int32_t level) const {
    GetFieldInfo(impl_->IndexOf(name), info, level);
}

bool Recordset::IsBOF() const {
    impl_->Open();
    return impl_->bof;
}

bool Recordset::IsEOF() const {
    impl_->Open();
    return impl_->eof;
}

void Recordset::MoveFirst() {
    impl_->Open();
    impl_->editing = Impl::Editing::kNone;  // moving drops a record being edited
    impl_->cursor->First();
    impl_->batchRow = 0;
    impl_->bof = impl_->eof = !impl_->cursor->OnRow();
}

void Recordset::MoveNext() {
    impl_->Open();
    if (impl_->eof) ThrowMisuse("no current record");
    impl_->editing = Impl::Editing::kNone;
    impl_->bof = false;
    if (impl_->batch == nullptr) {
        impl_->cursor->Next();
        impl_->eof = !impl_->cursor->OnRow();
    } else if (++impl_->batchRow == impl_->batch->size()) {
        impl_->eof = true;  // a failed step leaves no row to read
        impl_->batchRow = 0;
        impl_->eof = !impl_->cursor->NextBatch();
    }
}

void Recordset::GetFieldValue(int index, FieldValue* value) const {
    impl_->CheckIndex(index);
    if (value == nullptr) ThrowMisuse("no value to fill");
    if (impl_->editing != Impl::Editing::kNone) {
        *value = impl_->edited[static_cast<size_t>(index)].value;
        return;
    }
    impl_->RequireRecord();
    if (impl_->batch != nullptr) {
        impl_->batch->ReadField(impl_->batchRow, static_cast<size_t>(index), value);
    } else {
        impl_->cursor->Read(index, value);
    }
}

void Recordset::GetFieldValue(const char* name, FieldValue* value) const {
    GetFieldValue(impl_->IndexOf(name), value);
}

FieldValue Recordset::GetFieldValue(int index) const {
    FieldValue value;
    GetFieldValue(index, &value);
    return value;
}

FieldValue Recordset::GetFieldValue(const char* name) const {
    FieldValue value;
    GetFieldValue(name, &value);
    return value;
}

void Recordset::AddNew() {
    impl_->Changeable();
    impl_->edited.assign(impl_->fieldCount, HeldValue());
    impl_->editing = Impl::Editing::kAdd;
}

void Recordset::Edit() {
    impl_->Changeable();
    impl_->RequireRecord();
    // Fields that SetFieldValue leaves alone keep their stored values.
    RowValues values(impl_->fieldCount);
    for (size_t i = 0; i < values.size(); ++i) {
        impl_->cursor->Read(static_cast<int>(i), &values[i].value);
        values[i].unchanged = true;
    }
    impl_->edited = std::move(values);
    impl_->editing = Impl::Editing::kEdit;
}

void Recordset::Update() {
    DynasetCursor& dynaset = impl_->Changeable();
    impl_->RequireEditing();
    // A failure keeps the record being edited, for another Update or CancelUpdate.
    if (impl_->editing == Impl::Editing::kAdd) {
        dynaset.Insert(impl_->edited);
    } else {
        dynaset.UpdateCurrent(impl_->edited);
    }
    impl_->editing = Impl::Editing::kNone;
    impl_->edited.clear();
}

void Recordset::CancelUpdate() {
    impl_->Changeable();
    impl_->RequireEditing();
    impl_->editing = Impl::Editing::kNone;
    impl_->edited.clear();
}

void Recordset::Delete() {
    DynasetCursor& dynaset = impl_->Changeable();
    impl_->RequireRecord();
    impl_->editing = Impl::Editing::kNone;
    dynaset.DeleteCurrent();
}

void Recordset::SetFieldValue(int index, const FieldValue& value) {
    impl_->Changeable();
    impl_->CheckIndex(index);
    impl_->RequireEditing();
    impl_->edited[static_cast<size_t>(index)] = HeldValue{value, false};
}

void Recordset::SetFieldValue(const char* name, const FieldValue& value) {
    SetFieldValue(impl_->IndexOf(name), value);
}

void Recordset::SetFieldValueNull(int index) { SetFieldValue(index, FieldValue()); }
void Recordset::SetFieldValueNull(const char* name) { SetFieldValue(name, FieldValue()); }

}  // namespace qdprojectdb::engine
