// The engine layer as hosts use it: field descriptions and values of every
// type, snapshots that keep their rows while others write and refuse every
// change, and the files it refuses to open.
#include "engine/engine.h"

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qdprojectdb/qdprojectdb.hpp"

#include "database/fixtures.h"
#include "support/testing.h"
#include "testutil/fault_env.h"
#include "testutil/temp_folder.h"

namespace qdprojectdb::testing {
namespace {

using engine::Database;
using engine::EngineException;
using engine::FieldInfo;
using engine::FieldValue;
using engine::Recordset;
using engine::ValueKind;
using engine::Workspace;

// Attribute flags for the expected values below. They combine by or: a COUNTER column is F | A,
// fixed in size and numbered by the engine.
constexpr int32_t F = engine::kFixedField;
constexpr int32_t V = engine::kVariableField;
constexpr int32_t A = engine::kAutoIncrField;

// Every id of the snapshot's rows in order, read by field name.
std::vector<std::string> Walk(Recordset& recordset, const char* field) {
    std::vector<std::string> seen;
    // Rewinds first, so the same recordset can be walked again from any position. Each walk leaves
    // it at EOF, where reading a field throws.
    recordset.MoveFirst();
    while (!recordset.IsEOF()) {
        seen.push_back(recordset.GetFieldValue(field).ToString());
        recordset.MoveNext();
    }
    return seen;
}

// Gives each test a folder of its own and a path in it. No database exists at path_ until the test
// makes one.
class Engine : public ::testing::Test {
protected:
    TempFolder folder_;
    std::string path_ = folder_.Join("engine.db");
};

// The map of declared column types onto type codes, sizes and attributes,
// through a real table: the whole map is this table.
TEST_F(Engine, DeclaredTypesMapOntoFieldTypes) {
    struct Case {
        // Goes into the CREATE TABLE statement as it stands after the column name, so it may hold
        // constraints or be empty.
        const char* definition;  // declared type and constraints of the column
        int16_t type;
        int32_t size;
        int32_t attributes;
    };
    // Case and repeated spaces in a name make no difference. A length in brackets becomes the size
    // of a text or binary column, 80 for TEXT(80), and 255 stands in when there is none;
    // NUMERIC(10,2) keeps the 8 bytes of a double. Names outside the list follow SQLite's affinity
    // order: FLOATING POINT contains INT, in POINT, and becomes a long before FLOA is looked for,
    // while JSON matches nothing, is numeric and so becomes a double.
    const Case cases[] = {
        {"BOOLEAN", 1, 1, F},
        {"bit", 1, 1, F},
        {"YESNO", 1, 1, F},
        {"LOGICAL", 1, 1, F},
        {"BYTE", 2, 1, F},
        {"TINYINT", 2, 1, F},
        {"INTEGER1", 2, 1, F},
        {"SMALLINT", 3, 2, F},
        {"SHORT", 3, 2, F},
        {"INT2", 3, 2, F},
        {"INTEGER2", 3, 2, F},
        {"INTEGER", 4, 4, F},
        {"int", 4, 4, F},
        {"LONG", 4, 4, F},
        {"INT4", 4, 4, F},
        {"INTEGER4", 4, 4, F},
        {"MEDIUMINT", 4, 4, F},
        {"COUNTER", 4, 4, F | A},
        {"CURRENCY", 5, 8, F},
        {"MONEY", 5, 8, F},
        {"SINGLE", 6, 4, F},
        {"FLOAT4", 6, 4, F},
        {"IEEESINGLE", 6, 4, F},
        {"REAL", 7, 8, F},
        {"DOUBLE", 7, 8, F},
        {"double  precision", 7, 8, F},
        {"FLOAT", 7, 8, F},
        {"FLOAT8", 7, 8, F},
        {"IEEEDOUBLE", 7, 8, F},
        {"NUMBER", 7, 8, F},
        {"NUMERIC(10,2)", 7, 8, F},
        {"DECIMAL", 7, 8, F},
        {"DATE", 8, 8, F},
        {"DATETIME", 8, 8, F},
        {"TIME", 8, 8, F},
        {"TIMESTAMP", 8, 8, F},
        {"BINARY(16)", 9, 16, V},
        {"VARBINARY", 9, 255, V},
        {"TEXT", 10, 255, V},
        {"TEXT(80)", 10, 80, V},
        {"VARCHAR(50)", 10, 50, V},
        {"VARCHAR (12)", 10, 12, V},
        {"CHAR(8)", 10, 8, V},
        {"CHARACTER(4)", 10, 4, V},
        {"NCHAR(2)", 10, 2, V},
        {"NVARCHAR(20)", 10, 20, V},
        {"VARYING CHARACTER(7)", 10, 7, V},
        {"NATIVE CHARACTER(70)", 10, 70, V},
        {"ALPHANUMERIC", 10, 255, V},
        {"BLOB", 11, 0, V},
        {"LONGBINARY", 11, 0, V},
        {"LONGBLOB", 11, 0, V},
        {"OLEOBJECT", 11, 0, V},
        {"IMAGE", 11, 0, V},
        {"GENERAL", 11, 0, V},
        {"MEMO", 12, 0, V},
        {"LONGTEXT", 12, 0, V},
        {"LONGCHAR", 12, 0, V},
        {"NOTE", 12, 0, V},
        {"CLOB", 12, 0, V},
        {"NTEXT", 12, 0, V},
        {"GUID", 15, 16, F},
        {"UUID", 15, 16, F},
        {"UNIQUEIDENTIFIER", 15, 16, F},
        {"BIGINT", 16, 8, F},
        {"INT8", 16, 8, F},
        {"INTEGER8", 16, 8, F},
        {"UNSIGNED BIG INT", 16, 8, F},
        // Other names take SQLite's storage class of the name.
        {"POSITIVE INTEGER", 4, 4, F},
        {"VARYING TEXT", 10, 255, V},
        {"MYCLOB", 12, 0, V},
        {"RAWBLOB", 11, 0, V},
        {"FLOATING POINT", 4, 4, F},  // "INT" anywhere comes first
        {"FLOATVALUE", 7, 8, F},
        {"JSON", 7, 8, F},
        {"", 11, 0, V},
        // Constraints add what they say.
        {"INTEGER PRIMARY KEY AUTOINCREMENT", 4, 4, F | A},
        {"TEXT(20) NOT NULL DEFAULT 'x'", 10, 20, V},
    };
    std::string sql = "CREATE TABLE map (";
    // Columns are named by their index, c0, c1 and so on, so field i of the recordset can be
    // checked against cases[i] and its name confirms the pairing.
    for (size_t i = 0; i < std::size(cases); ++i) {
        sql += (i == 0 ? "c" : ", c") + std::to_string(i) + " " + cases[i].definition;
    }
    MakeDatabase(path_, sql + ")");

    Database database;
    database.Open(path_.c_str());
    Recordset recordset(&database);
    // The table has no rows, so these descriptions come from the declarations alone, without any
    // value to go by.
    recordset.Open(engine::kOpenSnapshot, "map", engine::kReadOnly);
    // Fatal, because the loop below indexes fields by the length of the case list.
    ASSERT_EQ(recordset.GetFieldCount(), static_cast<int16_t>(std::size(cases)));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.definition);
        FieldInfo info;
        recordset.GetFieldInfo(static_cast<int>(i), &info, engine::kPrimaryInfo);
        EXPECT_EQ(info.name, "c" + std::to_string(i));
        EXPECT_EQ(info.type, c.type);
        EXPECT_EQ(info.size, c.size);
        EXPECT_EQ(info.attributes, c.attributes);
    }
}

