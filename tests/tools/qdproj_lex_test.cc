// qdproj lex: the form and tokens of a data path as the exported lexer sees
// them, and its failures as codes.
#include <string>

#include <gtest/gtest.h>

#include "tool_runner.h"

namespace qdprojectdb::testing {
namespace {

// Feeds data paths to qdproj lex and compares the printed form, the numbered tokens or the failure
// code. Repeat builds the long inputs that reach the token limits; each path goes to the tool as a
// single argument. Successes leave the error text empty and failures leave the output empty, so a
// failing path prints no partial token list.
std::string Repeat(const std::string& piece, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) text += piece;
    return text;
}

TEST(QdprojLex, PrintsFormAndNumberedTokens) {
    struct Case {
        const char* name;
        std::string dataPath;
        std::string want;
    };
    // The form follows from the tokens kept: one gives single, none or several give list. A!!B
    // stops at the empty token, keeps only A and so counts as single, although it holds
    // separators. An SQL statement prints its form and no tokens.
    const Case cases[] = {
        {"kind, operation, file", "Parameter!Body!DATA1.MPM",
         "form: 2 (list)\ntokens: 3\n1: Parameter\n2: Body\n3: DATA1.MPM\n"},
        {"blanks around tokens", " \tProgram ! Header\t!  MAIN  ",
         "form: 2 (list)\ntokens: 3\n1: Program\n2: Header\n3: MAIN\n"},
        {"inner blanks stay", "Device Comment!All",
         "form: 2 (list)\ntokens: 2\n1: Device Comment\n2: All\n"},
        {"one token", "MAIN", "form: 3 (single)\ntokens: 1\n1: MAIN\n"},
        {"empty token ends the list", "A!!B", "form: 3 (single)\ntokens: 1\n1: A\n"},
        {"empty text", "", "form: 2 (list)\ntokens: 0\n"},
        {"leading separator", "!MAIN", "form: 2 (list)\ntokens: 0\n"},
        {"SQL statement", "select * from T", "form: 1 (SQL)\n"},
        {"SELECT is a word, not a prefix", "Selected!Body!X",
         "form: 2 (list)\ntokens: 3\n1: Selected\n2: Body\n3: X\n"},
        {"longest token", std::string(255, 't'),
         "form: 3 (single)\ntokens: 1\n1: " + std::string(255, 't') + "\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ToolRun run = RunQdproj({"lex", c.dataPath});
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.out, c.want);
        EXPECT_EQ(run.err, "");
    }
}

TEST(QdprojLex, HundredTokensAreListedInOrder) {
    // 99 times "T!" plus "LAST" makes 100 tokens in 202 bytes, the highest count accepted here.
    ToolRun run = RunQdproj({"lex", Repeat("T!", 99) + "LAST"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // rfind with position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(run.out.rfind("form: 2 (list)\ntokens: 100\n1: T\n", 0), 0u) << run.out;
    EXPECT_NE(run.out.find("\n99: T\n100: LAST\n"), std::string::npos) << run.out;
}

TEST(QdprojLex, LexerFailuresPrintTheirCode) {
    struct Case {
        const char* name;
        std::string dataPath;
        std::string wantErr;
    };
    // Each input passes one limit and stays within the others. The 256-byte token makes a text of
    // 264 bytes, below the 512 that Create already refuses. In the second case 250 letters and 6
    // blanks make 256, so the length is taken before blanks are trimmed. The 101 tokens take only
    // 202 bytes.
    const Case cases[] = {
        {"token of 256 bytes", "Program!" + std::string(256, 't'),
         "qdproj: QDStringSIL::LexicalAnalyze: SIL_TOO_LONG (0x00000001)\n"},
        {"trailing blanks count", std::string(250, 't') + std::string(6, ' ') + "!X",
         "qdproj: QDStringSIL::LexicalAnalyze: SIL_TOO_LONG (0x00000001)\n"},
        {"101 tokens", Repeat("T!", 101),
         "qdproj: QDStringSIL::LexicalAnalyze: SIL_TOO_MANY_TOKENS (0x00000002)\n"},
        {"text of 512 bytes", std::string(512, 'x'),
         "qdproj: QDStringSIL::Create: SIL_TOO_LONG (0x00000001)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ToolRun run = RunQdproj({"lex", c.dataPath});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, c.wantErr);
    }
}

}  // namespace
}  // namespace qdprojectdb::testing
