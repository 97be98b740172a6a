// qdprojectdb: the exported classes, for hosts that link against the library
// directly. The C functions of qdprojectdb.h forward to the members of
// QDDatabaseProject unchanged.
#ifndef QDPROJECTDB_QDPROJECTDB_HPP_
#define QDPROJECTDB_QDPROJECTDB_HPP_

#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "qdprojectdb/qdprojectdb.h"

class QDDatabase;
class QDDatabaseApplicationProject;

namespace qdprojectdb::platform {
class Env;  // the library's platform interface; hosts never need one
}  // namespace qdprojectdb::platform

// ---------------------------------------------------------------------------
// The database engine: a workspace, databases in it, and read-only snapshot
// recordsets over their tables. Hosts reach these objects through the public
// fields of the table objects below and read rows with them.
//
// Every failure raises EngineException. A workspace with the databases and
// recordsets made on it serves one caller at a time; objects made apart from
// each other may be used from separate threads.
// ---------------------------------------------------------------------------
namespace qdprojectdb::engine {

// Field data type codes, as FieldInfo::type and STFIELDINFORMATION::fieldTypes
// report them.
constexpr int16_t kTypeBoolean = 1;
constexpr int16_t kTypeByte = 2;
constexpr int16_t kTypeInteger = 3;   // 16-bit
constexpr int16_t kTypeLong = 4;      // 32-bit
constexpr int16_t kTypeCurrency = 5;  // 64-bit, in ten-thousandths
constexpr int16_t kTypeSingle = 6;
constexpr int16_t kTypeDouble = 7;
constexpr int16_t kTypeDate = 8;  // days since 1899-12-30, time as the fraction
constexpr int16_t kTypeBinary = 9;
constexpr int16_t kTypeText = 10;
constexpr int16_t kTypeLongBinary = 11;
constexpr int16_t kTypeMemo = 12;
constexpr int16_t kTypeGuid = 15;
constexpr int16_t kTypeBigInt = 16;
constexpr int16_t kTypeDecimal = 20;  // exact, up to 28 digits and more

// FieldInfo::attributes bits.
constexpr int32_t kFixedField = 0x01;
constexpr int32_t kVariableField = 0x02;
constexpr int32_t kAutoIncrField = 0x10;

// TableDefInfo::attributes bit of the engine's own tables.
constexpr int32_t kSystemObject = static_cast<int32_t>(0x80000002u);

// Recordset::Open type and options, and the level of GetFieldInfo.
constexpr int32_t kOpenDynaset = 2;
constexpr int32_t kOpenSnapshot = 4;
constexpr int32_t kReadOnly = 4;
constexpr int32_t kPrimaryInfo = 1;  // name, type, size, attributes

// A failure of the engine. libraryError() is the class library's number for
// it: kEngineInitialization when the engine cannot be started, kObjectNotOpen
// when an object is used before it is open, 0 for every error the engine
// itself reports; engineCode() then tells which (SQLite's primary result codes:
// 1 bad SQL or a missing table or field, 7 the memory bound reached, 8 a
// change refused, 9 a query stopped at its step or time bound, 11 a damaged
// file, 14 a file that cannot be opened or created, 18 a value longer than
// the length bound, 21 a wrong state such as no current record, 23 a
// database password missing or wrong, 25 parameters that do not match a
// query's, 26 a file that is no database of this
// engine; QDSetQueryLimits sets the bounds).
class QDPROJECTDB_API EngineException : public std::exception {
public:
    static constexpr int32_t kNoLibraryError = 0;
    static constexpr int32_t kEngineInitialization = 2000;
    static constexpr int32_t kObjectNotOpen = 2004;

    EngineException(int32_t libraryError, int32_t engineCode, std::string message);
    ~EngineException() override;

