// The stored results of ACE calculated fields, byte by byte: the wrapper
// around every result, and the Boolean and Numeric results, whose layout
// differs from the plain columns'. (The corpus has no calculated field; the
// Text result is also read end to end from a changed corpus file.)
#include "engine/jet/jet_rows.h"

#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "qdprojectdb/qdprojectdb.hpp"

#include "engine/jet/jet_table.h"

namespace qdprojectdb::engine::jet {
namespace {

using engine::FieldValue;
using engine::ValueKind;

// 16 zero bytes, the result's length, the result, 3 zero bytes.
std::string Wrapped(const std::string& result) {
    const auto n = static_cast<uint32_t>(result.size());
    std::string length;
    for (int i = 0; i < 4; ++i) length += static_cast<char>(n >> (8 * i));
    return std::string(16, '\0') + length + result + std::string(3, '\0');
}

TEST(CalculatedResult, IsUnwrappedFromItsStoredBytes) {
    struct Case {
        const char* name;
        std::string stored;
        bool ok;
        std::string result;  // empty: a null result
    };
    const std::string text =
        "\xff\xfe"
        "Wayne, Bruce";
    std::string overlong = Wrapped("abcd");
    overlong[16] = 8;  // claims 8 bytes where 4 and the padding are
    const Case cases[] = {
        {"a text result", Wrapped(text), true, text},
        {"a one-byte result", Wrapped("\xff"), true, "\xff"},
        {"without its padding", Wrapped("ab").substr(0, 22), true, "ab"},
        {"an empty result is null", Wrapped(""), true, ""},
        {"no bytes at all is null", "", true, ""},
        {"shorter than the wrapper", std::string(19, '\0'), false, ""},
        {"a length past the bytes", overlong.substr(0, 26), false, ""},
        {"a length of 2^32 - 1", std::string(16, '\0') + "\xff\xff\xff\xff" + "x", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string_view result = "unchanged";
        EXPECT_EQ(UnwrapCalculated(c.stored, &result), c.ok);
        if (c.ok) {
            EXPECT_EQ(result, c.result);
        }
    }
}

TEST(CalculatedResult, BooleanAndNumericResultsDecode) {
    struct Case {
        const char* name;
        uint8_t type;
        std::string result;
        bool ok;
        ValueKind kind;
        const char* text;  // ToString
    };
    // Numeric: the length of the rest, scale, sign, words most significant first.
    const std::string twoWords("\x0a\x00\x04\x80\x00\x00\x00\x00\x4e\x61\xbc\x00", 12);
    const std::string fourWords = std::string("\x12\x00\x00\x00", 4) +
                                  std::string("\x01\x00\x00\x00", 4) + std::string(8, '\0') +
                                  std::string("\x02\x00\x00\x00", 4);
    const std::string noWords("\x02\x00\x02\x00", 4);
    const Case cases[] = {
        {"true", kColumnBoolean, "\xff", true, ValueKind::kBoolean, "True"},
        {"false", kColumnBoolean, std::string(1, '\0'), true, ValueKind::kBoolean, "False"},
        {"a Boolean of another byte", kColumnBoolean, "\x01", false, ValueKind::kNull, ""},
        {"a Boolean of two bytes", kColumnBoolean, "\xff\xff", false, ValueKind::kNull, ""},
        {"a negative decimal in two words", kColumnNumeric, twoWords, true, ValueKind::kDecimal,
         "-1234.5678"},
        {"2^96 + 2 in four words", kColumnNumeric, fourWords, true, ValueKind::kDecimal,
         "79228162514264337593543950338"},
        {"no words: zero", kColumnNumeric, noWords, true, ValueKind::kDecimal, "0.00"},
        {"words past the result", kColumnNumeric, twoWords.substr(0, 11), false, ValueKind::kNull,
         ""},
        {"part of a word", kColumnNumeric, std::string("\x05\x00\x00\x00\x01\x02\x03", 7), false,
         ValueKind::kNull, ""},
        {"five words", kColumnNumeric, std::string("\x16\x00", 2) + std::string(22, '\0'), false,
         ValueKind::kNull, ""},
        {"a scale past 38", kColumnNumeric, std::string("\x02\x00\x27\x00", 4), false,
         ValueKind::kNull, ""},
        {"a Double result, whose type only the properties tell", kColumnDouble,
         std::string(8, '\0'), false, ValueKind::kNull, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FieldValue value;
        EXPECT_EQ(DecodeCalculatedResult(c.type, c.result, &value), c.ok);
        EXPECT_EQ(value.kind(), c.kind);
        EXPECT_EQ(value.ToString(), c.text);
    }
}

}  // namespace
}  // namespace qdprojectdb::engine::jet
