#include "platform/path.h"

#include <string>

#include <gtest/gtest.h>

#include "platform/codepage.h"

namespace qdprojectdb::platform {
namespace {

TEST(PathSeparator, BothSlashesCountOnPosix) {
    EXPECT_TRUE(IsPathSeparator('\\'));
    EXPECT_TRUE(IsPathSeparator('/'));
    EXPECT_FALSE(IsPathSeparator(':'));
    EXPECT_FALSE(IsPathSeparator('.'));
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
        EXPECT_EQ(ToNativePath(c.path), c.want);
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
    EXPECT_EQ(ToNativePath(path), "/srv/\x95\x5C/\x95\x5C/a.bin");
    EXPECT_FALSE(IsSeparatorAt(path, 6));
    EXPECT_TRUE(IsSeparatorAt(path, 7));
    EXPECT_TRUE(IsSeparatorAt(path, 4));
}

// '/' right after a lead byte separates in every double-byte code page; a 0x5C
// there stays in its character.
TEST(PathSeparator, SlashAfterALeadByteSeparatesInEveryCodePage) {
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
