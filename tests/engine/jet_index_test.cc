// Indexes of Jet files: the definitions in a table definition, the entries of
// index pages, and the keys made for each type, held against the entries the
// original engine stored in the corpus files byte for byte.
#include "engine/jet/jet_index.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/jet/index_check.h"
#include "engine/jet/index_keys.h"
#include "engine/jet/jet_file.h"
#include "engine/jet/jet_rows.h"
#include "engine/jet/jet_table.h"
#include "engine/jet/text_keys.h"
#include "platform/env.h"
#include "testutil/temp_folder.h"

namespace qdprojectdb::engine::jet {
namespace {

namespace fs = std::filesystem;

// Built on first use and kept for the rest of the run, so the reference handed out stays valid in
// every test.
const fs::path& JetData() {
    static const fs::path path(QD_JET_DATA_DIR);
    return path;
}

// A macro because GTEST_SKIP returns from the function it stands in: inside a helper function it
// would end the helper and let the test run on without its files.
#define REQUIRE_JET_DATA()                                            \
    if (!fs::is_directory(JetData() / "corpus")) {                    \
        GTEST_SKIP() << "no Jet test data in " << JetData().string(); \
    }

// The two kinds of failure stay apart: a file the platform cannot open gives nullptr, while
// whatever JetFile::Open throws passes through to the caller. The corpus test relies on that to
// pass over some files and fail on others.
std::shared_ptr<const JetFile> OpenJet(const fs::path& path) {
    std::unique_ptr<platform::File> file;
    if (!platform::Env::Default().OpenForReading(path.string(), &file).ok()) return nullptr;
    return JetFile::Open(std::move(file));
}

// A catalog row reduced to what the tests need. The name stays empty when the row stores none; the
// page is where the table's definition starts.
struct TableAt {
    std::u16string name;
    uint32_t page;
};

// Every table the catalog lists, system tables included.
std::vector<TableAt> TablesOf(const std::shared_ptr<const JetFile>& file) {
    // The catalog is itself a table, with its definition on page 2, so the same reader that serves
    // user tables lists them all. The column positions are looked up by name, not assumed.
    auto catalog = std::make_shared<const TableDef>(ReadTableDef(*file, 2));
    size_t id = 0, type = 0, name = 0;
    for (size_t i = 0; i < catalog->columns.size(); ++i) {
        if (catalog->columns[i].name == u"Id") id = i;
        if (catalog->columns[i].name == u"Type") type = i;
        if (catalog->columns[i].name == u"Name") name = i;
    }
    std::vector<TableAt> tables;
    TableReader rows(file, catalog);
    while (rows.Next()) {
        int64_t kind = 0, number = 0;
        // Type 1 marks a table; other objects in the catalog have no table definition to read. A
        // row whose Type or Id gives no integer is passed over as well.
        if (!rows.ReadInteger(type, &kind) || kind != 1 || !rows.ReadInteger(id, &number)) continue;
        // The low 24 bits of the Id are the definition's page, so an Id of 0x0100002A gives page
        // 0x2A.
        TableAt table{u"", static_cast<uint32_t>(number & 0x00FFFFFF)};
        std::string stored;
        // A table without a stored name is still listed, as the corpus test goes by page and uses
        // the name for its messages. IndexFixture does search by name.
        if (rows.ReadStored(name, &stored)) {
            (void)file->DecodeText(reinterpret_cast<const uint8_t*>(stored.data()), stored.size(),
                                   &table.name);
        }
        tables.push_back(table);
    }
    return tables;
}

// For messages alone: each code unit from 0x80 up becomes one '?', so different names can come out
// alike and a surrogate pair gives two marks.
std::string Narrow(const std::u16string& text) {
    std::string out;
    for (const char16_t c : text) out += c < 0x80 ? static_cast<char>(c) : '?';
    return out;
}

// "7F 60 00" as bytes.
std::string Bytes(const char* hex) {
    std::string out;
    // The loop advances in its body, by one over a space and by two over a byte. The digits of a
    // byte must therefore stand together and come in pairs.
    for (const char* p = hex; *p != '\0';) {
        if (*p == ' ') {
            ++p;
            continue;
        }
        // The copy of two characters bounds what stoi reads; given p itself it would run on
        // through digits that follow without a space.
        out += static_cast<char>(std::stoi(std::string(p, 2), nullptr, 16));
        p += 2;
    }
    return out;
}

std::string Hex(const std::string& bytes) {
    std::string out;
    // Room for a space, two digits and the terminator.
    char digits[4];
    for (const char c : bytes) {
        // The space goes before every byte but the first, which gives the very format of the
        // expected strings. The cast to uint8_t matters where char is signed: FF would otherwise
        // be widened to a negative int and print as eight digits.
        std::snprintf(digits, sizeof digits, "%s%02X", out.empty() ? "" : " ",
                      static_cast<uint8_t>(c));
        out += digits;
    }
    return out;
}

// A column with just the fields set that a key depends on here. Its number keeps the default, so a
// table of several such columns has to number them itself.
Column ColumnOf(uint8_t type) {
    Column column;
    column.type = type;
    column.typeSize = static_cast<uint8_t>(FixedSizeOf(type));
    return column;
}

// The first byte orders nulls against values: 00 before 7F ascending, FF after 80 descending. The
// value follows so that comparing bytes compares values. Integers turn big-endian with the sign
// bit flipped: -1 becomes 7F FF and 1 becomes 80 01. A floating value has its sign bit flipped
// when positive and all its bits when negative, so -1.0, BF F0 and zeros, becomes 40 0F and FFs.
TEST(IndexKeys, EachTypeMakesTheKeyTheEngineStores) {
    struct Case {
        const char* name;
        uint8_t type;
        bool ascending;
        const char* stored;  // the value as a row stores it, hex; nullptr: null
        const char* want;
    };
    // Binary and GUID values go in groups of 8 bytes, each full group followed by 09 if more
    // comes, the last padded with zeros and followed by its count: 9 bytes give 8, 09, then 1,
    // seven zeros and 01. Descending complements the data and the final count but leaves the 09
    // between groups alone. Numeric also has an exception: its sign byte, FF for positive and 00
    // for negative, is the same in both directions, and the magnitude alone is complemented.
    const Case cases[] = {
        {"a null", kColumnLong, true, nullptr, "00"},
        {"a null, descending", kColumnLong, false, nullptr, "FF"},
        {"Byte", kColumnByte, true, "05", "7F 05"},
        {"Byte, descending", kColumnByte, false, "05", "80 FA"},
        {"Integer -1", kColumnInteger, true, "FF FF", "7F 7F FF"},
        {"Integer 1", kColumnInteger, true, "01 00", "7F 80 01"},
        {"Integer 1, descending", kColumnInteger, false, "01 00", "80 7F FE"},
        {"Long", kColumnLong, true, "04 03 02 01", "7F 81 02 03 04"},
        {"Currency 0.0001", kColumnCurrency, true, "01 00 00 00 00 00 00 00",
         "7F 80 00 00 00 00 00 00 01"},
        {"BigInt -2", kColumnBigInt, true, "FE FF FF FF FF FF FF FF", "7F 7F FF FF FF FF FF FF FE"},
        {"Single 1", kColumnSingle, true, "00 00 80 3F", "7F BF 80 00 00"},
        {"Double 1", kColumnDouble, true, "00 00 00 00 00 00 F0 3F", "7F BF F0 00 00 00 00 00 00"},
        {"Double 1, descending", kColumnDouble, false, "00 00 00 00 00 00 F0 3F",
         "80 40 0F FF FF FF FF FF FF"},
        {"Double -1", kColumnDouble, true, "00 00 00 00 00 00 F0 BF", "7F 40 0F FF FF FF FF FF FF"},
        {"Double -1, descending", kColumnDouble, false, "00 00 00 00 00 00 F0 BF",
         "80 BF F0 00 00 00 00 00 00"},
        {"Date 1899-12-29 06:00 (-1.25)", kColumnDate, true, "00 00 00 00 00 00 F4 BF",
         "7F 40 0B FF FF FF FF FF FF"},
        {"GUID", kColumnGuid, true, "6A 27 39 8E A8 BC C4 4A 89 1E 49 91 1D 84 38 DD",
         "7F 8E 39 27 6A BC A8 4A C4 09 89 1E 49 91 1D 84 38 DD 08"},
        {"GUID, descending", kColumnGuid, false, "6A 27 39 8E A8 BC C4 4A 89 1E 49 91 1D 84 38 DD",
         "80 71 C6 D8 95 43 57 B5 3B 09 76 E1 B6 6E E2 7B C7 22 F7"},
        {"Binary of no bytes", kColumnBinary, true, "", "7F"},
        {"Binary of 3 bytes", kColumnBinary, true, "61 62 63", "7F 61 62 63 00 00 00 00 00 03"},
        {"Binary of 8 bytes", kColumnBinary, true, "01 02 03 04 05 06 07 08",
         "7F 01 02 03 04 05 06 07 08 08"},
        {"Binary of 9 bytes", kColumnBinary, true, "01 02 03 04 05 06 07 08 09",
         "7F 01 02 03 04 05 06 07 08 09 09 00 00 00 00 00 00 00 01"},
        {"Binary of 9 bytes, descending", kColumnBinary, false, "01 02 03 04 05 06 07 08 09",
         "80 FE FD FC FB FA F9 F8 F7 09 F6 FF FF FF FF FF FF FF FE"},
        // A sign byte, then four 32-bit words, the most significant first.
        {"Numeric 1234", kColumnNumeric, true, "00 00 00 00 00 00 00 00 00 00 00 00 00 D2 04 00 00",
         "7F FF 00 00 00 00 00 00 00 00 00 00 00 00 00 00 04 D2"},
        {"Numeric -1234", kColumnNumeric, true,
         "80 00 00 00 00 00 00 00 00 00 00 00 00 D2 04 00 00",
         "7F 00 FF FF FF FF FF FF FF FF FF FF FF FF FF FF FB 2D"},
        {"Numeric 1234, descending", kColumnNumeric, false,
         "00 00 00 00 00 00 00 00 00 00 00 00 00 D2 04 00 00",
         "80 FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FB 2D"},
        {"Numeric -1234, descending", kColumnNumeric, false,
         "80 00 00 00 00 00 00 00 00 00 00 00 00 D2 04 00 00",
         "80 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 04 D2"},
        {"Numeric 2^96 + 1", kColumnNumeric, true,
         "00 01 00 00 00 00 00 00 00 00 00 00 00 01 00 00 00",
         "7F FF 00 00 00 01 00 00 00 00 00 00 00 00 00 00 00 01"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KeyValue value;
        const std::string stored = c.stored != nullptr ? Bytes(c.stored) : "";
        // Null is told by the flag, not by empty bytes: a Binary of no bytes is empty too, yet its
        // key is 7F where a null's is 00.
        value.null = c.stored == nullptr;
        value.bytes = stored;
        std::string key = "k";  // keys are appended
        AppendColumnKey(false, ColumnOf(c.type), c.ascending, value, &key);
        // Skipping one character also proves the append: had the key been replaced, its flag byte
        // would be cut off here and the comparison would fail.
        EXPECT_EQ(Hex(key.substr(1)), c.want);
    }
}

TEST(IndexKeys, AnIndexKeyJoinsItsColumnsAndLeavesOutAllNullRowsWhenAsked) {
    TableDef table;
    table.columns = {ColumnOf(kColumnText), ColumnOf(kColumnLong)};
    // Both columns come from ColumnOf with the same default number, and the index below refers to
    // its columns by number.
    table.columns[1].number = 1;
    PhysicalIndex index;
    index.columns = {{1, 1, true}, {0, 0, false}};  // the Long ascending, then the text descending
    const std::string one = Bytes("01 00 00 00");
    KeyValue number;
    number.null = false;
    number.bytes = one;
    KeyValue text;
    text.null = false;
    text.text = u"a";
    const KeyValue null;
    struct Case {
        // The values follow the order of the index's columns, not the table's, so the number comes
        // first in each case although the text is column 0.
        const char* name;
        uint8_t flags;
        std::vector<KeyValue> values;
        bool present;
        const char* want;
    };
    // One value is enough to keep a row in an index that ignores nulls; the null then takes its
    // ordinary 00. The all-null key is 00 FF because the second column is descending. The text
    // part is the same as the descending "a" of the Jet 4 text test, which is what false as the
    // first argument of MakeIndexKey selects.
    const Case cases[] = {
        {"both values", 0, {number, text}, true, "7F 80 00 00 01 80 B5 FE FF 00"},
        {"a null first", kIndexIgnoreNulls, {null, text}, true, "00 80 B5 FE FF 00"},
        {"all null", 0, {null, null}, true, "00 FF"},
        {"all null where nulls are ignored", kIndexIgnoreNulls, {null, null}, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        index.flags = c.flags;
        // Unlike AppendColumnKey, MakeIndexKey has to start the key afresh; leftover bytes would
        // show in the comparison. For a row left out, the content of the key is not checked.
        std::string key = "stale";
        EXPECT_EQ(MakeIndexKey(false, table, index, c.values, &key), c.present);
        if (c.present) {
            EXPECT_EQ(Hex(key), c.want);
        }
    }
}

TEST(IndexKeys, BooleansAreNeverNullAndTrueSortsFirst) {
    struct Case {
        bool value;
        bool ascending;
        const char* want;
    };
    // The value byte is 00 for true and FF for false, and descending complements it along with the
    // flag byte. The value travels in its own field, not in the bytes that the other fixed types
    // use.
    const Case cases[] = {{true, true, "7F 00"},
                          {false, true, "7F FF"},
                          {true, false, "80 FF"},
                          {false, false, "80 00"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.value ? "true" : "false") + (c.ascending ? "" : ", descending"));
        KeyValue value;
        value.null = false;
        value.boolean = c.value;
        std::string key;
        AppendColumnKey(false, ColumnOf(kColumnBoolean), c.ascending, value, &key);
        EXPECT_EQ(Hex(key), c.want);
    }
}

TEST(TextKeys, Jet3GeneralIgnoresCaseAndPutsAccentsLast) {
    struct Case {
        const char* name;
        std::string text;  // code page 1252
        bool ascending;
        const char* want;
    };
    // A and a share the byte 60, and so does the accented letter: its accent shows up behind all
    // the letters, where it decides between texts otherwise equal. Descending complements the
    // letters and the closing 00, so 7F 60 00 turns into 80 9F FF. The text with a zero byte is
    // built with its length, since the literal alone would end at that byte.
    const Case cases[] = {
        {"a", "a", true, "7F 60 00"},
        {"A, as a", "A", true, "7F 60 00"},
        {"trailing spaces dropped", "a  ", true, "7F 60 00"},
        {"empty", "", true, "7F 00"},
        {"only spaces", "   ", true, "7F 00"},
        {"an accent after an accentable letter", "A\xE0", true, "7F 60 60 02 30"},
        {"descending", "a", false, "80 9F FF"},
        {"a byte without a character", "\x81", true, "7F 10 00"},
        {"byte 00 is ignored", std::string("a\0a", 3), true, "7F 60 60 00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string key;
        AppendJet3TextKey(c.text, c.ascending, &key);
        EXPECT_EQ(Hex(key), c.want);
    }
    // Only the first 255 bytes count.
    std::string key255;
    std::string key300;
    AppendJet3TextKey(std::string(255, 'a'), true, &key255);
    AppendJet3TextKey(std::string(300, 'a'), true, &key300);
    EXPECT_EQ(key255, key300);
}

TEST(TextKeys, Jet4GeneralLegacyPartsAreBuiltInOrder) {
    struct Case {
        const char* name;
        std::u16string text;
        bool ascending;
        const char* want;
    };
    // A plain letter gives the flag, its bytes, 01 and a closing 00. An accent or modifier adds
    // its byte after that 01 and leaves the letters alone. The hyphen is missing among the letters
    // of "Ab-c" and comes back behind four 01 bytes. Descending complements everything up to and
    // including the 00 and then adds a plain 00, which the Jet 3 key does not have: 4A 01 00
    // becomes B5 FE FF 00.
    const Case cases[] = {
        {"a", u"a", true, "7F 4A 01 00"},
        {"A, as a", u"A", true, "7F 4A 01 00"},
        {"descending", u"a", false, "80 B5 FE FF 00"},
        {"an accent in the extra part", u"\u00E0", true, "7F 4A 01 0F 00"},
        {"a hyphen in the unprintable part", u"Ab-c", true,
         "7F 4A 4C 4D 01 01 01 01 80 0F 06 82 00"},
        {"kana", u"\u3041a", true, "7F 7F 02 4A 01 01 01 A0 FF 02 80 FF 80 00"},
        {"a modifier on the letter before", u"a\u02B9", true, "7F 4A 01 0E 00"},
        {"trailing spaces dropped, empty", u"  ", true, "7F 01 00"},
        {"code unit 0000 is ignored", std::u16string(u"a\0a", 3), true, "7F 4A 4A 01 00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string key;
        AppendJet4TextKey(c.text, c.ascending, &key);
        EXPECT_EQ(Hex(key), c.want);
    }
    // The same cut as in Jet 3, but measured in code units: what follows the first 255 does not
    // change the key.
    std::string key255;
    std::string key300;
    AppendJet4TextKey(std::u16string(255, u'b'), true, &key255);
    AppendJet4TextKey(std::u16string(300, u'b'), true, &key300);
    EXPECT_EQ(key255, key300);
}

// Binary mode keeps the bytes as they are, so a carriage return would stay in the last field. A
// file that cannot be opened gives no lines, which the callers catch by asserting the number of
// rows.
std::vector<std::vector<std::string>> ReadTsv(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::vector<std::string>> lines;
    std::string line;
    std::getline(in, line);  // the header
    while (std::getline(in, line)) {
        // Starting with one field and adding one per tab keeps empty fields, the last one
        // included, so the column count of a row does not depend on which values are blank.
        std::vector<std::string> fields(1);
        for (const char c : line) {
            if (c == '\t') {
                fields.emplace_back();
            } else {
                fields.back() += c;
            }
        }
        lines.push_back(fields);
    }
    return lines;
}

const char* ClassName(CollationClass cls) {
    // There is no default case, so a compiler that warns about unhandled enumerators points here
    // when one is added. The "?" below is for a value outside the enumeration and matches no class
    // name above.
    switch (cls) {
        case CollationClass::kIgnored:
            return "ignored";
        case CollationClass::kSimple:
            return "simple";
        case CollationClass::kSignificant:
            return "significant";
        case CollationClass::kInternational:
            return "international";
        case CollationClass::kInternationalExt:
            return "international_ext";
        case CollationClass::kUnprintable:
            return "unprintable";
        case CollationClass::kUnprintableExt:
            return "unprintable_ext";
        case CollationClass::kSurrogate:
            return "surrogate";
    }
    return "?";
}

// The notation of the collation files: lower case, no spaces. With n of 0 the result is empty and
// bytes is not read, which matches a blank field.
std::string LowerHex(const uint8_t* bytes, size_t n) {
    std::string out;
    char digits[3];
    for (size_t i = 0; i < n; ++i) {
        std::snprintf(digits, sizeof digits, "%02x", bytes[i]);
        out += digits;
    }
    return out;
}

// The tables compiled in are the collation data, row for row.
TEST(TextKeys, CompiledTablesHoldTheCollationData) {
    const fs::path folder = JetData() / "collation";
    if (!fs::is_directory(folder)) GTEST_SKIP() << "no collation data in " << folder.string();
    const auto jet3 = ReadTsv(folder / "jet3_general_1252.tsv");
    // The row number is the character code, so the count has to be exact before the rows can stand
    // for codes 00 to FF.
    ASSERT_EQ(jet3.size(), 256u);
    for (size_t i = 0; i < jet3.size(); ++i) {
        const CollationEntry e = Jet3General1252(static_cast<uint8_t>(i));
        const auto& row = jet3[i];
        ASSERT_EQ(row.size(), 5u);
        EXPECT_EQ(row[2], ClassName(e.cls)) << row[0];
        EXPECT_EQ(row[3], LowerHex(e.inlineBytes, e.inlineLength)) << row[0];
        EXPECT_EQ(row[4], LowerHex(e.extra, e.extraLength)) << row[0];
    }
    const auto jet4 = ReadTsv(folder / "jet4_general_legacy.tsv");
    // One row for each UTF-16 code unit, surrogates included.
    ASSERT_EQ(jet4.size(), 65536u);
    size_t wrong = 0;
    for (size_t i = 0; i < jet4.size(); ++i) {
        const CollationEntry e = Jet4GeneralLegacy(static_cast<char16_t>(i));
        auto& row = jet4[i];
        // An entry has a meaning for these three fields in one class each. For other classes the
        // text is left empty, to agree with the blank fields of the data. The first two are
        // written in hex, the third in decimal.
        const std::string unprintable =
            e.cls == CollationClass::kUnprintable ? LowerHex(&e.unprintable, 1) : "";
        const std::string modifier =
            e.cls == CollationClass::kUnprintableExt ? LowerHex(&e.modifier, 1) : "";
        const std::string crazy =
            e.cls == CollationClass::kInternationalExt ? std::to_string(e.crazy) : "";
        // The size is tested first, so a short row counts as wrong without the later fields being
        // touched.
        const bool same = row.size() == 7 && row[1] == ClassName(e.cls) &&
                          row[2] == LowerHex(e.inlineBytes, e.inlineLength) &&
                          row[3] == LowerHex(e.extra, e.extraLength) && row[4] == unprintable &&
                          row[5] == modifier && row[6] == crazy;
        // The count goes up for each mismatch but the first five alone are printed; a shifted
        // table would otherwise report tens of thousands. The total is checked after the loop.
        if (!same && ++wrong <= 5) ADD_FAILURE() << "code unit " << row[0];
    }
    EXPECT_EQ(wrong, 0u);
}

// The places a writer changes hold the fields as read, and an index's usage
// map lists exactly the pages of its tree. (The unique-key count is a
// statistic: stale in several user tables of the corpus, so it is not held
// against the entries.)
void CheckDefinitionPlaces(const JetFile& file, const TableDef& table) {
    std::vector<uint8_t> page(file.pageSize());
    for (const PhysicalIndex& index : table.physicalIndexes) {
        // One buffer serves both fields, so the page is read again before each: a definition can
        // span several pages and the two fields need not share one.
        file.ReadPage(index.firstPageAt.page, page.data());
        EXPECT_EQ(Get32(&page[index.firstPageAt.offset]), index.firstPage);
        file.ReadPage(index.uniqueKeyCountAt.page, page.data());
        EXPECT_EQ(Get32(&page[index.uniqueKeyCountAt.offset]), index.uniqueKeyCount);
        // The entries are dropped here; what counts is the list of pages the walk visited. It
        // comes in tree order, hence the sort before it is compared with the map. Comparing whole
        // lists catches a page missing on either side and one visited twice.
        std::vector<uint32_t> walked;
        (void)ReadIndexEntries(file, table, index, &walked);
        std::sort(walked.begin(), walked.end());
        EXPECT_EQ(walked, ReadUsageMap(file, index.usageMap))
            << "index at page " << index.firstPage;
    }
}

TEST(JetIndexCorpus, EveryIndexVerifiesOrIsNotReproducibleForAReason) {
    REQUIRE_JET_DATA();
    // Setting the variable is enough, even to an empty value. It adds output and changes no
    // expectation.
    const bool report = std::getenv("QD_JET_INDEX_REPORT") != nullptr;
    size_t exact = 0, notReproducible = 0, entries = 0;
    for (const auto& item : fs::directory_iterator(JetData() / "corpus")) {
        SCOPED_TRACE(item.path().filename().string());
        std::shared_ptr<const JetFile> file;
        try {
            file = OpenJet(item.path());
        } catch (...) {
            continue;  // a version this reader does not read
        }
        // Not the same as an unread version: nullptr means the platform could not open a file the
        // directory lists, and that ends the test.
        ASSERT_NE(file, nullptr);
        size_t fileExact = 0, fileEntries = 0;
        // Damage in one table gives up the rest of that file but not the corpus. The file's counts
        // live outside the try, so what was verified before still goes into the totals.
        try {
            for (const TableAt& at : TablesOf(file)) {
                SCOPED_TRACE(Narrow(at.name));
                auto table = std::make_shared<const TableDef>(ReadTableDef(*file, at.page));
                CheckDefinitionPlaces(*file, *table);
                for (const IndexVerdict& v : VerifyIndexEntries(file, table)) {
                    // An index that cannot be reproduced is accepted as long as its cause names
                    // it; one whose entries differ is a failure. Both land in the else branch, so
                    // the count there means what it says when this expectation holds.
                    EXPECT_NE(v.outcome, IndexVerdict::Outcome::kDiffers) << v.cause;
                    if (v.outcome == IndexVerdict::Outcome::kExact) {
                        ++fileExact;
                        fileEntries += v.entries;
                    } else {
                        ++notReproducible;
                        EXPECT_NE(v.cause.find(v.name), std::string::npos) << v.cause;
                    }
                    if (report && v.outcome != IndexVerdict::Outcome::kExact) {
                        std::printf("%s %s: %s\n", item.path().filename().string().c_str(),
                                    Narrow(at.name).c_str(), v.cause.c_str());
                    }
                }
            }
        } catch (const Damage& damage) {
            ADD_FAILURE() << "page " << damage.page << ": " << damage.what;
        }
        exact += fileExact;
        entries += fileEntries;
        if (report) {
            std::printf("%s: %zu indexes exact, %zu entries\n",
                        item.path().filename().string().c_str(), fileExact, fileEntries);
        }
    }
    if (report)
        std::printf("exact %zu (%zu entries), not reproducible %zu\n", exact, entries,
                    notReproducible);
}

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Little-endian, as the page and definition fields are stored: 7 over 4 bytes is 07 00 00 00. n
// may be at most 4, the width of value, and the range must lie inside the string, which operator[]
// does not check.
void Put(std::string* bytes, size_t at, uint32_t value, size_t n) {
    for (size_t i = 0; i < n; ++i) (*bytes)[at + i] = static_cast<char>(value >> (8 * i));
}

// Big-endian, for the child page at the end of an inner entry: 0x0102 is written as 00 00 01 02.
void PutBig32(std::string* bytes, size_t at, uint32_t value) {
    for (size_t i = 0; i < 4; ++i) (*bytes)[at + i] = static_cast<char>(value >> (8 * (3 - i)));
}

// A corpus file, the table of one name in it, and its first index with the
// first child and the tail of the index's root: the pieces a fault is made
// in.
struct IndexFixture {
    explicit IndexFixture(const char* name, const char16_t* tableName) {
        const fs::path path = JetData() / "corpus" / name;
        bytes = ReadAll(path);
        file = OpenJet(path);
        for (const TableAt& at : TablesOf(file)) {
            if (at.name == tableName) table = ReadTableDef(*file, at.page);
        }
        pageSize = file->pageSize();
        layout = IndexPageLayoutOf(*file);
        // at() makes a table that was not found, or has no index, throw here instead of reading
        // past the end.
        const PhysicalIndex& index = table.physicalIndexes.at(0);
        root = index.firstPage;
        std::vector<uint8_t> page(pageSize);
        file->ReadPage(root, page.data());
        const IndexPage parsed = ParseIndexPage(*file, page.data(), root, table.page);
        // The child is taken for a leaf without being parsed, which holds for a tree of two
        // levels. When the root is itself a leaf both fields name the same page; tests that need
        // them apart assert it.
        firstLeaf = parsed.leaf ? root : parsed.entries.at(0).child;
        tail = parsed.tail;
    }

    // Turns a page and an offset in it into a position in the file's bytes, pages being counted
    // from 0: with pages of 4096 bytes, page 3 and offset 16 give 12304.
    size_t At(uint32_t page, size_t offset) const { return page * pageSize + offset; }
    size_t At(DefinitionPlace place) const { return At(place.page, place.offset); }

    // The table's index verdicts in a copy of the file changed by change.
    std::vector<IndexVerdict> VerifyChanged(const std::function<void(std::string*)>& change) const {
        // Each change works on a fresh copy, so the cases do not add up and the fixture stays
        // intact for the next one.
        std::string changed = bytes;
        change(&changed);
        testing::TempFolder folder;
        const std::string path = folder.Join("changed.mdb");
        testing::WriteFile(path, changed);
        // Opened anew from disk and with its definition read again, because a change may hit the
        // definition as well as an index page. Damage thrown by either step reaches the caller. As
        // reopened is declared after folder, it is released before the folder's destructor runs.
        auto reopened = OpenJet(path);
        auto def = std::make_shared<const TableDef>(ReadTableDef(*reopened, table.page));
        return VerifyIndexEntries(reopened, def);
    }

    std::string bytes;
    std::shared_ptr<const JetFile> file;
    TableDef table;
    size_t pageSize = 0;
    IndexPageLayout layout{};
    uint32_t root = 0;
    uint32_t firstLeaf = 0;
    uint32_t tail = 0;
};

// Faults in index pages and index definitions, each refused as damage that
// names the page, in a Jet 3 and a Jet 4 file whose index has an inner root.
TEST(JetIndexPages, DamagedPagesAreRefused) {
    REQUIRE_JET_DATA();
    struct Case {
        const char* name;
        // A plain function pointer, so the lambdas capture nothing and take the fixture as an
        // argument. One list of cases then serves both files, with the offsets coming from each
        // file's own layout.
        void (*change)(const IndexFixture& f, std::string* bytes);
        // Part of the expected message; an empty string accepts any message, so that case asks for
        // Damage alone.
        const char* says;
    };
    // In a page's entry mask, bit n marks an entry that ends n bytes after layout.entries,
    // counting from the lowest bit of each byte. The byte just before layout.entries is the last
    // of the mask, and its top bit stands for the furthest end the mask can express, beyond the
    // page.
    const Case cases[] = {
        {"a leaf of another type",
         [](const IndexFixture& f, std::string* b) { (*b)[f.At(f.firstLeaf, 0)] = 0x01; },
         "no index page"},
        {"a leaf of another table",
         [](const IndexFixture& f, std::string* b) {
             Put(b, f.At(f.firstLeaf, f.layout.owner), f.table.page + 1, 4);
         },
         "belongs to the table"},
        {"a child that is the root again",
         [](const IndexFixture& f, std::string* b) {
             // The root's first entry is stored whole and ends in its child.
             std::vector<uint8_t> page(f.pageSize);
             f.file->ReadPage(f.root, page.data());
             // The first set bit is the length of the first entry. If that is bit 17, found in
             // mask byte 2 as bit 1, the entry takes bytes 0 to 16 and its child the bytes 13 to
             // 16, hence end - 4 below.
             size_t end = 0;
             while ((page[f.layout.entryMask + end / 8] & (1u << (end % 8))) == 0) ++end;
             PutBig32(b, f.At(f.root, f.layout.entries + end - 4), f.root);
         },
         "twice"},
        {"a tail past the end of the file",
         [](const IndexFixture& f, std::string* b) {
             Put(b, f.At(f.root, f.layout.tail), 0x00FFFFFF, 4);
         },
         ""},
        {"a prefix longer than the first entry",
         [](const IndexFixture& f, std::string* b) {
             Put(b, f.At(f.firstLeaf, f.layout.prefixLength), 0xFF, f.layout.prefixLengthSize);
         },
         "prefix"},
        {"an entry ending past the page",
         [](const IndexFixture& f, std::string* b) {
             (*b)[f.At(f.firstLeaf, f.layout.entries - 1)] = '\x80';
         },
         "past the page"},
        {"an entry too short for its row",
         [](const IndexFixture& f, std::string* b) {
             // All other ends are cleared, so the page is left with a single entry of 2 bytes,
             // less than a row pointer needs.
             for (size_t at = f.layout.entryMask; at < f.layout.entries; ++at) {
                 (*b)[f.At(f.firstLeaf, at)] = 0;
             }
             (*b)[f.At(f.firstLeaf, f.layout.entryMask)] = 0x04;  // ends after 2 bytes
             // A prefix left in place could be longer than the shortened entry and be refused for
             // that instead.
             Put(b, f.At(f.firstLeaf, f.layout.prefixLength), 0, f.layout.prefixLengthSize);
         },
         "too short"},
        {"a free space that does not match",
         [](const IndexFixture& f, std::string* b) {
             // One byte more or less is enough: the stored figure has to agree exactly with where
             // the entries end.
             ++(*b)[f.At(f.firstLeaf, f.layout.freeSpace)];
         },
         "free"},
        {"a leaf that links to no next leaf",
         [](const IndexFixture& f, std::string* b) {
             Put(b, f.At(f.firstLeaf, f.layout.next), 0, 4);
         },
         "links"},
        {"an inner entry that is not its child's last",
         [](const IndexFixture& f, std::string* b) { ++(*b)[f.At(f.root, f.layout.entries + 1)]; },
         "not the last entry"},
        {"entries out of order",
         [](const IndexFixture& f, std::string* b) {
             // The tail leaf's first entry, stored whole, made larger than the rest.
             (*b)[f.At(f.tail, f.layout.entries + 1)] = '\xFF';
         },
         "out of order"},
        {"a root that is a data page",
         [](const IndexFixture& f, std::string* b) {
             // The one case here that alters the table definition, not an index page: the root's
             // number is overwritten with page 1, which is no index page.
             Put(b, f.At(f.table.physicalIndexes[0].firstPageAt), 1, 4);
         },
         "no index page"},
    };
    for (const char* name : {"compIndexTestV1997.mdb", "compIndexTestV2003.mdb"}) {
        const IndexFixture f(name, u"Table1");
        // Many cases write to the first leaf or the tail and count on the root being a page of its
        // own. In an index of one page they would hit the root and test something else.
        ASSERT_NE(f.root, f.firstLeaf) << "the index's root is no inner page";
        ASSERT_NE(f.tail, 0u);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(name) + ": " + c.name);
            try {
                (void)f.VerifyChanged([&](std::string* b) { c.change(f, b); });
                ADD_FAILURE() << "not refused";
            } catch (const Damage& damage) {
                // Damage is the one type caught, so any other exception escapes and fails the
                // test.
                EXPECT_NE(damage.what.find(c.says), std::string::npos) << damage.what;
            }
        }
    }
}

TEST(JetIndexDefinitions, DamagedDefinitionsAreRefused) {
    REQUIRE_JET_DATA();
    struct Case {
        const char* name;
        void (*change)(const IndexFixture& f, std::string* bytes);
        const char* says;
    };
    // The definitions lie before the root's field: the column slots 34
    // bytes before it, and Jet 4 has 4 more bytes first.
    const Case cases[] = {
        {"an index on a column the table lacks",
         [](const IndexFixture& f, std::string* b) {
             Put(b, f.At(f.table.physicalIndexes[0].firstPageAt) - 34, 0x7777, 2);
         },
         "does not have"},
        {"a logical index on a missing physical one",
         [](const IndexFixture& f, std::string* b) {
             const bool jet3 = f.file->jet3();
             // Steps back from the last physical index's root field to the start of its
             // definition, then over its whole length, 39 bytes in Jet 3 and 52 in Jet 4. That is
             // where the logical indexes begin: 5 bytes after the root field in Jet 3, 14 in Jet
             // 4. The number of the physical index lies 4 or 8 bytes further, so at 9 and 22.
             const size_t logical = f.At(f.table.physicalIndexes.back().firstPageAt) - 34 -
                                    (jet3 ? 0 : 4) + (jet3 ? 39 : 52);
             Put(b, logical + (jet3 ? 4 : 8), 7, 4);
         },
         "uses index 7"},
        {"more index names than the definition holds",
         [](const IndexFixture& f, std::string* b) {
             // Sets the count to 16,777,216, far more than the definition has room for.
             Put(b, f.At(f.table.page, f.file->jet3() ? 27 : 47), 0x01000000, 4);
         },
         "more than its pages hold"},
    };
    for (const char* name : {"compIndexTestV1997.mdb", "compIndexTestV2003.mdb"}) {
        const IndexFixture f(name, u"Table1");
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(name) + ": " + c.name);
            try {
                (void)f.VerifyChanged([&](std::string* b) { c.change(f, b); });
                ADD_FAILURE() << "not refused";
            } catch (const Damage& damage) {
                // These faults lie in the definition, so the damage has to name the table's page
                // and not a page of the index.
                EXPECT_EQ(damage.page, f.table.page);
                EXPECT_NE(damage.what.find(c.says), std::string::npos) << damage.what;
            }
        }
    }
}

TEST(JetIndexCheck, AStoredKeyThatDiffersIsReportedWithItsIndexAndRow) {
    REQUIRE_JET_DATA();
    for (const char* name : {"compIndexTestV1997.mdb", "compIndexTestV2003.mdb"}) {
        SCOPED_TRACE(name);
        const IndexFixture f(name, u"Table1");
        // The last entry of all, in the tail leaf, points to a page past
        // every other: the order holds, the row is another.
        std::vector<uint8_t> tail(f.pageSize);
        f.file->ReadPage(f.tail, tail.data());
        // Searches the mask downwards from the end of the page, so the first set bit met is the
        // end of the last entry. Its row pointer takes the last four bytes, most significant
        // first; raising the byte at end - 4 makes the page number larger than any other and keeps
        // the entry last.
        size_t end = f.pageSize - f.layout.entries;
        while ((tail[f.layout.entryMask + end / 8] & (1u << (end % 8))) == 0) --end;
        const auto verdicts = f.VerifyChanged(
            [&](std::string* b) { (*b)[f.At(f.tail, f.layout.entries + end - 4)] = 0x7F; });
        ASSERT_EQ(verdicts.size(), 1u);
        EXPECT_EQ(verdicts[0].outcome, IndexVerdict::Outcome::kDiffers);
        EXPECT_EQ(FirstInexactIndex(verdicts), verdicts[0].cause);
        EXPECT_NE(verdicts[0].cause.find("index CD_AGENTE"), std::string::npos)
            << verdicts[0].cause;
        EXPECT_NE(verdicts[0].cause.find(" of row "), std::string::npos) << verdicts[0].cause;
        // The control: the same round trip through a copy, without a change, finds nothing
        // inexact, so the verdict above is due to the one byte.
        EXPECT_EQ(FirstInexactIndex(f.VerifyChanged([](std::string*) {})), "");
    }
}

TEST(JetIndexCheck, AUsageMapThatMissesAnIndexPageIsReported) {
    REQUIRE_JET_DATA();
    for (const char* name : {"compIndexTestV1997.mdb", "compIndexTestV2003.mdb"}) {
        SCOPED_TRACE(name);
        const IndexFixture f(name, u"Table1");
        const RowPointer map = SplitRowPointer(f.table.physicalIndexes[0].usageMap);
        std::vector<uint8_t> page(f.pageSize);
        f.file->ReadPage(map.page, page.data());
        size_t start = 0, end = 0;
        uint16_t flags = 0;
        LocateRow(*f.file, page.data(), map.page, map.row, &start, &end, &flags);
        // The bit is computed for a map held in the row itself, type 0: the type byte, four bytes
        // with the first page covered, then one bit per page. Another type would be laid out
        // differently, so the test stops.
        ASSERT_EQ(page[start], 0) << "not an inline map";
        // The tail's place in the map. With a first page of 100 and a tail of 113 it is bit 13:
        // byte 1 of the bits, mask 0x20. Clearing it leaves the tree whole, so the map alone is at
        // odds with it.
        const uint32_t bit = f.tail - Get32(&page[start + 1]);
        const auto verdicts = f.VerifyChanged([&](std::string* b) {
            (*b)[f.At(map.page, start + 5 + bit / 8)] &= static_cast<char>(~(1u << (bit % 8)));
        });
        ASSERT_EQ(verdicts.size(), 1u);
        EXPECT_EQ(verdicts[0].outcome, IndexVerdict::Outcome::kDiffers);
        EXPECT_NE(verdicts[0].cause.find("index CD_AGENTE: its usage map"), std::string::npos)
            << verdicts[0].cause;
    }
}

TEST(JetIndexCheck, AnotherSortOrderIsNotReproducibleAndNamesTheIndex) {
    REQUIRE_JET_DATA();
    const IndexFixture f("testIndexPropertiesV2003.mdb", u"TableIgnoreNulls1");
    // The number of columns stands for "not found", which the assertion after the loop rules out.
    size_t data = f.table.columns.size();
    for (size_t i = 0; i < f.table.columns.size(); ++i) {
        if (f.table.columns[i].name == u"data") data = i;
    }
    ASSERT_LT(data, f.table.columns.size());
    // Jet 4 column descriptors of 25 bytes follow 12 bytes per index; the
    // sort order is at 11 of a text column's.
    const size_t sortOrder =
        f.At(f.table.page, 63 + 12 * f.table.physicalIndexes.size() + 25 * data + 11);
    for (const uint16_t order : {0x0407, 0x0000}) {
        SCOPED_TRACE(order);
        const auto verdicts = f.VerifyChanged([&](std::string* b) { Put(b, sortOrder, order, 2); });
        size_t exact = 0;
        for (const IndexVerdict& v : verdicts) {
            if (v.name == "DataIndex") {
                EXPECT_EQ(v.outcome, IndexVerdict::Outcome::kNotReproducible);
                // An index that cannot be reproduced counts as inexact too, so its cause is the
                // one returned when all others are exact.
                EXPECT_EQ(FirstInexactIndex(verdicts), v.cause);
                EXPECT_NE(v.cause.find("index DataIndex"), std::string::npos) << v.cause;
                EXPECT_NE(v.cause.find("General Legacy"), std::string::npos) << v.cause;
            } else {
                exact += v.outcome == IndexVerdict::Outcome::kExact ? 1 : 0;
            }
        }
        // Every index but DataIndex must still verify, which shows that the changed column affects
        // its own index alone. The count also fails if no DataIndex turns up, since then all
        // verdicts could be exact.
        EXPECT_EQ(exact, verdicts.size() - 1);
    }
}

}  // namespace
}  // namespace qdprojectdb::engine::jet
