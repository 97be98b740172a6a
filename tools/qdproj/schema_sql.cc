#include "schema_sql.h"

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "text_escape.h"

namespace qdproj {
namespace {

namespace engine = qdprojectdb::engine;

std::string Lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

bool StartsNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && Lower(text.substr(0, prefix.size())) == prefix;
}

// Whether a declared type from a SQLite file can be written back as it
// stands: words, and at most one bracket of numbers ("NUMERIC(18, 4)").
// Anything else (a quoted type name, a comment) is written as the type the
// field reads as, so no text of the file becomes SQL of its own.
bool PlainDeclaredType(std::string_view declared) {
    if (declared.empty()) return false;
    bool inBracket = false;
    bool bracketDone = false;
    for (char c : declared) {
        const bool word = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ' ';
        const bool digit = c >= '0' && c <= '9';
        if (c == '(' && !inBracket && !bracketDone) {
            inBracket = true;
        } else if (c == ')' && inBracket) {
            inBracket = false;
            bracketDone = true;
        } else if (inBracket ? !(digit || c == ',' || c == ' ' || c == '+' || c == '-')
                             : !(word || digit) || bracketDone) {
            return false;
        }
    }
    return !inBracket;
}

// The declared type that the library reads back as the field's type, size,
// precision and scale.
std::string DeclaredType(const engine::FieldSchema& field) {
    if (PlainDeclaredType(field.declaredType)) return field.declaredType;
    auto sized = [&](const char* name) {
        return std::string(name) + (field.size > 0 ? "(" + std::to_string(field.size) + ")" : "");
    };
    switch (field.type) {
        case engine::kTypeBoolean:
            return "BOOLEAN";
        case engine::kTypeByte:
            return "BYTE";
        case engine::kTypeInteger:
            return "SMALLINT";
        case engine::kTypeLong:
            return field.autoNumber ? "COUNTER" : "LONG";
        case engine::kTypeCurrency:
            return "CURRENCY";
        case engine::kTypeSingle:
            return "SINGLE";
        case engine::kTypeDouble:
            return "DOUBLE";
        case engine::kTypeDate:
            return "DATETIME";
        case engine::kTypeBinary:
            return sized("BINARY");
        case engine::kTypeText:
            return sized("TEXT");
        case engine::kTypeLongBinary:
            return "LONGBINARY";
        case engine::kTypeMemo:
            return "LONGTEXT";
        case engine::kTypeGuid:
            return "GUID";
        case engine::kTypeBigInt:
            return "BIGINT";
        case engine::kTypeDecimal:
            return "DECIMAL(" + std::to_string(field.precision) + "," +
                   std::to_string(field.scale) + ")";
    }
    return "";  // a type this reader does not know: no declared type
}

// Whether a default is a literal that can be written as it stands: a
// number, a string, NULL, TRUE, FALSE or one of the CURRENT_ values. Other
// defaults are left out (with a comment), since an expression of the file
// is not checked here.
bool LiteralDefault(std::string_view text) {
    static const char* const kWords[] = {"null",         "true",         "false",
                                         "current_time", "current_date", "current_timestamp"};
    for (const char* word : kWords) {
        if (Lower(text) == word) return true;
    }
    if (text.size() >= 2 && text.front() == '\'' && text.back() == '\'') {
        for (size_t i = 1; i + 1 < text.size(); ++i) {
            if (text[i] != '\'') continue;
            if (i + 2 >= text.size() || text[i + 1] != '\'') return false;
            ++i;  // a doubled quote
        }
        return true;
    }
    size_t i = (!text.empty() && (text[0] == '-' || text[0] == '+')) ? 1 : 0;
    if (i >= text.size()) return false;
    bool digits = false;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c >= '0' && c <= '9') {
            digits = true;
        } else if (c != '.' && c != 'e' && c != 'E' && c != '+' && c != '-') {
            return false;
        }
    }
    return digits;
}

// The one field of a primary key on an autonumber Long: SQLite's own
// INTEGER PRIMARY KEY AUTOINCREMENT, which numbers rows as the field did.
const engine::FieldSchema* RowIdKey(const engine::TableSchema& table,
                                    const engine::IndexSchema** key) {
    for (const engine::IndexSchema& index : table.indexes) {
        if (!index.primary) continue;
        *key = &index;
        if (index.fields.size() != 1 || index.fields[0].descending) return nullptr;
        for (const engine::FieldSchema& field : table.fields) {
            if (field.name == index.fields[0].name && field.autoNumber &&
                field.type == engine::kTypeLong) {
                return &field;
            }
        }
        return nullptr;
    }
    return nullptr;
}

