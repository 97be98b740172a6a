// Field types and values of database tables as qdproj shows them.
#include "table_values.h"

#include <charconv>
#include <cmath>
#include <string_view>

namespace qdproj {

namespace engine = qdprojectdb::engine;

// The names are literals and the result is never null, so a caller can print it without a check.
const char* FieldTypeName(int32_t type) {
    switch (type) {
        case engine::kTypeBoolean:
            return "Boolean";
        case engine::kTypeByte:
            return "Byte";
        case engine::kTypeInteger:
            return "Integer";
        case engine::kTypeLong:
            return "Long";
        case engine::kTypeCurrency:
            return "Currency";
        case engine::kTypeSingle:
            return "Single";
        case engine::kTypeDouble:
            return "Double";
        case engine::kTypeDate:
            return "Date";
        case engine::kTypeBinary:
            return "Binary";
        case engine::kTypeText:
            return "Text";
        case engine::kTypeLongBinary:
            return "LongBinary";
        case engine::kTypeMemo:
            return "Memo";
        case engine::kTypeGuid:
            return "GUID";
        case engine::kTypeBigInt:
            return "BigInt";
        case engine::kTypeDecimal:
            return "Decimal";
    }
    return "unknown";
}

// The range test relies on the engine's codes from kTypeBoolean to kTypeDouble forming one run of
// number types, with Boolean and Currency counted among them. BigInt and Decimal are named one by
// one.
bool IsNumericType(int32_t type) {
    return (type >= engine::kTypeBoolean && type <= engine::kTypeDouble) ||
           type == engine::kTypeBigInt || type == engine::kTypeDecimal;
}

// The form follows the kind of the value itself, not the declared type of its field. Each path
// appends one complete JSON value, with its quotes where it needs them.
void AppendJsonValue(const engine::FieldValue& value, Sink* out) {
    switch (value.kind()) {
        case engine::ValueKind::kNull:
            out->Append("null");
            return;
        case engine::ValueKind::kBoolean:
            out->Append(value.AsBoolean() ? "true" : "false");
            return;
        case engine::ValueKind::kInteger: {
            // A 64-bit integer takes at most 20 characters with its sign. to_chars writes no
            // terminator, so the length comes from the pointer it returns.
            char text[24];
            out->Append(std::string_view(
                text, static_cast<size_t>(
                          std::to_chars(text, text + sizeof text, value.AsInteger()).ptr - text)));
            return;
        }
        case engine::ValueKind::kDouble: {
            const double number = value.AsDouble();
            // JSON has no number form for NaN or the infinities, so they leave here as strings.
            // NaN also never equals itself, so the comparison in the loop below could not succeed
            // for it.
            if (std::isnan(number)) {
                out->Append("\"NaN\"");
                return;
            }
            if (std::isinf(number)) {
                out->Append(number > 0 ? "\"Infinity\"" : "\"-Infinity\"");
                return;
            }
            // The fewest of 15, 16 or 17 significant digits that read back
            // as the same double, as printf's %.15g to %.17g write them.
            char text[32];
            size_t length = 0;
            // 0.1 reads back at 15 digits and stops there. The sum 0.1 + 0.2 gives 0.3 at 15 and
            // 16 digits, which is another double, and needs 17: 0.30000000000000004. Since 17
            // digits are enough for every finite double, the last pass leaves a right text.
            for (int digits = 15; digits <= 17; ++digits) {
                const char* end = std::to_chars(text, text + sizeof text, number,
                                                std::chars_format::general, digits)
                                      .ptr;
                length = static_cast<size_t>(end - text);
                double back = 0;
                // Both to_chars and from_chars ignore the locale, so the decimal point is always
                // '.', as JSON requires.
                std::from_chars(text, end, back);
                if (back == number) break;
            }
            out->Append(std::string_view(text, length));
            return;
        }
        case engine::ValueKind::kText:
            AppendJsonString(value.AsBytes(), out);
            return;
        case engine::ValueKind::kBinary:
            // Hex digits need no escaping, so the quotes are written directly around them.
            out->Append('"');
            AppendHex(value.AsBytes(), out);
            out->Append('"');
            return;
        default: {  // currency and decimals exact, dates, GUIDs
            // The text is built in the string that the sink lends, which spares a separate one for
            // each value.
            std::string& text = out->Scratch();
            value.AppendText(&text);
            AppendJsonString(text, out);
            return;
        }
    }
}

// Runs AppendJsonValue over a local string, so both forms give the same text.
std::string JsonValue(const engine::FieldValue& value) {
    std::string text;
    StringSink sink(&text);
    AppendJsonValue(value, &sink);
    return text;
}

void AppendCsvValue(const engine::FieldValue& value, char separator, Sink* out) {
    switch (value.kind()) {
        case engine::ValueKind::kText:
            AppendCsvField(value.AsBytes(), separator, out);
            return;
        case engine::ValueKind::kBinary:
            AppendHex(value.AsBytes(), out);
            return;
        // Null, numbers and dates come here. Their text goes through AppendCsvField too, because
        // the separator is the caller's choice and might occur in it.
        default: {
            std::string& text = out->Scratch();
            value.AppendText(&text);
            AppendCsvField(text, separator, out);
            return;
        }
    }
}

std::string TableValue(const engine::FieldValue& value, size_t width) {
    switch (value.kind()) {
        case engine::ValueKind::kNull:
            return "(null)";
        case engine::ValueKind::kText:
            return PrintableCut(value.AsBytes(), width);
        case engine::ValueKind::kBinary: {
            // Two digits a byte: no more bytes than the width shows.
            const std::string_view bytes = value.AsBytes();
            // width / 2 + 1 bytes give more digits than width, so PrintableCut still sees that it
            // has to cut. With width 10, six bytes become 12 digits, while a value of five bytes
            // fits whole. The dots stand for bytes that were never turned into hex.
            return PrintableCut(Hex(width == 0 ? bytes : bytes.substr(0, width / 2 + 1)) +
                                    (width != 0 && bytes.size() > width / 2 + 1 ? "..." : ""),
                                width);
        }
        default:
            return PrintableCut(value.ToString(), width);
    }
}

}  // namespace qdproj
