// Field types and values of database tables as qdproj shows them.
#include "table_values.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "listing_format.h"

namespace qdproj {

namespace engine = qdprojectdb::engine;

// Gives the engine's type codes and values a text form, once for programs and once for people.
// JsonValue and TableValue both switch on the kind that the value itself reports, not on the type
// of its column, so a null in a numeric column needs no special care from the caller. The
// functions share no state and can be called in any order.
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

bool IsNumericType(int32_t type) {
    // The range relies on DAO's numbering, where Boolean is 1, Double is 7 and the codes between
    // are numeric too; Date, 8, falls just outside. BigInt and Decimal lie beyond it and are named
    // singly.
    return (type >= engine::kTypeBoolean && type <= engine::kTypeDouble) ||
           type == engine::kTypeBigInt || type == engine::kTypeDecimal;
}

std::string JsonValue(const engine::FieldValue& value) {
    switch (value.kind()) {
        case engine::ValueKind::kNull:
            return "null";
        case engine::ValueKind::kBoolean:
            return value.AsBoolean() ? "true" : "false";
        case engine::ValueKind::kInteger:
        case engine::ValueKind::kCurrency:  // four decimals, exact
        case engine::ValueKind::kDecimal:   // every digit, exact
            return value.ToString();
        case engine::ValueKind::kDouble: {
            const double number = value.AsDouble();
            // JSON has no literal for infinity or NaN, so these go out as quoted strings.
            if (!std::isfinite(number)) return JsonString(value.ToString());
            // The shortest form that reads back as the same double.
            char text[32];
            // Seventeen digits bring back every IEEE double, fewer often do: 0.1 stops at 15,
            // while 0.1 + 0.2 runs to 17 and gives 0.30000000000000004. Without a break the
            // 17-digit text stands.
            for (int digits = 15; digits <= 17; ++digits) {
                std::snprintf(text, sizeof text, "%.*g", digits, number);
                if (std::strtod(text, nullptr) == number) break;
            }
            return text;
        }
        case engine::ValueKind::kText:
            return JsonString(value.AsBytes());
        default:  // dates, binary in hex, GUIDs
            return JsonString(value.ToString());
    }
}

std::string TableValue(const engine::FieldValue& value) {
    // Null is settled first, so the kind test below sees only real values.
    if (value.IsNull()) return "(null)";
    return value.kind() == engine::ValueKind::kText ? Printable(value.AsBytes()) : value.ToString();
}

}  // namespace qdproj