    int32_t libraryError() const noexcept { return libraryError_; }
    int32_t engineCode() const noexcept { return engineCode_; }
    const char* what() const noexcept override;

private:
    int32_t libraryError_;
    int32_t engineCode_;
    std::string message_;
};

// The kind of value a FieldValue holds.
enum class ValueKind : uint8_t {
    kNull,
    kBoolean,
    kInteger,   // every integer type, BigInt included
    kCurrency,  // ten-thousandths in a 64-bit integer
    kDouble,    // Single and Double
    kDate,      // days since 1899-12-30 in a double, time as the fraction
    kText,      // bytes as stored, in the process's code page
    kBinary,
    kGuid,     // 16 bytes, first three groups little-endian
    kDecimal,  // an exact decimal number: its plain text, and its scale
};

// One field value of the current record, of any field type.
class QDPROJECTDB_API FieldValue {
public:
    FieldValue() = default;  // null

    ValueKind kind() const { return kind_; }
    bool IsNull() const { return kind_ == ValueKind::kNull; }

    // Boolean, integer and currency (whole units, truncated) as an integer;
    // double and date truncated towards zero; 0 for other kinds.
    int64_t AsInteger() const;
    // Every numeric kind, date and currency included; 0 for other kinds.
    double AsDouble() const;
    bool AsBoolean() const { return AsDouble() != 0.0; }
    // Currency in ten-thousandths; other numeric kinds scaled; 0 otherwise.
    int64_t AsCurrencyUnits() const;
    // The bytes of text, binary and GUID values, and the plain text of a
    // decimal ("-12345.6789"); empty for other kinds.
    const std::string& AsBytes() const { return bytes_; }
    // The digits after the decimal point of a decimal value; 0 otherwise.
    int32_t DecimalScale() const {
        return kind_ == ValueKind::kDecimal ? static_cast<int32_t>(integer_) : 0;
    }
    // The value as text: empty for null, True/False, decimal numbers,
    // currency with four decimals, decimals with their scale's digits, dates
    // as YYYY-MM-DD HH:MM:SS, binary in hexadecimal, GUIDs as
    // {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}.
    std::string ToString() const;
    // The same text appended to *text: a caller that formats many values
    // reuses one string's room.
    void AppendText(std::string* text) const;

    // Inline: the engine sets one value per field of every record it reads.
    void SetNull() { Set(ValueKind::kNull); }
    void SetBoolean(bool value) {
        Set(ValueKind::kBoolean);
        integer_ = value ? 1 : 0;
    }
    void SetInteger(int64_t value) {
        Set(ValueKind::kInteger);
        integer_ = value;
    }
    void SetCurrencyUnits(int64_t units) {
        Set(ValueKind::kCurrency);
        integer_ = units;
    }
    void SetDouble(double value) {
        Set(ValueKind::kDouble);
        real_ = value;
    }
    void SetDate(double days) {
        Set(ValueKind::kDate);
        real_ = days;
    }
    void SetText(std::string_view text) { SetBytes(ValueKind::kText, text); }
    void SetBinary(std::string_view bytes) { SetBytes(ValueKind::kBinary, bytes); }
    // Other lengths than 16 make it a binary value.
    void SetGuid(std::string_view sixteenBytes) {
        SetBytes(sixteenBytes.size() == 16 ? ValueKind::kGuid : ValueKind::kBinary, sixteenBytes);
    }
    // The decimal (negative ? -1 : 1) * magnitude / 10^scale, the 128-bit
    // magnitude given as its high and low halves. Kept exact.
    void SetDecimal(bool negative, uint64_t magnitudeHigh, uint64_t magnitudeLow, int32_t scale);

private:
    // The storage of bytes is kept for the next value that needs it.
    void Set(ValueKind kind) {
        kind_ = kind;
        bytes_.clear();
    }
    void SetBytes(ValueKind kind, std::string_view bytes) {
        kind_ = kind;
        bytes_.assign(bytes.data(), bytes.size());
    }

