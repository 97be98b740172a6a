#include "platform/walk.h"

#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "support/testing.h"
#include "testutil/code_page_scope.h"

namespace qdprojectdb::platform {
namespace {

bool IsEitherSeparator(char c) { return c == '\\' || c == '/'; }
// A double-byte code page in which 0x81 begins a character, whose second
// byte may be '\\'.
bool LeadsWith81(unsigned char byte) { return byte == 0x81; }
constexpr PathReading kReading{IsEitherSeparator, LeadsWith81};

// The elements below the given part as the walk reads them: each folder on
// the way (in order, as EnterFolders hands them out) and the last element,
// or the reason a rule refuses the path.
TEST(Beneath, ReadsTheElementsBelowTheGivenPartAndHoldsThemToTheRules) {
    struct Case {
        const char* text;
        size_t given;
        const char* folders;  // joined by '|'
        const char* last;     // "" where nothing lies below
        bool namesFolder;
        const char* refused;  // the reason, or "" where none
    };
    const Case cases[] = {
        {"proj", 4, "", "", false, ""},
        {"proj\\\\", 4, "", "", false, ""},  // separators alone add nothing
        {"proj\\a", 4, "", "a", false, ""},
        {"proj\\\\a\\\\b\\c.dat", 4, "a|b", "c.dat", false, ""},
        {"proj\\a/b\\", 4, "a", "b", true, ""},
        {"proj\\.\\a", 4, ".", "a", false, ""},
        {"proj\\a\\..\\b", 4, "", "", false, "leads outside its folder"},
        {"proj\\..", 4, "", "", false, "leads outside its folder"},
        {"..\\proj\\a", 7, "", "a", false, ""},  // the given part is the host's
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string_view text(c.text);
        Beneath below;
        const Status read = below.Read(text, c.given, kReading, "open");
        if (*c.refused != '\0') {
            EXPECT_FALSE(read);
            EXPECT_EQ(read.text(), std::string(text) + ": " + c.refused);
            continue;
        }
        ASSERT_TRUE(read) << read.text();
        EXPECT_EQ(below.any(), *c.last != '\0');
        EXPECT_EQ(below.namesFolder(), c.namesFolder);
        if (below.any()) {
            EXPECT_EQ(text.substr(below.lastStart(), below.lastEnd() - below.lastStart()), c.last);
        }
        std::string folders;
        EXPECT_TRUE(below.EnterFolders([&](size_t start, size_t end) {
            if (!folders.empty()) folders += '|';
            folders.append(text.substr(start, end - start));
            return true;
        }));
        EXPECT_EQ(folders, c.folders);
    }
}

// A '\\' that ends a double-byte character separates nothing, where the
// system reads names in that code page.
TEST(Beneath, ALeadByteTakesTheSeparatorAfterItAlong) {
    testing::CodePageScope shiftJis(932);
    if (!shiftJis.set() || !test_support::SystemReadsNamesIn(932)) {
        GTEST_SKIP() << "names are not read in code page 932 here";
    }
    const std::string_view text = "proj\\\x81\\x\\\x81\\";
    Beneath below;
    ASSERT_TRUE(below.Read(text, 4, kReading, "open"));
    EXPECT_FALSE(below.namesFolder());
    EXPECT_EQ(text.substr(below.lastStart(), below.lastEnd() - below.lastStart()), "\x81\\");
    std::string folders;
    EXPECT_TRUE(below.EnterFolders([&](size_t start, size_t end) {
        folders.append(text.substr(start, end - start));
        return true;
    }));
    EXPECT_EQ(folders, "\x81\\x");
}

TEST(Beneath, StopsAtTheFirstFolderThatCannotBeEntered) {
    const std::string_view text = "proj\\a\\b\\c\\d";
    Beneath below;
    ASSERT_TRUE(below.Read(text, 4, kReading, "open"));
    std::string entered;
    EXPECT_FALSE(below.EnterFolders([&](size_t start, size_t end) {
        const std::string_view element = text.substr(start, end - start);
        entered.append(element);
        return element != "b";
    }));
    EXPECT_EQ(entered, "ab");
}

}  // namespace
}  // namespace qdprojectdb::platform
