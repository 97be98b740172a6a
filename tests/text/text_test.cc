#include "text/text.h"

#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "platform/codepage.h"
#include "platform/env.h"
#include "platform/registry.h"
#include "support/testing.h"
#include "testutil/forwarding_env.h"
#include "testutil/temp_folder.h"

namespace qdprojectdb::text {
namespace {

namespace fs = std::filesystem;
using platform::Env;
using qdprojectdb::testing::TempFolder;

constexpr char kProductKey[] = "SOFTWARE\\ORVANTEC\\QuorvexLink\\CurrentVersion";
// What the stand-in library answers for any pair but its marker pair.
int ModuleAnswer(std::string_view a, std::string_view b) {
    return static_cast<int>(1000 * a.size() + b.size());
}

// Forwards to the real environment and counts the registry and module calls.
class CountingEnv final : public qdprojectdb::testing::ForwardingEnv {
public:
    int keysOpened = 0;
    int modulesLoaded = 0;
    int symbolsLooked = 0;

    void ResetCounts() { keysOpened = modulesLoaded = symbolsLooked = 0; }

    bool OpenRegistryKey(std::string_view key,
                         std::unique_ptr<platform::RegistryKey>* out) override {
        ++keysOpened;
        return ForwardingEnv::OpenRegistryKey(key, out);
    }
    void* LoadModule(std::string_view path) override {
        ++modulesLoaded;
        return ForwardingEnv::LoadModule(path);
    }
    void* FindSymbol(void* module, const char* name) override {
        ++symbolsLooked;
        return ForwardingEnv::FindSymbol(module, name);
    }
};

// A fresh process state for each test: no library loaded, the code page
// following LC_CTYPE, and a registry file of the test's own.
class CodePageLibrary : public ::testing::Test {
protected:
    void SetUp() override {
        ResetCodePageLibraryForTesting();
        platform::ResetMultibyteCodePageForTesting();
        ASSERT_EQ(platform::RegistryUseFile(temp_.Join("HKLM.reg")), 0);
    }
    void TearDown() override {
        (void)platform::RegistryUseFile("");
        platform::ResetMultibyteCodePageForTesting();
        ResetCodePageLibraryForTesting();
    }

    // Copies a built module to folder/Utility/RUDE18030.dll and returns the
    // registry value naming folder, ending in a backslash as installers write it.
    std::string Install(const std::string& folder, const char* module) {
        fs::create_directories(folder + Sep("/Utility"));
        fs::copy_file(module, folder + Sep("/Utility/RUDE18030.dll"),
                      fs::copy_options::overwrite_existing);
        return folder + "\\";
    }
    void PointRegistryAt(const std::string& installPath) {
        ASSERT_EQ(platform::RegistrySetValue(kProductKey, "InstallPath", installPath), 0);
    }