    ValueKind kind_ = ValueKind::kNull;
    int64_t integer_ = 0;  // boolean, integer, currency units, decimal scale
    double real_ = 0.0;    // double, date
    std::string bytes_;    // text, binary, GUID, decimal text
};

// The description of one field, as Recordset::GetFieldInfo fills it.
struct FieldInfo {
    std::string name;
    int16_t type = 0;        // kTypeBoolean ... kTypeBigInt
    int32_t size = 0;        // bytes of fixed types, characters of Text, 0 for long types
    int32_t attributes = 0;  // kFixedField, kVariableField, kAutoIncrField
};

// The description of one table, as Database::GetTableDefInfo fills it.
struct TableDefInfo {
    std::string name;
    int32_t attributes = 0;  // kSystemObject for the engine's own tables
};

// One field of a table as the table's definition holds it.
struct FieldSchema {
    std::string name;
    int16_t type = 0;          // kTypeBoolean ... kTypeDecimal, as FieldInfo::type
    int32_t size = 0;          // as FieldInfo::size
    int32_t precision = 0;     // digits of a Decimal (or a declared NUMERIC(p,s)); else 0
    int32_t scale = 0;         // digits after the point of the same; else 0
    bool autoNumber = false;   // the engine numbers new rows
    bool required = false;     // NOT NULL (see TableSchema::fieldPropertiesRead)
    bool hasDefault = false;   // defaultValue holds the field's default
    std::string defaultValue;  // the default as SQL text, as the file keeps it
    std::string declaredType;  // a SQLite file's declared type as written; empty for Jet
};

// One key field of an index, in key order.
struct IndexFieldSchema {
    std::string name;
    bool descending = false;
};

// One index of a table as the table's definition holds it.
struct IndexSchema {
    std::string name;
    std::vector<IndexFieldSchema> fields;
    bool unique = false;       // its own flag, or a primary key
    bool primary = false;      // the table's primary key
    bool ignoreNulls = false;  // rows whose key is all null have no entry
    bool required = false;     // a null key is refused
};

// A table's definition, as Database::GetTableSchema reads it.
struct TableSchema {
    std::string name;
    std::vector<FieldSchema> fields;  // in the definition's order
    std::vector<IndexSchema> indexes;
    // Whether required and the defaults were read. A Jet file keeps them in
    // the column properties of the table's catalog row: false when those
    // cannot be read, and every field then says not required and no default.
    bool fieldPropertiesRead = true;
};

class Database;
class Recordset;

// The engine's working context. Databases made on it are closed when it closes.
class QDPROJECTDB_API Workspace {
public:
    Workspace();
    Workspace(const Workspace&) = delete;
    Workspace& operator=(const Workspace&) = delete;
    ~Workspace();  // closes quietly; databases on it stay usable objects, closed

    // Opens the default workspace (name null or empty; other names are
    // unknown). Starts the engine when needed: kEngineInitialization when it
    // cannot be started.
    void Open(const char* name = nullptr);
    // Closes every database of the workspace, then the workspace.
    void Close();
    bool IsOpen() const;

private:
    friend class Database;
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// One database file. A null workspace means the default one.
class QDPROJECTDB_API Database {
public:
    explicit Database(Workspace* workspace = nullptr);
    // The same reading Jet files through env (tests).
    Database(Workspace* workspace, qdprojectdb::platform::Env& env);
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;
    ~Database();  // closes quietly; recordsets on it stay usable objects, closed

    // Creates a new database file and opens it for reading and writing. Fails
    // when the file exists (engineCode 14), leaving it untouched. The locale
    // (";LANGID=0x0409;CP=1252;COUNTRY=0") and options (0x20) are recorded in
    // the table qd_properties of the new file; the engine itself keeps text as
    // the bytes it is given, in whatever code page the caller uses.
    void Create(const char* path, const char* locale, int32_t options);
    // Opens an existing database file, shared. The connect string is empty or
    // ";PWD=password". Files are recognised by their first bytes: SQLite files
    // carry no password, so any password is accepted; Jet files (the existing
    // projects' databases) can be changed unless readOnly (rows only: see
    // Execute and Recordset), and one with a database password opens only
    // with it (engineCode 23). Exclusive opens are not supported
    // and fail. A file of another engine, a file that is no database, a
    // damaged one and anything but a regular file fail (engineCode 26, 11 or
    // 14).
    void Open(const char* path, bool exclusive = false, bool readOnly = false,
              const char* connect = "");
    // Closes every recordset on the database, then the file. Never fails.
    void Close();
    bool IsOpen() const;

