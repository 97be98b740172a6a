/*
 * Tests how 8-bit text in a multibyte code page is classified, converted to and from UTF-16 and
 * compared without regard to case. The current code page is shared state: SetMultibyteCodePage
 * fixes it, and ResetMultibyteCodePageForTesting hands the choice back to the locale, or on
 * Windows to the run-time library's code page. Some calls take the code page as an argument, while
 * IsTrailByteAt, CompareNoCaseMultibyte and WideToHostText read the current one, so their tests
 * have to choose it before each check. Where the system cannot convert a code page, two of the
 * conversion tests pass over its cases and end as skipped once the rest are checked.
 */
#include "platform/codepage.h"

#include <clocale>
#include <string>

#include <gtest/gtest.h>

#include "qdprojectdb/qdprojectdb.h"

#include "support/testing.h"

namespace qdprojectdb::platform {
namespace {

// Every test starts and ends with the code page following LC_CTYPE.
class CodePage : public ::testing::Test {
protected:
    void SetUp() override { ResetMultibyteCodePageForTesting(); }
    // Runs even when an ASSERT ends the test body early, so a code page set halfway through a
    // table does not leak into the next test.
    void TearDown() override { ResetMultibyteCodePageForTesting(); }
};

TEST_F(CodePage, LeadBytesFollowEachTable) {
    struct Case {
        const char* name;
        int32_t codePage;
        unsigned char byte;
        bool want;
    };
    // Ranges are probed at their edges and one byte outside. For 932 the lead bytes are 0x81-0x9F
    // and 0xE0-0xFC; the gap between them holds the single-byte katakana, so 0xA0 and 0xDF must
    // not lead. For 54936 the same 0xA0 does lead, since its range runs unbroken from 0x81 to
    // 0xFE.
    const Case cases[] = {
        {"932 below first range", 932, 0x80, false},
        {"932 first range start", 932, 0x81, true},
        {"932 first range end", 932, 0x9F, true},
        {"932 half-width katakana", 932, 0xA0, false},
        {"932 half-width katakana end", 932, 0xDF, false},
        {"932 second range start", 932, 0xE0, true},
        {"932 second range end", 932, 0xFC, true},
        {"932 above second range", 932, 0xFD, false},
        {"936 below", 936, 0x80, false},
        {"936 start", 936, 0x81, true},
        {"936 end", 936, 0xFE, true},
        {"936 above", 936, 0xFF, false},
        {"949 start", 949, 0x81, true},
        {"949 above", 949, 0xFF, false},
        {"950 end", 950, 0xFE, true},
        {"950 below", 950, 0x80, false},
        {"54936 start", 54936, 0x81, true},
        {"54936 0xA0 middle", 54936, 0xA0, true},
        {"54936 above", 54936, 0xFF, false},
        {"ASCII is never a lead", 936, 'A', false},
        {"single-byte has none", 0, 0x81, false},
        {"1252 has none", 1252, 0x95, false},
        {"unknown code page has none", 65001, 0x81, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The code page is passed in, so the current one plays no part and an unknown number such
        // as 65001 simply has no lead bytes.
        EXPECT_EQ(IsLeadByte(c.codePage, c.byte), c.want);
    }
}

TEST_F(CodePage, SetAcceptsOnlyKnownCodePages) {
    for (int32_t codePage : {0, 1252, 932, 936, 949, 950, 54936}) {
        SCOPED_TRACE(codePage);
        ASSERT_TRUE(SetMultibyteCodePage(codePage));
        EXPECT_EQ(MultibyteCodePage(), codePage);
    }
    // A known value is set first so that the loop below can show that a refused set leaves the
    // current code page as it was.
    ASSERT_TRUE(SetMultibyteCodePage(932));
    for (int32_t codePage : {-1, 1, 437, 1251, 65001, 54935}) {
        SCOPED_TRACE(codePage);
        EXPECT_FALSE(SetMultibyteCodePage(codePage));
        EXPECT_EQ(MultibyteCodePage(), 932);
    }
    // The current-code-page lead test follows the set.
    EXPECT_TRUE(IsLeadByte(static_cast<unsigned char>(0x95)));
    // 0x95 lies in 932's first lead range, and code page 0 has no lead bytes, so the same byte
    // changes its answer with the set.
    ASSERT_TRUE(SetMultibyteCodePage(0));
    EXPECT_FALSE(IsLeadByte(static_cast<unsigned char>(0x95)));
}

TEST_F(CodePage, ExportedCallsSetAndGet) {
    EXPECT_EQ(QDSetMultibyteCodePage(54936), 0);
    EXPECT_EQ(QDGetMultibyteCodePage(), 54936);
    EXPECT_EQ(QDSetMultibyteCodePage(1252), 0);
    EXPECT_EQ(QDGetMultibyteCodePage(), 1252);
    // The exported setter reports refusal as -1 and success as 0, and the refused value must not
    // displace 1252.
    EXPECT_EQ(QDSetMultibyteCodePage(65001), -1);
    EXPECT_EQ(QDGetMultibyteCodePage(), 1252);
}

// Restores LC_CTYPE when the test ends.
class LocaleRestorer {
public:
    // A null locale only queries. The name is copied into a string because a later setlocale call
    // may overwrite the buffer it points to.
    LocaleRestorer() : saved_(std::setlocale(LC_CTYPE, nullptr)) {}
    // The object is local to the test body, so the locale is back before the fixture's TearDown
    // resets the code page.
    ~LocaleRestorer() { std::setlocale(LC_CTYPE, saved_.c_str()); }

private:
    std::string saved_;
};

TEST_F(CodePage, FollowsLocaleUntilSet) {
    LocaleRestorer restore;
    struct Case {
        const char* locale;
        int32_t want;
    };
    // Only the locales that this machine has are tried; the others are
    // passed over.
    const Case cases[] = {
        {"C", 0},
        {"POSIX", 0},
        {"C.UTF-8", 0},
        {"en_US.UTF-8", 0},
        {"de_DE.ISO-8859-1", 0},
        {"zh_CN.GB18030", 54936},
        {"zh_CN.GBK", 936},
        {"ja_JP.SJIS", 932},
        {"zh_TW.BIG5", 950},
        {"ko_KR.UHC", 949},
    };
#if defined(_WIN32)
    // The run-time library's code page (_getmbcp) stands in for the locale.
    ResetMultibyteCodePageForTesting();
    const int32_t before = MultibyteCodePage();
    // Picks a code page that differs from the one in force; setting the same one would not show
    // whether the set or the default is being read.
    ASSERT_TRUE(SetMultibyteCodePage(before == 932 ? 936 : 932));
    EXPECT_NE(MultibyteCodePage(), before);
    ResetMultibyteCodePageForTesting();
    EXPECT_EQ(MultibyteCodePage(), before);
    GTEST_SKIP() << "Windows has no LC_CTYPE code sets to follow";
#endif
    int tried = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale);
        // A failed setlocale leaves the locale unchanged, so going on would check the previous
        // case's locale against this case's value.
        if (std::setlocale(LC_CTYPE, c.locale) == nullptr) continue;
        ++tried;
        EXPECT_EQ(MultibyteCodePage(), c.want);
        // A set wins over the locale; forgetting it goes back to the locale.
        ASSERT_TRUE(SetMultibyteCodePage(c.want == 932 ? 936 : 932));
        EXPECT_NE(MultibyteCodePage(), c.want);
        // Also needed for the next case: a code page still set would hide the locale chosen there.
        ResetMultibyteCodePageForTesting();
        EXPECT_EQ(MultibyteCodePage(), c.want);
    }
    EXPECT_GE(tried, 1);  // "C" exists everywhere
}

// Stored UTF-16 text for hosts: in the code page set, otherwise in
// LC_CTYPE's encoding; what the target cannot hold becomes '?'.
TEST_F(CodePage, WideTextReachesHostsInTheirEncoding) {
    LocaleRestorer restore;
    // One character for each kind of reach: ASCII, Latin-1, Cyrillic, Han and one outside the BMP,
    // which UTF-16 stores as two units. A character that cannot be held costs one '?', not one per
    // unit, so "C" yields "a" and four of them.
    const std::u16string text = u"a\u00e4\u041c\u6f22\U0001F600";  // a ä М 漢 😀
    struct Case {
        const char* locale;
        int32_t codePage;  // -1: none set
        std::string want;
    };
    // 1252 holds only the a-umlaut, as 0xE4. 932 and 936 lack it but hold the Cyrillic and Han
    // letters as pairs, such as 0x84 0x4D and 0x8A 0xBF in 932. 54936 holds all five characters,
    // with four bytes each for the a-umlaut and the emoji.
    const Case cases[] = {
        {"C.UTF-8", -1, "a\xc3\xa4\xd0\x9c\xe6\xbc\xa2\xf0\x9f\x98\x80"},
        {"C", -1, "a????"},
        {"C.UTF-8", 1252, "a\xe4???"},
        {"C.UTF-8", 932, "a?\x84\x4d\x8a\xbf?"},
        {"C.UTF-8", 936, "a?\xa7\xae\x9d\x68?"},
        {"C.UTF-8", 54936, "a\x81\x30\x8a\x31\xa7\xae\x9d\x68\x94\x39\xfc\x36"},
    };
    bool leftOut = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.locale) + " " + std::to_string(c.codePage));
