// qdproj as a user meets it: the command line, help, and the open command.
#include <algorithm>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "testutil/held_file.h"
#include "testutil/temp_folder.h"
#include "text_escape.h"
#include "tool_runner.h"

namespace qdprojectdb::testing {
namespace {

using ::testing::HasSubstr;

// The text expected shows how far qdproj got in reading the line: a bad option or an unknown
// command gives the general usage, even when a valid command stands beside it, while a known
// command with the wrong number of words gives its own.
TEST(QdprojUsage, WrongCommandLinesExitWithTwoAndShowUsage) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        const char* usage;  // the usage line that stderr must hold
    };
    // The two code page cases fail for different reasons: cp932 is no number at all, 12345 is a
    // number that names no known page. "reg" alone and "reg list K" both fall back to the usage of
    // the group, of which one case looks for the get line and the other for the delete line.
    const Case cases[] = {
        {"nothing", {}, "usage: qdproj [OPTIONS] COMMAND"},
        {"unknown command", {"frobnicate"}, "usage: qdproj [OPTIONS] COMMAND"},
        {"unknown option", {"--frobnicate", "lex", "A"}, "usage: qdproj [OPTIONS] COMMAND"},
        {"option without value", {"lex", "A", "--registry"}, "usage: qdproj [OPTIONS] COMMAND"},
        {"empty registry",
         {"--registry=", "reg", "get", "K", "N"},
         "usage: qdproj [OPTIONS] COMMAND"},
        {"code page not a number",
         {"--codepage", "cp932", "lex", "A"},
         "usage: qdproj [OPTIONS] COMMAND"},
        {"code page unknown",
         {"--codepage", "12345", "lex", "A"},
         "usage: qdproj [OPTIONS] COMMAND"},
        {"open without project", {"open"}, "usage: qdproj open FOLDER NAME"},
        {"open of a path without name", {"open", "/"}, "a project path needs a name"},
        {"open with three", {"open", "/tmp", "P1", "P2"}, "usage: qdproj open FOLDER NAME"},
        {"lex without path", {"lex"}, "usage: qdproj lex DATAPATH"},
        {"lex with two", {"lex", "A", "B"}, "usage: qdproj lex DATAPATH"},
        {"reg alone", {"reg"}, "usage: qdproj reg get KEY NAME"},
        {"reg unknown", {"reg", "list", "K"}, "usage: qdproj reg delete KEY [NAME]"},
        {"reg get without name", {"reg", "get", "K"}, "usage: qdproj reg get KEY NAME"},
        {"reg set without value", {"reg", "set", "K", "N"}, "usage: qdproj reg set KEY NAME VALUE"},
        {"reg delete without key", {"reg", "delete"}, "usage: qdproj reg delete KEY [NAME]"},
        {"reg delete with three",
         {"reg", "delete", "K", "N", "X"},
         "usage: qdproj reg delete KEY [NAME]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectUsageError(RunQdproj(c.args), c.usage);
    }
}

TEST(QdprojUsage, VersionAndUnknownOptions) {
    for (const char* option : {"--version", "-V"}) {
        ToolRun version = RunQdproj({option});
        EXPECT_EQ(version.exitCode, 0);
        // "qdproj 1.2.3\n"
        const std::string number = version.out.substr(std::min<size_t>(7, version.out.size()));
        // rfind from position 0 can match only at the start, so this tests the prefix. What
        // follows it in "qdproj 1.2.3\n" is "1.2.3\n": two dots, and the first character that is
        // neither digit nor dot is the line break at index 5, which is size() - 1. The min above
        // keeps substr from throwing on output shorter than seven characters.
        EXPECT_EQ(version.out.rfind("qdproj ", 0), 0u) << version.out;
        EXPECT_EQ(std::count(number.begin(), number.end(), '.'), 2) << version.out;
        EXPECT_EQ(number.find_first_not_of("0123456789."), number.size() - 1) << version.out;
    }
    // An option qdproj does not know is named as such, wherever it stands,
    // and '--' lets a word that begins with '-' through.
    ExpectUsageError(RunQdproj({"lex", "A", "-x"}), "unknown option -x");
    ExpectUsageError(RunQdproj({"lex", "-x", "A"}), "unknown option -x");
    // After '--' the same -x is taken as a data path and comes back as its first part, hence "1:
    // -x".
    ToolRun word = RunQdproj({"lex", "--", "-x"});
    EXPECT_EQ(word.exitCode, 0) << word.err;
    EXPECT_THAT(word.out, HasSubstr("1: -x\n"));
}

// Whatever words a command line holds, what qdproj prints (results and
// messages alike) holds no control character but the line break and no byte
// that is not UTF-8: the escaping of every command.
TEST(QdprojUsage, HostileWordsReachNoTerminalRaw) {
    // The marker and the data file give the commands on P1 a project that is there, so that read
    // has something to work on besides its hostile output path.
    TempFolder folder;
    WriteFile(folder.Join("P1/Project.inf"), "");
    WriteFile(folder.Join("P1/Resource/A.MPM"), "x");
    // Mixes the kinds of bytes that need care: ESC and BEL as a terminal title sequence uses them,
    // a C1 control in valid UTF-8 (\xc2\x9b), a pair that is not valid UTF-8 (\xc0\xaf), and DEL.
    const std::string hostile = "\x1b]0;owned\x07\xc2\x9b\xc0\xaf\x7f";
    const std::vector<std::vector<std::string>> commands = {
        {"lex", hostile},
        {"lex", "A!" + hostile + "!B"},
        {hostile},
        {"reg", hostile},
        {"open", folder.path(), hostile},
        {"list", folder.path(), "P1", hostile},
        {"verify", folder.path(), hostile},
        {"--tool", hostile, "verify", folder.path(), "P1"},
        {"--codepage", hostile, "lex", "A"},
        {"read", folder.path(), "P1", "Parameter!All!A.MPM", "-o", folder.Join(hostile + "/x")},
        {"table", folder.Join(hostile), "T"},
        {"lex", "--" + hostile},
    };
    for (const std::vector<std::string>& args : commands) {
        SCOPED_TRACE(args[0]);
        ToolRun run = RunQdproj(args);
        // A silent run would satisfy the character checks below, so some output is required first.
        EXPECT_NE(run.out + run.err, "");
        for (const std::string& text : {run.out, run.err}) {
            EXPECT_TRUE(qdproj::IsUtf8(text)) << text;
            for (char c : text) {
                // The cast matters where char is signed: a byte such as 0xc2 would be negative
                // there and fail the comparison, though it may be part of valid UTF-8.
                EXPECT_TRUE(static_cast<unsigned char>(c) >= 0x20 || c == '\n') << text;
            }
        }
        // ESC has to appear as the four characters \x1b, which shows that the word was printed in
        // escaped form and not merely dropped from the message.
        EXPECT_THAT(run.out + run.err, HasSubstr("\\x1b"));
    }
}

TEST(QdprojUsage, HelpListsEveryCommandAndEachCommandHasItsOwn) {
    ToolRun general = RunQdproj({"--help"});
    EXPECT_EQ(general.exitCode, 0);
    EXPECT_EQ(general.err, "");
    struct Case {
        std::vector<std::string> command;
        const char* usage;
    };
    const Case cases[] = {
        {{"open"}, "usage: qdproj open FOLDER NAME"},
        {{"create"}, "usage: qdproj create FOLDER NAME"},
        {{"copy"},
         "usage: qdproj copy SRCFOLDER SRCNAME DATAPATH DSTFOLDER DSTNAME [--mode 0|1|2]"},
        {{"delete"}, "usage: qdproj delete FOLDER NAME [DATAPATH]"},
        {{"read"}, "usage: qdproj read FOLDER NAME DATAPATH [-o FILE]"},
        {{"write"}, "usage: qdproj write FOLDER NAME DATAPATH [FILE|-]"},
        {{"list"}, "usage: qdproj list FOLDER NAME KIND [--json]"},
        {{"count"}, "usage: qdproj count FOLDER NAME KIND"},
        {{"app-list"}, "usage: qdproj app-list TOOL FOLDER NAME [--json]"},
        {{"app-read"}, "usage: qdproj app-read TOOL FOLDER NAME DATANAME TYPE SUBTYPE -o DIR"},
        {{"app-write"}, "usage: qdproj app-write TOOL FOLDER NAME DATANAME TYPE SUBTYPE FILE..."},
        {{"lex"}, "usage: qdproj lex DATAPATH"},
        {{"reg", "get"}, "usage: qdproj reg get KEY NAME"},
        {{"reg", "set"}, "usage: qdproj reg set KEY NAME VALUE"},
        {{"reg", "delete"}, "usage: qdproj reg delete KEY [NAME]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.usage);
        // "usage: qdproj " is 14 characters long, so for open this looks for "open FOLDER NAME".
        // The general help must therefore give the arguments of a command exactly as the command's
        // own usage line does.
        EXPECT_THAT(general.out, HasSubstr(std::string(c.usage).substr(14)));
        // Help wins over missing arguments, wherever it stands.
        std::vector<std::string> args = c.command;
        args.push_back("--help");
        ToolRun help = RunQdproj(args);
        EXPECT_EQ(help.exitCode, 0);
        EXPECT_EQ(help.out.rfind(c.usage, 0), 0u) << help.out;
        // Turns {"reg", "get", "--help"} into {"-h", "reg", "get"}: the option now stands before
        // the command, in its short form, and must print the same text.
        args.insert(args.begin(), "-h");
        args.pop_back();
        EXPECT_EQ(RunQdproj(args).out, help.out);
    }
    // reg without a subcommand is a usage error, but with --help it succeeds and shows the lines
    // of its subcommands.
    ToolRun group = RunQdproj({"reg", "--help"});
    EXPECT_EQ(group.exitCode, 0);
    EXPECT_THAT(group.out, HasSubstr("usage: qdproj reg set KEY NAME VALUE"));
    EXPECT_THAT(group.out, HasSubstr("usage: qdproj reg delete KEY [NAME]"));
}

// The same result code, three causes: each failure says why.
TEST(QdprojOpen, EachFailureSaysWhy) {
    TempFolder folder;
    MakeFolders(folder.Join("Missing/Resource"));
    WriteFile(folder.Join("Held/Project.inf"), "");
    MakeFolders(folder.Join("Folder/Project.inf"));
    // The holder has to live until the loop is done. Were the file not held, the empty marker
    // would be enough for the open to succeed, so the test stops at the assertion below when the
    // hold fails.
    HeldByOtherProcess holder(folder.Join("Held/Project.inf"));
    ASSERT_TRUE(holder.held());
    const std::pair<const char*, const char*> cases[] = {
        {"Missing", "No such file or directory"},
        {"Held", "held by another process"},
        {"Folder", "is a folder"},
    };
    for (const auto& [name, cause] : cases) {
        SCOPED_TRACE(name);
        ToolRun run = RunQdproj({"open", folder.path(), name});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.err, "qdproj: DBProjectOpen: DBERR_FILE_OPEN (0x03010002): " +
                               folder.Join(std::string(name) + Sep("/Project.inf")) + ": " + cause +
                               "\n");
    }
}

TEST(QdprojOpen, FolderWithoutProjectInfFailsWithFileOpen) {
    TempFolder folder;
    MakeFolders(folder.Join("P1/Resource"));  // a project folder in all but its marker
    // These two bytes are no real database, which does not matter here: the error expected is
    // about the marker alone.
    WriteFile(folder.Join("P1/ProjectDB.mdb"), "db");
    ToolRun run = RunQdproj({"open", folder.path(), "P1"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "qdproj: DBProjectOpen: DBERR_FILE_OPEN (0x03010002): " +
                           folder.Join("P1/Project.inf") + ": No such file or directory\n");
    // The handle keeps the path it tried, shown in the system's form.
    EXPECT_EQ(run.out, "project path: " + folder.path() + Sep("/P1\n"));
}

TEST(QdprojOpen, PathOverTheLimitFailsWithPathTooLong) {
    // 141 characters of folder, a separator and 10 of name make 152. Nothing is created on disk,
    // and the message carries neither a path nor a system cause, unlike that of a marker that
    // cannot be opened.
    std::string folder = "/" + std::string(140, 'f');
    ToolRun run = RunQdproj({"open", folder, std::string(10, 'n')});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "qdproj: DBProjectOpen: DBERR_PATH_TOO_LONG (0x03010013)\n");
    EXPECT_EQ(run.out, "");  // a refused path is not stored
}

TEST(QdprojOpen, HandMadeProjectFolderOpens) {
    struct Case {
        const char* name;
        const char* suffix;  // what follows the temp folder in the folder argument
    };
    const Case cases[] = {
        {"plain folder", ""},
#if defined(_WIN32)
        {"folder with trailing separator", "\\"},
#else
        {"folder with trailing slash", "/"},
#endif
    };
    TempFolder folder;
    WriteFile(folder.Join("Demo/Project.inf"), "");  // the marker is all it needs
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string argument = folder.path() + c.suffix;
        ToolRun run = RunQdproj({"open", argument, "Demo"});
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.err, "");
        // Without a suffix the separator between folder and name comes from qdproj; with one the
        // argument already ends in it and no second may appear: "/tmp/x/" and "Demo" give
        // "/tmp/x/Demo".
        std::string separator = *c.suffix != '\0' ? "" : Sep("/");
        EXPECT_EQ(run.out, "DBProjectOpen: DBERR_NONE (0x00000000)\nproject path: " + argument +
                               separator + "Demo\n");
    }
}

}  // namespace
}  // namespace qdprojectdb::testing