    // The path it was opened with, and the connect string.
    std::string GetName() const;
    std::string GetConnect() const;
    // False for databases opened read-only (or on a read-only file).
    bool CanUpdate() const;
    // Runs SQL statements that change the database (tables, rows). Refused on
    // a database that cannot be updated. On a Jet file: one INSERT, UPDATE or
    // DELETE, all or nothing; CREATE, ALTER and DROP are refused (engineCode
    // 8).
    void Execute(const char* sql);
    // The same for one statement with parameters ('?' in order), bound as
    // values, never put into its text (engineCode 25 when they do not match).
    void Execute(const char* sql, const FieldValue* parameters, size_t count);
    // A transaction around several Execute calls, committed or rolled back
    // as a whole; refused on a database that cannot be updated (engineCode
    // 8). A second BeginTrans, or CommitTrans or Rollback without one, is
    // engineCode 21. A statement that fails inside it is undone alone; the
    // transaction goes on.
    void BeginTrans();
    void CommitTrans();
    void Rollback();
    bool InTransaction() const;
    // The rows the last Execute inserted, updated or deleted (0 after one
    // that failed).
    int64_t RecordsAffected() const;

    // The tables of the database, in the order they were made.
    int16_t GetTableDefCount();
    void GetTableDefInfo(int index, TableDefInfo* info, int32_t level = kPrimaryInfo);
    // The definition of a table (name compared without regard to ASCII
    // case): fields and indexes. Fails (engineCode 1) for a missing table.
    void GetTableSchema(const char* table, TableSchema* schema);

private:
    friend class Workspace;
    friend class Recordset;
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The rows of a table or of an SQL query. A snapshot (kOpenSnapshot) is
// read-only: it shows the rows as they were when it opened, whatever other
// connections write afterwards, and refuses every change. A dynaset
// (kOpenDynaset, on one table of a Jet file) changes the rows: AddNew or
// Edit, SetFieldValue, then Update (or CancelUpdate), and Delete.
class QDPROJECTDB_API Recordset {
public:
    explicit Recordset(Database* database);
    Recordset(const Recordset&) = delete;
    Recordset& operator=(const Recordset&) = delete;
    ~Recordset();

    // Opens the rows of source: an SQL query (one statement that changes
    // nothing) when it begins with the word SELECT, WITH or VALUES followed by
    // more, otherwise a table or view name, taken literally. Snapshots
    // (kOpenSnapshot) and dynasets on a table of a Jet file (kOpenDynaset)
    // are supported; other types fail (engineCode 1). Options are recorded,
    // a snapshot being read-only whatever they say. Positioned on the first
    // record; IsBOF and IsEOF are both true when there is none.
    void Open(int32_t type, const char* source, int32_t options = kReadOnly);
    // The same for a query with parameters ('?', '?NNN', ':name'; SQLite's
    // forms): parameters[0 .. count - 1] are their values in order, bound as
    // values and never put into the text. A table name takes none; a count
    // that differs from the query's parameters fails (engineCode 25).
    void Open(int32_t type, const char* source, const FieldValue* parameters, size_t count,
              int32_t options = kReadOnly);
    // Closes the recordset; closing a closed one does nothing.
    void Close();
    bool IsOpen() const;
    // True for a dynaset on a database that can be updated; false for a
    // snapshot.
    bool CanUpdate() const;

    int16_t GetFieldCount() const;
    void GetFieldInfo(int index, FieldInfo* info, int32_t level = kPrimaryInfo) const;
    void GetFieldInfo(const char* name, FieldInfo* info, int32_t level = kPrimaryInfo) const;

