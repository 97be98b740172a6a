#include "platform/path.h"

#include <string>

#include <gtest/gtest.h>

#include "platform/codepage.h"
#include "support/testing.h"

namespace qdprojectdb::platform {
namespace {

TEST(PathSeparator, BackslashEverywhereSlashOnPosixOnly) {
    EXPECT_TRUE(IsPathSeparator('\\'));
#if defined(_WIN32)
    EXPECT_FALSE(IsPathSeparator('/'));
#else
    EXPECT_TRUE(IsPathSeparator('/'));
#endif
    EXPECT_FALSE(IsPathSeparator(':'));
    EXPECT_FALSE(IsPathSeparator('.'));
}

// Absolute by each system's own rule: a relative path must not pass for
// absolute, nor an absolute one be made relative to the current folder.
TEST(AbsolutePath, FollowsTheSystemsRule) {
    struct Case {
        const char* path;
        bool posix;
        bool windows;
    };
    const Case cases[] = {
        {"/srv/plc/x.mdb", true, false},
        {"\\srv\\x.mdb", true, false},  // rooted, but on no particular drive
        {"C:\\x.mdb", false, true},
        {"c:/x.mdb", false, true},
        {"C:x.mdb", false, false},  // relative to drive C's current folder
        {"\\\\server\\share\\x.mdb", true, true},
        {"\\\\?\\C:\\x.mdb", true, true},
        {"x.mdb", false, false},
        {"sub\\x.mdb", false, false},
        {"1:\\x", false, false},
        {"", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
#if defined(_WIN32)
        EXPECT_EQ(IsAbsolutePath(c.path), c.windows);
#else
        EXPECT_EQ(IsAbsolutePath(c.path), c.posix);
#endif
    }
}

// The one rule for names that must stay in their folder.
TEST(NameLeavesFolder, SeparatorsDotsAndOnWindowsDevices) {
    struct Case {
        const char* name;
        bool posix;
        bool windows;
    };
    const Case cases[] = {
        {"MAIN.BDY", false, false}, {".", true, true},         {"..", true, true},
        {"...", false, true},       {"a\\b", true, true},      {"a/b", true, true},
        {"\\", true, true},         {"a:b", false, true},      {"CON", false, true},
        {"con.txt", false, true},   {"Nul", false, true},      {"PRN.x.y", false, true},
        {"aux", false, true},       {"COM1", false, true},     {"lpt9.bin", false, true},
        {"COM0", false, false},     {"COM10", false, false},   {"CONSOLE", false, false},
        {"LPT", false, false},      {"xCON", false, false},    {"name.", false, true},
        {"name ", false, true},     {".hidden", false, false}, {"", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
#if defined(_WIN32)
        EXPECT_EQ(NameLeavesFolder(c.name), c.windows);
#else
        EXPECT_EQ(NameLeavesFolder(c.name), c.posix);
#endif
    }
}

// The elements of a project name, which may hold separators: Windows drops
// a trailing '.' or ' ' from the last element of a path only, so such a name
// would make two folders of one project.
TEST(TrimmedCharacter, AnyElementOfAProjectName) {
    struct Case {
        const char* names;
        bool windows;  // never on POSIX
    };
    const Case cases[] = {
        {"P4", false},      {"P4 ", true},     {"P4.", true},      {"P4..", true},
        {"sub \\P4", true}, {"sub./P4", true}, {"sub\\P4 ", true}, {"sub\\P4", false},
        {".P4", false},     {"P 4", false},    {"P4\\", false},    {"\\P4", false},
        {"..", true},       {"", false},       {"a\\\\b", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.names);
#if defined(_WIN32)
        EXPECT_EQ(AnyElementEndsInTrimmedCharacter(c.names), c.windows);
#else
        EXPECT_FALSE(AnyElementEndsInTrimmedCharacter(c.names));
#endif
    }
}

TEST(NativePath, TurnsBackslashesIntoSlashes) {
    struct Case {
        const char* name;
        const char* path;
        const char* want;
    };
    const Case cases[] = {
        {"mixed", "/srv/plc\\P1\\Resource", "/srv/plc/P1/Resource"},
        {"doubled", "/srv/P\\\\a.bin", "/srv/P//a.bin"},
        {"trailing", "C\\New\\Sub\\", "C/New/Sub/"},
        {"already native", "/tmp/x", "/tmp/x"},
        {"empty", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
#if defined(_WIN32)
        EXPECT_EQ(ToNativePath(c.path), c.path);  // '\\' is Windows's own separator
#else
        EXPECT_EQ(ToNativePath(c.path), c.want);
#endif
    }
}

// Restores the single-byte code page whatever the test did.
class ShiftJisCodePage : public ::testing::Test {
protected:
    void SetUp() override {
        if (!SetMultibyteCodePage(kCodePageShiftJis)) {
            GTEST_SKIP() << "double-byte code pages are not available";
        }
    }
    void TearDown() override { (void)SetMultibyteCodePage(kCodePageSingleByte); }
};

// 0x95 0x5C is one Shift-JIS character whose second byte is a backslash.
TEST_F(ShiftJisCodePage, TrailByteBackslashStaysInItsCharacter) {
    const std::string path = "/srv/\x95\x5C\\\x95\x5C\\a.bin";
#if defined(_WIN32)
    EXPECT_EQ(ToNativePath(path), path);
    EXPECT_FALSE(IsSeparatorAt(path, 4));  // only '\\' separates on Windows
#else
    EXPECT_EQ(ToNativePath(path), "/srv/\x95\x5C/\x95\x5C/a.bin");
    EXPECT_TRUE(IsSeparatorAt(path, 4));
#endif
    EXPECT_FALSE(IsSeparatorAt(path, 6));
    EXPECT_TRUE(IsSeparatorAt(path, 7));
}

// A data name whose 0x5C is the trail byte of a Shift-JIS character: the
// library's own paths keep it in its character, and so does POSIX, whose
// names are bytes. The *A calls of Windows read names in the system's ANSI
// code page, so there it is a separator unless that code page pairs it too.
TEST_F(ShiftJisCodePage, TrailByteBackslashLeavesTheFolderWhereTheSystemSplitsIt) {
    const std::string name = "\x83\x5CX.MPM";
    EXPECT_TRUE(IsTrailByteAt(name, 1));
#if defined(_WIN32)
    const int32_t system = test_support::SystemAnsiCodePage();
    const bool systemPairs = IsLeadByte(system, 0x83);
    SCOPED_TRACE("ANSI code page " + std::to_string(system));
    EXPECT_EQ(NameLeavesFolder(name), !systemPairs);
    EXPECT_EQ(NameLeavesFolder("\x83\x40X.MPM"), false);  // no 0x5C at all
#else
    EXPECT_FALSE(NameLeavesFolder(name));
#endif
    // A 0x5C the host's own code page reads as a separator leaves it anywhere.
    EXPECT_TRUE(NameLeavesFolder("X\x5CY.MPM"));
}

// '/' right after a lead byte separates in every double-byte code page; a 0x5C
// there stays in its character. Windows takes only '\\' as a separator.
TEST(PathSeparator, SlashAfterALeadByteSeparatesInEveryCodePage) {
#if defined(_WIN32)
    GTEST_SKIP() << "'/' separates nothing in the library's paths on Windows";
#endif
    for (int32_t codePage :
         {kCodePageShiftJis, kCodePageGbk, kCodePageKorean, kCodePageBig5, kCodePageGb18030}) {
        SCOPED_TRACE(codePage);
        ASSERT_TRUE(SetMultibyteCodePage(codePage));
        const char lead = codePage == kCodePageBig5 ? '\xA4' : '\x81';
        const std::string slash = std::string("/srv/") + lead + "/X\\a.bin";
        EXPECT_TRUE(IsSeparatorAt(slash, 6));
        EXPECT_TRUE(IsSeparatorAt(slash, 8));  // the pairing starts again after it
        EXPECT_EQ(ToNativePath(slash), std::string("/srv/") + lead + "/X/a.bin");
        const std::string trail = std::string("/srv/") + lead + "\\X\\a.bin";
        EXPECT_FALSE(IsSeparatorAt(trail, 6));
        EXPECT_EQ(ToNativePath(trail), std::string("/srv/") + lead + "\\X/a.bin");
    }
    ASSERT_TRUE(SetMultibyteCodePage(kCodePageSingleByte));
}

}  // namespace
}  // namespace qdprojectdb::platform
