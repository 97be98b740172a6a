// The commands of qdproj. Each command is one row of the command table
// (commands.cc): its name, its arguments, the text of its --help and the
// function that runs it. A new command is a row and a handler.
#ifndef QDPROJ_COMMANDS_H_
#define QDPROJ_COMMANDS_H_

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "qdprojectdb/qdprojectdb.h"

#include "result_names.h"

namespace qdproj {

// The exit statuses; the manual page gives them in one table.
constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;  // a failure; verify's findings, diff's differences
constexpr int kExitUsage = 2;    // the command line is wrong
constexpr int kExitTrouble = 2;  // verify or diff could not check or compare

// --quiet: the lines that only report success are left out.
bool Quiet();
void SetQuiet(bool quiet);

struct Command;

// What a handler is given: its row and the words after the command's name,
// with the options taken out. The count is already checked against the row.
struct Invocation {
    const Command& command;
    std::vector<std::string> args;
    std::map<std::string, std::string> options;  // the command's own, by long name

    bool Has(const char* option) const { return options.count(option) != 0; }
    // The option's value, or nullptr when it was not given.
    const std::string* Value(const char* option) const {
        auto found = options.find(option);
        return found != options.end() ? &found->second : nullptr;
    }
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
    const char* options = "";  // the command's own options by long name: "--output --json"
};

// Every command, in the order that --help lists them.
const std::vector<Command>& CommandTable();

// Handlers, one file per family of commands.
int RunOpen(const Invocation& call);  // project_commands.cc
int RunCreate(const Invocation& call);
int RunCopy(const Invocation& call);
int RunDelete(const Invocation& call);
int RunRead(const Invocation& call);  // data_commands.cc
int RunWrite(const Invocation& call);
int RunList(const Invocation& call);
int RunCount(const Invocation& call);
int RunAppList(const Invocation& call);  // app_commands.cc
int RunAppRead(const Invocation& call);
int RunAppWrite(const Invocation& call);
int RunTable(const Invocation& call);  // database_commands.cc
int RunTables(const Invocation& call);
int RunSchema(const Invocation& call);
int RunExec(const Invocation& call);  // exec_command.cc
int RunLex(const Invocation& call);     // lex_command.cc
int RunRegGet(const Invocation& call);  // registry_commands.cc
int RunRegSet(const Invocation& call);
int RunRegDelete(const Invocation& call);
int RunVerify(const Invocation& call);  // verify_command.cc
int RunDiff(const Invocation& call);    // diff_command.cc

// Why the last failed call of the library failed (QDGetLastErrorText), or
// empty text when it left no cause.
std::string LastErrorText();
// Prints "qdproj: CALL: NAME (0x...)" and the cause to stderr and returns
// kExitFailure.
int ReportFailure(const char* call, int32_t code, ResultSource source);
// Prints "qdproj: MESSAGE" and the command's usage line to stderr and returns
// kExitUsage.
int ReportUsage(const Command& command, const std::string& message);

// A project handle from ObjectNew, freed with ObjectDelete.
struct HandleDeleter {
    void operator()(QDDatabaseProject* project) const { ObjectDelete(project); }
};
using ProjectHandle = std::unique_ptr<QDDatabaseProject, HandleDeleter>;

// A new handle in *project; on failure reports it and returns kExitFailure.
int NewProjectHandle(ProjectHandle* project);
// A new handle with the project FOLDER NAME open on it; on failure reports
// the code and returns kExitFailure.
int OpenProjectHandle(const std::string& folder, const std::string& name, ProjectHandle* project);
// DBProjectClose, reporting a failure.
int CloseProjectHandle(QDDatabaseProject* project);

// Reads a data item by the two-call size protocol of DBProjectRead into
// *bytes, asking again when it grew in between; the library's result.
int32_t ReadDataItem(QDDatabaseProject* project, const std::string& dataPath, std::string* bytes);

// The most bytes of a data item that qdproj asks for in one call. Items of
// any size are read in pieces; one up to this size is read whole under one
// open of its file, as DBProjectRead reads it.
constexpr size_t kDataPiece = size_t{16} << 20;

// The bytes to ask for at offset of an item of size bytes: what is left and
// one more, to see the end without another call, at most kDataPiece.
size_t PieceFor(uint64_t size, uint64_t offset);

// Up to most bytes of a data item (a Header, Body or All path, or one file
// name) from offset into *piece, and the item's size whole into *itemSize
// (QDProjectReadAt); the library's result.
int32_t ReadDataPiece(QDDatabaseProject* project, const std::string& dataPath, uint64_t offset,
                      size_t most, std::string* piece, uint64_t* itemSize);

// A number without sign, decimal or 0x-hex, at most maximum.
bool ParseUnsigned(const std::string& text, uint32_t maximum, uint32_t* value);

}  // namespace qdproj

#endif  // QDPROJ_COMMANDS_H_