    bool IsBOF() const;
    bool IsEOF() const;
    // Back to the first record (no failure when there is none).
    void MoveFirst();
    // The next record; at the last one IsEOF becomes true. Fails at EOF.
    void MoveNext();

    // The value of a field of the current record; fails without one. Names
    // compare without regard to ASCII case. The forms with an output reuse
    // its storage, which suits loops over many records.
    FieldValue GetFieldValue(int index) const;
    FieldValue GetFieldValue(const char* name) const;
    void GetFieldValue(int index, FieldValue* value) const;
    void GetFieldValue(const char* name, FieldValue* value) const;

    // Changes, on a dynaset: AddNew starts a new record (every field null,
    // an autonumber filled by Update), Edit a change of the current one;
    // SetFieldValue sets fields of it, and GetFieldValue reads them, until
    // Update writes the record (all or nothing, at once) or CancelUpdate
    // drops it. A record added comes after the others; the current record
    // stays where it was. Delete removes the current record at once; it
    // reads as deleted until the recordset moves. A snapshot refuses each
    // (engineCode 8), and so does a dynaset that cannot be updated.
    void AddNew();
    void Edit();
    void Update();
    void CancelUpdate();
    void Delete();
    void SetFieldValue(int index, const FieldValue& value);
    void SetFieldValue(const char* name, const FieldValue& value);
    void SetFieldValueNull(int index);
    void SetFieldValueNull(const char* name);

private:
    friend class Database;
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace qdprojectdb::engine

// Splits a data path ("Parameter!Body!DATA1.MPM") into its tokens and tells
// its form: an SQL statement, a list of tokens, or a single token. Works on
// bytes; blanks are space and tab, the separator is '!'.
class QDPROJECTDB_API QDStringSIL {
public:
    static constexpr int32_t kTextSize = 513;  // 511 bytes of text at most, and the NUL
    static constexpr int32_t kMaxTokens = 100;
    static constexpr int32_t kTokenSize = 256;  // a token holds at most 255 bytes

    QDStringSIL();
    // Compares the first word through env (the default one for QDStringSIL()).
    explicit QDStringSIL(qdprojectdb::platform::Env& env);
    QDStringSIL(const QDStringSIL& other);
    QDStringSIL& operator=(const QDStringSIL& other);
    virtual ~QDStringSIL();

    // Prepares the analysis of text (NULL is empty). Returns SIL_OK, or
    // SIL_TOO_LONG for 512 bytes or more, which leaves the text empty.
    int32_t Create(const char* text);
    // Returns SIL_OK with the form, the token count and a pointer to the first
    // token; SIL_TOO_LONG when a token reaches 256 bytes; SIL_TOO_MANY_TOKENS
    // at a 101st token (the first 100 stay stored); DBERR_NO_MEMORY when a
    // token cannot be stored. After SIL_FORM_SQL, count and tokens are not
    // written; after a failure, nothing is. NULL outputs are not written.
    // The tokens live in this object: read them while it lives, before the
    // next analysis. Entries beyond the count keep what an earlier analysis
    // on this object stored.
    int32_t LexicalAnalyze(int32_t* form, int32_t* count, std::string** tokens);

private:
    int32_t CheckSQL();
    int32_t FrontBlankOff();
    char GetChar();
    int32_t GetString(char delimiter, int32_t maximum, char* output);
    int32_t GetToken(int32_t maximum, char* output);
    int32_t RearBlankOff(char* string);

    char text[kTextSize];
    int32_t position;
    std::string tokens[kMaxTokens];
    int32_t tokenCount;
    qdprojectdb::platform::Env* env_;  // not owned
};

// The project handle: ObjectNew hands one out, every DB function takes it.
// A project is open exactly when projectName is not empty. Copies are
// memberwise: both pointers are shared, not duplicated.
class QDPROJECTDB_API QDDatabaseProject {
public:
    static constexpr int kKindCount = 13;