std::string KeyList(const engine::IndexSchema& index) {
    std::string out = "(";
    for (size_t i = 0; i < index.fields.size(); ++i) {
        if (i != 0) out += ", ";
        out += SqlIdentifier(index.fields[i].name);
        if (index.fields[i].descending) out += " DESC";
    }
    return out + ")";
}

// Whether an index is one of SQLite's own for a UNIQUE constraint.
bool ConstraintIndex(const engine::IndexSchema& index) {
    return StartsNoCase(index.name, "sqlite_autoindex_");
}

}  // namespace

std::string SqlIdentifier(std::string_view name) {
    std::string quoted = "\"";
    for (char c : name) {
        quoted += c;
        if (c == '"') quoted += '"';
    }
    return quoted + "\"";
}

std::string SchemaSql(const std::vector<engine::TableSchema>& tables) {
    std::set<std::string> taken;  // names of tables and indexes, as SQLite compares them
    for (const engine::TableSchema& table : tables) taken.insert(Lower(table.name));
    std::string sql;
    for (const engine::TableSchema& table : tables) {
        const engine::IndexSchema* key = nullptr;
        const engine::FieldSchema* rowIdKey = RowIdKey(table, &key);
        std::vector<std::string> lines;
        std::vector<std::string> notes;
        for (const engine::FieldSchema& field : table.fields) {
            std::string line = "  " + SqlIdentifier(field.name);
            if (&field == rowIdKey) {
                line += " INTEGER PRIMARY KEY AUTOINCREMENT";
            } else if (const std::string type = DeclaredType(field); !type.empty()) {
                line += " " + type;
            }
            if (field.required && &field != rowIdKey) line += " NOT NULL";
            if (field.hasDefault) {
                if (LiteralDefault(field.defaultValue)) {
                    line += " DEFAULT " + field.defaultValue;
                } else {
                    notes.push_back("-- " + Printable(table.name) + "." + Printable(field.name) +
                                    ": default left out: " + Printable(field.defaultValue) + "\n");
                }
            }
            lines.push_back(std::move(line));
        }
        if (key != nullptr && rowIdKey == nullptr && !key->fields.empty()) {
            lines.push_back("  PRIMARY KEY " + KeyList(*key));
        }
        for (const engine::IndexSchema& index : table.indexes) {
            if (!index.primary && index.unique && ConstraintIndex(index) && !index.fields.empty()) {
                lines.push_back("  UNIQUE " + KeyList(index));
            }
        }
        sql += "CREATE TABLE " + SqlIdentifier(table.name) + " (\n";
        for (size_t i = 0; i < lines.size(); ++i) {
            sql += lines[i] + (i + 1 < lines.size() ? ",\n" : "\n");
        }
        sql += ");\n";
        for (const std::string& note : notes) sql += note;

        for (const engine::IndexSchema& index : table.indexes) {
            if (index.primary || (index.unique && ConstraintIndex(index))) continue;
            bool keyed = !index.fields.empty();
            for (const engine::IndexFieldSchema& field : index.fields) {
                keyed = keyed && !field.name.empty();
            }
            if (!keyed) {
                sql += "-- " + Printable(table.name) + ": index " + Printable(index.name) +
                       " on expressions left out\n";
                continue;
            }
            std::string name = index.name;
            if (taken.count(Lower(name)) != 0 || StartsNoCase(name, "sqlite_") || name.empty()) {
                const std::string base = table.name + "_" + index.name;
                name = base;
                for (int n = 2; taken.count(Lower(name)) != 0; ++n) {
                    name = base + "_" + std::to_string(n);
                }
            }
            taken.insert(Lower(name));
            sql += std::string("CREATE ") + (index.unique ? "UNIQUE " : "") + "INDEX " +
                   SqlIdentifier(name) + " ON " + SqlIdentifier(table.name) + " " + KeyList(index);
            // Rows whose key is all null have no entry: a partial index.
            if (index.ignoreNulls) {
                sql += " WHERE ";
                for (size_t i = 0; i < index.fields.size(); ++i) {
                    if (i != 0) sql += " OR ";
                    sql += SqlIdentifier(index.fields[i].name) + " IS NOT NULL";
                }
            }
            sql += ";\n";
        }
    }
    return sql;
}

}  // namespace qdproj
