// The commands of qdproj. Each command is one row of the command table
// (commands.cc): its name, its arguments, the text of its --help and the
// function that runs it. A new command is a row and a handler.
#ifndef QDPROJ_COMMANDS_H_
#define QDPROJ_COMMANDS_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "qdprojectdb/qdprojectdb.h"

#include "result_names.h"

namespace qdproj {

constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;  // the library reported a failure
constexpr int kExitUsage = 2;    // the command line is wrong

struct Command;

// What a handler is given: its row and the words after the command's name,
// with the options taken out. The count is already checked against the row.
struct Invocation {
    const Command& command;
    std::vector<std::string> args;
};

// One row of the command table. A name may have two words ("reg get"); rows
// that share the first word form a group, which "qdproj reg --help" lists.
struct Command {
    const char* name;
    const char* arguments;  // after the name in the usage line: "FOLDER NAME"
    const char* summary;    // one line in the list of commands
    const char* help;       // the text of COMMAND --help below the usage line
    int minArgs;
    int maxArgs;
    int (*run)(const Invocation& call);
};

// Every command, in the order that --help lists them.
const std::vector<Command>& CommandTable();

// Handlers, one file per family of commands.
int RunOpen(const Invocation& call);    // project_commands.cc
int RunLex(const Invocation& call);     // lex_command.cc
int RunRegGet(const Invocation& call);  // registry_commands.cc
int RunRegSet(const Invocation& call);
int RunRegDelete(const Invocation& call);

// Prints "qdproj: CALL: NAME (0x...)" to stderr and returns kExitFailure.
int ReportFailure(const char* call, int32_t code, ResultSource source);
// Prints "qdproj: MESSAGE" and the command's usage line to stderr and returns
// kExitUsage.
int ReportUsage(const Command& command, const std::string& message);

// A project handle from ObjectNew, freed with ObjectDelete.
struct HandleDeleter {
    void operator()(QDDatabaseProject* project) const { ObjectDelete(project); }
};
using ProjectHandle = std::unique_ptr<QDDatabaseProject, HandleDeleter>;

}  // namespace qdproj

#endif  // QDPROJ_COMMANDS_H_
