// qdproj: the command-line host of the library. It reads the options, finds
// the command in the table of commands.cc and hands it its arguments. It uses
// the public headers only, as any host does, and the platform's set-up of
// its standard streams as byte streams.
#include <cerrno>
#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <new>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "qdprojectdb/qdprojectdb.h"

#include "commands.h"
#include "options.h"
#include "platform/standard_streams.h"
#include "project_files.h"
#include "text_escape.h"

namespace qdproj {
namespace {

// Read by SetUpLibrary only when --registry is not given; a variable that is set but empty counts
// as not set.
constexpr const char* kRegistryVariable = "QDPROJ_REGISTRY";
constexpr size_t kSynopsisWidth = 36;  // the column of the summaries in --help

constexpr const char* kOptionsHelp =
    "Options (anywhere on the line, as --NAME VALUE, --NAME=VALUE or a unique\n"
    "prefix of the name; short ones as -o VALUE or -oVALUE; '--' ends them):\n"
    "  --registry FILE  the file that holds HKEY_LOCAL_MACHINE; without it the\n"
    "                   QDPROJ_REGISTRY environment variable, else the library's\n"
    "                   built-in file\n"
    "  --codepage CP    the multibyte code page of names and paths: 0 (single-byte),\n"
    "                   1252, 932, 936, 949, 950 or 54936; without it the locale's\n"
    "  --write-through  flush every file a command writes, and its folder, to the\n"
    "                   disk before reporting success (survives a power cut)\n"
    "  --query-limits LIST\n"
    "                   the bounds of database queries (QDSetQueryLimits), any of\n"
    "                   steps=N (engine steps of a query, default 1000000000),\n"
    "                   ms=N (its time in the engine, 10000), length=N (bytes of\n"
    "                   the longest value, 67108864) and heap=N (the engine's\n"
    "                   memory, 536870912), comma-separated; 0 removes a bound\n"
    "  -q, --quiet      leave out the lines that only report success\n"
    "                   (\"DBProjectCreate: DBERR_NONE ...\", \"N bytes written\")\n"
    "  -h, --help       this help, or with a command the command's help\n"
    "  -V, --version    the version of qdproj\n"
    "A command's own options (-o, --json, --csv, --mode, --password, --tool,\n"
    "--progress, --strict, --stat) are in its help.\n";

// Every option qdproj knows. --registry, --codepage, --write-through,
// --query-limits and --quiet set up the library and the output for any
// command; --help and --version answer by themselves; the others belong to
// the commands whose rows name them.
const std::vector<KnownOption>& KnownOptions() {
    static const std::vector<KnownOption> options = {
        {"--registry", '\0', true},       {"--codepage", '\0', true},
        {"--write-through", '\0', false}, {"--query-limits", '\0', true},
        {"--quiet", 'q', false},          {"--help", 'h', false},
        {"--version", 'V', false},        {"--output", 'o', true},
        {"--mode", '\0', true},           {"--json", '\0', false},
        {"--csv", '\0', false},           {"--password", '\0', true},
        {"--tool", '\0', true},           {"--progress", '\0', false},
        {"--strict", '\0', false},        {"--stat", '\0', false},
        {"--separator", '\0', true},      {"--header", '\0', false},
        {"--no-header", '\0', false},     {"--json-rows", '\0', true},
        {"--max-width", '\0', true},      {"--sql", '\0', false},
    };
    return options;
}

struct CommandLine {
    bool help = false;
    bool version = false;
    std::optional<std::string> registry;
    std::optional<std::string> codePage;
    bool writeThrough = false;
    std::optional<std::string> queryLimits;
    std::map<std::string, std::string> commandOptions;  // by long name, the last one given
    std::vector<std::string> words;                     // the command and its arguments
};

// Whether the row lists the option among its own ("--json --csv").
bool CommandTakes(const Command& command, const std::string& name) {
    // Compares word by word, so a name that is only part of a longer option in the row does not
    // match.
    std::istringstream in(command.options);
    for (std::string word; in >> word;) {
        if (word == name) return true;
    }
    return false;
}

std::vector<std::string> SplitWords(const char* text) {
    std::vector<std::string> words;
    std::istringstream in(text);
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

// "open FOLDER NAME"
std::string Synopsis(const Command& command) {
    std::string synopsis = command.name;
    // A command without arguments has an empty string here, not a null pointer, since the first
    // character is read unchecked.
    if (command.arguments[0] != '\0') synopsis += std::string(" ") + command.arguments;
    return synopsis;
}

std::string UsageLine(const Command& command) { return "qdproj " + Synopsis(command); }

void PrintGeneralHelp() {
    std::printf(
        "usage: qdproj [OPTIONS] COMMAND [ARGS]\n\n"
        "Creates, opens, copies and deletes the projects of the qdprojectdb library,\n"
        "reads, writes, lists and counts their data items, checks a project and\n"
        "compares two, lists and moves the data of the three tools' projects, prints\n"
        "database tables and their fields, splits data paths and edits the registry\n"
        "file. A project is named by FOLDER NAME, or by one path FOLDER/NAME. Paths\n"
        "are printed in the system's own form, names as they are; bytes that are\n"
        "not printable text show as \\xNN. The manual page qdproj(1) describes\n"
        "every command.\n"
        "\nCommands:\n");
    for (const Command& command : CommandTable()) {
        const std::string synopsis = Synopsis(command);
        if (synopsis.size() <= kSynopsisWidth) {
            std::printf("  %-*s %s\n", static_cast<int>(kSynopsisWidth), synopsis.c_str(),
                        command.summary);
        } else {  // a long synopsis gets a line of its own
            std::printf("  %s\n  %-*s %s\n", synopsis.c_str(), static_cast<int>(kSynopsisWidth), "",
                        command.summary);
        }
    }
    std::printf(
        "\n%s\nRun 'qdproj COMMAND --help' for a command's help. Exit status: 0 for\n"
        "success; 1 for a failure (its result code's name and value on stderr, or\n"
        "\"out of memory\"), for verify's errors and diff's differences; 2 for a\n"
        "wrong command line, and when verify or diff cannot check or compare.\n",
        kOptionsHelp);
}

void PrintCommandHelp(const Command& command) {
    std::printf("usage: %s\n\n%s\n", UsageLine(command).c_str(), command.help);
}

void PrintOptionsNote() { std::printf("The options of 'qdproj --help' apply.\n"); }

int GeneralUsage(const std::string& message) {
    std::fprintf(stderr,
                 "qdproj: %s\nusage: qdproj [OPTIONS] COMMAND [ARGS]; 'qdproj --help' "
                 "lists the commands\n",
                 PrintablePath(message).c_str());
    return kExitUsage;
}

// Takes the options out of argv; fails with a message on a bad option.
bool ParseCommandLine(int argc, char** argv, CommandLine* line, std::string* error) {
    ParsedLine parsed;
    if (!ParseOptions(std::vector<std::string>(argv + 1, argv + argc), KnownOptions(), &parsed,
                      error)) {
        return false;
    }
    line->words = std::move(parsed.words);
    for (auto& [name, value] : parsed.options) {
        if (name == "--help") {
            line->help = true;
        } else if (name == "--version") {
            line->version = true;
        } else if (name == "--registry") {
            line->registry = value;
        } else if (name == "--codepage") {
            line->codePage = value;
        } else if (name == "--write-through") {
            line->writeThrough = true;
        } else if (name == "--query-limits") {
            line->queryLimits = value;
        } else if (name == "--quiet") {
            SetQuiet(true);
        } else {
            line->commandOptions[name] = value;
        }
    }
    return true;
}

// The row whose name matches the most leading words; *used tells how many.
const Command* FindCommand(const std::vector<std::string>& words, size_t* used) {
    const Command* found = nullptr;
    *used = 0;
    for (const Command& command : CommandTable()) {
        std::vector<std::string> name = SplitWords(command.name);
        // Skips names that need more words than were given, which also keeps the comparison below
        // within words, and names no longer than the best match so far. Of two matching rows the
        // longer name wins, and the first row wins a tie. For the words reg get KEY, the row "reg
        // get" matches and *used becomes 2.
        if (name.size() > words.size() || name.size() <= *used) continue;
        bool matches = true;
        for (size_t i = 0; i < name.size(); ++i) matches = matches && name[i] == words[i];
        if (matches) {
            // The pointer is used long after this loop, so CommandTable must hand out rows that
            // outlive the call.
            found = &command;
            *used = name.size();
        }
    }
    return found;
}

// The rows whose names start with word: "reg" gives reg get, set and delete.
std::vector<const Command*> FindGroup(const std::string& word) {
    std::vector<const Command*> group;
    for (const Command& command : CommandTable()) {
        // front() needs at least one word, so no row may have an empty name.
        if (SplitWords(command.name).front() == word) group.push_back(&command);
    }
    return group;
}

int RunGroup(const std::string& word, const std::vector<std::string>& words, bool help) {
    std::vector<const Command*> group = FindGroup(word);
    if (group.empty()) return GeneralUsage("unknown command '" + word + "'");
    if (help) {
        for (const Command* command : group) PrintCommandHelp(*command);
        PrintOptionsNote();
        return kExitOk;
    }
    std::string message = words.size() > 1 ? "unknown command '" + word + " " + words[1] + "'"
                                           : "'" + word + "' needs a command";
    std::fprintf(stderr, "qdproj: %s\n", PrintablePath(message).c_str());
    for (const Command* command : group) {
        std::fprintf(stderr, "usage: %s\n", UsageLine(*command).c_str());
    }
    return kExitUsage;
}

// "steps=N,ms=N,length=N,heap=N", any of them, over the bounds in force.
bool SetQueryLimits(const std::string& list) {
    int64_t steps = 0;
    int32_t milliseconds = 0;
    int32_t valueBytes = 0;
    int64_t heapBytes = 0;
    (void)QDGetQueryLimits(&steps, &milliseconds, &valueBytes, &heapBytes);  // always 0
    if (list.empty() || list.back() == ',') return false;
    std::istringstream in(list);
    for (std::string item; std::getline(in, item, ',');) {
        const size_t equals = item.find('=');
        const std::string name = item.substr(0, equals);
        const std::string text = equals == std::string::npos ? "" : item.substr(equals + 1);
        char* end = nullptr;
        errno = 0;
        const long long number = std::strtoll(text.c_str(), &end, 10);
        if (text.empty() || *end != '\0' || errno != 0 || number < 0) return false;
        if (name == "steps") {
            steps = number;
        } else if (name == "heap") {
            heapBytes = number;
        } else if ((name == "ms" || name == "length") && number <= INT32_MAX) {
            (name == "ms" ? milliseconds : valueBytes) = static_cast<int32_t>(number);
        } else {
            return false;
        }
    }
    return QDSetQueryLimits(steps, milliseconds, valueBytes, heapBytes) == 0;
}

// Applies the options that set up the library for every command.
int SetUpLibrary(const CommandLine& line) {
    std::optional<std::string> registry = line.registry;
    if (!registry) {
        const char* fromEnvironment = std::getenv(kRegistryVariable);
        if (fromEnvironment != nullptr && fromEnvironment[0] != '\0') registry = fromEnvironment;
    }
    if (registry) {
        if (registry->empty()) return GeneralUsage("--registry needs a file name");
        int32_t result = QDRegistryUseFile(registry->c_str());
        if (result != 0) return ReportFailure("QDRegistryUseFile", result, ResultSource::kRegistry);
    }
    if (line.codePage) {
        const std::string& text = *line.codePage;
        char* end = nullptr;
        errno = 0;
        long codePage = std::strtol(text.c_str(), &end, 10);
        bool parsed = !text.empty() && *end == '\0' && errno == 0 && codePage >= INT32_MIN &&
                      codePage <= INT32_MAX;
        if (!parsed || QDSetMultibyteCodePage(static_cast<int32_t>(codePage)) != 0) {
            return GeneralUsage("code page '" + text +
                                "' is not one of 0, 1252, 932, 936, 949, 950, 54936");
        }
    }
    if (line.writeThrough) (void)QDSetWriteThrough(1);  // always 0
    if (line.queryLimits && !SetQueryLimits(*line.queryLimits)) {
        return GeneralUsage("--query-limits takes steps=N,ms=N,length=N,heap=N, not '" +
                            *line.queryLimits + "'");
    }
    return kExitOk;
}

// The index of each FOLDER of a FOLDER NAME pair among the command's
// arguments, as its synopsis names them (FOLDER, SRCFOLDER, FOLDER2, ...);
// bracketed options are no arguments.
std::vector<int> ProjectPairs(const Command& command) {
    std::vector<int> pairs;
    int index = 0;
    bool inOption = false;
    for (const std::string& word : SplitWords(command.arguments)) {
        if (word.compare(0, 2, "[-") == 0) inOption = true;
        if (inOption) {
            inOption = word.back() != ']';
            continue;
        }
        if (word.find("FOLDER") != std::string::npos) pairs.push_back(index);
        ++index;
    }
    return pairs;
}

int Main(int argc, char** argv) {
    CommandLine line;
    std::string error;
    if (!ParseCommandLine(argc, argv, &line, &error)) return GeneralUsage(error);
    if (line.version && !line.help) {
        std::printf("qdproj %s\n", QDPROJ_VERSION);
        return kExitOk;
    }
    if (line.words.empty()) {
        if (line.help) {
            PrintGeneralHelp();
            return kExitOk;
        }
        return GeneralUsage("no command given");
    }
    size_t used = 0;
    const Command* command = FindCommand(line.words, &used);
    if (command == nullptr) return RunGroup(line.words.front(), line.words, line.help);
    if (line.help) {
        PrintCommandHelp(*command);
        PrintOptionsNote();
        return kExitOk;
    }
    for (const auto& [name, value] : line.commandOptions) {
        if (!CommandTakes(*command, name)) {
            return ReportUsage(*command, "option " + name + " does not apply to this command");
        }
    }
    std::vector<std::string> args(line.words.begin() + static_cast<std::ptrdiff_t>(used),
                                  line.words.end());
    if (!ExpandProjects(ProjectPairs(*command), command->minArgs, command->maxArgs, HoldsProject,
                        &args)) {
        return ReportUsage(*command, "a project path needs a name: FOLDER/NAME");
    }
    Invocation call{*command, std::move(args), line.commandOptions};
    const auto count = static_cast<int>(call.args.size());
    if (count < command->minArgs) return ReportUsage(*command, "missing arguments");
    if (count > command->maxArgs) {
        return ReportUsage(*command, "too many arguments, from '" + call.args[command->maxArgs] +
                                         "' on ('--' ends the options)");
    }
    if (int status = SetUpLibrary(line); status != kExitOk) return status;
    return command->run(call);
}

bool quiet = false;

}  // namespace

bool Quiet() { return quiet; }
void SetQuiet(bool value) { quiet = value; }

// Asks for the size first, then for the text. The size includes the closing NUL, so 1 means an
// empty text. If either call fails the result is empty, and ReportFailure then prints the result
// code alone.
std::string LastErrorText() {
    int32_t size = 0;
    if (QDGetLastErrorText(nullptr, &size) != DBERR_NONE || size <= 1) return std::string();
    std::string cause(static_cast<size_t>(size), '\0');
    if (QDGetLastErrorText(cause.data(), &size) != DBERR_NONE || size <= 1) return std::string();
    // Drops the NUL that the library wrote: a text of 4 characters comes with size 5 and is cut
    // back to 4.
    cause.resize(static_cast<size_t>(size) - 1);
    return cause;
}

int ReportFailure(const char* call, int32_t code, ResultSource source) {
    std::fflush(stdout);  // what was printed before the failure comes first
    std::string line = "qdproj: " + std::string(call) + ": " + DescribeResult(code, source);
    if (const std::string cause = LastErrorText(); !cause.empty())
        line += ": " + PrintablePath(cause);
    std::fprintf(stderr, "%s\n", line.c_str());
    return kExitFailure;
}

int ReportUsage(const Command& command, const std::string& message) {
    std::fflush(stdout);
    std::fprintf(stderr, "qdproj %s: %s\nusage: %s\n", command.name, PrintablePath(message).c_str(),
                 UsageLine(command).c_str());
    return kExitUsage;
}

}  // namespace qdproj

int main(int argc, char** argv) {
    // The user's character encoding: text from database files is handed over
    // in it (UTF-8 on a UTF-8 locale), as to any host that sets its locale.
    (void)std::setlocale(LC_CTYPE, "");
    qdprojectdb::platform::UseBinaryStandardStreams();
    // Memory can run out anywhere: in the library's C++ classes, in a
    // value read whole, in qdproj's own strings. The run ends with a message
    // and the failure status, never with an abort.
    try {
        return qdproj::Main(argc, argv);
    } catch (const std::bad_alloc&) {
        std::fflush(stdout);
        std::fputs("qdproj: out of memory\n", stderr);
        return qdproj::kExitFailure;
    }
}
