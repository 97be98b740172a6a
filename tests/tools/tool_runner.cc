#include "tool_runner.h"

#include <filesystem>
#include <system_error>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/testing.h"
#include "testutil/temp_folder.h"

namespace qdprojectdb::testing {
namespace {

namespace support = platform::test_support;

std::vector<std::string> Argv(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {QDPROJ_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
}

std::vector<std::string> Environment(const std::vector<std::string>& extra) {
    std::vector<std::string> envp;
    for (std::string& entry : support::CurrentEnvironment()) {
        if (entry.compare(0, 16, "QDPROJ_REGISTRY=") != 0) envp.push_back(std::move(entry));
    }
    envp.insert(envp.end(), extra.begin(), extra.end());
    return envp;
}

// Runs qdproj with stdin read from inputPath.
ToolRun Run(const std::vector<std::string>& args, const std::vector<std::string>& environment,
            const std::string& inputPath) {
    TempFolder capture;
    const std::string outPath = capture.Join("stdout");
    const std::string errPath = capture.Join("stderr");
    ToolRun run;
    run.exitCode =
        support::RunProgram(Argv(args), Environment(environment), inputPath, outPath, errPath);
    run.out = ReadFile(outPath);
    run.err = ReadFile(errPath);
    return run;
}

}  // namespace

ToolRun RunQdproj(const std::vector<std::string>& args,
                  const std::vector<std::string>& environment) {
    return Run(args, environment, platform::test_support::EmptyInputPath());
}

ToolRun RunQdprojWithInput(const std::vector<std::string>& args, const std::string& input) {
    TempFolder folder;
    const std::string inputPath = folder.Join("stdin");
    WriteFile(inputPath, input);
    return Run(args, {}, inputPath);
}

bool CanLimitMemory() {
#if defined(_WIN32) || defined(__SANITIZE_ADDRESS__)
    return false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer)
    return false;
#else
    return true;
#endif
#else
    return true;
#endif
}

ToolRun RunQdprojWithMemoryLimit(const std::vector<std::string>& args, long kilobytes) {
    TempFolder capture;
    const std::string outPath = capture.Join("stdout");
    const std::string errPath = capture.Join("stderr");
    std::vector<std::string> argv = {
        "/bin/sh", "-c", "ulimit -v " + std::to_string(kilobytes) + " && exec \"$@\"", "sh"};
    const std::vector<std::string> tool = Argv(args);
    argv.insert(argv.end(), tool.begin(), tool.end());
    ToolRun run;
    run.exitCode =
        support::RunProgram(argv, Environment({}), support::EmptyInputPath(), outPath, errPath);
    run.out = ReadFile(outPath);
    run.err = ReadFile(errPath);
    return run;
}

bool RunQdprojBoundByFileModes(const std::vector<std::string>& args, ToolRun* run) {
    if (support::PermissionsBindThisProcess()) {
        *run = RunQdproj(args);
        return true;
    }
    if (!support::CanRunFunctionsInChildren()) return false;
    // The child's user writes what qdproj prints into a folder open to all.
    TempFolder capture;
    std::error_code error;
    std::filesystem::permissions(capture.path(), std::filesystem::perms::all, error);
    if (error) return false;
    const std::string outPath = capture.Join("stdout");
    const std::string errPath = capture.Join("stderr");
    constexpr int kNoUser = 200;  // above any exit status qdproj gives
    support::ChildProcess child;
    const std::vector<std::string> argv = Argv(args);
    const std::vector<std::string> envp = Environment({});
    if (!child.Start([&] {
            if (!support::DropSuperuser() || !support::PermissionsBindThisProcess()) {
                return kNoUser;
            }
            const int code =
                support::RunProgram(argv, envp, support::EmptyInputPath(), outPath, errPath);
            return code < 0 ? kNoUser + 1 : code;
        })) {
        return false;
    }
    const int code = child.Wait();
    if (code < 0 || code >= kNoUser) return false;
    run->exitCode = code;
    run->out = ReadFile(outPath);
    run->err = ReadFile(errPath);
    return true;
}

void ExpectUsageError(const ToolRun& run, const std::string& message) {
    // EXPECT rather than ASSERT lets all three checks run, so a wrong status does not hide what
    // the tool printed.
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_THAT(run.err, ::testing::HasSubstr(message));
}

}  // namespace qdprojectdb::testing