// A column of a table keeps the type it was declared with; an expression,
// which declares none, takes the type of its value in the first row (SQLite
// gives an expression no affinity to go by). A null or a blob there tells
// nothing: LongBinary, as the values go through as they are.
TEST_F(Engine, QueryColumnsTakeTheirSourceTypeOrTheTypeOfTheirFirstValue) {
    MakeDatabase(path_,
                 "CREATE TABLE t (id LONG, name TEXT(30)); INSERT INTO t VALUES (7, 'a');"
                 "INSERT INTO t VALUES (8, NULL)");
    Database database;
    database.Open(path_.c_str());
    Recordset recordset(&database);
    // The leading blanks and the lower-case select check that the source is still recognised as a
    // query and not taken for a table name. ORDER BY matters as well: the row with id 7 has to
    // come first, since its values decide the types of the expressions.
    recordset.Open(
        engine::kOpenSnapshot,
        "  select name AS label, id * 2 AS twice, id * 10000000000, id * 1.5, name || 'x',"
        " NULLIF(id, 7), x'00', typeof(id) FROM t ORDER BY id",
        0);
    // For id 7 the columns give: the declared TEXT(30); 14, a long; 70000000000, too large for 32
    // bits and so a BigInt; 10.5, a double; 'ax', text with no declared length and so a memo; a
    // null from NULLIF(7, 7) and a blob, both long binary; and the text of typeof, a memo again.
    const struct {
        int16_t type;
        int32_t size;
    } want[] = {
        {engine::kTypeText, 30},      {engine::kTypeLong, 4}, {engine::kTypeBigInt, 8},
        {engine::kTypeDouble, 8},     {engine::kTypeMemo, 0}, {engine::kTypeLongBinary, 0},
        {engine::kTypeLongBinary, 0}, {engine::kTypeMemo, 0},
    };
    ASSERT_EQ(recordset.GetFieldCount(), 8);
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        FieldInfo info;
        recordset.GetFieldInfo(i, &info);
        EXPECT_EQ(info.type, want[i].type);
        EXPECT_EQ(info.size, want[i].size);
    }
    EXPECT_EQ(recordset.GetFieldValue("twice").AsInteger(), 14);
    // In the second row name is NULL, so name || 'x' is null as well, and NULLIF(8, 7) gives the
    // integer 8 in a field described as long binary. The description stays that of the first row.
    recordset.MoveNext();  // a later value of another type goes through as it is
    EXPECT_TRUE(recordset.GetFieldValue(4).IsNull());
    EXPECT_EQ(recordset.GetFieldValue(5).AsInteger(), 8);
}

