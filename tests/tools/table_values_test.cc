// How qdproj writes database values: one rule for numbers in JSON, exact
// currency and decimals, and cuts for people that read no more than they show.
#include "table_values.h"

#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

namespace qdproj {
namespace {

namespace engine = qdprojectdb::engine;

TEST(TableValues, JsonNumbersFollowOneRule) {
    struct Case {
        const char* name;
        engine::FieldValue value;
        const char* json;
    };
    const auto make = [](auto set) {
        engine::FieldValue value;
        set(&value);
        return value;
    };
    const Case cases[] = {
        {"infinity", make([](engine::FieldValue* v) { v->SetDouble(HUGE_VAL); }), "\"Infinity\""},
        {"minus infinity", make([](engine::FieldValue* v) { v->SetDouble(-HUGE_VAL); }),
         "\"-Infinity\""},
        {"not a number", make([](engine::FieldValue* v) {
             v->SetDouble(std::numeric_limits<double>::quiet_NaN());
         }),
         "\"NaN\""},
        {"a double that reads back the same",
         make([](engine::FieldValue* v) { v->SetDouble(0.1); }), "0.1"},
        {"the smallest currency",
         make([](engine::FieldValue* v) { v->SetCurrencyUnits(INT64_MIN); }),
         "\"-922337203685477.5808\""},
        {"a 28-digit decimal", make([](engine::FieldValue* v) {
             v->SetDecimal(true, 0x204fce5e, 0x3e2502610fffffff, 0);
         }),
         "\"-9999999999999999999999999999\""},
        {"an integer stays bare", make([](engine::FieldValue* v) { v->SetInteger(INT64_MIN); }),
         "-9223372036854775808"},
        {"binary in hex",
         make([](engine::FieldValue* v) { v->SetBinary(std::string("\0\xff", 2)); }), "\"00ff\""},
        {"null", engine::FieldValue(), "null"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(JsonValue(c.value), c.json);
    }
}

TEST(TableValues, TableCutsLargeValuesWithinTheWidth) {
    engine::FieldValue binary;
    binary.SetBinary(std::string(size_t{1} << 24, '\xab'));
    EXPECT_EQ(TableValue(binary, 10), "abababa...");
    engine::FieldValue text;
    text.SetText(std::string(size_t{1} << 24, '\x1b'));
    EXPECT_EQ(TableValue(text, 10), "\\x1b...");
    engine::FieldValue shortBinary;
    shortBinary.SetBinary("\x01\x02");
    EXPECT_EQ(TableValue(shortBinary, 10), "0102");
    EXPECT_EQ(TableValue(engine::FieldValue(), 10), "(null)");
}

}  // namespace
}  // namespace qdproj
