/*
 * Turns a host's field value into the value a Jet column stores, or refuses it with an error
 * naming the column. ToWriteValue settles nulls, text, binary data and GUIDs by column type, and
 * sends what remains through a shared numeric path. There text is parsed to an integer, double or
 * 128-bit decimal, and Boolean and numeric columns get a last conversion. The helpers keep no
 * state between calls and report failure by returning false, which ToWriteValue and WideText turn
 * into an exception.
 */
#include "engine/jet/write_values.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

#include "engine/engine.h"
#include "platform/codepage.h"

namespace qdprojectdb::engine::jet {
namespace {

// Well-formed UTF-8 as UTF-16; false for anything else.
bool Utf8ToWide(std::string_view text, std::u16string* out) {
    out->clear();
    for (size_t i = 0; i < text.size();) {
        // Lead bytes 0x80 to 0xC1 get length 0: they are continuation bytes or could only start an
        // overlong two-byte form.
        const auto lead = static_cast<unsigned char>(text[i]);
        size_t length = lead < 0x80    ? 1
                        : lead >= 0xF0 ? 4
                        : lead >= 0xE0 ? 3
                        : lead >= 0xC2 ? 2
                                       : 0;
        if (length == 0 || lead > 0xF4 || i + length > text.size()) return false;
        // The mask keeps the lead byte's payload bits: 0x1F, 0x0F or 0x07 for lengths 2, 3 and 4.
        // For E2 82 AC, c goes from 2 to 0x82 to 0x20AC.
        uint32_t c = length == 1 ? lead : lead & (0x7F >> length);
        for (size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            c = (c << 6) | (next & 0x3F);
        }
        // Indexed by sequence length, the least code point that needs that many bytes. E0 80 80
        // decodes to 0, below 0x800, and is rejected as overlong.
        const uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (c < smallest[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
        // UTF-16 needs a surrogate pair here: U+1F600 leaves 0xF600 after the subtraction, giving
        // D83D and DE00.
        if (c >= 0x10000) {
            out->push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
            out->push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
        } else {
            out->push_back(static_cast<char16_t>(c));
        }
        i += length;
    }
    return true;
}

[[noreturn]] void Refuse(const Column& column, const std::string& why) {
    ThrowRefusal(kEngineError, "field \"" + HostName(column.name) + "\": " + why);
}

// Plain decimal text ("-12.50", "7", ".5") as a decimal value; false for
// any other text (exponents among them) or more than 38 digits.
bool ParseDecimal(std::string_view text, WriteValue* value) {
    bool negative = false;
    size_t i = 0;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    uint64_t high = 0;
    uint64_t low = 0;
    int32_t scale = 0;
    bool point = false;
    bool digits = false;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '.' && !point) {
            point = true;
            continue;
        }
        if (c < '0' || c > '9') return false;
        digits = true;
        // magnitude = magnitude * 10 + digit, in 128 bits of two halves
        const uint64_t a = (low & 0xFFFFFFFFu) * 10u + static_cast<uint64_t>(c - '0');
        const uint64_t b = (low >> 32) * 10u + (a >> 32);
        const uint64_t carry = b >> 32;
        // Tested before multiplying, since unsigned overflow would wrap silently.
        if (high > (UINT64_MAX - carry) / 10u) return false;  // past 128 bits
        high = high * 10u + carry;
        low = (b << 32) | (a & 0xFFFFFFFFu);
        // The point is not stored, only counted past: "-12.50" becomes negative, magnitude 1250,
        // scale 2.
        if (point) ++scale;
    }
    // A lone sign or point, or empty text, gets this far without a digit.
    if (!digits) return false;
    *value = WriteValue::Decimal(negative, high, low, scale);
    return true;
}

// Text as a number, as a numeric column takes it: a plain whole number as
// an integer, other decimal text as the nearest double (through FieldValue,
// whatever the C library's decimal point), and the C library's forms with
// an exponent.
bool ParseNumber(const std::string& text, WriteValue* value) {
    WriteValue decimal;
    if (!ParseDecimal(text, &decimal)) {
        char* end = nullptr;
        const double number = std::strtod(text.c_str(), &end);
        // strtod must have consumed the whole text, so "1e3" passes and "1e3x" does not. Empty
        // text needs its own test because end then equals the start.
        if (text.empty() || end != text.c_str() + text.size()) return false;
        *value = WriteValue::Double(number);
        return true;
    }
    // Scale counts written digits, not value: "5" becomes an integer, "5.0" a double. Magnitudes
    // above INT64_MAX also become doubles, which keeps the cast and the negation in range.
    if (decimal.scale == 0 && decimal.high == 0 && decimal.low <= INT64_MAX) {
        const auto n = static_cast<int64_t>(decimal.low);
        *value = WriteValue::Integer(decimal.negative ? -n : n);
        return true;
    }
    FieldValue exact;
    exact.SetDecimal(decimal.negative, decimal.high, decimal.low, decimal.scale);
    *value = WriteValue::Double(exact.AsDouble());
    return true;
}

// The shortest decimal text that reads back as number, with '.' for the
// decimal point.
std::string ShortestText(double number) {
    char text[64];
    // Seventeen significant digits are enough to tell any two doubles apart, so a finite number
    // has matched by the last pass.
    for (int digits = 1; digits <= 17; ++digits) {
        std::snprintf(text, sizeof text, "%.*g", digits, number);
        if (std::strtod(text, nullptr) == number) break;
    }
    std::string out(text);
    // Done after the loop, because strtod has to see the same locale's decimal point that snprintf
    // wrote.
    for (char& c : out) {
        const bool kept = (c >= '0' && c <= '9') || c == '-' || c == '+' || c == 'e' || c == 'E';
        if (!kept) c = '.';  // the C library's decimal point, whatever the locale
    }
    return out;
}

WriteValue WideText(const Column& column, const std::string& text) {
    std::u16string wide;
    if (!HostTextToWide(text, &wide))
        Refuse(column, "the text is not valid in the host's code page");
    return WriteValue::Text(std::move(wide));
}

}  // namespace

bool HostTextToWide(std::string_view text, std::u16string* out) {
    const int32_t codePage = platform::MultibyteCodePage();
    // Code page 0 selects the strict UTF-8 decoder above.
    const bool read =
        codePage != 0 ? platform::MultibyteToWide(codePage, text, out) : Utf8ToWide(text, out);
    if (!read) return false;
    // Converting back catches bytes the platform's conversion accepted but changed. On false, out
    // may still hold partial or altered text, so callers must not use it.
    std::string back;
    platform::WideToHostText(*out, &back);
    return back == text;
}

WriteValue ToWriteValue(const Column& column, const FieldValue& value) {
    const ValueKind kind = value.kind();
    // Null is passed on for every column type; whether the column allows it is not checked here.
    if (kind == ValueKind::kNull) return WriteValue::Null();
    switch (column.type) {
        case kColumnText:
        case kColumnMemo:
            return WideText(column, kind == ValueKind::kText ? value.AsBytes() : value.ToString());
        case kColumnBinary:
        case kColumnOle:
            if (kind == ValueKind::kText || kind == ValueKind::kBinary ||
                kind == ValueKind::kGuid) {
                return WriteValue::Binary(value.AsBytes());
            }
            // Refuse does not return, so control cannot run on into the GUID case.
            Refuse(column, "binary data is needed");
        case kColumnGuid: {
            std::string bytes = value.AsBytes();
            // For text, bytes is replaced by the parsed GUID; GUID and binary values keep the
            // bytes they came with.
            if (kind == ValueKind::kText && !ParseGuidText(value.AsBytes(), &bytes)) {
                Refuse(column, "the text is no GUID");
            }
            if (kind != ValueKind::kText && kind != ValueKind::kGuid &&
                kind != ValueKind::kBinary) {
                Refuse(column, "a GUID is needed");
            }
            return WriteValue::Guid(std::move(bytes));
        }
        case kColumnDate:
            if (kind == ValueKind::kText) {
                double days = 0.0;
                if (!ParseDateText(value.AsBytes(), &days)) Refuse(column, "the text is no date");
                return WriteValue::Date(days);
            }
            // Dates given as numbers or date values join the numeric path below.
            break;
        default:
            break;
    }
    // A number or a Boolean column.
    WriteValue number;
    // The result follows the kind of the incoming value, so an integer bound for a date column
    // leaves here still an integer.
    switch (kind) {
        case ValueKind::kBoolean:
        case ValueKind::kInteger:
            number = WriteValue::Integer(value.AsInteger());
            break;
        case ValueKind::kCurrency:
            number = WriteValue::Currency(value.AsCurrencyUnits());
            break;
        case ValueKind::kDouble:
            number = WriteValue::Double(value.AsDouble());
            break;
        case ValueKind::kDate:
            number = WriteValue::Date(value.AsDouble());
            break;
        case ValueKind::kDecimal:
            if (!ParseDecimal(value.AsBytes(), &number))
                Refuse(column, "the decimal is unreadable");
            break;
        case ValueKind::kText:
            // Other spellings fall through to the number parser, so "1" gives true, "0" false and
            // "yes" is refused.
            if (column.type == kColumnBoolean) {
                const std::string& text = value.AsBytes();
                if (text == "True" || text == "true" || text == "TRUE")
                    return WriteValue::Boolean(true);
                if (text == "False" || text == "false" || text == "FALSE") {
                    return WriteValue::Boolean(false);
                }
            }
            // A numeric column keeps the exact digits and so takes no exponent: "1e3" is refused
            // there, while other columns get the double 1000.
            if (column.type == kColumnNumeric ? !ParseDecimal(value.AsBytes(), &number)
                                              : !ParseNumber(value.AsBytes(), &number)) {
                Refuse(column, "the text is no number");
            }
            break;
        default:
            Refuse(column, "a number is needed");
    }
    if (column.type == kColumnBoolean) {
        // Which member holds the value depends on the kind. A decimal's scale and sign do not
        // matter: 0.00 is false.
        const bool set = number.kind == ValueKind::kDecimal ? (number.high | number.low) != 0
                         : number.kind == ValueKind::kDouble || number.kind == ValueKind::kDate
                             ? number.real != 0.0
                             : number.integer != 0;
        return WriteValue::Boolean(set);
    }
    // Text and decimal values are already decimals by now. Going through the shortest text stores
    // 0.1 as magnitude 1, scale 1, not as the long binary expansion of the double.
    if (column.type == kColumnNumeric &&
        (number.kind == ValueKind::kDouble || number.kind == ValueKind::kDate)) {
        // A double as the shortest decimal text that reads back as it.
        if (!std::isfinite(number.real) || !ParseDecimal(ShortestText(number.real), &number)) {
            Refuse(column, "the number has no plain decimal form");
        }
    }
    return number;
}

}  // namespace qdprojectdb::engine::jet