// One row, one column per case: what a stored value reads as, by field type.
TEST_F(Engine, ValuesReadAsTheirFieldType) {
    // The declared type decides how the stored literal is read; kind and text are what the reader
    // must then give back.
    struct Case {
        const char* declared;
        const char* literal;
        ValueKind kind;
        const char* text;  // ToString
    };
    // A value that does not suit its field type keeps its stored kind instead of failing: 'soon'
    // in a DATE stays text and a two-byte GUID stays binary. 9007199254740993 is 2^53 + 1, which a
    // double cannot hold, so integers must not pass through one. 23:59:59.5 rounds up into the
    // next day, a time alone falls on day 0, 1899-12-30, and -1.25 is day -1 at a quarter past
    // midnight's start, 06:00. A GUID blob stores its first three groups with the low byte first.
    const Case cases[] = {
        {"BOOLEAN", "1", ValueKind::kBoolean, "True"},
        {"BIT", "0", ValueKind::kBoolean, "False"},
        {"BYTE", "200", ValueKind::kInteger, "200"},
        {"SMALLINT", "-32768", ValueKind::kInteger, "-32768"},
        {"LONG", "-5", ValueKind::kInteger, "-5"},
        {"BIGINT", "9007199254740993", ValueKind::kInteger, "9007199254740993"},
        {"CURRENCY", "12.34", ValueKind::kCurrency, "12.3400"},
        {"CURRENCY", "-8540982423.45", ValueKind::kCurrency, "-8540982423.4500"},
        {"MONEY", "3", ValueKind::kCurrency, "3.0000"},
        {"SINGLE", "1.5", ValueKind::kDouble, "1.5"},
        {"DOUBLE", "2", ValueKind::kDouble, "2"},
        {"DOUBLE", "0.1", ValueKind::kDouble, "0.1"},
        {"DATETIME", "38751.3333333333", ValueKind::kDate, "2006-02-03 08:00:00"},
        {"DATE", "'2006-02-03 08:00:00'", ValueKind::kDate, "2006-02-03 08:00:00"},
        {"DATE", "'1999-12-31T23:59:59.5'", ValueKind::kDate, "2000-01-01 00:00:00"},
        {"DATE", "'12:30'", ValueKind::kDate, "1899-12-30 12:30:00"},
        {"DATE", "-1.25", ValueKind::kDate, "1899-12-29 06:00:00"},
        {"DATE", "'1800-02-01 06:00:00'", ValueKind::kDate, "1800-02-01 06:00:00"},
        {"DATE", "'2001-02-29'", ValueKind::kText, "2001-02-29"},  // no such day
        {"DATE", "'soon'", ValueKind::kText, "soon"},
        {"TEXT", "'only ascii chars'", ValueKind::kText, "only ascii chars"},
        {"TEXT(10)", "'\xd0\x9c\xd0\xb8\xd1\x80'", ValueKind::kText, "\xd0\x9c\xd0\xb8\xd1\x80"},
        {"MEMO", "'a' || char(10) || 'b'", ValueKind::kText, "a\nb"},
        {"BINARY", "x'00ff10'", ValueKind::kBinary, "00ff10"},
        {"LONGBINARY", "x''", ValueKind::kBinary, ""},
        {"GUID", "x'6a27398ea8bcc44a891e49911d8438dd'", ValueKind::kGuid,
         "{8E39276A-BCA8-4AC4-891E-49911D8438DD}"},
        {"GUID", "'{8e39276a-bca8-4ac4-891e-49911d8438dd}'", ValueKind::kGuid,
         "{8E39276A-BCA8-4AC4-891E-49911D8438DD}"},
        {"GUID", "x'0102'", ValueKind::kBinary, "0102"},
        {"TEXT", "NULL", ValueKind::kNull, ""},
        {"LONG", "'abc'", ValueKind::kText, "abc"},  // kept as stored
        {"TEXT", "x'41'", ValueKind::kBinary, "41"},
        {"", "2.5", ValueKind::kDouble, "2.5"},
    };
    std::string create = "CREATE TABLE v (";
    std::string insert = "INSERT INTO v VALUES (";
    // Column i and literal i are added together, so the table has one row whose field i belongs to
    // cases[i]. Literals are SQL text and may be expressions, as in the MEMO case.
    for (size_t i = 0; i < std::size(cases); ++i) {
        create += (i == 0 ? "c" : ", c") + std::to_string(i) + " " + cases[i].declared;
        insert += (i == 0 ? "" : ", ") + std::string(cases[i].literal);
    }
    MakeDatabase(path_, create + "); " + insert + ")");

    Database database;
    database.Open(path_.c_str());
    Recordset recordset(&database);
    recordset.Open(engine::kOpenSnapshot, "v", engine::kReadOnly);
    // Carried through the whole loop, so each read overwrites a value of the kind before it, such
    // as a date after a double or a null after binary.
    FieldValue reused;
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(std::string(c.declared) + " " + c.literal);
        FieldValue value = recordset.GetFieldValue(static_cast<int>(i));
        EXPECT_EQ(value.kind(), c.kind);
        EXPECT_EQ(value.ToString(), c.text);
        // The form that reuses a value leaves nothing of the last one behind.
        recordset.GetFieldValue(static_cast<int>(i), &reused);
        EXPECT_EQ(reused.kind(), c.kind);
        EXPECT_EQ(reused.ToString(), c.text);
    }
    // The numbers here are positions in the case list: 6 is CURRENCY 12.34, 23 the BINARY blob, 13
    // the DATE given as text and 0 the first BOOLEAN. A case inserted before one of them shifts
    // it. Currency is counted in ten-thousandths, so 12.34 is 123400 units.
    EXPECT_EQ(recordset.GetFieldValue(6).AsCurrencyUnits(), 123400);
    // The length is given because the bytes begin with a NUL, which would end the string at once.
    EXPECT_EQ(recordset.GetFieldValue(23).AsBytes(), std::string("\x00\xff\x10", 3));
    // Eight in the morning is a third of a day. The tolerance of 1e-9 days is under a tenth of a
    // millisecond.
    EXPECT_NEAR(recordset.GetFieldValue(13).AsDouble(), 38751.0 + 1.0 / 3.0, 1e-9);
    EXPECT_TRUE(recordset.GetFieldValue(0).AsBoolean());
}

TEST(FieldValueText, RendersExtremesWithoutOverflow) {
    FieldValue value;
    // The smallest 64-bit number has no positive counterpart, so rendering cannot simply negate
    // it. Divided by 10000 it is -922337203685477.5808.
    value.SetCurrencyUnits(INT64_MIN);
    EXPECT_EQ(value.ToString(), "-922337203685477.5808");
    value.SetDate(1e300);  // no calendar date: the number
    EXPECT_EQ(value.ToString(), "1e+300");
    value.SetDate(-0.5);  // the time of a negative date is a positive fraction
    EXPECT_EQ(value.ToString(), "1899-12-30 12:00:00");
    // A double beyond the 64-bit range is clamped to the nearest end, where a plain C++ conversion
    // would be undefined.
    value.SetDouble(1e300);
    EXPECT_EQ(value.AsInteger(), INT64_MAX);
    // Setting a number has to clear the text that was there before, or AsBytes would still return
    // x.
    value.SetText("x");
    value.SetInteger(3);
    EXPECT_TRUE(value.AsBytes().empty());
}

