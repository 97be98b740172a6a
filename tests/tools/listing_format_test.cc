// The listing formats of qdproj: decoded dates, attribute letters, the
// escaping of names and comments, and the type words of each listing.
#include "listing_format.h"

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace qdproj {
namespace {

// Date, time and size are fixed, so expected rows differ only in what the caller passes. The
// zeroed struct and the shortened copy keep the last of the 13 name bytes a NUL. The comment is
// laid over 32 blanks by length, not as a C string: inner NULs survive and bytes past 32 are
// dropped.
STFILEINFO Record(const char* name, uint16_t type, uint8_t subType, const std::string& comment) {
    STFILEINFO record{};
    std::strncpy(record.fileName, name, sizeof record.fileName - 1);
    record.fileType = type;
    record.subType = subType;
    // Seven bits of years since 1980, four of month, five of day: 44 gives 2024, and the whole
    // value is 22689, the number the JSON test expects.
    record.fileDate = static_cast<uint16_t>((44 << 9) | (5 << 5) | 1);    // 2024-05-01
    // Seconds are stored halved, so the 2 reads as :04; the whole value is 25538.
    record.fileTime = static_cast<uint16_t>((12 << 11) | (30 << 5) | 2);  // 12:30:04
    record.fileSize = 164;
    std::memset(record.comment, ' ', 32);
    std::memcpy(record.comment, comment.data(), comment.size() < 32 ? comment.size() : 32);
    return record;
}

TEST(ListingFormat, FatDateAndTimeDecodeFieldByField) {
    struct Case {
        const char* name;
        uint16_t date;
        uint16_t time;
        const char* want;
    };
    // 0xfe21 splits into year 127, month 1 and day 1, and 1980 + 127 = 2107 is the last year that
    // seven bits can hold. A seconds field of 29 decodes to 58. Month 0 and day 0 must come out as
    // they are, not corrected to a real date.
    const Case cases[] = {
        {"ordinary", (44 << 9) | (5 << 5) | 1, (12 << 11) | (30 << 5) | 2, "2024-05-01 12:30:04"},
        {"first day of FAT time", (0 << 9) | (1 << 5) | 1, 0, "1980-01-01 00:00:00"},
        {"last second of a day", (19 << 9) | (12 << 5) | 31, (23 << 11) | (59 << 5) | 29,
         "1999-12-31 23:59:58"},
        {"largest year", 0xfe21, 0, "2107-01-01 00:00:00"},
        {"zero date shows as stored", 0, 0, "1980-00-00 00:00:00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FatDateTime(c.date, c.time), c.want);
    }
}

TEST(ListingFormat, AttributesBecomeLettersInAFixedOrder) {
    struct Case {
        uint8_t attributes;
        const char* want;
    };
    // 0x37 is 0x01 + 0x02 + 0x04 + 0x10 + 0x20 and shows the five letters from the lowest bit up.
    // When no bit has a letter, the result is a dash, not an empty string.
    const Case cases[] = {
        {0x20, "A"}, {0x21, "RA"},    {0x10, "D"}, {0x22, "HA"},
        {0x00, "-"}, {0x37, "RHSDA"}, {0x80, "-"},  // a bit without a letter
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.want);
        EXPECT_EQ(AttributeLetters(c.attributes), c.want);
    }
}

// One rule for text: printable ASCII and well-formed UTF-8 stand, '\'
// doubles, every other byte is \xNN. One rule for JSON: characters stand,
// controls (C1 among them) are \u00NN of their code point, bytes that are
// not UTF-8 are U+FFFD.
TEST(TextEscape, HostileBytesInTextAndJson) {
    const std::string bytes = std::string("a\"b\\c\td", 7) + std::string("\0\x7f\x82\xff", 4);
    EXPECT_EQ(Printable(bytes), "a\"b\\\\c\\x09d\\x00\\x7f\\x82\\xff");
    EXPECT_EQ(JsonString(bytes), "\"a\\\"b\\\\c\\u0009d\\u0000\\u007f\\ufffd\\ufffd\"");
    EXPECT_EQ(Hex(bytes), "6122625c630964007f82ff");
    struct Case {
        const char* name;
        std::string bytes;
        const char* printable;
        const char* json;
    };
    const Case cases[] = {
        {"two, three and four bytes", "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80",
         "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80", "\"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\""},
        {"U+0080", "\xc2\x80", "\\xc2\\x80", "\"\\u0080\""},
        {"C1 control CSI", "\xc2\x9b", "\\xc2\\x9b", "\"\\u009b\""},
        {"U+00A0, first after the C1 controls", "\xc2\xa0", "\xc2\xa0", "\"\xc2\xa0\""},
        {"cut short", "\xe2\x82", "\\xe2\\x82", "\"\\ufffd\\ufffd\""},
        {"overlong slash", "\xc0\xaf.MPM", "\\xc0\\xaf.MPM", "\"\\ufffd\\ufffd.MPM\""},
        {"what the overlong slash would be in Latin-1", "\xc3\x80\xc2\xaf.MPM",
         "\xc3\x80\xc2\xaf.MPM", "\"\xc3\x80\xc2\xaf.MPM\""},
        {"surrogate", "\xed\xa0\x80", "\\xed\\xa0\\x80", "\"\\ufffd\\ufffd\\ufffd\""},
        {"beyond U+10FFFF", "\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80",
         "\"\\ufffd\\ufffd\\ufffd\\ufffd\""},
        {"Shift_JIS", "\x93\xfa\x96\x7b", "\\x93\\xfa\\x96{", "\"\\ufffd\\ufffd\\ufffd{\""},
        {"escape sequence", "\x1b[31mred", "\\x1b[31mred", "\"\\u001b[31mred\""},
        {"backslash in a name", "a\\b.MPM", "a\\\\b.MPM", "\"a\\\\b.MPM\""},
        {"NUL inside", std::string("A\0B", 3), "A\\x00B", "\"A\\u0000B\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Printable(c.bytes), c.printable);
        EXPECT_EQ(JsonString(c.bytes), c.json);
#if !defined(_WIN32)
        EXPECT_EQ(PrintablePath(c.bytes), c.printable);  // a '\' in a name is no separator
#endif
    }
#if defined(_WIN32)
    EXPECT_EQ(PrintablePath("C:\\p\\P1\\\x1b.MPM"), "C:\\p\\P1\\\\x1b.MPM");
#endif
}

// A cut is made within the width without escaping more than it shows, and
// never inside an escape or a character.
TEST(TextEscape, CutsKeepWholeUnits) {
    struct Case {
        const char* name;
        std::string bytes;
        size_t width;
        const char* want;
    };
    const Case cases[] = {
        {"fits", "abcdef", 6, "abcdef"},
        {"one too many", "abcdefg", 6, "abc..."},
        {"escape not split", std::string("ab\x01xyzzy"), 8, "ab..."},
        {"escape fits whole", std::string("ab\x01x"), 7, "ab\\x01x"},
        {"characters count once", "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9", 4, "\xc3\xa9..."},
        {"no cut", std::string(100, 'x'), 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PrintableCut(c.bytes, c.width), c.width == 0 ? c.bytes : c.want);
    }
    // A large text is cut without being escaped whole first.
    const std::string large(size_t{1} << 26, '\x01');
    EXPECT_EQ(PrintableCut(large, 10), "\\x01...");
}

TEST(TextEscape, CsvQuotesWhatAReaderWouldSplitAndKeepsEveryByte) {
    struct Case {
        const char* name;
        std::string bytes;
        std::string want;
    };
    const Case cases[] = {
        {"plain", "plain", "plain"},
        {"separator", "a,b", "\"a,b\""},
        {"quote", "say \"hi\"", "\"say \"\"hi\"\"\""},
        {"NUL", std::string("a\0b", 3), std::string("\"a\0b\"", 5)},
        {"line break", "a\r\nb", "\"a\r\nb\""},
        {"blank at an end", " a", "\" a\""},
        {"bytes of other code pages", "\x93\xfa\xff", "\x93\xfa\xff"},
        {"empty", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string out;
        StringSink sink(&out);
        AppendCsvField(c.bytes, ',', &sink);
        EXPECT_EQ(out, c.want);
    }
}

TEST(ListingFormat, CommentLosesTrailingBlanksAndNulsOnly) {
    struct Case {
        const char* name;
        std::string stored;  // the 32 bytes, blank-padded by Record
        std::string want;
    };
    // In the trailing NULs case Record leaves 26 blanks after the three NULs, so the trimming has
    // to run through both kinds of byte. The raw bytes stay 32 long in every case.
    const Case cases[] = {
        {"blank padded", "first parameters", "first parameters"},
        {"all blank", "", ""},
        {"trailing NULs", std::string("abc\0\0\0", 6), "abc"},
        {"inner NUL and blank stay", std::string(" a\0 b", 5), std::string(" a\0 b", 5)},
        {"all 32 bytes used", std::string(32, 'x'), std::string(32, 'x')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        STFILEINFO record = Record("A.MPM", 2, 0x20, c.stored);
        EXPECT_EQ(RecordComment(record), c.want);
        EXPECT_EQ(RecordCommentBytes(record).size(), 32u);
    }
    // A name that fills its field without a NUL stops at the field's end.
    STFILEINFO record = Record("", 2, 0, "");
    std::memset(record.fileName, 'N', sizeof record.fileName);
    EXPECT_EQ(RecordName(record), std::string(13, 'N'));
}

TEST(ListingFormat, TypeWordsFollowTheListing) {
    struct Case {
        uint16_t type;
        Listing listing;
        const char* want;
    };
    // Types 9 and 13 come up more than once because their words depend on the listing: 13 has a
    // word for Maple and for Birch but none for the project listing.
    const Case cases[] = {
        {2, Listing::kProject, "parameter"},    {5, Listing::kCedar, "device initial value"},
        {10, Listing::kMaple, "other"},         {9, Listing::kProject, "MXF file"},
        {9, Listing::kCedar, "CQF file"},       {13, Listing::kMaple, "SFC program"},
        {13, Listing::kBirch, "block program"}, {13, Listing::kProject, "unknown"},
        {14, Listing::kMaple, "unknown"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.want);
        EXPECT_STREQ(FileTypeWord(c.type, c.listing), c.want);
    }
}

TEST(ListingFormat, TableAndJsonShowTheSameRecords) {
    const std::vector<STFILEINFO> records = {
        Record("DATA1.MPM", 2, 0x21, "first\x01"),
        Record("X.BIN", 10, 0x20, ""),
    };
    EXPECT_EQ(ListingTable(records, Listing::kProject),
              "NAME          TYPE                     ATTRIBUTES  MODIFIED                   SIZE"
              "  COMMENT\n"
              "DATA1.MPM      2 parameter             RA    0x21  2024-05-01 12:30:04         164"
              "  first\\x01\n"
              "X.BIN         10 other                 A     0x20  2024-05-01 12:30:04         164\n"
              "2 files\n");
    EXPECT_EQ(ListingTable({records[1]}, Listing::kBirch),
              "NAME          TYPE                     SUB-TYPE    MODIFIED                   SIZE"
              "  COMMENT\n"
              "X.BIN         10 other                 32          2024-05-01 12:30:04         164\n"
              "1 file\n");
    EXPECT_EQ(ListingTable({}, Listing::kMaple).substr(0, 4), "NAME");
    EXPECT_EQ(ListingJson({}, Listing::kProject), "[]\n");
    EXPECT_EQ(ListingJson(records, Listing::kProject),
              "[\n"
              "  {\"name\": \"DATA1.MPM\", \"nameBytes\": \"44415441312e4d504d\", \"type\": 2, "
              "\"typeName\": \"parameter\", "
              "\"attributes\": 33, \"attributeLetters\": \"RA\", \"fileDate\": 22689, "
              "\"fileTime\": 25538, \"modified\": \"2024-05-01 12:30:04\", \"size\": 164, "
              "\"comment\": \"first\\u0001\", \"commentBytes\": "
              "\"6669727374012020202020202020202020202020202020202020202020202020\"},\n"
              "  {\"name\": \"X.BIN\", \"nameBytes\": \"582e42494e\", \"type\": 10, \"typeName\": "
              "\"other\", \"attributes\": 32, "
              "\"attributeLetters\": \"A\", \"fileDate\": 22689, \"fileTime\": 25538, "
              "\"modified\": \"2024-05-01 12:30:04\", \"size\": 164, \"comment\": \"\", "
              "\"commentBytes\": "
              "\"2020202020202020202020202020202020202020202020202020202020202020\"}\n"
              "]\n");
    EXPECT_NE(ListingJson(records, Listing::kCedar).find("\"subType\": 33, \"fileDate\""),
              std::string::npos);
}

// The listing gives a FIFO or device node as a file of size 0; the table
// and JSON say what it is, so that it is not taken for an empty data file.
TEST(ListingFormat, EntriesThatAreNoFilesAreMarked) {
    const std::vector<STFILEINFO> records = {
        Record("DATA1.MPM", 2, 0x20, "kept"),
        Record("PIPE.MPM", 2, 0x20, ""),
    };
    const ListingDetails details{{164, 0}, {QD_ENTRY_FILE, QD_ENTRY_OTHER}};
    const std::string table = ListingTable(records, Listing::kProject, details);
    EXPECT_NE(table.find("DATA1.MPM      2 parameter             A     0x20  2024-05-01 12:30:04"
                         "         164  kept\n"),
              std::string::npos)
        << table;
    EXPECT_NE(table.find("PIPE.MPM       2 parameter             A     0x20  2024-05-01 12:30:04"
                         "           -  (no regular file: a FIFO, device node or socket)\n"),
              std::string::npos)
        << table;
    EXPECT_NE(table.find("\n2 files (1 no regular file)\n"), std::string::npos) << table;
    const std::string json = ListingJson(records, Listing::kProject, details);
    EXPECT_NE(json.find("\"name\": \"PIPE.MPM\", \"nameBytes\": \"504950452e4d504d\", \"type\": 2, "
                        "\"typeName\": \"parameter\", \"entry\": \"other\""),
              std::string::npos)
        << json;
    EXPECT_NE(json.find("\"entry\": \"file\""), std::string::npos);
}

}  // namespace
}  // namespace qdproj
