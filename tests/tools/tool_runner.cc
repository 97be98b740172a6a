#include "tool_runner.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "testutil/temp_folder.h"

extern char** environ;

namespace qdprojectdb::testing {
namespace {

// posix_spawn wants writable char*; the strings outlive the child's start.
std::vector<char*> Pointers(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (std::string& s : strings) pointers.push_back(s.data());
    pointers.push_back(nullptr);
    return pointers;
}

// Runs qdproj with stdin read from inputPath.
ToolRun Run(const std::vector<std::string>& args, const std::vector<std::string>& environment,
            const std::string& inputPath) {
    TempFolder capture;
    const std::string outPath = capture.Join("stdout");
    const std::string errPath = capture.Join("stderr");

    std::vector<std::string> argv = {QDPROJ_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<std::string> envp;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        if (std::strncmp(*entry, "QDPROJ_REGISTRY=", 16) != 0) envp.emplace_back(*entry);
    }
    envp.insert(envp.end(), environment.begin(), environment.end());
    std::vector<char*> argvPointers = Pointers(argv);
    std::vector<char*> envpPointers = Pointers(envp);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, inputPath.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    pid_t child = 0;
    int spawned = posix_spawn(&child, argv[0].c_str(), &actions, nullptr, argvPointers.data(),
                              envpPointers.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) throw std::runtime_error("cannot start " + argv[0]);

    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) throw std::runtime_error("cannot wait for qdproj");
    }
    ToolRun run;
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = ReadFile(outPath);
    run.err = ReadFile(errPath);
    return run;
}

}  // namespace

ToolRun RunQdproj(const std::vector<std::string>& args,
                  const std::vector<std::string>& environment) {
    return Run(args, environment, "/dev/null");
}

ToolRun RunQdprojWithInput(const std::vector<std::string>& args, const std::string& input) {
    TempFolder folder;
    const std::string inputPath = folder.Join("stdin");
    WriteFile(inputPath, input);
    return Run(args, {}, inputPath);
}

void ExpectUsageError(const ToolRun& run, const std::string& message) {
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_THAT(run.err, ::testing::HasSubstr(message));
}

}  // namespace qdprojectdb::testing
