// The choice of driver: which one opens a file, judged by its first bytes,
// and whether a recordset source is a query or a table; what a driver or a
// table source that changes nothing answers to changes.
#include <string>

#include "engine/engine.h"
#include "platform/ascii.h"
#include "platform/env.h"

namespace qdprojectdb::engine {

DatabaseFormat DetectDatabaseFormat(std::string_view firstBytes) {
    static constexpr std::string_view kSqliteMagic("SQLite format 3\0", 16);
    if (firstBytes.substr(0, kSqliteMagic.size()) == kSqliteMagic) return DatabaseFormat::kSqlite;
    std::string_view engineName = firstBytes.size() >= 19 ? firstBytes.substr(4, 15) : "";
    if (engineName == "Standard Jet DB" || engineName == "Standard ACE DB") {
        return DatabaseFormat::kJet;
    }
    return DatabaseFormat::kUnknown;
}

namespace {

// Whether source begins, after blanks, with keyword followed by more that is
// not part of the same word.
bool BeginsWithKeyword(std::string_view source, std::string_view keyword) {
    size_t start = source.find_first_not_of(" \t\r\n");
    if (start == std::string_view::npos) return false;
    source.remove_prefix(start);
    if (source.size() <= keyword.size() ||  // a keyword alone is a name
        !platform::EqualNoCaseAscii(source.substr(0, keyword.size()), keyword)) {
        return false;
    }
    char next = source[keyword.size()];
    bool identifierChar = platform::IsAsciiLetterOrDigit(next) || next == '_' ||
                          static_cast<unsigned char>(next) >= 0x80;
    return !identifierChar;
}

}  // namespace

bool IsQueryText(std::string_view source) {
    for (std::string_view keyword : {"SELECT", "WITH", "VALUES"}) {
        if (BeginsWithKeyword(source, keyword)) return true;
    }
    return false;
}

std::string_view StatementVerb(std::string_view source) {
    for (std::string_view verb :
         {"INSERT",   "UPDATE",    "DELETE",  "REPLACE",  "UPSERT", "MERGE",
          "CREATE",   "DROP",      "ALTER",   "ATTACH",   "DETACH", "PRAGMA",
          "VACUUM",   "REINDEX",   "ANALYZE", "BEGIN",    "COMMIT", "END",
          "ROLLBACK", "SAVEPOINT", "RELEASE", "TRUNCATE", "GRANT",  "REVOKE"}) {
        if (BeginsWithKeyword(source, verb)) return verb;
    }
    return {};
}

std::unique_ptr<DatabaseDriver> OpenDriver(const std::string& path, bool readOnly,
                                           std::string_view password, platform::Env& env) {
    // Before anything opens it: opening a FIFO waits for a writer, and a
    // device may act on being opened. (Only someone who may write the folder
    // could put one in place between this look and the open.)
    if (platform::Status status = env.CheckRegularFile("open", path); !status) {
        throw EngineException(EngineException::kNoLibraryError, kEngineCantOpen,
                              "cannot open " + status.text());
    }
    std::string firstBytes;
    if (!sqlite::ReadFileStart(path, env, &firstBytes)) {
        throw EngineException(EngineException::kNoLibraryError, kEngineCantOpen,
                              "cannot open " + path);
    }
    switch (DetectDatabaseFormat(firstBytes)) {
        case DatabaseFormat::kSqlite:
            // SQLite files carry no password: whatever the connect string
            // gives is accepted, as for any database without one.
            return sqlite::OpenDatabase(path, readOnly, env);
        case DatabaseFormat::kJet:
            return jet::OpenDatabase(path, password, env, !readOnly);
        case DatabaseFormat::kUnknown:
            break;
    }
    throw EngineException(EngineException::kNoLibraryError, kEngineNotADatabase,
                          path + " is not a database");
}

namespace {

[[noreturn]] void RefuseChange() {
    throw EngineException(EngineException::kNoLibraryError, kEngineReadOnly,
                          "these tables cannot be changed");
}

}  // namespace

std::unique_ptr<DynasetCursor> DatabaseDriver::OpenDynaset(std::string_view) {
    throw EngineException(EngineException::kNoLibraryError, kEngineError,
                          "dynaset recordsets are supported on Jet files only");
}

void DatabaseDriver::BeginTransaction() { RefuseChange(); }
void DatabaseDriver::CommitTransaction() { RefuseChange(); }
void DatabaseDriver::RollbackTransaction() { RefuseChange(); }

void TableSource::BeginChange() { RefuseChange(); }
int64_t TableSource::InsertRow(std::string_view, const RowValues&) { RefuseChange(); }
void TableSource::UpdateRow(std::string_view, int64_t, const RowValues&) { RefuseChange(); }
void TableSource::DeleteRow(std::string_view, int64_t) { RefuseChange(); }
void TableSource::CommitChange() { RefuseChange(); }

}  // namespace qdprojectdb::engine