    QDDatabaseProject();
    // Works through env (the default one for QDDatabaseProject()), which must
    // outlive the handle and its copies.
    explicit QDDatabaseProject(qdprojectdb::platform::Env& env);
    QDDatabaseProject(const QDDatabaseProject& other);
    QDDatabaseProject& operator=(const QDDatabaseProject& other);
    // Releases the strings only: an open application project is neither
    // closed nor destroyed (close it first).
    virtual ~QDDatabaseProject();

    int32_t DBProjectCreate(const char* folder, const char* projectName);
    int32_t DBProjectOpen(const char* folder, const char* projectName);
    int32_t DBProjectClose();
    int32_t DBProjectCopy(const char* sourceFolder, const char* sourceName, const char* dataPath,
                          const char* destinationFolder, const char* destinationName,
                          int32_t copyMode);
    int32_t DBProjectDelete(const char* folder, const char* projectName);
    int32_t DBProjectDelete(const char* dataPath);
    int32_t DBProjectRead(const char* dataPath, int32_t* size, void* buffer);
    int32_t DBProjectWrite(const char* dataPath, int32_t size, void* buffer);

    int32_t DBApplicationProjectOpen(const char* folder, const char* projectName, int32_t kind);
    int32_t DBApplicationProjectClose();
    int32_t DBApplicationProjectFileListRead(int32_t* count, STFILEINFO* records);
    int32_t DBApplicationProjectRead(const char* dataName, uint16_t type, uint8_t subType,
                                     int32_t* count, STGROVEDATA* entries);
    int32_t DBApplicationProjectWrite(const char* dataName, uint16_t type, uint8_t subType,
                                      int32_t count, STGROVEDATA* entries);

    // The file type code of a name's extension (10 for none). Returns 0.
    int32_t GetFileType(const char* fileName, uint16_t* type);
    // The 32-byte comment of the data file workPath\name into comment[33];
    // 32 blanks when it cannot be read. Returns 0.
    int32_t ReadFileComment(const char* name, char* comment);

    std::string projectPath;            // folder of the project the handle works on
    std::string projectName;            // not empty exactly while a project is open
    std::string projectFilePath;        // Project.inf after open, ProjectDB.mdb after create
    std::string kindNames[kKindCount];  // "Project" ... "Trace", never changed
    std::string workPath;               // folder of the last data operation's kind
    std::string copySourcePath;         // source folder of the last copy
    std::string copyDestinationPath;    // destination folder of the last copy
    QDDatabase* creationDatabase;       // set only while a project database is being made
    QDDatabaseApplicationProject* applicationProject;  // owned; null when none is open

    // The platform the handle works through (set at construction).
    qdprojectdb::platform::Env& env() const { return *env_; }

private:
    int32_t ReadHeader(const char* kind, const char* name, int32_t* size, STFILEHEADER* header);
    int32_t ReadBody(const char* kind, const char* name, int32_t* size, void* buffer);
    int32_t ReadAll(const char* kind, const char* name, int32_t* size, void* buffer);
    int32_t ReadList(const char* kind, int32_t* size, char* buffer);
    int32_t ReadCount(const char* kind, int32_t* size, int32_t* count);
    int32_t WriteHeader(const char* kind, const char* name, int32_t size, STFILEHEADER* header);
    int32_t WriteBody(const char* kind, const char* name, int32_t size, void* buffer);
    int32_t WriteAll(const char* kind, const char* name, int32_t size, void* buffer);

    qdprojectdb::platform::Env* env_;  // not owned
};

// ---------------------------------------------------------------------------
// Database connection, recordset wrappers and table objects. Every member
// that can fail returns a result code (DBERR_...); no exception leaves them.
// ---------------------------------------------------------------------------

// A connection to one database file, with the folder of the product's
// project database files from the registry. Copies are memberwise: copy only
// objects without a connection, since both copies would release the same
// workspace and database.
class QDPROJECTDB_API QDDatabase {
public:
    // Reads "InstallPath" and "ProjectDataBaseName" from the registry. A key
    // that cannot be opened, or a value that cannot be read or is 256 bytes
    // or longer, leaves the string empty.
    QDDatabase();
    // The same through env's registry and files (tests).
    explicit QDDatabase(qdprojectdb::platform::Env& env);
    QDDatabase(const QDDatabase& other);
    QDDatabase& operator=(const QDDatabase& other);
    virtual ~QDDatabase();  // CloseDatabase, result ignored

