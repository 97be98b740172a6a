// Runs the qdproj binary as a user would, and hands back what it printed.
#ifndef QDPROJECTDB_TESTS_TOOLS_TOOL_RUNNER_H_
#define QDPROJECTDB_TESTS_TOOLS_TOOL_RUNNER_H_

#include <string>
#include <vector>

namespace qdprojectdb::testing {

struct ToolRun {
    int exitCode = -1;  // -1 when the tool did not exit normally
    std::string out;
    std::string err;
};

// Runs build/bin/qdproj with args, its stdin empty. The environment is the
// test's own without QDPROJ_REGISTRY, plus the NAME=VALUE entries of
// environment.
ToolRun RunQdproj(const std::vector<std::string>& args,
                  const std::vector<std::string>& environment = {});

// As RunQdproj, with input as the child's stdin.
ToolRun RunQdprojWithInput(const std::vector<std::string>& args, const std::string& input);

// Whether RunQdprojWithMemoryLimit can limit memory here: a POSIX shell is
// needed, and no sanitizer, whose shadow memory no limit leaves room for.
bool CanLimitMemory();

// As RunQdproj, with the address space of qdproj limited to kilobytes (the
// shell's ulimit -v). exitCode is -1 when it died of a signal (an abort).
ToolRun RunQdprojWithMemoryLimit(const std::vector<std::string>& args, long kilobytes);

// Runs qdproj as a user whom file modes bind, so that a test can take the
// read permission of a file or folder away: this process's own user when
// they bind it, otherwise (the superuser, whom they do not) the user
// "nobody", in a child process. False, with *run untouched, when no such
// user can be had here; the test then skips.
bool RunQdprojBoundByFileModes(const std::vector<std::string>& args, ToolRun* run);

// Expects the outcome of a wrong command line: exit status 2, nothing on
// stdout, and message in what went to stderr.
void ExpectUsageError(const ToolRun& run, const std::string& message);

}  // namespace qdprojectdb::testing

#endif  // QDPROJECTDB_TESTS_TOOLS_TOOL_RUNNER_H_
