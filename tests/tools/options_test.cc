// The command line as qdproj reads it: options in the forms getopt_long
// takes, and projects named by FOLDER NAME or by one path.
#include "options.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace qdproj {
namespace {

const std::vector<KnownOption> kKnown = {
    {"--output", 'o', true},    {"--json", '\0', false},     {"--quiet", 'q', false},
    {"--password", '\0', true}, {"--progress", '\0', false}, {"--help", 'h', false},
};

// The options as "--name=value" words and the words after a '|'.
std::string Parsed(const std::vector<std::string>& args, std::string* error) {
    ParsedLine parsed;
    if (!ParseOptions(args, kKnown, &parsed, error)) return "";
    std::string text;
    for (const auto& [name, value] : parsed.options) text += name + "=" + value + " ";
    text += "|";
    for (const std::string& word : parsed.words) text += " " + word;
    return text;
}

TEST(Options, EveryFormGetoptLongTakes) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        const char* want;   // options, then the words
        const char* error;  // or the message
    };
    const Case cases[] = {
        {"short with the value apart", {"read", "-o", "F", "X"}, "--output=F | read X", ""},
        {"short with the value joined", {"read", "-oF", "X"}, "--output=F | read X", ""},
        {"long with the value apart", {"--output", "F"}, "--output=F |", ""},
        {"long with '='", {"--output=F=G"}, "--output=F=G |", ""},
        {"unique prefix", {"--out", "F", "--pa=pw"}, "--output=F --password=pw |", ""},
        {"flags clustered", {"-qh", "lex"}, "--quiet= --help= | lex", ""},
        {"cluster ending in a value", {"-qoF"}, "--quiet= --output=F |", ""},
        {"options after words", {"list", "F", "--json"}, "--json= | list F", ""},
        {"'--' ends the options", {"lex", "--", "-A", "--json"}, "| lex -A --json", ""},
        {"'-' is a word", {"write", "-"}, "| write -", ""},
        {"unknown short", {"list", "-x"}, "", "unknown option -x"},
        {"unknown short in a cluster", {"-qz"}, "", "unknown option -z"},
        {"unknown long", {"--frobnicate"}, "", "unknown option --frobnicate"},
        {"ambiguous prefix", {"--p"}, "", "option --p is ambiguous: --password --progress"},
        {"flag with a value", {"--json=1"}, "", "option --json takes no value"},
        {"long without its value", {"--output"}, "", "option --output needs a value"},
        {"short without its value", {"-o"}, "", "option -o needs a value"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        EXPECT_EQ(Parsed(c.args, &error), c.want);
        EXPECT_EQ(error, c.error);
    }
}

TEST(Options, ProjectAsOnePathOrTwoWords) {
    // FOLDER NAME pairs at argument 0 (open, list, write) or 0 and 2 (diff).
    // Only /x/P1 holds a project marker.
    const auto isProject = [](const std::string& word) { return word == "/x/P1"; };
    struct Case {
        const char* name;
        std::vector<int> pairs;
        int minArgs, maxArgs;
        std::vector<std::string> args;
        std::vector<std::string> want;
    };
    const Case cases[] =
    { {"two words stay", {0}, 3, 3, {"/srv", "P1", "Parameter"}, {"/srv", "P1", "Parameter"}},
      {"one path", {0}, 3, 3, {"/srv/P1", "Parameter"}, {"/srv", "P1", "Parameter"}},
      {"trailing separators", {0}, 2, 2, {"/srv//P1//"}, {"/srv", "P1"}},
      {"a name alone lies here", {0}, 2, 2, {"P1"}, {".", "P1"}},
      {"under the root", {0}, 2, 2, {"/P1"}, {"/", "P1"}},
      {"diff of two paths", {0, 2}, 4, 4, {"/a/P1", "/b/P2"}, {"/a", "P1", "/b", "P2"}},
      {"diff of a path and a pair", {0, 2}, 4, 4, {"/a/P1", "/b", "P2"}, {"/a", "P1", "/b", "P2"}},
      // write PROJECT DATAPATH FILE reads like write FOLDER NAME DATAPATH:
      // the disk decides.
      {"both fit: a project folder is one path",
       {0},
       3,
       4,
       {"/x/P1", "D!B!F", "in"},
       {"/x", "P1", "D!B!F", "in"}},
      {"both fit: another folder is FOLDER",
       {0},
       3,
       4,
       {"/srv", "Q1", "D!B!F"},
       {"/srv", "Q1", "D!B!F"}},
      {"too few either way", {0}, 3, 3, {"/srv/P1"}, {"/srv/P1"}},
#if defined(_WIN32)
      {"a drive's root", {0}, 2, 2, {"C:\\P1"}, {"C:\\", "P1"}},
      {"backslashes", {0}, 2, 2, {"C:\\plc\\P1\\"}, {"C:\\plc", "P1"}},
#endif
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = c.args;
        EXPECT_TRUE(ExpandProjects(c.pairs, c.minArgs, c.maxArgs, isProject, &args));
        EXPECT_EQ(args, c.want);
    }
    std::vector<std::string> root = {"/"};
    EXPECT_FALSE(ExpandProjects({0}, 2, 2, isProject, &root));
}

}  // namespace
}  // namespace qdproj
