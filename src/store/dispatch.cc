#include "store/dispatch.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "store/data_files.h"
#include "store/data_names.h"
#include "store/layout.h"
#include "store/listing.h"

namespace qdprojectdb::store {
namespace {

// A data path split by the lexer, with workPath already set for its kind.
struct ParsedPath {
    int32_t form = SIL_FORM_LIST;
    std::string_view kind;       // first token
    std::string_view operation;  // second token
    std::string_view name;       // third token, or the single token
    NameCompare names;           // for the kind and the operation
    QDStringSIL lexer;           // this call's own; holds the tokens above

    explicit ParsedPath(platform::Env& env) : names(env), lexer(env) {}
};

// Analyses dataPath with the call's own lexer. A non-zero result is the
// lexer's.
Result ParseDataPath(std::string_view dataPath, ParsedPath* parsed) {
    QDStringSIL& lexer = parsed->lexer;
    // A path the lexer refuses to load (512 bytes or more) analyses as empty.
    // Its first kTextSize - 1 bytes, terminated, are all the lexer looks at.
    char terminated[QDStringSIL::kTextSize];
    const size_t kept = std::min(dataPath.size(), sizeof terminated - 1);
    std::memcpy(terminated, dataPath.data(), kept);
    terminated[kept] = '\0';
    (void)lexer.Create(terminated);
    int32_t count = 0;
    std::string* tokens = nullptr;
    if (int32_t result = lexer.LexicalAnalyze(&parsed->form, &count, &tokens); result != 0) {
        return result;
    }
    const auto token = [&](int32_t i) {
        return i < count ? std::string_view(tokens[i]) : std::string_view();
    };
    if (parsed->form == SIL_FORM_SINGLE) {
        parsed->name = token(0);
    } else if (parsed->form == SIL_FORM_LIST) {
        parsed->kind = token(0);
        parsed->operation = token(1);
        parsed->name = token(2);
    }
    return DBERR_NONE;
}

// Points workPath at the folder that a parsed path addresses.
void PointWorkPath(QDDatabaseProject& project, const ParsedPath& path) {
    project.workPath = path.form == SIL_FORM_LIST
                           ? BelowProject(project.projectPath, KindFolder(path.kind, path.names))
                           : project.projectPath;
}

}  // namespace

Result ReadData(QDDatabaseProject& project, std::string_view dataPath, int32_t* size, void* buffer,
                platform::Env& env) {
    ParsedPath path(env);
    if (Result result = ParseDataPath(dataPath, &path); !result.ok()) return result;
    // Every read routine writes a size; a query writes none, so only it may
    // come without one. Refused before anything changes.
    if (path.form != SIL_FORM_SQL && size == nullptr) return DBERR_BUFFER_SIZE;
    PointWorkPath(project, path);
    if (path.form == SIL_FORM_SQL) return DBERR_NONE;
    if (path.form == SIL_FORM_SINGLE)
        return ReadAll(project, "Generic", path.name, size, buffer, env);

    const auto is = [&](const char* word) { return path.names.Same(path.operation, word); };

    if (is("Header")) {
        return ReadHeader(project, path.kind, path.name, size, static_cast<STFILEHEADER*>(buffer),
                          env);
    }
    if (is("Body")) return ReadBody(project, path.kind, path.name, size, buffer, env);
    if (is("All")) return ReadAll(project, path.kind, path.name, size, buffer, env);
    if (is("List")) {
        return ReadList(project, path.kind, size, static_cast<char*>(buffer), env);
    }
    if (is("Count")) {
        return ReadCount(project, path.kind, size, static_cast<int32_t*>(buffer), env);
    }
    return DBERR_BAD_DATA_PATH;
}

Result ReadDataAt(QDDatabaseProject& project, std::string_view dataPath, uint64_t offset,
                  void* buffer, int32_t* size, uint64_t* itemSize, platform::Env& env) {
    ParsedPath path(env);
    if (Result result = ParseDataPath(dataPath, &path); !result.ok()) return result;
    if (buffer != nullptr && size == nullptr) return DBERR_BUFFER_SIZE;
    if (path.form == SIL_FORM_SQL) return DBERR_BAD_DATA_PATH;  // names no item
    PointWorkPath(project, path);
    if (path.form == SIL_FORM_SINGLE) {
        return ReadPartAt(project, DataPart::kAll, "Generic", path.name, offset, buffer, size,
                          itemSize, env);
    }
    const auto is = [&](const char* word) { return path.names.Same(path.operation, word); };
    DataPart part = DataPart::kAll;
    if (is("Header")) {
        part = DataPart::kHeader;
    } else if (is("Body")) {
        part = DataPart::kBody;
    } else if (!is("All")) {
        return DBERR_BAD_DATA_PATH;
    }
    return ReadPartAt(project, part, path.kind, path.name, offset, buffer, size, itemSize, env);
}

Result ListData(QDDatabaseProject& project, std::string_view kind, STFILEINFO* records,
                uint64_t* sizes, int32_t* count, platform::Env& env) {
    if (count == nullptr || *count < 0) return DBERR_BUFFER_SIZE;
    project.workPath = BelowProject(project.projectPath, KindFolder(kind, NameCompare(env)));
    return ListWithSizes(project, kind, records, sizes, count, env);
}

Result WriteData(QDDatabaseProject& project, std::string_view dataPath, int32_t size,
                 const void* buffer, platform::Env& env) {
    ParsedPath path(env);
    if (Result result = ParseDataPath(dataPath, &path); !result.ok()) return result;
    PointWorkPath(project, path);
    if (path.form == SIL_FORM_SQL) return DBERR_NONE;
    if (path.form == SIL_FORM_SINGLE) {
        return WriteAll(project, "Generic", path.name, size, buffer, env);
    }

    const auto is = [&](const char* word) { return path.names.Same(path.operation, word); };

    if (is("Header")) {
        return WriteHeader(project, path.kind, path.name, size,
                           static_cast<const STFILEHEADER*>(buffer), env);
    }
    if (is("Body")) {
        return WriteBody(project, path.kind, path.name, size, buffer, env);
    }
    if (is("All")) return WriteAll(project, path.kind, path.name, size, buffer, env);
    return DBERR_BAD_DATA_PATH;
}

}  // namespace qdprojectdb::store