#if defined(_WIN32)
        // No locales to choose: the system's own text is its ANSI code page.
        if (c.codePage < 0) continue;
#endif
        if (c.codePage > 0 && !test_support::SystemConvertsCodePage(c.codePage)) {
            leftOut = true;
            continue;
        }
#if !defined(_WIN32)
        ASSERT_NE(std::setlocale(LC_CTYPE, c.locale), nullptr);
#endif
        // Drops the code page of the case before; otherwise a case with -1 would be converted to
        // that one and not to the locale's encoding.
        ResetMultibyteCodePageForTesting();
        if (c.codePage >= 0) {
            ASSERT_TRUE(SetMultibyteCodePage(c.codePage));
        }
        // Filled beforehand to show that the result replaces the string's content and is not
        // appended to it.
        std::string out = "left over";
        WideToHostText(text, &out);
        EXPECT_EQ(out, c.want);
        WideToHostText(u"plain", &out);
        EXPECT_EQ(out, "plain");
        // Built from a single unit because a universal character name in a literal may not name a
        // surrogate. The 'x' after it must survive and not be taken for the second half of a pair.
        WideToHostText(std::u16string(1, u'\xd800') + u"x", &out);  // a lone surrogate
        EXPECT_EQ(out, "?x");
    }
#if defined(_WIN32)
    // Code page 0: the system's ANSI code page, in which the Jet tests expect
    // their text; its answer is known where that is 1252 (Wine's).
    if (test_support::SystemAnsiCodePage() != kCodePageWestern) {
        GTEST_SKIP() << "the ANSI code page " << test_support::SystemAnsiCodePage()
                     << " is not one this test knows";
    }
    ASSERT_TRUE(SetMultibyteCodePage(kCodePageSingleByte));
    std::string out;
    WideToHostText(text, &out);
    EXPECT_EQ(out, "a\xe4???");
    WideToHostText(std::u16string(1, u'\xdc00') + u"\u00e9", &out);  // one at a time
    EXPECT_EQ(out, "?\xe9");
