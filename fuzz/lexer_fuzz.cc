// Fuzz target for the data path lexer: any bytes, up to their first NUL, go
// through Create and LexicalAnalyze, and the outcome must keep the lexer's
// promises to its callers.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "qdprojectdb/qdprojectdb.hpp"

namespace {

// Aborts with a message: libFuzzer and the replay driver both report it.
#define FUZZ_CHECK(condition)                                                                  \
    do {                                                                                       \
        if (!(condition)) {                                                                    \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
            std::abort();                                                                      \
        }                                                                                      \
    } while (0)

constexpr int32_t kUnset = -77;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

struct Outcome {
    int32_t result;
    int32_t form = kUnset;
    int32_t count = kUnset;
    std::string* tokens = nullptr;
};

Outcome Analyze(QDStringSIL& lexer) {
    Outcome o{};
    o.result = lexer.LexicalAnalyze(&o.form, &o.count, &o.tokens);
    return o;
}

void CheckOutcome(const Outcome& o) {
    FUZZ_CHECK(o.result == SIL_OK || o.result == SIL_TOO_LONG || o.result == SIL_TOO_MANY_TOKENS);
    if (o.result != SIL_OK) {
        // A failure writes nothing.
        FUZZ_CHECK(o.form == kUnset && o.count == kUnset && o.tokens == nullptr);
        return;
    }
    FUZZ_CHECK(o.form == SIL_FORM_SQL || o.form == SIL_FORM_LIST || o.form == SIL_FORM_SINGLE);
    if (o.form == SIL_FORM_SQL) {
        FUZZ_CHECK(o.count == kUnset && o.tokens == nullptr);
        return;
    }
    FUZZ_CHECK(o.count >= 0 && o.count <= QDStringSIL::kMaxTokens);
    FUZZ_CHECK((o.form == SIL_FORM_SINGLE) == (o.count == 1));
    FUZZ_CHECK(o.tokens != nullptr);
    for (int32_t i = 0; i < o.count; ++i) {
        const std::string& token = o.tokens[i];
        FUZZ_CHECK(!token.empty());
        FUZZ_CHECK(token.size() < static_cast<size_t>(QDStringSIL::kTokenSize));
        FUZZ_CHECK(!IsBlank(token.front()) && !IsBlank(token.back()));
        FUZZ_CHECK(token.find('!') == std::string::npos);
        FUZZ_CHECK(token.find('\0') == std::string::npos);
    }
}

bool SameOutcome(const Outcome& a, const Outcome& b) {
    if (a.result != b.result || a.form != b.form || a.count != b.count) return false;
    if (a.result != SIL_OK || a.form == SIL_FORM_SQL) return true;
    for (int32_t i = 0; i < a.count; ++i) {
        if (a.tokens[i] != b.tokens[i]) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The lexer takes a C string: the bytes up to the first NUL, terminated.
    const std::string text(reinterpret_cast<const char*>(data), size);
    const size_t length = std::strlen(text.c_str());

    QDStringSIL lexer;
    const int32_t created = lexer.Create(text.c_str());
    FUZZ_CHECK(created == (length >= 512 ? SIL_TOO_LONG : SIL_OK));
    const Outcome first = Analyze(lexer);
    CheckOutcome(first);
    if (created == SIL_TOO_LONG) {
        // Refused text is analysed as empty.
        FUZZ_CHECK(first.result == SIL_OK && first.form == SIL_FORM_LIST && first.count == 0);
    }

    // Analysing again, or analysing a copy, gives the same outcome.
    FUZZ_CHECK(SameOutcome(first, Analyze(lexer)));
    QDStringSIL copy(lexer);
    const Outcome copied = Analyze(copy);
    FUZZ_CHECK(SameOutcome(first, copied));
    FUZZ_CHECK(copied.tokens == nullptr || copied.tokens != first.tokens);

    // Reuse on a stored object: the tail of the input as a second text.
    if (length > 0) {
        const size_t tail = length - length / 2;
        FUZZ_CHECK(copy.Create(text.c_str() + length / 2) == (tail >= 512 ? SIL_TOO_LONG : SIL_OK));
        CheckOutcome(Analyze(copy));
    }
    return 0;
}
