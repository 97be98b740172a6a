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
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "qdprojectdb/qdprojectdb.h"

#include "commands.h"
#include "platform/standard_streams.h"

namespace qdproj {
namespace {

constexpr const char* kRegistryVariable = "QDPROJ_REGISTRY";
constexpr size_t kSynopsisWidth = 36;  // the column of the summaries in --help

constexpr const char* kOptionsHelp =
    "Options (anywhere on the line; '--' ends them):\n"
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
    "  -h, --help       this help, or with a command the command's help\n"
    "A command's own options (-o, --json, --csv, --mode, --password, --tool,\n"
    "--progress) are in its help.\n";

// Every option qdproj knows. --registry, --codepage, --write-through and
// --query-limits set up the library for any command; the others belong to the commands whose rows
// name them.
struct KnownOption {
    const char* name;       // "--output"
    const char* shortName;  // "-o", or nullptr
    bool takesValue;
};

constexpr KnownOption kKnownOptions[] = {
    {"--registry", nullptr, true},
    {"--codepage", nullptr, true},
    {"--output", "-o", true},
    {"--mode", nullptr, true},
    {"--json", nullptr, false},
    {"--csv", nullptr, false},
    {"--write-through", nullptr, false},
    {"--password", nullptr, true},
    {"--tool", nullptr, true},
    {"--progress", nullptr, false},
    {"--query-limits", nullptr, true},
};

struct CommandLine {
    bool help = false;
    std::optional<std::string> registry;
    std::optional<std::string> codePage;
    bool writeThrough = false;
    std::optional<std::string> queryLimits;
    std::map<std::string, std::string> commandOptions;  // by long name, in the order given
    std::vector<std::string> words;                     // the command and its arguments
};

const KnownOption* FindOption(const std::string& name) {
    for (const KnownOption& option : kKnownOptions) {
        if (name == option.name || (option.shortName != nullptr && name == option.shortName)) {
            return &option;
        }
    }
    return nullptr;
}

bool LooksLikeOption(const std::string& arg) {
    if (arg.size() < 2 || arg[0] != '-') return false;  // "-" names stdin or no file
    if (arg[1] == '-') return true;
    return arg == "-h" || FindOption(arg) != nullptr;  // "-1" stays a word
}

// Whether the row lists the option among its own ("--json --csv").
bool CommandTakes(const Command& command, const std::string& name) {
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
        "file. Paths are printed in the system's own form; the manual page qdproj(1)\n"
        "describes every command.\n"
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
        "\n%s\nRun 'qdproj COMMAND --help' for a command's help. A failure prints the\n"
        "result code's name and value on stderr and exits with 1; a wrong command\n"
        "line exits with 2. verify and diff exit with 1 for findings and\n"
        "differences, and with 2 also when they cannot check or compare.\n",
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
                 message.c_str());
    return kExitUsage;
}

// Takes the options out of argv; fails with a message on a bad option.
bool ParseCommandLine(int argc, char** argv, CommandLine* line, std::string* error) {
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (optionsEnded || !LooksLikeOption(arg)) {
            line->words.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        if (arg == "--help" || arg == "-h") {
            line->help = true;
            continue;
        }
        // --name VALUE, --name=VALUE, -o VALUE; --flag
        std::string name = arg.substr(0, arg.find('='));
        const KnownOption* option = FindOption(name);
        if (option == nullptr) {
            *error = "unknown option " + arg;
            return false;
        }
        std::string value;
        if (!option->takesValue) {
            if (name.size() < arg.size()) {
                *error = name + " takes no value";
                return false;
            }
        } else if (name.size() < arg.size() && name[1] == '-') {
            value = arg.substr(name.size() + 1);
        } else if (name.size() == arg.size() && i + 1 < argc) {
            value = argv[++i];
        } else {
            *error = name + " needs a value";
            return false;
        }
        const std::string longName = option->name;
        if (longName == "--registry") {
            line->registry = value;
        } else if (longName == "--codepage") {
            line->codePage = value;
        } else if (longName == "--write-through") {
            line->writeThrough = true;
        } else if (longName == "--query-limits") {
            line->queryLimits = value;
        } else {
            line->commandOptions[longName] = value;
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
        if (name.size() > words.size() || name.size() <= *used) continue;
        bool matches = true;
        for (size_t i = 0; i < name.size(); ++i) matches = matches && name[i] == words[i];
        if (matches) {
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
    std::fprintf(stderr, "qdproj: %s\n", message.c_str());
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

int Main(int argc, char** argv) {
    CommandLine line;
    std::string error;
    if (!ParseCommandLine(argc, argv, &line, &error)) return GeneralUsage(error);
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
    Invocation call{*command, std::vector<std::string>(line.words.begin() + used, line.words.end()),
                    line.commandOptions};
    const auto count = static_cast<int>(call.args.size());
    if (count < command->minArgs) return ReportUsage(*command, "missing arguments");
    if (count > command->maxArgs) return ReportUsage(*command, "too many arguments");
    if (int status = SetUpLibrary(line); status != kExitOk) return status;
    return command->run(call);
}

}  // namespace

std::string LastErrorText() {
    int32_t size = 0;
    if (QDGetLastErrorText(nullptr, &size) != DBERR_NONE || size <= 1) return std::string();
    std::string cause(static_cast<size_t>(size), '\0');
    if (QDGetLastErrorText(cause.data(), &size) != DBERR_NONE || size <= 1) return std::string();
    cause.resize(static_cast<size_t>(size) - 1);
    return cause;
}

int ReportFailure(const char* call, int32_t code, ResultSource source) {
    std::fflush(stdout);  // what was printed before the failure comes first
    std::string line = "qdproj: " + std::string(call) + ": " + DescribeResult(code, source);
    if (const std::string cause = LastErrorText(); !cause.empty()) line += ": " + cause;
    std::fprintf(stderr, "%s\n", line.c_str());
    return kExitFailure;
}

int ReportUsage(const Command& command, const std::string& message) {
    std::fflush(stdout);
    std::fprintf(stderr, "qdproj %s: %s\nusage: %s\n", command.name, message.c_str(),
                 UsageLine(command).c_str());
    return kExitUsage;
}

}  // namespace qdproj

int main(int argc, char** argv) {
    // The user's character encoding: text from database files is handed over
    // in it (UTF-8 on a UTF-8 locale), as to any host that sets its locale.
    (void)std::setlocale(LC_CTYPE, "");
    qdprojectdb::platform::UseBinaryStandardStreams();
    return qdproj::Main(argc, argv);
}