#endif
    // Comes after the checks, so the cases that could run still count and a failure among them is
    // still reported.
    if (leftOut) GTEST_SKIP() << "this system cannot convert every code page (54936)";
}

// 8-bit text of a code page: 1252 by its own table, the undefined bytes
// becoming U+FFFD; other code pages through the system's converters, bytes
// they leave undefined likewise; code pages it does not know as 1252.
TEST_F(CodePage, CodePageTextBecomesUtf16) {
    struct Case {
        int32_t codePage;
        std::string text;
        std::u16string want;
    };
    // Damaged input is replaced here, where MultibyteToWide differs: that call refuses a lead byte
    // cut off at the end, and turns 0x81 in 1252 into U+0081. Code page 0 is read as 1252 as well,
    // so 0x80 gives the euro sign and not U+0080.
    const Case cases[] = {
        {1252, "a\x80\x81\x9f\xe4", u"a\u20ac\ufffd\u0178\u00e4"},
        {1251, "\xcc\xe8\xf0", u"\u041c\u0438\u0440"},
        {932, "\x8a\xbf\x8e\x9a", u"\u6f22\u5b57"},
        {932, "x\x8a", u"x\ufffd"},  // a lead byte cut off
        {0, "\x80", u"\u20ac"},
        {12345, "\xe4", u"\u00e4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.codePage);
        std::u16string out = u"left over";
        CodePageToWide(c.codePage, c.text, &out);
        EXPECT_EQ(out, c.want);
    }
}

TEST_F(CodePage, TrailBytesAreFoundFromTheStart) {
    struct Case {
        const char* name;
        int32_t codePage;
        std::string text;
        size_t index;
        bool want;
    };
    // Pairing has to be counted from the start of the text. In 936, 0x81 0x81 0x5C pairs the first
    // two bytes and leaves the 0x5C alone, while with one more 0x81 in front the 0x5C at index 3
    // closes the second pair. In 54936, 0x81 0x30 0x81 0x30 is one character, so index 2 lies
    // inside it; in 936 a new character starts there. An index equal to the length answers false.
    const Case cases[] = {
        {"932 0x5C trail", 932, "C:\\\x95\x5C", 4, true},
        {"932 lead itself", 932, "\x95\x5C", 0, false},
        {"932 plain separator", 932, "a\\", 1, false},
        {"932 separator after a character", 932, "\x95\x5C\\", 2, false},
        {"932 katakana is single", 932, "\xB1\x5C", 1, false},
        {"936 0x5C trail", 936, "\x81\x5C", 1, true},
        // A look at the previous byte alone would call this 0x5C a trail.
        {"936 pair before separator", 936, "\x81\x81\x5C", 2, false},
        {"936 two pairs", 936, "\x81\x81\x81\x5C", 3, true},
        {"949 0x5C trail", 949, "\xB0\x5C", 1, true},
        {"950 0x5C trail", 950, "\xA4\x5C", 1, true},
        {"54936 0x5C trail", 54936, "\x81\x5C", 1, true},
        {"54936 four-byte third byte", 54936, "\x81\x30\x81\x30", 2, true},
        {"936 same bytes are two pairs", 936, "\x81\x30\x81\x30", 2, false},
        {"54936 separator after four-byte", 54936, "\x81\x30\x81\x30\\", 4, false},
        {"54936 pair after four-byte", 54936, "\x81\x30\x81\x30\x81\x5C", 5, true},
        {"lone lead at the end", 936, "ab\x81", 2, false},
        {"single-byte code page", 0, "\x95\x5C", 1, false},
        {"1252", 1252, "\x95\x5C", 1, false},
        {"index past the end", 932, "\x95\x5C", 2, false},
        // '/' is never a trail byte; the lead byte before it stands alone.
        {"932 slash after a lead", 932, "\x81/X", 1, false},
        {"936 slash after a lead", 936, "\x81/X", 1, false},
        {"949 slash after a lead", 949, "\x81/X", 1, false},
        {"950 slash after a lead", 950, "\xA4/X", 1, false},
        {"54936 slash after a lead", 54936, "\x81/X", 1, false},
        {"936 pair after a lone lead and slash", 936, "\x81/\x81\x5C", 3, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // IsTrailByteAt has no code page parameter, so each case makes its own the current one.
        ASSERT_TRUE(SetMultibyteCodePage(c.codePage));
        EXPECT_EQ(IsTrailByteAt(c.text, c.index), c.want);
    }
}

TEST_F(CodePage, ConvertsToUtf16) {
    struct Case {
        const char* name;
        int32_t codePage;
        std::string text;
        std::u16string want;
    };
    // U+20000 lies outside the BMP and has to come out as a surrogate pair. The single-byte code
    // page maps each byte to the code point of the same number, so 0x80 stays U+0080, though in
    // 1252 it is the euro sign.
    const Case cases[] = {
        {"GB18030 pair with 0x5C trail", 54936, "C:\\\x81\x5C", u"C:\\\u4E57"},
        {"GB18030 four-byte to surrogates", 54936, "\x95\x32\x82\x36", u"\U00020000"},
        {"GB18030 four-byte BMP", 54936, "\x81\x30\x81\x30", u"\u0080"},
        {"932 pair with 0x5C trail", 932, "\x95\x5C", u"\u8868"},
        {"932 half-width katakana", 932, "\xB1", u"\uFF71"},
        {"936", 936, "\xD6\xD0", u"\u4E2D"},
        {"949", 949, "\xB0\xA1", u"\uAC00"},
        {"950", 950, "\xA4\xA4", u"\u4E2D"},
        {"1252 euro and unassigned byte", 1252, "\x80\x81\x9F\xE9", u"\u20AC\u0081\u0178\u00E9"},
        {"single-byte as Latin-1", 0, "a\x80\xE9\xFF", u"a\u0080\u00E9\u00FF"},
        {"empty", 54936, "", u""},
    };
    bool leftOut = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Empty text is tried even where the system has no converter for its code page: it must
        // succeed and clear the output.
        if (c.codePage > 0 && !c.text.empty() &&
            !test_support::SystemConvertsCodePage(c.codePage)) {
            leftOut = true;
            continue;
        }
        std::u16string wide = u"stale";
        ASSERT_TRUE(MultibyteToWide(c.codePage, c.text, &wide));
        EXPECT_EQ(wide, c.want);
    }
    if (leftOut) GTEST_SKIP() << "this system cannot convert every code page (54936)";
}

TEST_F(CodePage, RefusesTextThatCannotBeConverted) {
    struct Case {
        const char* name;
        int32_t codePage;
        std::string text;
    };
    // An incomplete character, a byte that starts none, a second byte outside the trail range
    // (0x20) and an unknown code page each make the whole call fail, even if valid text such as
    // "ab" comes first.
    const Case cases[] = {
        {"GB18030 lead at the end", 54936, "ab\x81"},
        {"GB18030 byte 0xFF", 54936, "\xFF"},
        {"932 lead with a space", 932, "\x81\x20"},
        {"unknown code page", 65001, "abc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::u16string wide;
        EXPECT_FALSE(MultibyteToWide(c.codePage, c.text, &wide));
    }
}

TEST_F(CodePage, MultibyteComparisonFoldsOnlyAscii) {
    struct Case {
        const char* name;
        int32_t codePage;
        std::string a;
        std::string b;
        bool equal;
    };
    // Folding applies only to bytes that stand alone. '[' and '{' are 0x5B and 0x7B, which differ
    // by 0x20 just as 'A' and 'a' do, so folding by that bit without a letter check would make
    // them equal.
    const Case cases[] = {
        {"ASCII letters fold", 932, "Parameter", "PARAMETER", true},
        {"ASCII differs", 932, "Parameter", "Parameters", false},
        // 0x83 0x41 and 0x83 0x61 are two katakana; their trail bytes are 'A'
        // and 'a' but the characters are not one letter in two cases.
        {"932 trail letter not folded", 932, "\x83\x41", "\x83\x61", false},
        {"single-byte folds the same bytes", 0, "\x83\x41", "\x83\x61", true},
        {"936 trail letter not folded", 936, "x\x81\x41", "X\x81\x61", false},
        {"54936 trail letter not folded", 54936, "\x81\x41", "\x81\x61", false},
        {"ASCII after a pair folds", 932, "\x83\x41z", "\x83\x41Z", true},
        {"full-width letters not folded", 932, "\x82\x60", "\x82\x81", false},
        {"lone lead at the end", 936, "a\x81", "A\x81", true},
        {"non-letters stay", 0, "[", "{", false},
        {"empty", 0, "", "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(SetMultibyteCodePage(c.codePage));
        EXPECT_EQ(CompareNoCaseMultibyte(c.a, c.b) == 0, c.equal);
        // Both orders are checked because the pairing is worked out on each argument.
        EXPECT_EQ(CompareNoCaseMultibyte(c.b, c.a) == 0, c.equal);
    }
    ASSERT_TRUE(SetMultibyteCodePage(0));
    // The sign depends on folding first: as raw bytes 'a' (0x61) sorts after 'A' (0x41), which
    // would turn the result round. In the next check the longer text sorts after its own prefix.
    EXPECT_LT(CompareNoCaseMultibyte("abc", "ABD"), 0);
    EXPECT_GT(CompareNoCaseMultibyte("abcd", "ABC"), 0);
}

TEST_F(CodePage, AsciiComparisonTakesEveryByteAlone) {
    // Whatever the code page: _stricmp knows nothing of double-byte text.
    ASSERT_TRUE(SetMultibyteCodePage(932));
    // In 932 these are two different katakana, which CompareNoCaseMultibyte keeps apart; here 0x41
    // and 0x61 are folded as plain letters.
    EXPECT_EQ(CompareNoCaseAscii("\x83\x41", "\x83\x61"), 0);
    EXPECT_EQ(CompareNoCaseAscii("ProjectDB.mdb", "PROJECTDB.MDB"), 0);
    EXPECT_NE(CompareNoCaseAscii("ProjectDB.mdb", "ProjectDB.md"), 0);
    EXPECT_NE(CompareNoCaseAscii("\xE9", "\xC9"), 0);  // only ASCII letters fold
    // Holds only after folding, since the raw byte 'a' (0x61) is greater than 'B' (0x42).
    EXPECT_LT(CompareNoCaseAscii("a", "B"), 0);
    EXPECT_GT(CompareNoCaseAscii("ab", "A"), 0);
}

}  // namespace
}  // namespace qdprojectdb::platform
