// Every result code of qdprojectdb.h, with the sources that return it. This is
// the only table of names in qdproj; a code added to the header belongs here.
#include "result_names.h"

#include <cinttypes>
#include <cstdio>

#include "qdprojectdb/qdprojectdb.h"

namespace qdproj {
namespace {

// One bit for each source, so that a single row of the table can serve several sources at once.
// ResultSource itself holds plain enumerators, and SourceBit turns one into its bit here.
constexpr unsigned kLexer = 1u << 0;
constexpr unsigned kProject = 1u << 1;
constexpr unsigned kRegistry = 1u << 2;

// A code alone does not identify a row. For example, 2 is one of the lexer's failures under kLexer
// and kProject, but ERROR_FILE_NOT_FOUND under kRegistry, so a lookup must match both code and
// sources.
struct NamedResult {
    int32_t code;
    const char* name;
    unsigned sources;
};

// The # operator turns the argument into text as it is written, so the name shown cannot drift
// from the constant's spelling. These rows leave out kLexer, so a lexer result never gets a DBERR_
// name.
#define QD_LIBRARY_CODE(code) \
    { code, #code, kProject | kRegistry }

// Rows that share a code must not share a source bit: the search stops at the first match, and the
// later row would never be found.
constexpr NamedResult kNames[] = {
    QD_LIBRARY_CODE(DBERR_NONE),
    QD_LIBRARY_CODE(DBERR_NO_MEMORY),
    QD_LIBRARY_CODE(DBERR_FILE_CREATE),
    QD_LIBRARY_CODE(DBERR_FILE_OPEN),
    QD_LIBRARY_CODE(DBERR_BUFFER_SIZE),
    QD_LIBRARY_CODE(DBERR_BAD_DATA_PATH),
    QD_LIBRARY_CODE(DBERR_NAME_TOO_LONG),
    QD_LIBRARY_CODE(DBERR_FILE_NOT_FOUND),
    QD_LIBRARY_CODE(DBERR_FILE_TOO_SHORT),
    QD_LIBRARY_CODE(DBERR_ALREADY_EXISTS),
    QD_LIBRARY_CODE(DBERR_NOT_FOUND),
    QD_LIBRARY_CODE(DBERR_REMOVE),
    QD_LIBRARY_CODE(DBERR_ALREADY_OPEN),
    QD_LIBRARY_CODE(DBERR_BAD_FILE_NAME),
    QD_LIBRARY_CODE(DBERR_FILE_READ),
    QD_LIBRARY_CODE(DBERR_WRITE),
    QD_LIBRARY_CODE(DBERR_FILE_SEEK),
    QD_LIBRARY_CODE(DBERR_FILE_CLOSE),
    QD_LIBRARY_CODE(DBERR_FOLDER_CREATE),
    QD_LIBRARY_CODE(DBERR_COPY),
    QD_LIBRARY_CODE(DBERR_PATH_TOO_LONG),
    QD_LIBRARY_CODE(DBERR_BAD_PROJECT_KIND),
    QD_LIBRARY_CODE(DBERR_BAD_DATA_TYPE),
    QD_LIBRARY_CODE(DBERR_BAD_SUB_TYPE),
    QD_LIBRARY_CODE(DBERR_DISK_FULL),
    QD_LIBRARY_CODE(DBERR_DB_NOT_READY),
    QD_LIBRARY_CODE(DBERR_DB_ALREADY_OPEN),
    QD_LIBRARY_CODE(DBERR_DB_WORKSPACE),
    QD_LIBRARY_CODE(DBERR_DB_OPEN),
    QD_LIBRARY_CODE(DBERR_DB_NO_RECORDSET),
    QD_LIBRARY_CODE(DBERR_DB_CLOSE),
    QD_LIBRARY_CODE(DBERR_DB_RECORDSET_CLOSE),
    QD_LIBRARY_CODE(DBERR_DB_NOT_OPEN),
    QD_LIBRARY_CODE(DBERR_DB_RECORDSET_OPEN),
    QD_LIBRARY_CODE(DBERR_DB_ENGINE),
    {SIL_OK, "SIL_OK", kLexer},
    // The data operations hand the lexer's failures to the host unchanged.
    {SIL_TOO_LONG, "SIL_TOO_LONG", kLexer | kProject},
    {SIL_TOO_MANY_TOKENS, "SIL_TOO_MANY_TOKENS", kLexer | kProject},
    // The registry calls answer as the platform's registry does.
    {2, "ERROR_FILE_NOT_FOUND", kRegistry},
    {3, "ERROR_PATH_NOT_FOUND", kRegistry},
    {5, "ERROR_ACCESS_DENIED", kRegistry},
    {29, "ERROR_WRITE_FAULT", kRegistry},
    {30, "ERROR_READ_FAULT", kRegistry},
    {112, "ERROR_DISK_FULL", kRegistry},
    {234, "ERROR_MORE_DATA", kRegistry},
};

#undef QD_LIBRARY_CODE

unsigned SourceBit(ResultSource source) {
    switch (source) {
        case ResultSource::kLexer:
            return kLexer;
        case ResultSource::kProject:
            return kProject;
        case ResultSource::kRegistry:
            return kRegistry;
    }
    // Reached only by a value outside the enumerators. No row has a bit in common with 0, so
    // ResultName then finds nothing.
    return 0;
}

}  // namespace

// The name returned is a string literal, which stays valid for the whole run and is not to be
// freed.
const char* ResultName(int32_t code, ResultSource source) {
    const unsigned bit = SourceBit(source);
    for (const NamedResult& entry : kNames) {
        if (entry.code == code && (entry.sources & bit) != 0) return entry.name;
    }
    return nullptr;
}

std::string DescribeResult(int32_t code, ResultSource source) {
    const char* name = ResultName(code, source);
    char hex[16];
    // The cast prints a negative code as its 32-bit pattern. The text takes 11 bytes with its
    // terminator, which fits hex. For example, 234 from kRegistry gives "ERROR_MORE_DATA
    // (0x000000ea)".
    std::snprintf(hex, sizeof hex, "0x%08" PRIx32, static_cast<uint32_t>(code));
    return std::string(name != nullptr ? name : "unknown result") + " (" + hex + ")";
}

}  // namespace qdproj