// AppendText adds ToString's text to what a caller's string holds, for
// every kind: the text of many values goes into one string's room.
TEST(FieldValueText, AppendTextAddsWhatToStringGives) {
    FieldValue values[8];
    values[0].SetInteger(INT64_MIN);
    // Minus five units is -0.0005: the whole part is zero, so the sign has to be written
    // separately from it.
    values[1].SetCurrencyUnits(-5);
    values[2].SetBoolean(false);
    values[3].SetDate(36526.5);
    values[4].SetDouble(0.1);
    // Sixteen distinct bytes make the order visible: the first three groups are reversed, 01 02 03
    // 04 into 04030201, and the last eight bytes stand as stored. The explicit length counts all
    // of them.
    values[5].SetGuid(
        std::string("\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\x0f\xf0", 16));
    values[6].SetBinary(std::string("\x00\xab", 2));
    // values[7] stays null.
    const char* const texts[] = {"-9223372036854775808",
                                 "-0.0005",
                                 "False",
                                 "2000-01-01 12:00:00",
                                 "0.1",
                                 "{04030201-0605-0807-090A-0B0C0D0E0FF0}",
                                 "00ab",
                                 ""};
    // Starts non-empty, so an AppendText that replaced the string instead of adding to it would
    // fail on the first value.
    std::string text = "before;";
    std::string want = text;
    // Both strings grow side by side, so every round also checks that the text appended earlier is
    // still intact. The null at the end must add nothing.
    for (size_t i = 0; i < std::size(values); ++i) {
        SCOPED_TRACE(texts[i]);
        EXPECT_EQ(values[i].ToString(), texts[i]);
        values[i].AppendText(&text);
        want += texts[i];
        EXPECT_EQ(text, want);
    }
}

// Dates: the day is the whole part toward zero and the time the fraction's
// absolute value, to the nearest second, so every day from 0100-01-01 to
// 9999-12-31 renders as a date at any time of it, and only days outside
// them as the number.
TEST(FieldValueText, DatesRenderFromTheFirstDayToTheLast) {
    // The unit is a day, so a second is 1/86400 of one. Both limits are day numbers counted from
    // 1899-12-30, which is day 0.
    constexpr double kSecond = 1.0 / 86400;
    constexpr double kFirst = -657434;  // 0100-01-01
    constexpr double kLast = 2958465;   // 9999-12-31
    struct Case {
        const char* name;
        double days;
        const char* text;
    };
    // On negative days the time is subtracted, as it moves the number away from zero: half past
    // six in the evening of the first day lies below kFirst. Rounding to the nearest second may
    // carry into the next day: 86399.6 seconds on day -1 become 1899-12-30 00:00:00. On the last
    // day the carry would leave the range, so 86399.7 seconds stay at 23:59:59. kFirst - 1.5 and
    // kLast + 1 lie outside and render as plain numbers.
    const Case cases[] = {
        {"first day", kFirst, "0100-01-01 00:00:00"},
        {"first day, one millisecond in", kFirst - 0.001 * kSecond, "0100-01-01 00:00:00"},
        {"first day, 18:30:15", kFirst - (18 * 3600 + 30 * 60 + 15) * kSecond,
         "0100-01-01 18:30:15"},
        {"first day's last half second", kFirst - 86399.6 * kSecond, "0100-01-02 00:00:00"},
        {"the day before the first", kFirst - 1.5, "-657435.5"},
        {"a negative day's last half second", -1 - 86399.6 * kSecond, "1899-12-30 00:00:00"},
        {"a negative day's time", -18095.771006944444, "1850-06-15 18:30:15"},
        {"the epoch day from below", -(1 - 0.4 * kSecond), "1899-12-31 00:00:00"},
        {"the epoch day, 0.4 s", 0.4 * kSecond, "1899-12-30 00:00:00"},
        {"the epoch day, 0.6 s", 0.6 * kSecond, "1899-12-30 00:00:01"},
        {"last day's last second", 2958465.999988426, "9999-12-31 23:59:59"},
        {"last day's last half second", kLast + 86399.7 * kSecond, "9999-12-31 23:59:59"},
        {"the day after the last", kLast + 1, "2958466"},
    };
    FieldValue value;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        value.SetDate(c.days);
        EXPECT_EQ(value.ToString(), c.text);
    }
}

// Decimals keep every digit of their 128-bit magnitude; the other readings
// truncate, round or clamp as for the other numeric kinds.
TEST(FieldValueDecimal, KeepsEveryDigitAndConvertsAsTheOtherNumbers) {
    // high and low are the two 64-bit halves of the magnitude, the sign is kept apart, and scale
    // counts the digits after the decimal point. The last three members are what AsInteger,
    // AsCurrencyUnits and AsDouble must give.
    struct Case {
        bool negative;
        uint64_t high;
        uint64_t low;
        int32_t scale;
        const char* text;
        int64_t integer;
        int64_t currency;
        double real;
    };
    // The halves 0x204FCE5E and 0x3E25026110000000 - 1 together are 10^28 - 1, twenty-eight nines:
    // far outside 64 bits, so both integer readings clamp, and the nearest double is 1e28. The
    // largest magnitude, 2^128 - 1, at scale 38 is about 3.4028: AsInteger cuts it to 3 and the
    // currency units round to 34028. At scale 4 the magnitude already is the number of currency
    // units.
    const Case cases[] = {
        {false, 0, 123456789012345678ull, 4, "12345678901234.5678", 12345678901234,
         123456789012345678, 12345678901234.5678},
        {true, 0, 1, 4, "-0.0001", 0, -1, -0.0001},
        {true, 0, 0, 4, "0.0000", 0, 0, 0.0},  // no negative zero
        {false, 0, 5, 0, "5", 5, 50000, 5.0},
        {false, 0, 123456, 9, "0.000123456", 0, 1, 0.000123456},  // rounded to 1.2346
        {true, 0x204FCE5E, 0x3E25026110000000ull - 1, 0, "-9999999999999999999999999999", INT64_MIN,
         INT64_MIN, -1e28},
        {false, UINT64_MAX, UINT64_MAX, 38, "3.40282366920938463463374607431768211455", 3, 34028,
         3.4028236692093846},
    };
    FieldValue value;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        value.SetDecimal(c.negative, c.high, c.low, c.scale);
        EXPECT_EQ(value.kind(), ValueKind::kDecimal);
        EXPECT_EQ(value.ToString(), c.text);
        // For a decimal AsBytes returns the same text as ToString.
        EXPECT_EQ(value.AsBytes(), c.text);
        EXPECT_EQ(value.DecimalScale(), c.scale);
        EXPECT_EQ(value.AsInteger(), c.integer);
        EXPECT_EQ(value.AsCurrencyUnits(), c.currency);
        EXPECT_DOUBLE_EQ(value.AsDouble(), c.real);
    }
    value.SetDecimal(false, 0, 1, 100000);  // a scale beyond any number is bounded
    EXPECT_EQ(value.DecimalScale(), 255);
    // A change of kind must drop both the scale and the bytes of the decimal, or the integer would
    // report the old ones.
    value.SetInteger(1);
    EXPECT_EQ(value.DecimalScale(), 0);
    EXPECT_TRUE(value.AsBytes().empty());
}

