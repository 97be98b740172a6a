// The data path lexer: forms, token boundaries, the length and count limits,
// what is left unwritten on each outcome, reuse and copies.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qdprojectdb/qdprojectdb.hpp"

namespace {

constexpr int32_t kUnset = -77;  // what the caller's variables hold before a call

// n tokens "t0!t1!...".
std::string Tokens(int n) {
    std::string path;
    for (int i = 0; i < n; ++i) {
        if (i > 0) path += '!';
        path += "t" + std::to_string(i);
    }
    return path;
}

// n tokens "a!a!...!", each followed by a separator, in 2n bytes.
std::string OneByteTokens(int n) {
    // Short tokens reach the count limit well inside the text limit: 101 of them take 202 bytes,
    // so Create accepts the text and only the count can be at fault.
    std::string path;
    for (int i = 0; i < n; ++i) path += "a!";
    return path;
}

// The list expected from Tokens(n); both must build the names in the same way.
std::vector<std::string> TokenNames(int n) {
    std::vector<std::string> names;
    for (int i = 0; i < n; ++i) names.push_back("t" + std::to_string(i));
    return names;
}

// What one Create and LexicalAnalyze pair returned. form and count start at kUnset, so a value
// still there afterwards means the lexer did not write it.
struct Result {
    int32_t create;
    int32_t analyze;
    int32_t form = kUnset;
    int32_t count = kUnset;
    // After a successful analysis that is not SQL, this points into the lexer's own array. It is
    // valid only while that lexer lives, and the next analysis changes the strings behind it.
    std::string* tokens;
};

// Runs the analysis even when Create refuses the text, because the state after a refusal is itself
// under test. The sentinel is an address outside the lexer, so finding it in tokens again proves
// the pointer was left alone.
Result Analyze(QDStringSIL& lexer, const char* text, std::string* sentinel) {
    Result r{};
    r.tokens = sentinel;
    r.create = lexer.Create(text);
    r.analyze = lexer.LexicalAnalyze(&r.form, &r.count, &r.tokens);
    return r;
}

// Call only when count and tokens were both written: with count still at -77 the range would end
// before it begins. The strings are copied, so the result stays fixed when the lexer is reused.
std::vector<std::string> Stored(const Result& r) {
    return std::vector<std::string>(r.tokens, r.tokens + r.count);
}

TEST(LexicalAnalyze, FormsAndTokens) {
    // "SELECT" and a tab make 7 bytes, and 7 + 73 = 80 is the first length at which a tab ends the
    // word. The row with 72 stops at 79 and stays a single token.
    const std::string x73(73, 'x');
    struct Case {
        const char* name;
        std::string text;
        int32_t wantCreate;
        int32_t wantResult;
        int32_t wantForm;  // kUnset: the form variable must keep its value
        std::vector<std::string> wantTokens;
    };
    // The form follows the number of tokens stored, not the separators: "A!!B" stores one and is
    // SINGLE, "!MAIN" stores none and is LIST. Length is measured after leading blanks are skipped
    // but before trailing ones are cut, so 250 letters and 6 blanks make 256 and fail, although
    // the trimmed token would fit. Length is also checked before the count: a 101st token of 256
    // bytes gives SIL_TOO_LONG, not SIL_TOO_MANY_TOKENS.
    const Case cases[] = {
        {"kind, operation, file",
         "Program!Body!MAIN",
         0,
         0,
         SIL_FORM_LIST,
         {"Program", "Body", "MAIN"}},
        {"blanks around every token",
         " \tProgram \t!  Header\t! MAIN \t ",
         0,
         0,
         SIL_FORM_LIST,
         {"Program", "Header", "MAIN"}},
        {"inner blanks stay", "A \tB!C", 0, 0, SIL_FORM_LIST, {"A \tB", "C"}},
        {"single token", "MAIN", 0, 0, SIL_FORM_SINGLE, {"MAIN"}},
        {"empty text", "", 0, 0, SIL_FORM_LIST, {}},
        {"blanks only", " \t ", 0, 0, SIL_FORM_LIST, {}},
        {"leading separator", "!MAIN", 0, 0, SIL_FORM_LIST, {}},
        {"empty token ends the list", "A!!B", 0, 0, SIL_FORM_SINGLE, {"A"}},
        {"blank token ends the list", "A! \t!B", 0, 0, SIL_FORM_SINGLE, {"A"}},
        {"trailing separator", "A!B!", 0, 0, SIL_FORM_LIST, {"A", "B"}},
        {"bytes are bytes", "\x82\xa0!\xff", 0, 0, SIL_FORM_LIST, {"\x82\xa0", "\xff"}},

        {"select statement", "select * from T", 0, 0, SIL_FORM_SQL, {}},
        {"SELECT alone", "SELECT", 0, 0, SIL_FORM_SQL, {}},
        {"SELECT between blanks", " \tSeLeCt\t", 0, 0, SIL_FORM_SQL, {}},
        {"longer first word", "Selected!Body!X", 0, 0, SIL_FORM_LIST, {"Selected", "Body", "X"}},
        {"SELECT as a kind", "SELECT!Body!X", 0, 0, SIL_FORM_LIST, {"SELECT", "Body", "X"}},
        // Without a space the first word runs to the end, tab included...
        {"SELECT, tab, short rest", "SELECT\tshort", 0, 0, SIL_FORM_SINGLE, {"SELECT\tshort"}},
        {"79-byte first word",
         "SELECT\t" + std::string(72, 'x'),
         0,
         0,
         SIL_FORM_SINGLE,
         {"SELECT\t" + std::string(72, 'x')}},
        // ...until it reaches 80 bytes; then the word ends at the first tab.
        {"80-byte first word", "SELECT\t" + x73, 0, 0, SIL_FORM_SQL, {}},
        {"SELECT, tab, long rest", "SELECT\t" + std::string(90, 'x'), 0, 0, SIL_FORM_SQL, {}},
        {"long word, tab after 80 bytes",
         std::string(80, 'S') + "\tx",
         0,
         0,
         SIL_FORM_SINGLE,
         {std::string(80, 'S') + "\tx"}},
        {"long word, no tab", std::string(85, 'S'), 0, 0, SIL_FORM_SINGLE, {std::string(85, 'S')}},

        {"255-byte token",
         std::string(255, 'a') + "!B",
         0,
         0,
         SIL_FORM_LIST,
         {std::string(255, 'a'), "B"}},
        {"leading blanks do not count",
         std::string(10, ' ') + std::string(255, 'a'),
         0,
         0,
         SIL_FORM_SINGLE,
         {std::string(255, 'a')}},
        {"256-byte token", std::string(256, 'a'), 0, SIL_TOO_LONG, kUnset, {}},
        {"256-byte last token", "A!B!" + std::string(256, 'c'), 0, SIL_TOO_LONG, kUnset, {}},
        {"trailing blanks count", std::string(250, 'a') + "   \t  !B", 0, SIL_TOO_LONG, kUnset, {}},
        {"100 tokens", Tokens(100), 0, 0, SIL_FORM_LIST, TokenNames(100)},
        {"100 tokens and a separator", Tokens(100) + "!", 0, 0, SIL_FORM_LIST, TokenNames(100)},
        {"100 one-byte tokens", OneByteTokens(100), 0, 0, SIL_FORM_LIST,
         std::vector<std::string>(100, "a")},
        {"101 one-byte tokens", OneByteTokens(101), 0, SIL_TOO_MANY_TOKENS, kUnset, {}},
        {"101 tokens", Tokens(101), 0, SIL_TOO_MANY_TOKENS, kUnset, {}},
        {"101st token too long",
         OneByteTokens(100) + std::string(256, 'z'),
         0,
         SIL_TOO_LONG,
         kUnset,
         {}},

        {"511-byte text",
         std::string(255, 'a') + "!" + std::string(255, 'b'),
         0,
         0,
         SIL_FORM_LIST,
         {std::string(255, 'a'), std::string(255, 'b')}},
        // Refused by Create and analysed as empty: were the text kept, its
        // token would be too long.
        {"512-byte text", std::string(512, 'a'), SIL_TOO_LONG, 0, SIL_FORM_LIST, {}},
        {"long SQL text", "SELECT " + std::string(600, 'x'), SIL_TOO_LONG, 0, SIL_FORM_LIST, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new lexer for each row, since a reused one keeps old token strings and could hide a
        // token that was not stored.
        QDStringSIL lexer;
        std::string sentinel;
        Result r = Analyze(lexer, c.text.c_str(), &sentinel);
        EXPECT_EQ(r.create, c.wantCreate);
        ASSERT_EQ(r.analyze, c.wantResult);
        // Checked before the branch below because the form is written for SQL too; only a failed
        // analysis leaves it at kUnset.
        EXPECT_EQ(r.form, c.wantForm);
        if (c.wantResult != SIL_OK || c.wantForm == SIL_FORM_SQL) {
            // Count and token pointer keep whatever the caller had.
            EXPECT_EQ(r.count, kUnset);
            EXPECT_EQ(r.tokens, &sentinel);
            continue;
        }
        // Both assertions guard Stored: it would otherwise read from the sentinel, or past the
        // array if the count were wrong. The pointer is expected even when the count is 0.
        ASSERT_NE(r.tokens, &sentinel);
        ASSERT_EQ(r.count, static_cast<int32_t>(c.wantTokens.size()));
        EXPECT_EQ(Stored(r), c.wantTokens);
    }
}

TEST(LexicalAnalyze, NullTextIsEmpty) {
    QDStringSIL lexer;
    Result r = Analyze(lexer, nullptr, nullptr);
    EXPECT_EQ(r.create, SIL_OK);
    EXPECT_EQ(r.analyze, SIL_OK);
    EXPECT_EQ(r.form, SIL_FORM_LIST);
    EXPECT_EQ(r.count, 0);
}

// A new object already holds an empty text, so the outcome equals that of Create(""). The token
// pointer is still set, though there is nothing to read at count 0.
TEST(LexicalAnalyze, WithoutCreateAnalysesEmptyText) {
    QDStringSIL lexer;
    int32_t form = kUnset;
    int32_t count = kUnset;
    std::string* tokens = nullptr;
    EXPECT_EQ(lexer.LexicalAnalyze(&form, &count, &tokens), SIL_OK);
    EXPECT_EQ(form, SIL_FORM_LIST);
    EXPECT_EQ(count, 0);
    EXPECT_NE(tokens, nullptr);
}

TEST(LexicalAnalyze, NullOutputsAreNotWritten) {
    // Covers the LIST, SINGLE and SQL forms and the empty text, as each may take a different path
    // to the outputs.
    const char* texts[] = {"Program!Body!MAIN", "MAIN", "", "select x", "A!B!C!D"};
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        QDStringSIL lexer;
        ASSERT_EQ(lexer.Create(text), SIL_OK);
        EXPECT_EQ(lexer.LexicalAnalyze(nullptr, nullptr, nullptr), SIL_OK);
        // Each output on its own, the others NULL.
        int32_t form = kUnset;
        EXPECT_EQ(lexer.LexicalAnalyze(&form, nullptr, nullptr), SIL_OK);
        EXPECT_NE(form, kUnset);
        int32_t count = kUnset;
        std::string* tokens = nullptr;
        EXPECT_EQ(lexer.LexicalAnalyze(nullptr, &count, &tokens), SIL_OK);
        // Compares two truth values: count is written exactly when the form is not SQL. The form
        // comes from the call before, which works because repeated analyses of one text agree.
        EXPECT_EQ(count != kUnset, form != SIL_FORM_SQL);
        EXPECT_EQ(tokens != nullptr, form != SIL_FORM_SQL);
    }
}

TEST(LexicalAnalyze, ReuseKeepsStaleTokensBeyondTheCount) {
    QDStringSIL lexer;
    Result first = Analyze(lexer, "A!B!C!D", nullptr);
    ASSERT_EQ(first.analyze, SIL_OK);
    ASSERT_EQ(first.count, 4);

    Result second = Analyze(lexer, "X!Y", nullptr);
    ASSERT_EQ(second.analyze, SIL_OK);
    ASSERT_EQ(second.count, 2);
    ASSERT_EQ(second.tokens, first.tokens);  // the object's own array
    EXPECT_EQ(Stored(second), (std::vector<std::string>{"X", "Y"}));
    // Only the first two entries were overwritten, so C and D from the first text are still there.
    // A caller must stop at count and not look for an empty string as the end.
    EXPECT_EQ(second.tokens[2], "C");
    EXPECT_EQ(second.tokens[3], "D");

    // A second analysis of the same text starts over from its first byte.
    int32_t form = kUnset;
    int32_t count = kUnset;
    std::string* tokens = nullptr;
    ASSERT_EQ(lexer.LexicalAnalyze(&form, &count, &tokens), SIL_OK);
    EXPECT_EQ(form, SIL_FORM_LIST);
    EXPECT_EQ(count, 2);
}

TEST(LexicalAnalyze, TooManyTokensKeepsTheFirstHundred) {
    QDStringSIL lexer;
    // Tokens(120) has 370 bytes of names and 119 separators, 489 in all, so Create accepts it and
    // the failure comes from the count.
    Result r = Analyze(lexer, Tokens(120).c_str(), nullptr);
    ASSERT_EQ(r.analyze, SIL_TOO_MANY_TOKENS);

    // The next, shorter analysis on the object shows what stayed stored.
    r = Analyze(lexer, "only", nullptr);
    ASSERT_EQ(r.analyze, SIL_OK);
    EXPECT_EQ(r.form, SIL_FORM_SINGLE);
    EXPECT_EQ(r.tokens[0], "only");
    // "only" replaced t0 alone. Finding t1 and t99 shows that the failed analysis had stored the
    // first 100 tokens before it gave up.
    EXPECT_EQ(r.tokens[1], "t1");
    EXPECT_EQ(r.tokens[99], "t99");
}

TEST(QDStringSILCopy, CopyAnalysesTheSameTextOnItsOwn) {
    // Held by pointer so that it can be destroyed before the copy is used; a copy that shared the
    // original's storage would then read freed memory.
    auto original = std::make_unique<QDStringSIL>();
    ASSERT_EQ(original->Create("Parameter!Body!DATA1.MPM"), SIL_OK);
    QDStringSIL copy(*original);
    original.reset();  // the copy owns its text and tokens

    int32_t form = kUnset;
    int32_t count = kUnset;
    std::string* tokens = nullptr;
    ASSERT_EQ(copy.LexicalAnalyze(&form, &count, &tokens), SIL_OK);
    EXPECT_EQ(form, SIL_FORM_LIST);
    ASSERT_EQ(count, 3);
    EXPECT_EQ(std::vector<std::string>(tokens, tokens + count),
              (std::vector<std::string>{"Parameter", "Body", "DATA1.MPM"}));
}

TEST(QDStringSILCopy, AssignmentCopiesTextAndEveryTokenString) {
    QDStringSIL source;
    // Two analyses leave X, Y, 3, 4 in the source's array, followed by entries never filled.
    ASSERT_EQ(Analyze(source, "1!2!3!4", nullptr).analyze, SIL_OK);
    ASSERT_EQ(Analyze(source, "X!Y", nullptr).analyze, SIL_OK);

    QDStringSIL target;
    // Six tokens, more than the source ever held, so that entries 4 and 5 show whether the
    // assignment also copies empty strings over t and u.
    Result before = Analyze(target, "p!q!r!s!t!u", nullptr);
    ASSERT_EQ(before.analyze, SIL_OK);

    target = source;
    int32_t form = kUnset;
    int32_t count = kUnset;
    std::string* tokens = nullptr;
    // This analysis writes X and Y itself, so only the entries from index 2 on prove what the
    // assignment copied.
    ASSERT_EQ(target.LexicalAnalyze(&form, &count, &tokens), SIL_OK);
    EXPECT_EQ(tokens, before.tokens);  // still the target's own array
    ASSERT_EQ(count, 2);
    // All 100 strings came over, the source's stale entries included.
    EXPECT_EQ(std::vector<std::string>(tokens, tokens + 6),
              (std::vector<std::string>{"X", "Y", "3", "4", "", ""}));

    QDStringSIL& self = target;
    // Assigning an object to itself must keep its text: an assignment that cleared the target
    // before copying would leave nothing to analyse and a count of 0.
    target = self;
    ASSERT_EQ(target.LexicalAnalyze(&form, &count, &tokens), SIL_OK);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(tokens[0], "X");
}

}  // namespace
