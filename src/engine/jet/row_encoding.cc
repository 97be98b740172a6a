/*
 * Turns values into the bytes Jet columns store and back, and builds and takes apart whole rows.
 * EncodeValue chooses an encoding by column type and refuses, by exception, what the column cannot
 * hold; long values go through EncodeLongValueData instead. The encoded cells then go to
 * AssembleRow with the sizes that ShapeOf worked out from the same table. In the other direction
 * StoredRow::Parse must succeed before IsSet or Locate is asked, and the bytes Locate finds can be
 * given to DecodeValue. Numbers are copied straight from memory, which relies on a little-endian
 * machine.
 */
#include "engine/jet/row_encoding.h"

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <utility>

#include "engine/engine.h"
#include "platform/codepage.h"

namespace qdprojectdb::engine::jet {
namespace {

// Never returns, so the switches above and below can end in it without giving a value.
[[noreturn]] void BadValue(const Column& column, const std::string& what) {
    ThrowRefusal(kEngineError, "field " + HostName(column.name) + ": " + what);
}

void Put16(std::string* out, uint16_t value) {
    out->push_back(static_cast<char>(value & 0xFF));
    out->push_back(static_cast<char>(value >> 8));
}

// The length is that of T, so callers cast to the column's width first: an int16_t gives 2 bytes,
// an int64_t 8.
template <typename T>
std::string Bytes(T value) {
    std::string out(sizeof value, '\0');
    std::memcpy(&out[0], &value, sizeof value);  // little-endian, as the file stores it
    return out;
}

// The characters of a single-byte code page, byte by byte, found by reading
// each byte through the same conversion that reads the file's text: what is
// written reads back as the same characters.
class SingleByteTable {
public:
    explicit SingleByteTable(int32_t codePage) : codePage_(codePage) {
        std::u16string wide;
        for (int byte = 0; byte < 256; ++byte) {
            const char c = static_cast<char>(byte);
            platform::CodePageToWide(codePage, std::string_view(&c, 1), &wide);
            uint8_t known = 0;
            // ByteOf searches the entries made so far, so when two bytes read as the same
            // character the lower one is kept. Bytes that do not read as exactly one known
            // character get no entry, and text can never be written with them.
            if (wide.size() == 1 && wide[0] != 0xFFFD && !ByteOf(wide[0], &known)) {
                entries_.emplace_back(wide[0], static_cast<uint8_t>(byte));
            }
        }
    }
    int32_t codePage() const { return codePage_; }
    // The lowest byte that holds character c; false when none does.
    bool ByteOf(char16_t c, uint8_t* byte) const {
        for (const auto& entry : entries_) {
            if (entry.first == c) {
                *byte = entry.second;
                return true;
            }
        }
        return false;
    }

private:
    int32_t codePage_;
    std::vector<std::pair<char16_t, uint8_t>> entries_;
};

bool IsDoubleByte(int32_t codePage) {
    const platform::LeadByteTable& lead = platform::LeadBytes(codePage);
    for (bool b : lead) {
        if (b) return true;
    }
    return false;
}

// A 128-bit magnitude as four 32-bit words, the most significant first (the
// order Numeric values are stored in).
using Words = std::array<uint32_t, 4>;

Words WordsOf(uint64_t high, uint64_t low) {
    return {static_cast<uint32_t>(high >> 32), static_cast<uint32_t>(high),
            static_cast<uint32_t>(low >> 32), static_cast<uint32_t>(low)};
}

// words * factor + add; false on overflow.
bool MultiplyAdd(Words* words, uint32_t factor, uint32_t add) {
    // The carry starts as add and enters at the least significant word. A 32-bit product plus a
    // 32-bit carry always fits 64 bits. On overflow the words have already been overwritten, so a
    // caller must give up on them.
    uint64_t carry = add;
    for (int i = 3; i >= 0; --i) {
        const uint64_t product = static_cast<uint64_t>((*words)[i]) * factor + carry;
        (*words)[i] = static_cast<uint32_t>(product);
        carry = product >> 32;
    }
    return carry == 0;
}

// words / divisor, the remainder returned.
uint32_t Divide(Words* words, uint32_t divisor) {
    uint64_t remainder = 0;
    for (int i = 0; i < 4; ++i) {
        // The remainder is below the divisor, so each partial quotient fits 32 bits. 25 divided by
        // 10 leaves 2 in the last word and returns 5.
        const uint64_t part = (remainder << 32) | (*words)[i];
        (*words)[i] = static_cast<uint32_t>(part / divisor);
        remainder = part % divisor;
    }
    return static_cast<uint32_t>(remainder);
}

bool Below(const Words& a, const Words& b) {
    for (int i = 0; i < 4; ++i) {
        if (a[i] != b[i]) return a[i] < b[i];
    }
    return false;
}

bool IsZero(const Words& words) { return (words[0] | words[1] | words[2] | words[3]) == 0; }

// The largest precision of a Numeric column.
constexpr uint8_t kLargestPrecision = 28;

// Brings the value to the column's scale, checks its digits and writes 17 bytes: a sign byte and a
// 128-bit magnitude. The scale itself is not written; DecodeValue takes it from the column.
std::string EncodeNumeric(const Column& column, const ColumnFacts& facts, const WriteValue& value) {
    Words magnitude{};
    bool negative = false;
    int32_t scale = 0;
    switch (value.kind) {
        case ValueKind::kDecimal:
            magnitude = WordsOf(value.high, value.low);
            negative = value.negative;
            scale = value.scale;
            break;
        case ValueKind::kInteger:
        case ValueKind::kCurrency: {
            negative = value.integer < 0;
            // Negating as unsigned also works for INT64_MIN, whose magnitude has no int64_t.
            const uint64_t n = negative ? 0 - static_cast<uint64_t>(value.integer)
                                        : static_cast<uint64_t>(value.integer);
            magnitude = WordsOf(0, n);
            // Currency counts ten-thousandths, which is a decimal of scale 4.
            scale = value.kind == ValueKind::kCurrency ? 4 : 0;
            break;
        }
        default:
            BadValue(column, "a decimal number is needed");
    }
    if (scale < 0) BadValue(column, "a decimal with a negative scale");
    // 1.5 arrives as 15 with scale 1; a column of scale 3 makes it 1500.
    for (; scale < column.scale; ++scale) {
        if (!MultiplyAdd(&magnitude, 10, 0)) BadValue(column, "the number is too large");
    }
    // More decimals than the column keeps: rounded, half away from zero.
    uint32_t dropped = 0;
    // Only the last digit removed, the first one after the kept decimals, decides the rounding.
    // 1.2345 for scale 2 drops 5, then 4, and stays 1.23; 1.2355 drops 5, then 5, and becomes
    // 1.24.
    for (; scale > column.scale; --scale) dropped = Divide(&magnitude, 10);
    if (dropped >= 5 && !MultiplyAdd(&magnitude, 1, 1)) BadValue(column, "the number is too large");
    const uint8_t precision = facts.precision == 0 || facts.precision > kLargestPrecision
                                  ? kLargestPrecision
                                  : facts.precision;
    // The limit is 10 to the power of the precision, compared after rounding because rounding can
    // add a digit. With precision 5 and scale 2, 999.995 becomes 100000 hundredths and is refused,
    // while 999.99 passes.
    Words limit{0, 0, 0, 1};
    for (uint8_t i = 0; i < precision; ++i) (void)MultiplyAdd(&limit, 10, 0);  // 10^28 fits
    if (!Below(magnitude, limit)) {
        BadValue(column, "the number has more than " + Decimal(precision) + " digits");
    }
    std::string out(17, '\0');
    // A negative number that rounded to zero is written without a sign.
    out[0] = static_cast<char>(negative && !IsZero(magnitude) ? 0x80 : 0);
    for (int i = 0; i < 4; ++i) {
        for (int b = 0; b < 4; ++b) {
            // The words run from most to least significant, but the bytes inside each run the
            // other way: a magnitude of 258 puts 02 01 00 00 in the last four bytes.
            out[1 + 4 * i + b] = static_cast<char>(magnitude[i] >> (8 * b));
        }
    }
    return out;
}

// A whole number for an integer column.
int64_t WholeNumber(const Column& column, const WriteValue& value, int64_t lowest,
                    int64_t highest) {
    int64_t n = 0;
    switch (value.kind) {
        case ValueKind::kInteger:
        case ValueKind::kBoolean:
            n = value.integer;
            break;
        case ValueKind::kDouble:
        case ValueKind::kDate:
            // Both tests are written negated so that NaN fails them, and infinity fails the
            // second. The bound lies under 2^63, which keeps the cast below defined.
            if (!(std::trunc(value.real) == value.real) || !(std::fabs(value.real) < 9.2e18)) {
                BadValue(column, "a whole number is needed");
            }
            n = static_cast<int64_t>(value.real);
            break;
        case ValueKind::kCurrency:
            // 30000 units are 3; 25000 units are 2.5 and are refused, not rounded.
            if (value.integer % 10000 != 0) BadValue(column, "a whole number is needed");
            n = value.integer / 10000;
            break;
        default:
            BadValue(column, "a number is needed");
    }
    if (n < lowest || n > highest) {
        BadValue(column, "the number lies outside the field's range");
    }
    return n;
}

// Decimals are not taken here, so the Single, Double and Date columns refuse them. Integers beyond
// 2^53 may lose their last digits in the double.
double RealNumber(const Column& column, const WriteValue& value) {
    switch (value.kind) {
        case ValueKind::kInteger:
        case ValueKind::kBoolean:
            return static_cast<double>(value.integer);
        case ValueKind::kCurrency:
            return static_cast<double>(value.integer) / 10000.0;
        case ValueKind::kDouble:
        case ValueKind::kDate:
            return value.real;
        default:
            BadValue(column, "a number is needed");
    }
}

}  // namespace

void ThrowRefusal(int32_t engineCode, std::string what) {
    throw EngineException(EngineException::kNoLibraryError, engineCode, std::move(what));
}

std::string HostName(std::u16string_view name) {
    std::string text;
    platform::WideToHostText(name, &text);
    return text;
}

// This and the factories after it set the kind and the fields that belong to it; the other fields
// keep their defaults.
WriteValue WriteValue::Boolean(bool value) {
    WriteValue v;
    v.kind = ValueKind::kBoolean;
    v.integer = value ? 1 : 0;
    return v;
}
WriteValue WriteValue::Integer(int64_t value) {
    WriteValue v;
    v.kind = ValueKind::kInteger;
    v.integer = value;
    return v;
}
// units are ten-thousandths: 1.25 is 12500.
WriteValue WriteValue::Currency(int64_t units) {
    WriteValue v;
    v.kind = ValueKind::kCurrency;
    v.integer = units;
    return v;
}
WriteValue WriteValue::Double(double value) {
    WriteValue v;
    v.kind = ValueKind::kDouble;
    v.real = value;
    return v;
}
WriteValue WriteValue::Date(double days) {
    WriteValue v;
    v.kind = ValueKind::kDate;
    v.real = days;
    return v;
}
WriteValue WriteValue::Text(std::u16string text) {
    WriteValue v;
    v.kind = ValueKind::kText;
    v.text = std::move(text);
    return v;
}
WriteValue WriteValue::Binary(std::string bytes) {
    WriteValue v;
    v.kind = ValueKind::kBinary;
    v.bytes = std::move(bytes);
    return v;
}
// The length is not checked here; EncodeValue insists on 16 bytes for a GUID column.
WriteValue WriteValue::Guid(std::string sixteenBytes) {
    WriteValue v;
    v.kind = ValueKind::kGuid;
    v.bytes = std::move(sixteenBytes);
    return v;
}
// The number is the 128-bit integer high:low divided by 10 to the power of scale: -1.25 is
// negative, low 125, scale 2.
WriteValue WriteValue::Decimal(bool negative, uint64_t high, uint64_t low, int32_t scale) {
    WriteValue v;
    v.kind = ValueKind::kDecimal;
    v.negative = negative;
    v.high = high;
    v.low = low;
    v.scale = scale;
    return v;
}

// A nonzero integer, currency amount, real or date counts as true, so -1 and 0.5 both do; text and
// binary values are false.
bool IsTrue(const WriteValue& value) {
    switch (value.kind) {
        case ValueKind::kBoolean:
        case ValueKind::kInteger:
        case ValueKind::kCurrency:
            return value.integer != 0;
        case ValueKind::kDouble:
        case ValueKind::kDate:
            return value.real != 0;
        default:
            return false;
    }
}

// Returns plain two-byte text, or the compressed form when that is allowed, possible and shorter.
// The compressed form starts with FF FE, and a 0x00 byte switches between one-byte and two-byte
// characters.
std::string EncodeJet4Text(std::u16string_view text, bool compress) {
    std::string wide;
    wide.reserve(2 * text.size());
    for (char16_t c : text) Put16(&wide, c);
    constexpr size_t kLongestCompressed = 1024;
    if (!compress || text.empty() || text.size() > kLongestCompressed) return wide;
    // This also catches characters such as U+0100, whose low byte is 0 and would come first in a
    // two-byte stretch. One such character keeps the whole text wide.
    for (char16_t c : text) {
        // A 0x00 byte where the reader looks for a switch.
        if (c == 0 || (c & 0xFF) == 0) return wide;
    }
    // Runs of one-byte characters are written one byte each; a short run
    // between wider characters stays wide, where two switches would cost
    // more than it saves.
    std::string out("\xFF\xFE", 2);
    // Follows the mode a reader is in at this point: one-byte right after the marker, then changed
    // by each 0x00 written.
    bool compressed = true;
    size_t i = 0;
    while (i < text.size()) {
        size_t end = i;
        const bool narrow = text[i] <= 0xFF;
        while (end < text.size() && (text[end] <= 0xFF) == narrow) ++end;
        const size_t run = end - i;
        if (!narrow) {
            if (compressed) out.push_back('\0');
            compressed = false;
            for (size_t k = i; k < end; ++k) Put16(&out, text[k]);
        } else {
            const bool last = end == text.size();
            // In the middle, three narrow characters cost 3 bytes and two switches, 5 against 6
            // wide, while two would cost 4 against 4. At the end no switch back is needed, so two
            // characters already gain: 3 against 4.
            if (!compressed && (last ? run > 1 : run > 2)) {
                out.push_back('\0');
                compressed = true;
            }
            for (size_t k = i; k < end; ++k) {
                if (compressed) {
                    out.push_back(static_cast<char>(text[k]));
                } else {
                    Put16(&out, text[k]);
                }
            }
        }
        i = end;
    }
    // The marker can eat up the gain: "ab" needs 4 bytes either way and stays wide, "abc" needs 5
    // against 6 and is compressed.
    return out.size() < wide.size() ? out : wide;
}

std::string EncodeJet3Text(int32_t codePage, std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    if (IsDoubleByte(codePage)) {
        // ASCII stands for itself there; other characters would need the
        // code page's double-byte conversion.
        for (char16_t c : text) {
            if (c >= 0x80) {
                ThrowRefusal(kEngineReadOnly,
                             "text outside ASCII is not written in the double-byte code page " +
                                 Decimal(static_cast<uint64_t>(codePage)) + " of this Jet 3 file");
            }
            out.push_back(static_cast<char>(c));
        }
        return out;
    }
    // Building a table converts all 256 bytes, so each thread keeps the last one and rebuilds it
    // only when the code page changes.
    thread_local std::unique_ptr<SingleByteTable> table;
    if (table == nullptr || table->codePage() != codePage) {
        table = std::make_unique<SingleByteTable>(codePage);
    }
    for (char16_t c : text) {
        uint8_t byte = 0;
        // A character without a byte is refused, since a substitute would read back as different
        // text.
        if (!table->ByteOf(c, &byte)) {
            ThrowRefusal(kEngineError, "the text holds a character that code page " +
                                           Decimal(static_cast<uint64_t>(codePage)) +
                                           " of this Jet 3 file cannot hold");
        }
        out.push_back(static_cast<char>(byte));
    }
    return out;
}

std::string EncodeText(const JetFile& file, const ColumnFacts& facts, std::u16string_view text) {
    return file.jet3() ? EncodeJet3Text(file.codePage(), text)
                       : EncodeJet4Text(text, facts.compressedText);
}

// Gives the bytes of one non-null value. Boolean and memo columns fall to the refusal at the end:
// a Boolean is only a bit in the row's mask, and memo text goes through EncodeLongValueData.
std::string EncodeValue(const JetFile& file, const Column& column, const ColumnFacts& facts,
                        const WriteValue& value) {
    switch (column.type) {
        case kColumnByte:
            return std::string(1, static_cast<char>(WholeNumber(column, value, 0, 255)));
        case kColumnInteger:
            return Bytes(static_cast<int16_t>(WholeNumber(column, value, INT16_MIN, INT16_MAX)));
        case kColumnLong:
            return Bytes(static_cast<int32_t>(WholeNumber(column, value, INT32_MIN, INT32_MAX)));
        case kColumnBigInt:
            return Bytes(WholeNumber(column, value, INT64_MIN, INT64_MAX));
        case kColumnCurrency: {
            int64_t units = 0;
            if (value.kind == ValueKind::kCurrency) {
                units = value.integer;
            } else if (value.kind == ValueKind::kInteger) {
                // Tested before multiplying, because the product of a larger number would overflow
                // int64_t.
                if (value.integer > INT64_MAX / 10000 || value.integer < INT64_MIN / 10000) {
                    BadValue(column, "the number lies outside the field's range");
                }
                units = value.integer * 10000;
            } else {
                // Rounds to the nearest ten-thousandth: 1.23456 becomes 12346 units. The negated
                // test that follows refuses NaN and infinity as well as numbers too large for the
                // cast.
                const double scaled = std::round(RealNumber(column, value) * 10000.0);
                if (!(std::fabs(scaled) < 9.2e18)) {
                    BadValue(column, "the number lies outside the field's range");
                }
                units = static_cast<int64_t>(scaled);
            }
            return Bytes(units);
        }
        case kColumnSingle: {
            const double d = RealNumber(column, value);
            // Only finite numbers too large for a float are refused; infinity and NaN are stored
            // as they are.
            if (std::isfinite(d) && std::fabs(d) > std::numeric_limits<float>::max()) {
                BadValue(column, "the number lies outside the field's range");
            }
            return Bytes(static_cast<float>(d));
        }
        case kColumnDouble:
            return Bytes(RealNumber(column, value));
        case kColumnDate:
            return Bytes(RealNumber(column, value));
        case kColumnGuid:
            if ((value.kind != ValueKind::kGuid && value.kind != ValueKind::kBinary) ||
                value.bytes.size() != 16) {
                BadValue(column, "a GUID of 16 bytes is needed");
            }
            return value.bytes;
        case kColumnNumeric:
            return EncodeNumeric(column, facts, value);
        case kColumnText: {
            if (value.kind != ValueKind::kText) BadValue(column, "text is needed");
            // length counts bytes, so a Jet 4 field of length 100 holds 50 characters. That limit
            // is applied before compression, which therefore allows no longer text. Jet 3 text is
            // measured further down, once its byte count is known.
            const size_t limit = file.jet3() ? column.length : column.length / 2u;
            if (!file.jet3() && value.text.size() > limit) {
                BadValue(column,
                         "the text is longer than the field's " + Decimal(limit) + " characters");
            }
            if (column.fixed()) {
                // A fixed-length text is filled with spaces, stored wide.
                std::u16string padded = value.text;
                std::string out = file.jet3() ? EncodeJet3Text(file.codePage(), padded)
                                              : EncodeJet4Text(padded, false);
                if (out.size() > column.length) BadValue(column, "the text is too long");
                while (out.size() < column.length) {
                    if (file.jet3()) {
                        out.push_back(' ');
                    } else {
                        Put16(&out, u' ');
                    }
                }
                // Padding goes in two bytes at a time for Jet 4, so an odd length would be
                // overshot by one; this trims it.
                out.resize(column.length);
                return out;
            }
            std::string out = EncodeText(file, facts, value.text);
            if (file.jet3() && out.size() > limit) {
                BadValue(column,
                         "the text is longer than the field's " + Decimal(limit) + " bytes");
            }
            return out;
        }
        case kColumnBinary: {
            if (value.kind != ValueKind::kBinary && value.kind != ValueKind::kGuid) {
                BadValue(column, "binary bytes are needed");
            }
            if (value.bytes.size() > column.length) {
                BadValue(column, "the value is longer than the field's " + Decimal(column.length) +
                                     " bytes");
            }
            std::string out = value.bytes;
            // A fixed binary column is filled with zero bytes, which a later read returns as part
            // of the value.
            if (column.fixed()) out.resize(column.length, '\0');
            return out;
        }
        default:
            ThrowRefusal(kEngineReadOnly, "field " + HostName(column.name) + " is of the type " +
                                              Decimal(column.type) + ", which is not written");
    }
}

WriteValue DecodeValue(const JetFile& file, const Column& column, std::string_view bytes,
                       uint32_t page) {
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
    // The loads below make no check of their own, so this one keeps them inside bytes. page serves
    // only to name the place in the error.
    if (bytes.size() < FixedSizeOf(column.type)) {
        ThrowDamage(page, "a value of " + Decimal(bytes.size()) + " bytes stands where " +
                              Decimal(FixedSizeOf(column.type)) + " are needed");
    }
    // The argument only gives the type to read: load(int16_t{}) takes two bytes. Copying them
    // avoids a misaligned access, as a value may start at any byte of a row.
    auto load = [p](auto zero) {
        std::memcpy(&zero, p, sizeof zero);  // little-endian, as the file stores it
        return zero;
    };
    switch (column.type) {
        case kColumnByte:
            return WriteValue::Integer(p[0]);
        case kColumnInteger:
            return WriteValue::Integer(load(int16_t{}));
        case kColumnLong:
            return WriteValue::Integer(load(int32_t{}));
        case kColumnBigInt:
            return WriteValue::Integer(load(int64_t{}));
        case kColumnCurrency:
            return WriteValue::Currency(load(int64_t{}));
        case kColumnSingle:
            return WriteValue::Double(load(float{}));
        case kColumnDouble:
            return WriteValue::Double(load(double{}));
        case kColumnDate:
            return WriteValue::Date(load(double{}));
        case kColumnGuid:
            return WriteValue::Guid(std::string(bytes.substr(0, 16)));
        case kColumnNumeric: {
            // Undoes the layout of EncodeNumeric: four words from the most significant down, after
            // the sign byte.
            const uint64_t high = (static_cast<uint64_t>(Get32(p + 1)) << 32) | Get32(p + 5);
            const uint64_t low = (static_cast<uint64_t>(Get32(p + 9)) << 32) | Get32(p + 13);
            return WriteValue::Decimal(p[0] != 0, high, low, column.scale);
        }
        case kColumnText: {
            std::u16string text;
            if (!file.DecodeText(p, bytes.size(), &text)) {
                ThrowDamage(page, "a text value has an odd number of bytes");
            }
            return WriteValue::Text(std::move(text));
        }
        default:
            // Types not named above, memo among them, come back as their raw bytes.
            return WriteValue::Binary(std::string(bytes));
    }
}

// Sets no length limit, unlike EncodeValue. Every column type but memo is treated as binary.
std::string EncodeLongValueData(const JetFile& file, const Column& column, const ColumnFacts& facts,
                                const WriteValue& value) {
    if (column.type == kColumnMemo) {
        if (value.kind != ValueKind::kText) BadValue(column, "text is needed");
        return EncodeText(file, facts, value.text);
    }
    if (value.kind != ValueKind::kBinary && value.kind != ValueKind::kGuid) {
        BadValue(column, "binary bytes are needed");
    }
    return value.bytes;
}

// Works out the sizes AssembleRow needs. The table's own counts are a minimum, raised when a
// column lies beyond them: column number 9 makes at least 10 columns.
RowShape ShapeOf(const TableDef& table, unsigned tableColumnCount, unsigned tableVariableCount) {
    RowShape shape;
    shape.columnCount = tableColumnCount;
    shape.variableCount = tableVariableCount;
    for (const Column& column : table.columns) {
        if (column.number + 1u > shape.columnCount) shape.columnCount = column.number + 1u;
        if (column.type == kColumnBoolean && !column.calculated) continue;
        if (column.fixed()) {
            const size_t size = column.typeSize != 0 ? column.typeSize : column.length;
            // The fixed part ends where the furthest column ends and is not a sum, so gaps between
            // columns are covered: offset 4 with size 8 makes at least 12.
            if (column.fixedOffset + size > shape.fixedSize)
                shape.fixedSize = column.fixedOffset + size;
        } else {
            shape.hasVariable = true;
            if (column.varIndex + 1u > shape.variableCount)
                shape.variableCount = column.varIndex + 1u;
        }
    }
    if (!shape.hasVariable) shape.variableCount = 0;
    return shape;
}

// Writes the column count, fixed values, variable values, their offsets in reverse, the number of
// variable columns and the null mask, with jump bytes before that number in Jet 3. cells[i]
// belongs to table.columns[i], and shape must come from the same table, or the indexes below run
// out of range.
std::string AssembleRow(bool jet3, const TableDef& table, const RowShape& shape,
                        const std::vector<RowCell>& cells) {
    const size_t countSize = jet3 ? 1 : 2;
    std::string row(countSize + shape.fixedSize, '\0');
    row[0] = static_cast<char>(shape.columnCount & 0xFF);
    if (!jet3) row[1] = static_cast<char>(shape.columnCount >> 8);
    std::string mask((shape.columnCount + 7) / 8, '\0');
    std::vector<const std::string*> variable(shape.variableCount, nullptr);
    for (size_t i = 0; i < table.columns.size(); ++i) {
        const Column& column = table.columns[i];
        const RowCell& cell = cells[i];
        if (!cell.present) continue;
        // Column 10 is bit 2 of byte 1. For a Boolean column this bit is the whole value, so
        // present there means true.
        mask[column.number / 8] =
            static_cast<char>(mask[column.number / 8] | (1 << (column.number % 8)));
        if (column.type == kColumnBoolean && !column.calculated) continue;
        if (column.fixed()) {
            // The bytes must be no longer than the column's fixed size, or they would run over the
            // next column. A null column's place stays zero.
            std::memcpy(&row[countSize + column.fixedOffset], cell.bytes.data(), cell.bytes.size());
        } else {
            variable[column.varIndex] = &cell.bytes;
        }
    }
    if (!shape.hasVariable) return row + mask;

    // One more entry than there are variable columns, as the last marks the end of the data. In
    // Jet 4 with 4 fixed bytes, "abc", a null and "de" give 6, 9, 9, 11; the mask tells the null
    // from an empty value.
    std::vector<size_t> offsets(shape.variableCount + 1);
    for (size_t k = 0; k < shape.variableCount; ++k) {
        offsets[k] = row.size();
        if (variable[k] != nullptr) row += *variable[k];
    }
    offsets[shape.variableCount] = row.size();
    const size_t v = shape.variableCount;
    if (!jet3) {
        // Written last to first, so that offset 0 stands beside the count, where Parse starts when
        // it works back from the row's end.
        for (size_t k = v + 1; k-- > 0;) Put16(&row, static_cast<uint16_t>(offsets[k]));
        Put16(&row, static_cast<uint16_t>(v));
        return row + mask;
    }
    // One-byte offsets, and a jump byte per 256 bytes of row: the index of
    // the first offset at or past that boundary (0xFF when none is).
    const size_t base = row.size() + (v + 1) + 1 + mask.size();
    // Jump bytes lengthen the row and can themselves call for another, so the loop repeats until
    // the number settles. A base of 512 gives 1, then 2, and stays at 2 for a row of 514 bytes;
    // Parse gets the same 2 from (514 - 1) / 256.
    size_t jumps = 0;
    while ((base + jumps - 1) / 256 != jumps) jumps = (base + jumps - 1) / 256;
    for (size_t k = v + 1; k-- > 0;) row.push_back(static_cast<char>(offsets[k] & 0xFF));
    // The highest boundary goes first, which leaves the one for 256 beside the count. With offsets
    // 5, 200 and 300 that byte is 2, the index of 300.
    for (size_t m = jumps; m-- > 0;) {
        size_t first = 0xFF;
        for (size_t k = 0; k <= v; ++k) {
            if (offsets[k] >= 256 * (m + 1)) {
                first = k;
                break;
            }
        }
        row.push_back(static_cast<char>(first));
    }
    row.push_back(static_cast<char>(v));
    return row + mask;
}

// Finds the parts of a stored row from its end backwards, testing each size before reading what it
// covers. After false the fields may be half set, so the row must not be used.
bool StoredRow::Parse(bool jet3, const TableDef& table, std::string_view row) {
    row_ = row;
    jet3_ = jet3;
    offsets_.clear();
    const size_t countSize = jet3 ? 1 : 2;
    const auto* p = reinterpret_cast<const uint8_t*>(row.data());
    if (row.size() < countSize) return false;
    columns_ = jet3 ? p[0] : Get16(p);
    const size_t maskSize = (columns_ + 7) / 8;
    if (countSize + maskSize > row.size()) return false;
    maskAt_ = row.size() - maskSize;
    fixedEnd_ = maskAt_;
    // A row with no column past firstVarNumber is taken to have no offset table. offsets_ stays
    // empty, so Locate finds no variable value in it, and fixed data may reach up to the mask.
    if (columns_ <= table.firstVarNumber) return true;
    size_t tableStart = 0;
    unsigned count = 0;
    if (jet3) {
        if (maskAt_ < countSize + 1) return false;
        const size_t countAt = maskAt_ - 1;
        count = p[countAt];
        // The number of jump bytes is not stored; it follows from the row's full length, as
        // AssembleRow sized it.
        size_t jumps = (row.size() - 1) / 256;
        if (countAt < countSize + jumps + count + 1) return false;
        tableStart = countAt - jumps - (count + 1);
        while (jumps > 0 && tableStart < 256 * jumps) --jumps;
        // jumps may have just been lowered, since a boundary beyond the start of the offset table
        // can have no offset past it. A row of 260 bytes whose table starts at 250 has a jump byte
        // but does not use it.
        const uint8_t* jump = p + countAt - 1;
        // Counts the jump bytes from the row's length again, because the unused ones still stand
        // between the count and the offsets.
        const uint8_t* offsets = p + countAt - (row.size() - 1) / 256 - 1;
        size_t crossed = 0;
        for (size_t k = 0; k <= count; ++k) {
            while (crossed < jumps && *(jump - crossed) <= k) ++crossed;
            // Restores what the low byte lost: 44 after one crossed boundary is 300.
            offsets_.push_back(static_cast<uint16_t>(*(offsets - k) + 256 * crossed));
        }
    } else {
        if (maskAt_ < countSize + 2) return false;
        const size_t countAt = maskAt_ - 2;
        count = Get16(p + countAt);
        if (countAt < countSize + 2 * (static_cast<size_t>(count) + 1)) return false;
        tableStart = countAt - 2 * (static_cast<size_t>(count) + 1);
        for (size_t k = 0; k <= count; ++k) offsets_.push_back(Get16(p + countAt - 2 - 2 * k));
    }
    // Locate subtracts neighbouring offsets to get a length, which would wrap round if one were
    // lower than the one before it.
    for (size_t k = 1; k < offsets_.size(); ++k) {
        if (offsets_[k] < offsets_[k - 1]) return false;
    }
    // The values must lie between the column count and the offset table. Fixed data then ends
    // where the first variable value begins.
    if (offsets_[0] < countSize || offsets_.back() > tableStart) return false;
    fixedEnd_ = offsets_[0];
    return true;
}

bool StoredRow::IsSet(const Column& column) const {
    // A row may hold fewer columns than the table has now; those it lacks count as not set.
    if (column.number >= columns_) return false;
    const auto* mask = reinterpret_cast<const uint8_t*>(row_.data()) + maskAt_;
    return (mask[column.number / 8] & (1u << (column.number % 8))) != 0;
}

// False means there are no bytes to give: a null, a Boolean, or a column the row does not reach.
// An empty variable value is true with an empty view.
bool StoredRow::Locate(const Column& column, std::string_view* bytes) const {
    if (column.number >= columns_) return false;
    const auto* mask = reinterpret_cast<const uint8_t*>(row_.data()) + maskAt_;
    if ((mask[column.number / 8] & (1u << (column.number % 8))) == 0) return false;
    if (column.type == kColumnBoolean && !column.calculated) return false;
    if (column.fixed()) {
        const size_t size = column.typeSize != 0 ? column.typeSize : column.length;
        const size_t begin = (jet3_ ? 1 : 2) + static_cast<size_t>(column.fixedOffset);
        if (begin + size > fixedEnd_) return false;
        *bytes = row_.substr(begin, size);
        return true;
    }
    // A value needs the next offset as its end, so with 3 offsets the highest usable varIndex is
    // 1.
    if (offsets_.empty() || column.varIndex + 1u >= offsets_.size()) return false;
    *bytes = row_.substr(offsets_[column.varIndex],
                         offsets_[column.varIndex + 1] - offsets_[column.varIndex]);
    return true;
}

}  // namespace qdprojectdb::engine::jet