// A snapshot keeps the rows it opened on while other connections try to
// insert, change and delete. In a database this engine made (WAL mode) the
// writer goes on at once; in one made by hand in SQLite's default
// rollback-journal mode, which reading leaves in that mode, the writer is
// held off until the snapshot closes.
TEST_F(Engine, SnapshotKeepsItsRowsWhileAnotherConnectionWrites) {
    // Touches every kind of row: one added, one changed and one removed. Rows 1 and 3 survive and
    // row 4 comes in, so a fresh snapshot reads changed, three, four.
    const std::string change =
        "INSERT INTO t VALUES (4, 'four');"
        "UPDATE t SET name = 'changed' WHERE id = 1;"
        "DELETE FROM t WHERE id = 2";
    for (bool byHand : {false, true}) {
        SCOPED_TRACE(byHand ? "made by hand" : "made by the engine");
        std::string path = folder_.Join(byHand ? "hand.db" : "made.db");
        const std::string fill =
            "CREATE TABLE t (id LONG, name TEXT);"
            "INSERT INTO t VALUES (1, 'one'), (2, 'two'), (3, 'three')";
        if (byHand) {
            ASSERT_EQ(RunOther(path, fill), SQLITE_OK);
        } else {
            MakeDatabase(path, fill);
        }

        Database database;
        database.Open(path.c_str());
        // Held by pointer so that the snapshot can be destroyed in mid-test while its database
        // stays open.
        auto snapshot = std::make_unique<Recordset>(&database);
        snapshot->Open(engine::kOpenSnapshot, "t", engine::kReadOnly);
        // Reading a row here makes sure that the snapshot is in use before the other connection
        // writes.
        EXPECT_EQ(snapshot->GetFieldValue("name").ToString(), "one");

        // In rollback-journal mode a reader's shared lock keeps a writer from committing, hence
        // SQLITE_BUSY. In WAL mode the writer appends to the log and the reader goes on with the
        // older pages.
        EXPECT_EQ(RunOther(path, change), byHand ? SQLITE_BUSY : SQLITE_OK);

        std::vector<std::string> before = {"one", "two", "three"};
        EXPECT_EQ(Walk(*snapshot, "name"), before);
        EXPECT_EQ(Walk(*snapshot, "name"), before);  // again from the first row

        // Gives up the read lock. Without this the second attempt on the hand-made file would be
        // refused like the first.
        snapshot.reset();
        if (byHand) {
            // The same change runs again in full. The final list shows four just once, so the
            // refused attempt left nothing behind.
            ASSERT_EQ(RunOther(path, change), SQLITE_OK);
            // Bytes 18 and 19 of a SQLite file hold its write and read versions: 1 means rollback
            // journal and 2 means WAL. Opening and reading the file must not have switched it.
            EXPECT_EQ(ReadFile(path).substr(18, 2), "\x01\x01") << "still rollback-journal";
        }
        // Opened on the same database object after the old snapshot has gone, so it sees what the
        // other connection committed.
        Recordset fresh(&database);
        fresh.Open(engine::kOpenSnapshot, "t", engine::kReadOnly);
        std::vector<std::string> after = {"changed", "three", "four"};
        EXPECT_EQ(Walk(fresh, "name"), after);
    }
}

TEST_F(Engine, SnapshotRefusesEveryChange) {
    MakeDatabase(path_, "CREATE TABLE t (id LONG, name TEXT); INSERT INTO t VALUES (1, 'one')");
    Database database;
    database.Open(path_.c_str());
    Recordset recordset(&database);
    recordset.Open(engine::kOpenSnapshot, "t", engine::kReadOnly);
    EXPECT_FALSE(recordset.CanUpdate());
    FieldValue value;
    value.SetText("new");
    // True just for an EngineException with the read-only code. A change that goes through and a
    // refusal for another reason both give false, so neither passes for the expected refusal.
    auto refused = [](auto change) {
        try {
            change();
        } catch (const EngineException& error) {
            return error.engineCode() == engine::kEngineReadOnly;
        }
        return false;
    };
    EXPECT_TRUE(refused([&] { recordset.AddNew(); }));
    EXPECT_TRUE(refused([&] { recordset.Edit(); }));
    // No edit is under way here, as Edit was refused before. Update must still answer with the
    // read-only code.
    EXPECT_TRUE(refused([&] { recordset.Update(); }));
    EXPECT_TRUE(refused([&] { recordset.Delete(); }));
    // The calls by index and by name are separate overloads, so each is tried.
    EXPECT_TRUE(refused([&] { recordset.SetFieldValue(1, value); }));
    EXPECT_TRUE(refused([&] { recordset.SetFieldValue("name", value); }));
    EXPECT_TRUE(refused([&] { recordset.SetFieldValueNull(1); }));
    EXPECT_TRUE(refused([&] { recordset.SetFieldValueNull("name"); }));

    // Queries that would change something are refused at open.
    for (const char* source :
         {"WITH x AS (SELECT 1) DELETE FROM t", "SELECT 1; DELETE FROM t",
          "VALUES (1); UPDATE t SET name = 'x'", "DELETE FROM t", "t\"; DROP TABLE t; --"}) {
        // The sources hide a write behind a WITH clause, put one after a harmless first statement,
        // state one openly, and use a name with a quote in it that would end a carelessly quoted
        // identifier.
        SCOPED_TRACE(source);
        Recordset other(&database);
        EXPECT_THROW(other.Open(engine::kOpenSnapshot, source, engine::kReadOnly), EngineException);
        // A refused open must leave the recordset closed, not half open.
        EXPECT_FALSE(other.IsOpen());
    }
    // Closes and reopens the same object to read the table anew. The single row still named one
    // shows that neither the refused calls nor the refused queries changed anything.
    recordset.Close();
    recordset.Open(engine::kOpenSnapshot, "t", engine::kReadOnly);
    EXPECT_EQ(Walk(recordset, "name"), std::vector<std::string>{"one"});

    Database readOnly;
    // The arguments after the path are exclusive, here false, and read-only, here true. Execute,
    // which takes any statement, must then refuse a write as well.
    readOnly.Open(path_.c_str(), false, true);
    EXPECT_FALSE(readOnly.CanUpdate());
    EXPECT_THROW(readOnly.Execute("DELETE FROM t"), EngineException);
}

