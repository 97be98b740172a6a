// qdproj reg: an installer's round trip through the registry file, and how
// the file is chosen.
#include <string>

#include <gtest/gtest.h>

#include "testutil/temp_folder.h"
#include "tool_runner.h"

namespace qdprojectdb::testing {
namespace {

// Runs the reg subcommands set, get and delete, each test on registry files in its own temporary
// folder. The round trip is one chain: every step works on the file as the step before left it, so
// the steps cannot be reordered. The other tests show which file is used when several are named,
// and what is reported when it cannot be written or its folder is missing. A value that is found
// goes to the output; a failure gives exit code 1 and an error line with the failing call and its
// code.
constexpr const char* kKey = "SOFTWARE\\Example\\Demo\\CurrentVersion";

TEST(QdprojReg, SetGetDeleteRoundTrip) {
    TempFolder folder;
    const std::string file = folder.Join("HKLM.reg");
    // Puts the registry file and "reg" in front of a copy of the arguments, so each call gives
    // only the subcommand and what follows it.
    auto reg = [&](std::vector<std::string> args) {
        args.insert(args.begin(), {"--registry", file, "reg"});
        return RunQdproj(args);
    };

    ToolRun missing = reg({"get", kKey, "InstallPath"});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_EQ(missing.err, "qdproj: QDRegistryGetValue: ERROR_FILE_NOT_FOUND (0x00000002)\n");
    EXPECT_FALSE(PathExists(file));  // reading makes no file

    ToolRun set = reg({"set", kKey, "InstallPath", "/opt/example/"});
    ASSERT_EQ(set.exitCode, 0) << set.err;
    // Joining both texts checks in one step that a successful set prints nothing at all.
    EXPECT_EQ(set.out + set.err, "");
    EXPECT_TRUE(PathExists(file));
    // A second value under the same key, needed later to show that deleting one value leaves its
    // neighbour.
    ASSERT_EQ(reg({"set", kKey, "ProjectDataBaseName", "Project Data"}).exitCode, 0);

    struct Case {
        const char* key;
        const char* name;
        const char* want;
    };
    const Case cases[] = {
        {kKey, "InstallPath", "/opt/example/\n"},
        {kKey, "ProjectDataBaseName", "Project Data\n"},  // blanks kept
        {"software\\example\\demo\\currentversion", "installpath",
         "/opt/example/\n"},  // without regard to case
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ToolRun get = reg({"get", c.key, c.name});
        EXPECT_EQ(get.exitCode, 0) << get.err;
        EXPECT_EQ(get.out, c.want);
    }

    // A value written again replaces the old one, also when it is longer.
    ASSERT_EQ(reg({"set", kKey, "InstallPath", "/srv/" + std::string(300, 'p')}).exitCode, 0);
    // The new value has 305 characters against 13 before, and has to come back uncut with only a
    // newline added.
    EXPECT_EQ(reg({"get", kKey, "InstallPath"}).out, "/srv/" + std::string(300, 'p') + "\n");

    ToolRun deleteValue = reg({"delete", kKey, "InstallPath"});
    EXPECT_EQ(deleteValue.exitCode, 0) << deleteValue.err;
    EXPECT_EQ(reg({"get", kKey, "InstallPath"}).exitCode, 1);
    EXPECT_EQ(reg({"get", kKey, "ProjectDataBaseName"}).out, "Project Data\n");
    ToolRun deleteAgain = reg({"delete", kKey, "InstallPath"});
    EXPECT_EQ(deleteAgain.exitCode, 1);
    EXPECT_EQ(deleteAgain.err,
              "qdproj: QDRegistryDeleteValue: ERROR_FILE_NOT_FOUND (0x00000002)\n");

    // With no value name, delete removes the key itself, including the value that was still in it.
    ToolRun deleteKey = reg({"delete", kKey});
    EXPECT_EQ(deleteKey.exitCode, 0) << deleteKey.err;
    ToolRun gone = reg({"get", kKey, "ProjectDataBaseName"});
    EXPECT_EQ(gone.exitCode, 1);
    EXPECT_EQ(gone.err, "qdproj: QDRegistryGetValue: ERROR_FILE_NOT_FOUND (0x00000002)\n");
    // Deleting the key again fails under QDRegistryDeleteKey, while a missing value was reported
    // by QDRegistryDeleteValue.
    ToolRun keyAgain = reg({"delete", kKey});
    EXPECT_EQ(keyAgain.exitCode, 1);
    EXPECT_EQ(keyAgain.err, "qdproj: QDRegistryDeleteKey: ERROR_FILE_NOT_FOUND (0x00000002)\n");
}

TEST(QdprojReg, OptionWinsOverEnvironmentWhichWinsOverDefault) {
    TempFolder folder;
    const std::string fromOption = folder.Join("option.reg");
    const std::string fromEnvironment = folder.Join("environment.reg");
    // RunQdproj takes environment settings as NAME=value texts in its second argument.
    const std::string environment = "QDPROJ_REGISTRY=" + fromEnvironment;

    ToolRun viaEnvironment =
        RunQdproj({"reg", "set", kKey, "Source", "environment"}, {environment});
    ASSERT_EQ(viaEnvironment.exitCode, 0) << viaEnvironment.err;
    EXPECT_TRUE(PathExists(fromEnvironment));

    // The variable is still set here, so the file made at fromOption shows that the option takes
    // precedence.
    ToolRun viaOption = RunQdproj(
        {"reg", "set", kKey, "Source", "option", "--registry", fromOption}, {environment});
    ASSERT_EQ(viaOption.exitCode, 0) << viaOption.err;
    EXPECT_TRUE(PathExists(fromOption));

    // The first text is still in the environment's file, so the run with the option did not write
    // there.
    EXPECT_EQ(RunQdproj({"reg", "get", kKey, "Source"}, {environment}).out, "environment\n");
    EXPECT_EQ(RunQdproj({"--registry=" + fromOption, "reg", "get", kKey, "Source"}).out,
              "option\n");
}

TEST(QdprojReg, UnwritableFileFailsWithTheCode) {
    TempFolder folder;
    // A folder where the file should be: no write can succeed, even as root.
    MakeFolders(folder.Join("HKLM.reg"));
    ToolRun run =
        RunQdproj({"--registry", folder.Join("HKLM.reg"), "reg", "set", kKey, "Name", "Value"});
    EXPECT_EQ(run.exitCode, 1);
    // Only the call's name and the presence of a hexadecimal code are checked, not which code it
    // is.
    EXPECT_EQ(run.err.rfind("qdproj: QDRegistrySetValue: ", 0), 0u) << run.err;
    EXPECT_NE(run.err.find("(0x"), std::string::npos) << run.err;
    // The cause follows the code.
    EXPECT_NE(run.err.find("): " + folder.Join("HKLM.reg") + ": is a folder\n"), std::string::npos)
        << run.err;
}

// A registry file in a folder that does not exist is refused when it is
// chosen, before the command runs, and no folder is made for it.
TEST(QdprojReg, FileInAMissingFolderIsRefused) {
    TempFolder folder;
    const std::string missing = folder.Join("missing");
    ToolRun run =
        RunQdproj({"--registry", missing + Sep("/HKLM.reg"), "reg", "set", kKey, "Name", "Value"});
    EXPECT_EQ(run.exitCode, 1);
    // The call named is the one that chooses the file, not QDRegistrySetValue, and the path
    // printed is the missing folder's, without the file name.
    EXPECT_EQ(run.err, "qdproj: QDRegistryUseFile: ERROR_PATH_NOT_FOUND (0x00000003): " + missing +
                           ": No such file or directory\n");
    EXPECT_FALSE(PathExists(missing));
}

}  // namespace
}  // namespace qdprojectdb::testing
