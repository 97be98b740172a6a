// The stored results of ACE calculated fields, byte by byte: the wrapper
// around every result, and the Boolean and Numeric results, whose layout
// differs from the plain columns'. (The corpus has no calculated field; the
// Text result is also read end to end from a changed corpus file.) And the
// test for text that hosts take as it is stored.
#include "engine/jet/jet_rows.h"

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "qdprojectdb/qdprojectdb.hpp"

#include "engine/jet/jet_file.h"
#include "engine/jet/jet_table.h"
#include "platform/env.h"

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

// Compressed Jet 4 text (FF FE, then one byte a character) is ASCII only
// when every byte is 0x01..0x7F: a zero byte or one of 0x80 and above is
// found at every place of texts of every length, those read eight bytes at
// a time included.
TEST(StoredText, IsAsciiOnlyWhenEveryByteIs) {
    const std::filesystem::path path =
        std::filesystem::path(QD_JET_DATA_DIR) / "corpus" / "testV2000.mdb";
    std::unique_ptr<platform::File> opened;
    if (!platform::Env::Default().OpenForReading(path.string(), &opened).ok()) {
        GTEST_SKIP() << "no Jet test files at " << path.string();
    }
    const std::shared_ptr<JetFile> file = JetFile::Open(std::move(opened));
    ASSERT_FALSE(file->jet3());
    for (size_t length = 0; length <= 20; ++length) {
        std::string stored = "\xFF\xFE" + std::string(length, 'a');
        for (size_t i = 0; i < length; ++i) stored[2 + i] = static_cast<char>(0x01 + 7 * i % 0x7F);
        const auto* bytes = reinterpret_cast<const uint8_t*>(stored.data());
        std::string_view text;
        ASSERT_TRUE(file->AsciiText(bytes, stored.size(), &text)) << length;
        EXPECT_EQ(text, stored.substr(2));
        for (size_t at = 2; at < stored.size(); ++at) {
            for (const char odd : {'\x00', '\x80', '\xFF'}) {
                std::string changed = stored;
                changed[at] = odd;
                EXPECT_FALSE(file->AsciiText(reinterpret_cast<const uint8_t*>(changed.data()),
                                             changed.size(), &text))
                    << "length " << length << ", byte " << at - 2 << " " << int{odd};
            }
        }
    }
}

}  // namespace
}  // namespace qdprojectdb::engine::jet