TEST_F(Engine, TableNamesAreTakenLiterally) {
    // In SQL a quote inside a quoted name is doubled, so the first table is really called odd
    // "name"; -- and is made here by that spelling.
    MakeDatabase(path_,
                 "CREATE TABLE \"odd \"\"name\"\"; --\" (id LONG);"
                 "INSERT INTO \"odd \"\"name\"\"; --\" VALUES (5);"
                 "CREATE TABLE \"Select\" (id LONG);"
                 "INSERT INTO \"Select\" VALUES (6)");
    Database database;
    database.Open(path_.c_str());
    Recordset odd(&database);
    // The name is passed bare, with its quotes, semicolon and comment mark. The engine has to do
    // the quoting itself; otherwise the name would end at the first inner quote.
    odd.Open(engine::kOpenSnapshot, "odd \"name\"; --", engine::kReadOnly);
    EXPECT_EQ(odd.GetFieldValue(0).AsInteger(), 5);
    Recordset keyword(&database);
    // A source counts as a query by more than its first word: Select with nothing after it is
    // opened as the table of that name.
    keyword.Open(engine::kOpenSnapshot, "Select", engine::kReadOnly);  // a keyword alone
    EXPECT_EQ(keyword.GetFieldValue(0).AsInteger(), 6);
}

TEST_F(Engine, NavigationFollowsTheCurrentRecord) {
    MakeDatabase(path_,
                 "CREATE TABLE t (id LONG); CREATE TABLE empty (id LONG);"
                 "INSERT INTO t VALUES (1), (2)");
    Database database;
    database.Open(path_.c_str());

    // With no rows the recordset is at both ends at once. MoveFirst is allowed and changes
    // nothing, while MoveNext and reading a field throw, as there is no current record.
    Recordset none(&database);
    none.Open(engine::kOpenSnapshot, "empty", engine::kReadOnly);
    EXPECT_TRUE(none.IsBOF());
    EXPECT_TRUE(none.IsEOF());
    none.MoveFirst();
    EXPECT_TRUE(none.IsEOF());
    EXPECT_THROW(none.MoveNext(), EngineException);
    EXPECT_THROW(none.GetFieldValue(0), EngineException);

    Recordset rows(&database);
    rows.Open(engine::kOpenSnapshot, "t", engine::kReadOnly);
    EXPECT_FALSE(rows.IsBOF());
    EXPECT_FALSE(rows.IsEOF());
    // Field names are matched without regard to case: the column was declared as id.
    EXPECT_EQ(rows.GetFieldValue("ID").AsInteger(), 1);
    EXPECT_THROW(rows.GetFieldValue("missing"), EngineException);
    // The table has one column, so 0 is the one valid index; 1 and -1 check both sides of it.
    EXPECT_THROW(rows.GetFieldValue(1), EngineException);
    EXPECT_THROW(rows.GetFieldValue(-1), EngineException);
    // The first move reaches row 2 and the second steps past it, which is allowed and sets EOF. A
    // further move from there throws, so a loop has to test IsEOF before each MoveNext.
    rows.MoveNext();
    rows.MoveNext();
    EXPECT_TRUE(rows.IsEOF());
    EXPECT_FALSE(rows.IsBOF());
    EXPECT_THROW(rows.GetFieldValue(0), EngineException);
    EXPECT_THROW(rows.MoveNext(), EngineException);
    // EOF is not final: going back to the first row makes the record readable again.
    rows.MoveFirst();
    EXPECT_EQ(rows.GetFieldValue(0).AsInteger(), 1);

    rows.Close();
    // On a closed recordset even the questions throw. A caller must not take IsEOF for an answer
    // there.
    EXPECT_THROW(rows.IsEOF(), EngineException);
    EXPECT_THROW(rows.GetFieldCount(), EngineException);
    Recordset dynaset(&database);
    EXPECT_THROW(dynaset.Open(2, "t", 0), EngineException);  // snapshots only
}

