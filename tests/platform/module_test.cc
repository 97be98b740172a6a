#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "platform/env.h"
#include "support/testing.h"
#include "testutil/temp_folder.h"

namespace qdprojectdb::platform {
namespace {

namespace fs = std::filesystem;
using qdprojectdb::testing::TempFolder;
using qdprojectdb::testing::WriteFile;

using CompareEntry = int (*)(const char*, const char*);

TEST(ModuleLoading, LoadsUnderALibraryPathAndFindsSymbols) {
    TempFolder temp;
    fs::create_directories(temp.Join("Utility"));
    fs::copy_file(QD_TEST_COMPARE_MODULE, temp.Join("Utility/RUDE18030.dll"));

    // The library forms the path with backslashes, whatever the file ends with.
    Env& env = Env::Default();
    void* module = env.LoadModule(temp.path() + "\\Utility\\RUDE18030.dll");
    ASSERT_NE(module, nullptr);
    auto compare = reinterpret_cast<CompareEntry>(env.FindSymbol(module, "CompareNoCaseGbx"));
    ASSERT_NE(compare, nullptr);
    EXPECT_EQ(compare("same", "different"), 0);
    EXPECT_EQ(env.FindSymbol(module, "NoSuchEntry"), nullptr);

    // Loaded locally: its symbols do not join the process-wide lookup.
    EXPECT_FALSE(platform::test_support::InProcessWideLookup("CompareNoCaseGbx"));
}

TEST(ModuleLoading, RefusesWhatIsNoLibrary) {
    TempFolder temp;
    WriteFile(temp.Join("text.dll"), "not a shared library");
    fs::copy_file(QD_TEST_COMPARE_MODULE, temp.Join("real.dll"));
    struct Case {
        const char* name;
        std::string path;
    };
    const Case cases[] = {
        {"missing file", temp.Join("missing.dll")},
        {"not a library", temp.Join("text.dll")},
        {"a folder", temp.path()},
        {"empty path (would be the main program)", ""},
        // Cut at the NUL, this would name a real library.
        {"NUL inside the path", temp.Join("real.dll") + std::string(1, '\0') + "x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Env::Default().LoadModule(c.path), nullptr);
    }
}

TEST(ModuleLoading, NullModuleFindsNothing) {
    // dlsym with a null handle would search every loaded library.
    EXPECT_EQ(Env::Default().FindSymbol(nullptr, "malloc"), nullptr);
}

}  // namespace
}  // namespace qdprojectdb::platform
