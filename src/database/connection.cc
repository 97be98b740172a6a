// The connection to a database file: the project database folder from the
// registry, and a workspace with one database on it, made and released with
// result codes in place of the engine's exceptions.
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>

#include "qdprojectdb/qdprojectdb.hpp"

#include "database/guard.h"
#include "platform/env.h"
#include "platform/failure.h"
#include "platform/path.h"

namespace {

namespace engine = qdprojectdb::engine;
using qdprojectdb::database::Guard;
using qdprojectdb::platform::Env;

constexpr char kVersionKey[] = "SOFTWARE\\ORVANTEC\\QuorvexLink\\CurrentVersion";
constexpr char kDatabaseKey[] = "SOFTWARE\\ORVANTEC\\QuorvexLink\\ProjectDatabase";
constexpr char kFolderSuffix[] = "ProjectDataBase\\";

// English, the general collating order, code page 1252; the version 3.0 file
// format.
constexpr char kLocale[] = ";LANGID=0x0409;CP=1252;COUNTRY=0";
constexpr int32_t kOptions = 0x20;

constexpr uint32_t kValueCapacity = 256;

// The text of a registry value read into 256 bytes; nothing when the key
// does not open, the value cannot be read or it has no terminator within
// those 256 bytes (it is 256 bytes or longer).
std::optional<std::string> ReadRegistryText(Env& env, const char* key, const char* name) {
    std::unique_ptr<qdprojectdb::platform::RegistryKey> opened;
    if (!env.OpenRegistryKey(key, &opened) || opened == nullptr) return std::nullopt;
    char buffer[kValueCapacity] = {};
    uint32_t size = kValueCapacity;
    bool read = opened->QueryValue(name, buffer, &size);
    opened.reset();  // the key is closed before the text is used
    if (!read) return std::nullopt;
    const void* end = std::memchr(buffer, '\0', sizeof(buffer));
    if (end == nullptr) return std::nullopt;
    return std::string(buffer, static_cast<size_t>(static_cast<const char*>(end) - buffer));
}

}  // namespace

QDDatabase::QDDatabase() : QDDatabase(Env::Default()) {}

QDDatabase::QDDatabase(Env& env) : workspace(nullptr), database(nullptr), env_(&env) {
    if (std::optional<std::string> installPath =
            ReadRegistryText(env, kVersionKey, "InstallPath")) {
        dllPath = *installPath + kFolderSuffix;
    }
    if (std::optional<std::string> name =
            ReadRegistryText(env, kDatabaseKey, "ProjectDataBaseName")) {
        databaseName = *name;
    }
}

QDDatabase::QDDatabase(const QDDatabase& other) = default;
QDDatabase& QDDatabase::operator=(const QDDatabase& other) = default;

QDDatabase::~QDDatabase() { (void)CloseDatabase(); }  // nothing to report to

int32_t QDDatabase::CreateDatabase(const char* path, const char* password) {
    // The password is not handed on: a new database has none.
    return Guard([&] { return Connect(true, path, password); });
}

int32_t QDDatabase::OpenDatabase(const char* path, const char* password) {
    return Guard([&] { return Connect(false, path, password); });
}

int32_t QDDatabase::Connect(bool create, const char* path, const char* password) {
    if (workspace != nullptr || database != nullptr) return DBERR_DB_ALREADY_OPEN;
    try {
        const std::string nativePath =
            qdprojectdb::platform::ToNativePath(path != nullptr ? path : "");
        std::string connect;
        if (!create && password != nullptr && *password != '\0') {
            connect = std::string(";PWD=") + password;
        }

        workspace = new (std::nothrow) engine::Workspace;
        if (workspace == nullptr) return DBERR_NO_MEMORY;
        try {
            workspace->Open(nullptr);
            database = new (std::nothrow) engine::Database(workspace, *env_);
            // The open workspace stays held until CloseDatabase.
            if (database == nullptr) return DBERR_NO_MEMORY;
            try {
                if (create) {
                    database->Create(nativePath.c_str(), kLocale, kOptions);
                } else {
                    database->Open(nativePath.c_str(), false, false, connect.c_str());
                }
            } catch (const engine::EngineException& error) {
                qdprojectdb::platform::NoteFailure(error.what());
                delete database;
                database = nullptr;
                workspace->Close();  // a failure here is the workspace's
                delete workspace;
                workspace = nullptr;
                return DBERR_DB_OPEN;
            }
            return DBERR_NONE;
        } catch (const engine::EngineException& error) {
            delete workspace;  // not closed first: it failed to open or to close
            workspace = nullptr;
            if (!create && error.libraryError() == engine::EngineException::kEngineInitialization) {
                return DBERR_DB_ENGINE;
            }
            return DBERR_DB_WORKSPACE;
        }
    } catch (const std::bad_alloc&) {
        // Made by no step of the sequence: release everything so that the
        // object is left without a connection rather than half made.
        delete database;
        database = nullptr;
        delete workspace;
        workspace = nullptr;
        return DBERR_NO_MEMORY;
    }
}

int32_t QDDatabase::CloseDatabase() {
    int32_t result = DBERR_NONE;
    if (database != nullptr) {
        database->Close();  // closing a database cannot fail in this engine
        delete database;
        database = nullptr;
    }
    if (workspace == nullptr) return result;
    try {
        workspace->Close();
    } catch (const engine::EngineException&) {
        result = DBERR_DB_CLOSE;
    }
    delete workspace;  // released whether or not it closed
    workspace = nullptr;
    return result;
}

QDDatabaseSnp::QDDatabaseSnp() = default;

QDDatabaseSnp::QDDatabaseSnp(Env& env) : QDDatabase(env) {}

QDDatabaseSnp::~QDDatabaseSnp() { (void)CloseDatabase(); }

int32_t QDDatabaseSnp::Open(const char* name) {
    return Guard([&] {
        std::string path = GetDllPath() + (name != nullptr ? name : "");
        return OpenDatabase(path.c_str(), "");
    });
}
