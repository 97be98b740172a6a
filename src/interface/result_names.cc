// The one table of result names: every code of qdprojectdb.h, and the codes
// of the platform's registry that the registry calls pass on, with their
// meaning. Hosts (qdproj, the Python package) take their messages from it;
// a code added to the header belongs here.
#include <cstdint>

#include "qdprojectdb/qdprojectdb.h"

namespace {

// The families of calls a code belongs to, as bits.
constexpr unsigned kData = 1u << QD_RESULTS_DATA;
constexpr unsigned kLexer = 1u << QD_RESULTS_LEXER;
constexpr unsigned kRegistry = 1u << QD_RESULTS_REGISTRY;

struct NamedResult {
    int32_t code;
    const char* name;
    const char* text;
    unsigned calls;
};

// Every call can fail with the library's own codes, the registry calls too.
#define QD_LIBRARY_CODE(code, text) \
    { code, #code, text, kData | kRegistry }

constexpr NamedResult kNames[] = {
    QD_LIBRARY_CODE(DBERR_NONE, "success"),
    QD_LIBRARY_CODE(DBERR_NO_MEMORY, "memory ran out"),
    QD_LIBRARY_CODE(DBERR_FILE_CREATE, "a file or folder cannot be created"),
    QD_LIBRARY_CODE(DBERR_FILE_OPEN, "a file cannot be opened (a project's Project.inf)"),
    QD_LIBRARY_CODE(DBERR_BUFFER_SIZE, "a size or count is missing, negative or too small"),
    QD_LIBRARY_CODE(DBERR_BAD_DATA_PATH, "the data path names no operation or kind of the call"),
    QD_LIBRARY_CODE(DBERR_NAME_TOO_LONG, "the data file name passes 12 bytes"),
    QD_LIBRARY_CODE(DBERR_FILE_NOT_FOUND, "a file to read or copy cannot be opened"),
    QD_LIBRARY_CODE(DBERR_FILE_TOO_SHORT, "a data file is shorter than its 64-byte header"),
    QD_LIBRARY_CODE(DBERR_ALREADY_EXISTS, "the project or the destination is already there"),
    QD_LIBRARY_CODE(DBERR_NOT_FOUND, "what the call names is not there, or nothing is open"),
    QD_LIBRARY_CODE(DBERR_REMOVE, "a file or folder cannot be removed"),
    QD_LIBRARY_CODE(DBERR_ALREADY_OPEN, "a project is open on the handle, or it is in use"),
    QD_LIBRARY_CODE(DBERR_BAD_FILE_NAME, "a name is empty or holds a separator, \".\" or \"..\""),
    QD_LIBRARY_CODE(DBERR_FILE_READ, "reading a file failed"),
    QD_LIBRARY_CODE(DBERR_WRITE, "writing a file failed, or the free space is unknown"),
    QD_LIBRARY_CODE(DBERR_FILE_SEEK, "moving within a file failed"),
    QD_LIBRARY_CODE(DBERR_FILE_CLOSE, "closing a file failed"),
    QD_LIBRARY_CODE(DBERR_FOLDER_CREATE, "a folder cannot be created"),
    QD_LIBRARY_CODE(DBERR_COPY, "a copy failed"),
    QD_LIBRARY_CODE(DBERR_PATH_TOO_LONG, "a folder and its name pass 150 bytes"),
    QD_LIBRARY_CODE(DBERR_BAD_PROJECT_KIND, "no tool of that kind"),
    QD_LIBRARY_CODE(DBERR_BAD_DATA_TYPE, "the tool has no such data type"),
    QD_LIBRARY_CODE(DBERR_BAD_SUB_TYPE, "the data type has no such sub-type"),
    QD_LIBRARY_CODE(DBERR_DISK_FULL, "the drive has not room for the data"),
    QD_LIBRARY_CODE(DBERR_DB_NOT_READY, "another call is in progress, or there is no current row"),
    QD_LIBRARY_CODE(DBERR_DB_ALREADY_OPEN, "the database or its rows are already open"),
    QD_LIBRARY_CODE(DBERR_DB_WORKSPACE, "the engine's workspace cannot be opened"),
    QD_LIBRARY_CODE(DBERR_DB_OPEN, "the database file cannot be opened"),
    QD_LIBRARY_CODE(DBERR_DB_NO_RECORDSET, "no connection or rows to work on"),
    QD_LIBRARY_CODE(DBERR_DB_CLOSE, "the database cannot be closed"),
    QD_LIBRARY_CODE(DBERR_DB_RECORDSET_CLOSE, "the rows cannot be closed"),
    QD_LIBRARY_CODE(DBERR_DB_NOT_OPEN, "the database or its rows are not open"),
    QD_LIBRARY_CODE(DBERR_DB_RECORDSET_OPEN, "the engine refuses the table or query"),
    QD_LIBRARY_CODE(DBERR_DB_ENGINE, "the database engine cannot be started"),
    {SIL_OK, "SIL_OK", "success", kLexer},
    // The data operations hand the lexer's failures to the host unchanged.
    {SIL_TOO_LONG, "SIL_TOO_LONG", "a token of the data path has 256 bytes or more",
     kLexer | kData},
    {SIL_TOO_MANY_TOKENS, "SIL_TOO_MANY_TOKENS", "the data path has more than 100 tokens",
     kLexer | kData},
    // The registry calls answer as the platform's registry does.
    {2, "ERROR_FILE_NOT_FOUND", "the key or value is not there", kRegistry},
    {3, "ERROR_PATH_NOT_FOUND", "the folder of the registry file is not there", kRegistry},
    {5, "ERROR_ACCESS_DENIED", "the registry may not be used", kRegistry},
    {29, "ERROR_WRITE_FAULT", "the registry cannot be written", kRegistry},
    {30, "ERROR_READ_FAULT", "the registry cannot be read", kRegistry},
    {112, "ERROR_DISK_FULL", "the drive has not room for the registry", kRegistry},
    {234, "ERROR_MORE_DATA", "the capacity is too small for the value", kRegistry},
};

#undef QD_LIBRARY_CODE

const NamedResult* Find(int32_t code, int32_t calls) {
    if (calls < QD_RESULTS_DATA || calls > QD_RESULTS_REGISTRY) return nullptr;
    const unsigned bit = 1u << calls;
    for (const NamedResult& entry : kNames) {
        if (entry.code == code && (entry.calls & bit) != 0) return &entry;
    }
    return nullptr;
}

}  // namespace

extern "C" {

// Not guarded: nothing here throws, and asking must leave the last failure's
// text as it is.
QDPROJECTDB_API int32_t QDPROJECTDB_CALL QDResultName(int32_t code, int32_t calls,
                                                      const char** name, const char** text) {
    const NamedResult* found = Find(code, calls);
    if (name != nullptr) *name = found != nullptr ? found->name : "";
    if (text != nullptr) *text = found != nullptr ? found->text : "";
    return found != nullptr ? DBERR_NONE : DBERR_NOT_FOUND;
}

}  // extern "C"
