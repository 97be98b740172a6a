// The manual page keeps up with the tool: every command that qdproj's help
// lists, with its arguments as the dispatcher has them, and every option
// that any help names, is in qdproj.1.
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "testutil/temp_folder.h"
#include "tool_runner.h"

namespace qdprojectdb::testing {
namespace {

constexpr size_t kSynopsisColumn = 2;
constexpr size_t kSynopsisWidth = 36;  // the help's column of the summaries

// The page as it reads: font changes dropped, escaped dashes and
// backslashes as themselves.
std::string PlainManualText(const std::string& troff) {
    std::string text;
    for (size_t i = 0; i < troff.size(); ++i) {
        if (troff[i] == '\\' && i + 1 < troff.size()) {
            const char next = troff[i + 1];
            if (next == 'f' && i + 2 < troff.size()) {
                i += 2;  // \fB, \fI, \fR, \fP
            } else if (next == '-' || next == 'e') {
                text += next == '-' ? '-' : '\\';
                ++i;
            } else {
                text += troff[i];
            }
            continue;
        }
        text += troff[i];
    }
    return text;
}

// The synopses of the "Commands:" part of the general help: a synopsis
// stands before its summary, or alone on its line when it is long.
std::vector<std::string> Synopses(const std::string& help) {
    std::vector<std::string> lines;
    std::istringstream in(help.substr(help.find("Commands:\n")));
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line) && !line.empty()) lines.push_back(line);
    std::vector<std::string> synopses;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string& current = lines[i];
        if (current.size() <= kSynopsisColumn || current[kSynopsisColumn] == ' ') continue;
        const bool alone =
            i + 1 < lines.size() &&
            lines[i + 1].rfind(std::string(kSynopsisColumn + kSynopsisWidth, ' '), 0) == 0;
        std::string synopsis = alone ? current.substr(kSynopsisColumn)
                                     : current.substr(kSynopsisColumn, kSynopsisWidth);
        while (!synopsis.empty() && synopsis.back() == ' ') synopsis.pop_back();
        synopses.push_back(synopsis);
    }
    return synopses;
}

// The command's words of a synopsis: those before the first argument.
std::vector<std::string> CommandWords(const std::string& synopsis) {
    std::vector<std::string> words;
    std::istringstream in(synopsis);
    for (std::string word; in >> word;) {
        if (word.empty() || !(word[0] >= 'a' && word[0] <= 'z')) break;
        words.push_back(word);
    }
    return words;
}

// Every "--name" in a text.
std::set<std::string> LongOptions(const std::string& text) {
    std::set<std::string> options;
    for (size_t at = text.find("--"); at != std::string::npos; at = text.find("--", at + 2)) {
        size_t end = at + 2;
        while (end < text.size() && ((text[end] >= 'a' && text[end] <= 'z') || text[end] == '-')) {
            ++end;
        }
        if (end > at + 2) options.insert(text.substr(at, end - at));
    }
    return options;
}

TEST(QdprojManual, EveryCommandAndOptionOfTheHelpIsInTheManualPage) {
    const std::string manual = PlainManualText(ReadFile(QD_MAN_PAGE));
    ASSERT_FALSE(manual.empty()) << QD_MAN_PAGE;
    ToolRun general = RunQdproj({"--help"});
    ASSERT_EQ(general.exitCode, 0);
    const std::vector<std::string> synopses = Synopses(general.out);
    ASSERT_GE(synopses.size(), 20u) << general.out;
    std::set<std::string> options = LongOptions(general.out);
    for (const std::string& synopsis : synopses) {
        SCOPED_TRACE(synopsis);
        EXPECT_NE(manual.find("qdproj " + synopsis), std::string::npos) << "not in qdproj.1";
        // The dispatcher knows the command by these words.
        std::vector<std::string> args = CommandWords(synopsis);
        args.push_back("--help");
        ToolRun help = RunQdproj(args);
        EXPECT_EQ(help.exitCode, 0);
        EXPECT_EQ(help.out.rfind("usage: qdproj " + synopsis + "\n", 0), 0u) << help.out;
        for (const std::string& option : LongOptions(help.out)) options.insert(option);
    }
    for (const std::string& option : options) {
        EXPECT_NE(manual.find(option), std::string::npos) << option << " not in qdproj.1";
    }
}

}  // namespace
}  // namespace qdprojectdb::testing