// Files that are not databases of this engine, or are damaged, fail to open,
// and leave the object able to open a good file afterwards.
TEST_F(Engine, OpenRefusesWhatIsNoUsableDatabase) {
    // Two thousand rows of about a hundred characters spread the table over many pages, so the
    // shortened copies below really lack data that the header and schema refer to.
    MakeDatabase(path_,
                 "CREATE TABLE t (id LONG, name TEXT);"
                 "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n"
                 " WHERE i < 2000) INSERT INTO t SELECT i, printf('%0100d', i) FROM n");
    const std::string good = ReadFile(path_);
    // Checks that the cuts below differ: half of more than 16384 bytes is over 8192, well past the
    // 4096 bytes of the first-page case.
    ASSERT_GT(good.size(), 16384u);
    struct Case {
        const char* name;
        std::string bytes;
    };
    // The cases go from no database at all to one that begins correctly. The last three are cut
    // from a good file: its 100-byte header, its first 4096 bytes and its first half, so a check
    // of the opening bytes alone would accept them.
    const Case cases[] = {
        {"empty", ""},
        {"text", "this is a list of things, not a database\n"},
        {"zeros", std::string(4096, '\0')},
        {"Jet", JetFileBytes()},
        {"header only", good.substr(0, 100)},
        {"first page", good.substr(0, 4096)},
        {"half", good.substr(0, good.size() / 2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = folder_.Join(std::string(c.name) + ".db");
        WriteFile(path, c.bytes);
        Database database;
        EXPECT_THROW(database.Open(path.c_str()), EngineException);
        EXPECT_FALSE(database.IsOpen());
        // The same object must open a good file straight after the failure, so a refused open may
        // leave no handle or state behind.
        database.Open(path_.c_str());
        EXPECT_TRUE(database.IsOpen());
    }
    // A FIFO without a writer is refused at once, never waited on.
    std::vector<std::string> refused = {folder_.Join("missing.db"), folder_.path(),
                                        std::string(":memory:"),
                                        std::string("file:x.db?mode=memory")};
    // FIFOs and /dev/zero are added just where the system has them; on others the list keeps to
    // its portable entries.
    if (platform::test_support::HasFifos()) {
        const std::string fifo = folder_.Join("fifo.db");
        ASSERT_TRUE(platform::test_support::MakeFifo(fifo));
        refused.push_back(fifo);
        refused.push_back("/dev/zero");
    }
    // Besides a missing file and a folder, the list holds names that SQLite can read as a request
    // for a database in memory. Here a name has to lead to a file that exists.
    for (const std::string& path : refused) {
        SCOPED_TRACE(path);
        Database database;
        EXPECT_THROW(database.Open(path.c_str()), EngineException);
    }
    Database database;
    EXPECT_THROW(database.Open(""), EngineException);
    // The file itself is good, as the loop above opened it, so the exclusive flag is what gets
    // refused.
    EXPECT_THROW(database.Open(path_.c_str(), true), EngineException);  // exclusive
}

// The folders a host names are taken as the system resolves them: a database
// reached through a symbolic link to its folder opens like any other.
TEST_F(Engine, OpenFollowsALinkInTheFolderAHostNames) {
    // Some systems or accounts may not make links, so the test is skipped there and does not fail.
    if (!platform::test_support::CanMakeSymbolicLinks()) GTEST_SKIP() << "no symbolic links here";
    const std::string real = folder_.Join("real");
    ASSERT_TRUE(std::filesystem::create_directory(real));
    MakeDatabase(real + "/linked.db", "CREATE TABLE t (id LONG)");
    const std::string link = folder_.Join("link");
    ASSERT_TRUE(platform::test_support::MakeSymbolicLink(real, link));
    Database database;
    // Just the folder part of the path is a link; linked.db inside it is an ordinary file.
    database.Open((link + "/linked.db").c_str());
    EXPECT_TRUE(database.IsOpen());
}

TEST(DatabaseFormat, IsToldByTheFirstBytes) {
    struct Case {
        const char* name;
        std::string bytes;
        engine::DatabaseFormat want;
    };
    // Lengths are given because the signatures contain NUL bytes. SQLite's is 16 bytes long with
    // the NUL as its last, so the 16 characters ending in an exclamation mark are not enough. The
    // Access signature starts at byte 4 and takes 15 characters, up to byte 19, so 18 bytes cut it
    // off and the answer is unknown.
    const Case cases[] = {
        {"SQLite", std::string("SQLite format 3\0rest", 20), engine::DatabaseFormat::kSqlite},
        {"Jet", JetFileBytes(), engine::DatabaseFormat::kJet},
        {"ACE", std::string("\0\1\0\0Standard ACE DB\0", 20), engine::DatabaseFormat::kJet},
        {"SQLite without NUL", "SQLite format 3!", engine::DatabaseFormat::kUnknown},
        {"Jet cut short", JetFileBytes().substr(0, 18), engine::DatabaseFormat::kUnknown},
        {"empty", "", engine::DatabaseFormat::kUnknown},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(engine::DetectDatabaseFormat(c.bytes), c.want);
    }
}

TEST_F(Engine, CreateLeavesAnExistingFileAloneAndRecordsItsSettings) {
    WriteFile(path_, "keep me");
    Database database;
    try {
        database.Create(path_.c_str(), kLocale, 0x20);
        FAIL() << "created over an existing file";
    } catch (const EngineException& error) {
        // No library error is set, so the host can tell this refusal from an engine that failed to
        // start, which carries a number there.
        EXPECT_EQ(error.libraryError(), 0);
        EXPECT_EQ(error.engineCode(), engine::kEngineCantOpen);
    }
    // Compares the content, since truncating the file before refusing would do as much harm as
    // replacing it.
    EXPECT_EQ(ReadFile(path_), "keep me");
    EXPECT_FALSE(database.IsOpen());

    std::string made = folder_.Join("made.db");
    // The failed create has left the object usable. The value 0x20 is stored with the database and
    // comes back below as the text 32.
    database.Create(made.c_str(), kLocale, 0x20);
    EXPECT_TRUE(database.CanUpdate());
    Recordset properties(&database);
    // Ordered by name so that the two values arrive in a fixed order, the locale first and then
    // the number.
    properties.Open(engine::kOpenSnapshot, "SELECT value FROM qd_properties ORDER BY name", 0);
    EXPECT_EQ(Walk(properties, "value"), (std::vector<std::string>{kLocale, "32"}));
    // Closed before the file is read: closing the last connection folds the write-ahead log into
    // the main file, so its header bytes are complete.
    database.Close();
    // Made in WAL mode (file format versions 2 at bytes 18 and 19).
    EXPECT_EQ(ReadFile(made).substr(18, 2), "\x02\x02");

    // Create does not make missing folders on the way; the check after it makes sure that not even
    // the outermost one appeared.
    EXPECT_THROW(database.Create(folder_.Join("no/such/folder.db").c_str(), kLocale, 0x20),
                 EngineException);
    EXPECT_FALSE(PathExists(folder_.Join("no")));
}

// The files a database hands to SQLite are made and looked at through the
// database's Env: a failure there is the engine's, with the Env's cause, and
// a create that failed made nothing.
TEST_F(Engine, FilesHandedToSqliteGoThroughTheDatabasesEnv) {
    // Declared before the database, which is given it by reference, so it is destroyed after it.
    FaultEnv env;
    Database database(nullptr, env);
    // Arms one fault, runs the call and expects the engine's can't-open error with the injected
    // text inside it. The caller's database stays in use from one round to the next.
    const auto failure = [&](const std::function<void()>& call) {
        env.FailCall(1);  // the first call: the empty file's create, an open's look
        try {
            call();
            ADD_FAILURE() << "no failure";
        } catch (const EngineException& error) {
            EXPECT_EQ(error.engineCode(), engine::kEngineCantOpen);
            EXPECT_NE(std::string(error.what()).find("injected failure"), std::string::npos)
                << error.what();
        }
        // Shows that the fault really fired; without it an error from elsewhere could pass for the
        // injected one.
        EXPECT_TRUE(env.injected());
        // Turns the fault off again, so the calls between the two rounds work normally.
        env.FailCall(0);
    };
    failure([&] { database.Create(path_.c_str(), kLocale, 0); });
    EXPECT_FALSE(PathExists(path_));
    // Succeeds on the path that just failed. As Create refuses an existing file, this also shows
    // that the failed attempt left none.
    database.Create(path_.c_str(), kLocale, 0);
    database.Close();
    failure([&] { database.Open(path_.c_str(), false, false, ""); });
    EXPECT_FALSE(database.IsOpen());
}

TEST_F(Engine, ListsTablesInTheOrderMade) {
    // zeta is made before alpha, so an alphabetical listing would fail.
    MakeDatabase(path_, "CREATE TABLE zeta (a LONG); CREATE TABLE alpha (b LONG)");
    Database database;
    // The connect string is kept and returned as given, and the password in it does not stop this
    // database from opening.
    database.Open(path_.c_str(), false, false, ";PWD=anything");
    EXPECT_EQ(database.GetConnect(), ";PWD=anything");
    // Three and not two: the settings table that the engine adds to a new database is listed first
    // and marked as a system object.
    ASSERT_EQ(database.GetTableDefCount(), 3);
    engine::TableDefInfo info;
    const std::pair<const char*, int32_t> want[] = {
        {"qd_properties", engine::kSystemObject}, {"zeta", 0}, {"alpha", 0}};
    for (int i = 0; i < 3; ++i) {
        database.GetTableDefInfo(i, &info);
        EXPECT_EQ(info.name, want[i].first);
        EXPECT_EQ(info.attributes, want[i].second);
    }
    // The valid indexes are 0 to 2, so 3 is the first one past the end.
    EXPECT_THROW(database.GetTableDefInfo(3, &info), EngineException);
}

// Closing or destroying an object closes what was made on it, in any order.
TEST_F(Engine, ClosingCascadesAndObjectsOutliveEachOther) {
    MakeDatabase(path_, "CREATE TABLE t (id LONG); INSERT INTO t VALUES (1)");
    // All three objects are held by pointer so that each can be destroyed on its own, the parents
    // before their children.
    auto workspace = std::make_unique<Workspace>();
    workspace->Open();
    auto database = std::make_unique<Database>(workspace.get());
    database->Open(path_.c_str());
    auto recordset = std::make_unique<Recordset>(database.get());
    recordset->Open(engine::kOpenSnapshot, "t", engine::kReadOnly);

    // One call closes two levels: the database on the workspace and the recordset on that
    // database.
    workspace->Close();
    EXPECT_FALSE(database->IsOpen());
    EXPECT_FALSE(recordset->IsOpen());
    EXPECT_THROW(database->Open(path_.c_str()), EngineException);  // workspace closed
    // The closed objects are not spent. Opened again in the order workspace, database, recordset,
    // they work as before.
    workspace->Open();
    database->Open(path_.c_str());
    recordset->Open(engine::kOpenSnapshot, "t", engine::kReadOnly);

    // Destroying differs from closing: the database is closed too but is no longer tied to a
    // closed workspace, so the next Open succeeds.
    workspace.reset();
    EXPECT_FALSE(database->IsOpen());
    database->Open(path_.c_str());  // now on the default workspace
    recordset->Open(engine::kOpenSnapshot, "t", engine::kReadOnly);
    // The recordset outlives its database and must not reach into it any more. It reports itself
    // closed, and Open throws because there is nothing left to open on.
    database.reset();
    EXPECT_FALSE(recordset->IsOpen());
    EXPECT_THROW(recordset->Open(engine::kOpenSnapshot, "t", 0), EngineException);
    recordset.reset();
    // Every connection is gone: the write-ahead log was folded back in.
    EXPECT_FALSE(PathExists(path_ + "-wal"));
}

TEST_F(Engine, InitialisationFailureCarriesItsNumber) {
    // Made before the faults are set, since making a database needs a working engine.
    MakeDatabase(path_);
    ScopedEngineFaults faults(InitializationFails());
    // The first round starts the engine through a workspace the host opens, the second through
    // opening a database with no workspace named. Both must report the same initialisation number.
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            if (attempt == 0) {
                Workspace workspace;
                workspace.Open(nullptr);
            } else {
                Database database;  // the default workspace starts the engine too
                database.Open(path_.c_str());
            }
            FAIL() << "the engine started";
        } catch (const EngineException& error) {
            EXPECT_EQ(error.libraryError(), EngineException::kEngineInitialization);
        }
    }
}

}  // namespace
}  // namespace qdprojectdb::testing