    // Creates a new database file at path and keeps it open. The password is
    // not used: new databases have none. DBERR_NONE, DBERR_DB_ALREADY_OPEN,
    // DBERR_NO_MEMORY, DBERR_DB_WORKSPACE, DBERR_DB_OPEN.
    int32_t CreateDatabase(const char* path, const char* password);
    // Opens an existing database file for reading and writing, shared; a
    // non-empty password goes into the connect string. As CreateDatabase,
    // plus DBERR_DB_ENGINE when the engine cannot be started.
    int32_t OpenDatabase(const char* path, const char* password);
    // Closes and releases the database and the workspace. DBERR_NONE, or
    // DBERR_DB_CLOSE when the workspace fails to close (released anyway).
    int32_t CloseDatabase();

    qdprojectdb::engine::Database* GetDatabase() const { return database; }
    qdprojectdb::engine::Workspace* GetWorkspace() const { return workspace; }
    std::string GetDllPath() const { return dllPath; }

    std::string dllPath;       // "InstallPath" + "ProjectDataBase\"; empty without it
    std::string databaseName;  // "ProjectDataBaseName"; for hosts, unused by the library
    qdprojectdb::engine::Workspace* workspace;  // owned; null without a connection
    qdprojectdb::engine::Database* database;    // owned; null without a connection

private:
    int32_t Connect(bool create, const char* path, const char* password);

    qdprojectdb::platform::Env* env_;  // the registry's and the database files'; not owned
};

// The connection of the snapshot table object: opens a database file of the
// project database folder by its name.
class QDPROJECTDB_API QDDatabaseSnp : public QDDatabase {
public:
    QDDatabaseSnp();
    explicit QDDatabaseSnp(qdprojectdb::platform::Env& env);
    ~QDDatabaseSnp() override;

    // OpenDatabase on GetDllPath() followed directly by name, without
    // password.
    int32_t Open(const char* name);
};

// The description of the fields of a table: names and type codes in the
// table's field order. Both arrays are owned and null when it is empty.
class QDPROJECTDB_API STFIELDINFORMATION {
public:
    STFIELDINFORMATION();
    STFIELDINFORMATION(const STFIELDINFORMATION&) = delete;
    STFIELDINFORMATION& operator=(const STFIELDINFORMATION&) = delete;
    virtual ~STFIELDINFORMATION();

    // Drops every description and makes room for count fields, names null
    // and types 0. A count below 1 leaves it empty. DBERR_NONE, or
    // DBERR_NO_MEMORY (left empty) when the arrays cannot be had.
    int32_t SetSize(int32_t count);
    // Stores a copy of name (NULL is empty) and type at index, replacing what
    // was there. DBERR_NONE; DBERR_BUFFER_SIZE, touching nothing, for an
    // index outside 0 .. fieldCount - 1; DBERR_NO_MEMORY, keeping the old
    // name, when the copy cannot be made.
    int32_t SetField(int32_t index, const char* name, int32_t type);

    int32_t fieldCount;   // number of fields described
    char** fieldNames;    // fieldCount owned, terminated names; an entry may be null
    int32_t* fieldTypes;  // fieldCount type codes (qdprojectdb::engine::kTypeBoolean ...)

protected:
    void Release();
};

class QDPROJECTDB_API QDFieldInformation : public STFIELDINFORMATION {
public:
    QDFieldInformation();
    ~QDFieldInformation() override;
};

// One recordset on the database of a connection. Call Create once, then Open
// (or, on the snapshot form, OpenTable, which does both). The connection must
// outlive the wrapper.
class QDPROJECTDB_API QDDatabaseRecord {
public:
    QDDatabaseRecord();
    QDDatabaseRecord(const QDDatabaseRecord&) = delete;
    QDDatabaseRecord& operator=(const QDDatabaseRecord&) = delete;
    virtual ~QDDatabaseRecord();  // closes and releases the recordset

