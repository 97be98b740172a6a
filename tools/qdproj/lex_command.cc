// lex: shows how the library splits a data path, through the exported lexer.
#include <cstdio>
#include <string>

#include "qdprojectdb/qdprojectdb.h"
#include "qdprojectdb/qdprojectdb.hpp"

#include "commands.h"
#include "text_escape.h"

namespace qdproj {
namespace {

// Splits one command argument with the exported lexer and prints the form it recognised, then the
// token count and the tokens numbered from 1. RunLex must create the lexer before analysing, and a
// failure of either step ends the command through ReportFailure. FormName only supplies the word
// printed beside the numeric form.
const char* FormName(int32_t form) {
    switch (form) {
        case SIL_FORM_SQL:
            return "SQL";
        case SIL_FORM_LIST:
            return "list";
        case SIL_FORM_SINGLE:
            return "single";
    }
    return "unknown";
}

}  // namespace

int RunLex(const Invocation& call) {
    QDStringSIL lexer;
    int32_t result = lexer.Create(call.args[0].c_str());
    if (result != SIL_OK) {
        return ReportFailure("QDStringSIL::Create", result, ResultSource::kLexer);
    }
    int32_t form = 0;
    int32_t count = 0;
    std::string* tokens = nullptr;
    result = lexer.LexicalAnalyze(&form, &count, &tokens);
    if (result != SIL_OK) {
        return ReportFailure("QDStringSIL::LexicalAnalyze", result, ResultSource::kLexer);
    }
    std::printf("form: %d (%s)\n", static_cast<int>(form), FormName(form));
    // An SQL statement leaves count and tokens unwritten.
    if (form == SIL_FORM_SQL) return kExitOk;
    std::printf("tokens: %d\n", static_cast<int>(count));
    for (int32_t i = 0; tokens != nullptr && i < count && i < QDStringSIL::kMaxTokens; ++i) {
        std::printf("%d: %s\n", static_cast<int>(i + 1), Printable(tokens[i]).c_str());
    }
    return kExitOk;
}

}  // namespace qdproj
