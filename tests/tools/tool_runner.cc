#include "tool_runner.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/testing.h"
#include "testutil/temp_folder.h"

namespace qdprojectdb::testing {
namespace {

namespace support = platform::test_support;

// Runs qdproj with stdin read from inputPath.
ToolRun Run(const std::vector<std::string>& args, const std::vector<std::string>& environment,
            const std::string& inputPath) {
    TempFolder capture;
    const std::string outPath = capture.Join("stdout");
    const std::string errPath = capture.Join("stderr");

    std::vector<std::string> argv = {QDPROJ_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<std::string> envp;
    for (std::string& entry : support::CurrentEnvironment()) {
        if (entry.compare(0, 16, "QDPROJ_REGISTRY=") != 0) envp.push_back(std::move(entry));
    }
    envp.insert(envp.end(), environment.begin(), environment.end());
    ToolRun run;
    run.exitCode = support::RunProgram(argv, envp, inputPath, outPath, errPath);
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

void ExpectUsageError(const ToolRun& run, const std::string& message) {
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_THAT(run.err, ::testing::HasSubstr(message));
}

}  // namespace qdprojectdb::testing