    TempFolder temp_;
    CountingEnv env_;
};

TEST_F(CodePageLibrary, OtherCodePagesNeverReadTheRegistry) {
    PointRegistryAt(Install(temp_.Join("install"), QD_TEST_COMPARE_MODULE));
    for (int32_t codePage : {0, 1252, 932, 936, 949, 950}) {
        SCOPED_TRACE(codePage);
        ASSERT_TRUE(platform::SetMultibyteCodePage(codePage));
        EXPECT_EQ(TextCompareNoCase("Project", "PROJECT", env_), 0);
        EXPECT_NE(TextCompareNoCase("same", "different", env_), 0);
    }
    EXPECT_EQ(env_.keysOpened, 0);
    EXPECT_EQ(env_.modulesLoaded, 0);
    EXPECT_EQ(env_.symbolsLooked, 0);
}

TEST_F(CodePageLibrary, Gb18030TakesTheLibrarysAnswerUnchanged) {
    PointRegistryAt(Install(temp_.Join("install"), QD_TEST_COMPARE_MODULE));
    ASSERT_TRUE(platform::SetMultibyteCodePage(54936));
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        // Its answers, where the ordinary comparison would say the opposite.
        EXPECT_EQ(TextCompareNoCase("Project", "PROJECT", env_),
                  ModuleAnswer("Project", "PROJECT"));
        EXPECT_EQ(TextCompareNoCase("same", "different", env_), 0);
        EXPECT_EQ(TextCompareNoCase("different", "same", env_), ModuleAnswer("different", "same"));
        // Texts reach it terminated where they end, short or long, even when
        // they are views into longer text.
        const std::string longText(300, 'x');
        EXPECT_EQ(TextCompareNoCase(std::string_view(longText).substr(0, 200), "ab", env_),
                  ModuleAnswer(longText.substr(0, 200), "ab"));
        EXPECT_EQ(TextCompareNoCase("Parameter!Body",
                                    std::string_view("Parameter!Body").substr(0, 9), env_),
                  ModuleAnswer("Parameter!Body", "Parameter"));
    }
    // Loaded and looked up once, then only called.
    EXPECT_EQ(env_.keysOpened, 1);
    EXPECT_EQ(env_.modulesLoaded, 1);
    EXPECT_EQ(env_.symbolsLooked, 1);
    EXPECT_TRUE(LoadCodePageLibrary(env_));
    EXPECT_EQ(env_.keysOpened, 1);
}

TEST_F(CodePageLibrary, FallsBackAndRetriesUntilTheLibraryCanBeHad) {
    // A path of more than 255 bytes does not fit the value's buffer.
    const std::string deep =
        temp_.Join("deep/" + std::string(200, 'd') + Sep("/") + std::string(60, 'e'));
    struct Case {
        const char* name;
        std::string installPath;  // empty: no value at all
        bool keyExists;
        int modulesPerCall;
    };
    const Case cases[] = {
        {"no key", "", false, 0},
        {"no InstallPath value", "", true, 0},
        {"value too long for its buffer", Install(deep, QD_TEST_COMPARE_MODULE), true, 0},
        {"no library at the path", temp_.Join("empty") + "\\", true, 1},
        {"library that does not load", temp_.Join("broken") + "\\", true, 1},
    };
    qdprojectdb::testing::WriteFile(temp_.Join("broken/Utility/RUDE18030.dll"), "not a library");
    ASSERT_GT(deep.size(), 256u);
    // Installed once: a module in use must not be overwritten.
    const std::string good = Install(temp_.Join("good"), QD_TEST_COMPARE_MODULE);

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetCodePageLibraryForTesting();
        (void)platform::RegistryDeleteKey(kProductKey);
        if (c.keyExists) {
            ASSERT_EQ(platform::RegistrySetValue(kProductKey, "Other", "x"), 0);
        }
        if (!c.installPath.empty()) PointRegistryAt(c.installPath);
        ASSERT_TRUE(platform::SetMultibyteCodePage(54936));
        env_.ResetCounts();

        for (int call = 1; call <= 3; ++call) {
            EXPECT_EQ(TextCompareNoCase("Project", "PROJECT", env_), 0);
            EXPECT_EQ(env_.keysOpened, call);  // the registry is tried again each time
            EXPECT_EQ(env_.modulesLoaded, call * c.modulesPerCall);
        }
        EXPECT_NE(TextCompareNoCase("same", "different", env_), 0);
        EXPECT_EQ(env_.symbolsLooked, 0);

        // Once an installer puts things right, the next comparison uses it.
        PointRegistryAt(good);
        EXPECT_EQ(TextCompareNoCase("Project", "PROJECT", env_),
                  ModuleAnswer("Project", "PROJECT"));
    }
}

TEST_F(CodePageLibrary, MissingEntryPointIsLookedUpAgainEachTime) {
    PointRegistryAt(Install(temp_.Join("install"), QD_TEST_MODULE_WITHOUT_ENTRY));
    ASSERT_TRUE(platform::SetMultibyteCodePage(54936));
    for (int call = 1; call <= 3; ++call) {
        SCOPED_TRACE(call);
        EXPECT_EQ(TextCompareNoCase("Project", "PROJECT", env_), 0);
        EXPECT_EQ(env_.symbolsLooked, call);
    }
    EXPECT_NE(TextCompareNoCase("same", "different", env_), 0);
    // The library itself stays loaded: the registry was read once.
    EXPECT_EQ(env_.keysOpened, 1);
    EXPECT_EQ(env_.modulesLoaded, 1);
}

// Wide text of the current code page, as the holder hands it out.
std::u16string Wide(const WideText& text) {
    return text.Get() != nullptr ? std::u16string(text.Get(), text.Length()) : u"<null>";
}

TEST_F(CodePageLibrary, WideTextConvertsInTheCurrentCodePage) {
    struct Case {
        const char* name;
        int32_t codePage;
        const char* text;
        std::u16string want;
    };
    const Case cases[] = {
        {"null text", 54936, nullptr, u"<null>"},
        {"empty text", 54936, "", u""},
        // The last byte is 0x5C but the last character is no backslash.
        {"GB18030 pair ending in 0x5C", 54936, "C:\\Proj\x81\x5C", u"C:\\Proj\u4E57"},
        {"GB18030 real separator", 54936, "C:\\Proj\\", u"C:\\Proj\\"},
        {"GB18030 four-byte character", 54936, "a\x95\x32\x82\x36", u"a\U00020000"},
        {"GB18030 that cannot convert", 54936, "C:\\\x81", u""},
        {"932 pair ending in 0x5C", 932, "\x95\x5C", u"\u8868"},
        {"single-byte", 0, "\xE9t\xE9", u"\u00E9t\u00E9"},
    };
    bool leftOut = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.codePage > 0 && !platform::test_support::SystemConvertsCodePage(c.codePage)) {
            leftOut = true;
            continue;
        }
        ASSERT_TRUE(platform::SetMultibyteCodePage(c.codePage));
        WideText wide(c.text);
        EXPECT_EQ(Wide(wide), c.want);
    }
    if (leftOut) GTEST_SKIP() << "this system cannot convert every code page (54936)";
}

}  // namespace
}  // namespace qdprojectdb::text