    // Binds the wrapper to connection's open database and makes its
    // recordset. DBERR_NONE; DBERR_DB_NO_RECORDSET without a connection (or
    // when the recordset cannot be had); DBERR_DB_NOT_OPEN when the
    // connection's database is not open; DBERR_DB_ALREADY_OPEN, changing
    // nothing, while the recordset already held is open (one held but closed
    // is released and replaced).
    int32_t Create(QDDatabase* connection);
    // Opens the recordset. DBERR_NONE; DBERR_DB_NOT_READY; DBERR_DB_ALREADY_OPEN;
    // DBERR_DB_RECORDSET_OPEN when the engine refuses (missing table, bad SQL).
    int32_t Open(int32_t openType, const char* sql, int32_t options);
    // DBERR_NONE; DBERR_DB_NOT_READY; DBERR_DB_RECORDSET_OPEN when not open;
    // DBERR_DB_RECORDSET_CLOSE when the engine fails the close.
    int32_t Close();

    int32_t openType;                           // type of the last successful Open; 0 before
    QDDatabase* connection;                     // not owned; null until Create accepts one
    qdprojectdb::engine::Recordset* recordset;  // owned; null until Create, after release

protected:
    bool IsReady() const;
};

// A table opened as a read-only snapshot, with the description of its fields.
class QDPROJECTDB_API QDDatabaseRecordSnp : public QDDatabaseRecord {
public:
    QDDatabaseRecordSnp();
    ~QDDatabaseRecordSnp() override;

    // Create, then Open as a read-only snapshot of the table, then fills
    // fieldInformation. DBERR_NONE, or the result of Open.
    int32_t OpenTable(QDDatabase* connection, const char* tableName);

    QDFieldInformation fieldInformation;  // filled by OpenTable; empty before
};

// Opens a table of a database file in the project database folder with one
// call. After InitDatabaseSnpTable returns DBERR_NONE, connection is open,
// record->recordset is the open snapshot and record->fieldInformation
// describes its fields. Destroying the object closes everything.
class QDPROJECTDB_API QDDatabaseSnpTable {
public:
    QDDatabaseSnpTable();
    QDDatabaseSnpTable(const QDDatabaseSnpTable&) = delete;
    QDDatabaseSnpTable& operator=(const QDDatabaseSnpTable&) = delete;
    virtual ~QDDatabaseSnpTable();  // the snapshot goes before the connection

    // databaseName is relative to the project database folder. DBERR_NONE,
    // DBERR_NO_MEMORY, or a result of QDDatabaseSnp::Open or
    // QDDatabaseRecordSnp::OpenTable; after a failure the object is only
    // destroyed. A second call returns DBERR_DB_ALREADY_OPEN and changes
    // nothing.
    int32_t InitDatabaseSnpTable(const char* databaseName, const char* tableName);

    QDDatabaseSnp* connection;    // owned; null until InitDatabaseSnpTable
    QDDatabaseRecordSnp* record;  // owned; null until InitDatabaseSnpTable
};

// The same shape as QDDatabaseSnpTable, with an initialisation that does
// nothing.
class QDPROJECTDB_API QDDatabaseTable {
public:
    QDDatabaseTable();
    QDDatabaseTable(const QDDatabaseTable&) = delete;
    QDDatabaseTable& operator=(const QDDatabaseTable&) = delete;
    virtual ~QDDatabaseTable();

    // Returns DBERR_NONE whatever it is given.
    int32_t InitDatabaseTable(const char* databaseName, const char* tableName);

    QDDatabase* connection;    // owned; never set by the library
    QDDatabaseRecord* record;  // owned; never set by the library
};

#endif  // QDPROJECTDB_QDPROJECTDB_HPP_
