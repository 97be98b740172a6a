// A host built against the installed library with find_package, through both
// public headers.
#include <qdprojectdb/qdprojectdb.h>

#include <cstdio>

#include <qdprojectdb/qdprojectdb.hpp>

int main() {
    QDDatabaseProject* project = ObjectNew();
    if (project == nullptr) {
        std::fprintf(stderr, "ObjectNew gave NULL\n");
        return 1;
    }
    int32_t result = DBProjectClose(project);
    bool closed = project->projectName.empty();
    ObjectDelete(project);
    if (result != DBERR_NONE || !closed) {
        std::fprintf(stderr, "DBProjectClose gave 0x%08x\n", static_cast<unsigned>(result));
        return 1;
    }
    // The exported classes link too, not only the C functions.
    QDStringSIL lexer;
    int32_t form = 0;
    int32_t count = 0;
    std::string* tokens = nullptr;
    if (lexer.Create("Program!Body!MAIN") != SIL_OK ||
        lexer.LexicalAnalyze(&form, &count, &tokens) != SIL_OK) {
        std::fprintf(stderr, "QDStringSIL failed\n");
        return 1;
    }
    std::printf("find_package host: ok\n");
    return 0;
}
