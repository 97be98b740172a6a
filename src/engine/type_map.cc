// The map between declared SQL column types and field type codes, sizes and
// attributes, both ways.
#include <algorithm>
#include <cstdint>
#include <string>

#include "engine/engine.h"
#include "platform/ascii.h"

namespace qdprojectdb::engine {
namespace {

struct TypeName {
    std::string_view name;
    int16_t type;
};

// Declared SQL types by name, after upper-casing, dropping any bracketed
// size and folding runs of blanks. Names from SQLite's documentation, common
// SQL dialects and the Jet SQL synonyms.
constexpr TypeName kTypeNames[] = {
    {"BOOLEAN", kTypeBoolean},
    {"BOOL", kTypeBoolean},
    {"BIT", kTypeBoolean},
    {"YESNO", kTypeBoolean},
    {"LOGICAL", kTypeBoolean},
    {"BYTE", kTypeByte},
    {"TINYINT", kTypeByte},
    {"INTEGER1", kTypeByte},
    {"SMALLINT", kTypeInteger},
    {"SHORT", kTypeInteger},
    {"INT2", kTypeInteger},
    {"INTEGER2", kTypeInteger},
    {"INTEGER", kTypeLong},
    {"INT", kTypeLong},
    {"LONG", kTypeLong},
    {"INT4", kTypeLong},
    {"INTEGER4", kTypeLong},
    {"MEDIUMINT", kTypeLong},
    {"COUNTER", kTypeLong},
    {"CURRENCY", kTypeCurrency},
    {"MONEY", kTypeCurrency},
    {"SINGLE", kTypeSingle},
    {"FLOAT4", kTypeSingle},
    {"IEEESINGLE", kTypeSingle},
    {"REAL", kTypeDouble},
    {"DOUBLE", kTypeDouble},
    {"DOUBLE PRECISION", kTypeDouble},
    {"FLOAT", kTypeDouble},
    {"FLOAT8", kTypeDouble},
    {"IEEEDOUBLE", kTypeDouble},
    {"NUMBER", kTypeDouble},
    {"NUMERIC", kTypeDouble},
    {"DECIMAL", kTypeDouble},
    {"DATE", kTypeDate},
    {"DATETIME", kTypeDate},
    {"TIME", kTypeDate},
    {"TIMESTAMP", kTypeDate},
    {"BINARY", kTypeBinary},
    {"VARBINARY", kTypeBinary},
    {"TEXT", kTypeText},
    {"VARCHAR", kTypeText},
    {"CHAR", kTypeText},
    {"CHARACTER", kTypeText},
    {"NCHAR", kTypeText},
    {"NVARCHAR", kTypeText},
    {"VARYING CHARACTER", kTypeText},
    {"NATIVE CHARACTER", kTypeText},
    {"ALPHANUMERIC", kTypeText},
    {"BLOB", kTypeLongBinary},
    {"LONGBINARY", kTypeLongBinary},
    {"LONGBLOB", kTypeLongBinary},
    {"OLEOBJECT", kTypeLongBinary},
    {"IMAGE", kTypeLongBinary},
    {"GENERAL", kTypeLongBinary},
    {"MEMO", kTypeMemo},
    {"LONGTEXT", kTypeMemo},
    {"LONGCHAR", kTypeMemo},
    {"NOTE", kTypeMemo},
    {"CLOB", kTypeMemo},
    {"NTEXT", kTypeMemo},
    {"GUID", kTypeGuid},
    {"UUID", kTypeGuid},
    {"UNIQUEIDENTIFIER", kTypeGuid},
    {"BIGINT", kTypeBigInt},
    {"INT8", kTypeBigInt},
    {"INTEGER8", kTypeBigInt},
    {"UNSIGNED BIG INT", kTypeBigInt},
};

// Any other name takes the type of the storage class that SQLite gives it
// (its column affinity rules, in their order).
int16_t TypeByAffinity(std::string_view name) {
    auto has = [&](std::string_view part) { return name.find(part) != std::string_view::npos; };
    if (has("INT")) return kTypeLong;
    if (has("CLOB")) return kTypeMemo;
    if (has("CHAR") || has("TEXT")) return kTypeText;
    if (has("BLOB") || name.empty()) return kTypeLongBinary;
    return kTypeDouble;  // REAL affinity, and NUMERIC for every other name
}

}  // namespace

std::string DeclaredTypeOf(const FieldInfo& field) {
    auto sized = [&](const char* name) {
        std::string text = name;
        if (field.size > 0) text += "(" + DecimalText(field.size) + ")";
        return text;
    };
    switch (field.type) {
        case kTypeBoolean:
            return "BOOLEAN";
        case kTypeByte:
            return "BYTE";
        case kTypeInteger:
            return "SMALLINT";
        case kTypeLong:
            return (field.attributes & kAutoIncrField) != 0 ? "COUNTER" : "LONG";
        case kTypeCurrency:
            return "CURRENCY";
        case kTypeSingle:
            return "SINGLE";
        case kTypeDouble:
            return "DOUBLE";
        case kTypeDate:
            return "DATETIME";
        case kTypeBinary:
            return sized("BINARY");
        case kTypeText:
            return sized("TEXT");
        case kTypeLongBinary:
            return "LONGBINARY";
        case kTypeMemo:
            return "LONGTEXT";  // a text column to SQLite too, unlike MEMO
        case kTypeGuid:
            return "GUID";
        case kTypeBigInt:
            return "BIGINT";
        case kTypeDecimal:
            return "DECIMAL";  // a number, as a SQLite copy of the table has it
    }
    return "";  // no declared type: values go through as they are
}

FieldShape ShapeOfDeclaredType(std::string_view declared) {
    std::string name;
    int64_t bracketSize = 0;
    bool inBracket = false;
    bool sizeDone = false;
    for (char c : declared) {
        if (inBracket) {
            if (c >= '0' && c <= '9' && !sizeDone) {
                bracketSize = std::min<int64_t>(bracketSize * 10 + (c - '0'), INT32_MAX);
            } else if (c != ' ') {
                sizeDone = true;  // the size is the first number; a precision's scale is not
            }
            continue;
        }
        if (c == '(') {
            inBracket = true;
        } else if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            if (!name.empty() && name.back() != ' ') name += ' ';
        } else {
            name += platform::UpperAscii(c);
        }
    }
    while (!name.empty() && name.back() == ' ') name.pop_back();

    int16_t type = 0;
    for (const TypeName& entry : kTypeNames) {
        if (entry.name == name) {
            type = entry.type;
            break;
        }
    }
    if (type == 0) type = TypeByAffinity(name);

    FieldShape shape{type, 0, kFixedField};
    switch (type) {
        case kTypeBoolean:
        case kTypeByte:
            shape.size = 1;
            break;
        case kTypeInteger:
            shape.size = 2;
            break;
        case kTypeLong:
        case kTypeSingle:
            shape.size = 4;
            break;
        case kTypeGuid:
            shape.size = 16;
            break;
        case kTypeText:
        case kTypeBinary:
            shape.size = bracketSize > 0 ? static_cast<int32_t>(bracketSize) : 255;
            shape.attributes = kVariableField;
            break;
        case kTypeMemo:
        case kTypeLongBinary:
            shape.attributes = kVariableField;
            break;
        default:  // Currency, Double, Date, BigInt
            shape.size = 8;
            break;
    }
    if (name == "COUNTER") shape.attributes |= kAutoIncrField;
    return shape;
}

}  // namespace qdprojectdb::engine
