// Commands on database files: table prints the fields and rows of a table,
// tables lists the tables, schema the fields and indexes of every table. A bare file
// name that names no file of the current folder lies in the project
// database folder, as the library's table objects take it; any other name
// is used as it stands.
#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "qdprojectdb/qdprojectdb.h"
#include "qdprojectdb/qdprojectdb.hpp"

#include "commands.h"
#include "host_files.h"
#include "listing_format.h"
#include "schema_sql.h"
#include "table_values.h"
#include "text_escape.h"

namespace qdproj {
namespace {

namespace engine = qdprojectdb::engine;

// Counted in characters as Width counts them, with the three dots included: a value of 41
// characters prints as its first 37 and "...". Cut applies it to the cells of the printed table;
// CSV and JSON values keep their full length.
constexpr size_t kWidestColumn = 40;  // longer values are cut in the table

// "/srv/db.mdb", "\\server\share\db.mdb" and "C:\db.mdb" stand as they are.
bool IsAbsolute(const std::string& path) {
    // One leading slash of either kind is enough, so a path rooted on the current drive counts as
    // absolute too.
    if (!path.empty() && (path[0] == '/' || path[0] == '\\')) return true;
    // The length is tested first so that the three characters looked at exist. "C:" is too short,
    // and "C:db.mdb" fails at its third character; both are treated as relative names.
    const bool drive = path.size() >= 3 &&
                       ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
    return drive && path[1] == ':' && (path[2] == '\\' || path[2] == '/');
}

// Whether the name a command was given is one for the project database
// folder: a bare name, which names no file of the current folder. Names a
// person gives on a command line are meant where they stand otherwise.
bool InProjectDatabaseFolder(const std::string& file) {
    if (IsAbsolute(file) || file.find_first_of("/\\") != std::string::npos) return false;
    std::error_code code;
    return !std::filesystem::exists(file, code);
}

// Engine errors arrive as exceptions with two numbers, not as a result code of a ResultSource, so
// they are put into words here and go out through ReportHostFailure, whose status the command
// returns.
int ReportEngineFailure(const char* call, const engine::EngineException& error) {
    return ReportHostFailure(std::string(call) + ": engine error " +
                             std::to_string(error.libraryError()) + "/" +
                             std::to_string(error.engineCode()) + ": " + error.what());
}

// The password a command was given with --password; empty without one.
std::string PasswordOf(const Invocation& call) {
    // An option given with empty text and one not given come out alike, so callers test for empty
    // text alone.
    const std::string* password = call.Value("--password");
    return password != nullptr ? *password : std::string();
}

// A connection to the database file that a command names. The connection of
// the table objects opens a relative name without a password; with one, the
// same file is opened through OpenDatabase, which hands it to the engine.
int Connect(const std::string& file, const std::string& password,
            std::unique_ptr<QDDatabase>* connection) {
    const bool inFolder = InProjectDatabaseFolder(file);
    if (!inFolder || !password.empty()) {
        *connection = std::make_unique<QDDatabase>();
        const std::string path = inFolder ? (*connection)->GetDllPath() + file : file;
        int32_t result = (*connection)->OpenDatabase(path.c_str(), password.c_str());
        if (result != DBERR_NONE) {
            return ReportFailure("QDDatabase::OpenDatabase", result, ResultSource::kProject);
        }
        return kExitOk;
    }
    auto snapshot = std::make_unique<QDDatabaseSnp>();
    int32_t result = snapshot->Open(file.c_str());
    if (result != DBERR_NONE) {
        return ReportFailure("QDDatabaseSnp::Open", result, ResultSource::kProject);
    }
    *connection = std::move(snapshot);
    return kExitOk;
}

// Called before the lists are printed, so a failed close gives an error and no list. Paths that
// leave early skip it and leave the connection to its unique_ptr.
int Disconnect(QDDatabase* connection) {
    int32_t result = connection->CloseDatabase();
    if (result != DBERR_NONE) {
        return ReportFailure("QDDatabase::CloseDatabase", result, ResultSource::kProject);
    }
    return kExitOk;
}

// A table opened as a read-only snapshot with its field descriptions, by
// the one-call table object for a relative file without a password and by
// its parts otherwise.
class OpenedTable {
public:
    int Open(const std::string& file, const std::string& table, const std::string& password) {
        if (InProjectDatabaseFolder(file) && password.empty()) {
            tableObject_ = std::make_unique<QDDatabaseSnpTable>();
            int32_t result = tableObject_->InitDatabaseSnpTable(file.c_str(), table.c_str());
            if (result != DBERR_NONE) {
                return ReportFailure("QDDatabaseSnpTable::InitDatabaseSnpTable", result,
                                     ResultSource::kProject);
            }
            record_ = tableObject_->record;
            return kExitOk;
        }
        if (int status = Connect(file, password, &connection_); status != kExitOk) return status;
        ownRecord_ = std::make_unique<QDDatabaseRecordSnp>();
        int32_t result = ownRecord_->OpenTable(connection_.get(), table.c_str());
        if (result != DBERR_NONE) {
            return ReportFailure("QDDatabaseRecordSnp::OpenTable", result, ResultSource::kProject);
        }
        record_ = ownRecord_.get();
        return kExitOk;
    }

    // record_ is null until Open has succeeded and is not checked here.
    const QDFieldInformation& fields() const { return record_->fieldInformation; }
    // Not const, although the method is: reading the rows moves the position of the recordset, so
    // a table can be walked by one reader at a time.
    engine::Recordset& rows() const { return *record_->recordset; }

private:
    // Set for a relative file without a password; connection_ and ownRecord_ then stay null.
    // Otherwise it is the other way round.
    std::unique_ptr<QDDatabaseSnpTable> tableObject_;
    // The recordset goes before the connection it reads from.
    std::unique_ptr<QDDatabase> connection_;
    // Has to be declared after connection_: members are destroyed in reverse order, and with the
    // two swapped the connection would go first.
    std::unique_ptr<QDDatabaseRecordSnp> ownRecord_;
    QDDatabaseRecordSnp* record_ = nullptr;
};

// A null name becomes empty text, because a std::string must not be built from a null pointer. The
// caller keeps i below fieldCount.
std::string FieldName(const QDFieldInformation& fields, int32_t i) {
    return fields.fieldNames[i] != nullptr ? fields.fieldNames[i] : "";
}

// Characters, counting a UTF-8 sequence as one.
size_t Width(const std::string& text) {
    // Counts the bytes that do not have the form 10xxxxxx, which are the first bytes of sequences:
    // "é", stored as c3 a9, counts as one. Wide and combining characters count as one each,
    // whatever room a terminal gives them.
    return static_cast<size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xc0) != 0x80;
    }));
}

std::string Pad(const std::string& text, size_t width, bool right) {
    // The comparison guards the subtraction: both sides are unsigned, and a text wider than the
    // column would wrap to a huge number of blanks. The field width of printf is no substitute,
    // since it counts bytes.
    const std::string blanks(width > Width(text) ? width - Width(text) : 0, ' ');
    return right ? blanks + text : text + blanks;
}

// Prints the table for people: names and types over aligned columns (left
// out without a header), then the count of rows.
void PrintTable(const std::vector<std::string>& names, const std::vector<int32_t>& types,
                const std::vector<std::vector<std::string>>& rows, bool header) {
    const size_t count = names.size();
    std::vector<size_t> widths(count);
    for (size_t i = 0; i < count; ++i) {
        if (header) widths[i] = std::max(Width(names[i]), Width(FieldTypeName(types[i])));
        for (const auto& row : rows) widths[i] = std::max(widths[i], Width(row[i]));
    }
    auto printLine = [&](auto cell) {
        std::string line;
        for (size_t i = 0; i < count; ++i) {
            line += (i == 0 ? "" : "  ") + cell(i);
        }
        while (!line.empty() && line.back() == ' ') line.pop_back();
        line += '\n';
        std::fwrite(line.data(), 1, line.size(), stdout);
    };
    if (header) {
        printLine([&](size_t i) { return Pad(names[i], widths[i], false); });
        printLine([&](size_t i) { return Pad(FieldTypeName(types[i]), widths[i], false); });
        printLine([&](size_t i) { return std::string(widths[i], '-'); });
    }
    for (const auto& row : rows) {
        printLine([&](size_t i) { return Pad(row[i], widths[i], IsNumericType(types[i])); });
    }
    std::printf("%zu %s\n", rows.size(), rows.size() == 1 ? "row" : "rows");
}

// How table prints, from its options.
struct TableForm {
    bool csv = false;
    bool json = false;
    bool header = true;
    char separator = ',';
    bool rowObjects = false;
    size_t maxWidth = kWidestColumn;
};

// The form the options ask for; on a wrong one reports it and returns
// kExitUsage.
int ReadTableForm(const Invocation& call, TableForm* form) {
    form->csv = call.Has("--csv");
    form->json = call.Has("--json");
    if (form->csv && form->json) {
        return ReportUsage(call.command, "--csv and --json exclude each other");
    }
    if (call.Has("--header") && call.Has("--no-header")) {
        return ReportUsage(call.command, "--header and --no-header exclude each other");
    }
    form->header = !call.Has("--no-header");
    if (!form->header && form->json) return ReportUsage(call.command, "JSON has no header line");
    if (const std::string* separator = call.Value("--separator")) {
        if (!form->csv) return ReportUsage(call.command, "--separator is for --csv");
        const std::string& text = *separator;
        if (text == "\\t" || text == "tab") {
            form->separator = '\t';
        } else if (text.size() == 1 && text.find_first_of("\"\r\n") == std::string::npos) {
            form->separator = text[0];
        } else {
            return ReportUsage(
                call.command,
                "--separator is one byte other than a quote or a line break, not '" + text + "'");
        }
    }
    if (const std::string* rows = call.Value("--json-rows")) {
        if (!form->json) return ReportUsage(call.command, "--json-rows is for --json");
        if (*rows != "objects" && *rows != "arrays") {
            return ReportUsage(call.command,
                               "--json-rows is objects or arrays, not '" + *rows + "'");
        }
        form->rowObjects = *rows == "objects";
    }
    if (const std::string* width = call.Value("--max-width")) {
        uint32_t value = 0;
        if (form->csv || form->json)
            return ReportUsage(call.command, "--max-width is for the table");
        if (!ParseUnsigned(*width, UINT32_MAX, &value) || (value != 0 && value < 4)) {
            return ReportUsage(call.command,
                               "--max-width is 0 or a number from 4 on, not '" + *width + "'");
        }
        form->maxWidth = value;
    }
    return kExitOk;
}

}  // namespace

int RunTable(const Invocation& call) {
    TableForm form;
    if (int status = ReadTableForm(call, &form); status != kExitOk) return status;
    const bool csv = form.csv;
    const bool json = form.json;
    const std::string& file = call.args[0];
    const std::string& tableName = call.args[1];

    OpenedTable table;
    if (int status = table.Open(file, tableName, PasswordOf(call)); status != kExitOk) {
        return status;
    }
    const QDFieldInformation& fields = table.fields();
    const int32_t count = fields.fieldCount;
    std::vector<std::string> names;
    std::vector<int32_t> types;
    for (int32_t i = 0; i < count; ++i) {
        names.push_back(FieldName(fields, i));
        types.push_back(fields.fieldTypes[i]);
    }

    // CSV and JSON go out value by value through one buffer, so that no
    // value is escaped whole in memory; the table waits for its widths.
    StreamSink out(stdout);
    if (csv && form.header) {
        for (int32_t i = 0; i < count; ++i) {
            if (i != 0) out.Append(form.separator);
            AppendCsvField(names[i], form.separator, &out);
        }
        out.Append('\n');
    } else if (json) {
        out.Append("{\"table\": ");
        AppendJsonString(tableName, &out);
        out.Append(", \"fields\": [");
        for (int32_t i = 0; i < count; ++i) {
            out.Append(i == 0 ? "{\"name\": " : ", {\"name\": ");
            AppendJsonString(names[i], &out);
            out.Append(", \"type\": " + std::to_string(types[i]) + ", \"typeName\": \"" +
                       FieldTypeName(types[i]) + "\"}");
        }
        out.Append("],\n \"rows\": [");
    }

    std::vector<std::vector<std::string>> rows;
    size_t rowCount = 0;
    const char* step = "Recordset::IsEOF";
    try {
        engine::Recordset& recordset = table.rows();
        engine::FieldValue value;
        for (; !recordset.IsEOF(); ++rowCount) {
            // Only the table for people keeps its rows, for their widths.
            std::vector<std::string>* cells = nullptr;
            if (!csv && !json) {
                cells = &rows.emplace_back();
                cells->reserve(static_cast<size_t>(count));
            }
            if (json) out.Append(rowCount == 0 ? "\n  " : ",\n  ");
            if (json) out.Append(form.rowObjects ? '{' : '[');
            step = "Recordset::GetFieldValue";
            for (int32_t i = 0; i < count; ++i) {
                recordset.GetFieldValue(i, &value);
                if (csv) {
                    if (i != 0) out.Append(form.separator);
                    AppendCsvValue(value, form.separator, &out);
                } else if (json) {
                    if (i != 0) out.Append(", ");
                    if (form.rowObjects) {
                        AppendJsonString(names[i], &out);
                        out.Append(": ");
                    }
                    AppendJsonValue(value, &out);
                } else {
                    cells->push_back(TableValue(value, form.maxWidth));
                }
            }
            if (csv) out.Append('\n');
            if (json) out.Append(form.rowObjects ? '}' : ']');
            step = "Recordset::MoveNext";
            recordset.MoveNext();
            step = "Recordset::IsEOF";
        }
    } catch (const engine::EngineException& error) {
        if (json) out.Append('\n');
        out.Flush();
        return ReportEngineFailure(step, error);
    }
    if (json) out.Append(rowCount == 0 ? "]}\n" : "\n ]}\n");
    out.Flush();
    if (!csv && !json) {
        std::vector<std::string> shownNames;
        for (const std::string& name : names) shownNames.push_back(Printable(name));
        PrintTable(shownNames, types, rows, form.header);
    }
    return kExitOk;
}

// The list is gathered whole, the connection closed and only then is anything printed, so a
// failure halfway leaves no partial list on stdout.
int RunTables(const Invocation& call) {
    std::unique_ptr<QDDatabase> connection;
    if (int status = Connect(call.args[0], PasswordOf(call), &connection); status != kExitOk) {
        return status;
    }
    std::vector<engine::TableDefInfo> tables;
    const char* step = "Database::GetTableDefCount";
    try {
        engine::Database& database = *connection->GetDatabase();
        const int count = database.GetTableDefCount();
        step = "Database::GetTableDefInfo";
        for (int i = 0; i < count; ++i) {
            engine::TableDefInfo info;
            database.GetTableDefInfo(i, &info);
            tables.push_back(info);
        }
    } catch (const engine::EngineException& error) {
        return ReportEngineFailure(step, error);
    }
    if (int status = Disconnect(connection.get()); status != kExitOk) return status;

    for (const engine::TableDefInfo& info : tables) {
        // Compared with the whole mask: were it made of several bits, a table with just some of
        // them would not count as the engine's own.
        const bool system = (info.attributes & engine::kSystemObject) == engine::kSystemObject;
        std::printf("%s%s\n", Printable(info.name).c_str(), system ? "  (engine's own)" : "");
    }
    // The engine's own tables are in this count, while schema leaves them out, so the two commands
    // can give different totals for one file.
    std::printf("%zu %s\n", tables.size(), tables.size() == 1 ? "table" : "tables");
    return kExitOk;
}

// A field's line of the schema for people after its name, type and size:
// precision and scale, then what the definition says of it.
std::string FieldNotes(const engine::FieldSchema& field) {
    std::string notes;
    if (field.precision != 0 || field.scale != 0) {
        notes += "  (" + std::to_string(field.precision) + "," + std::to_string(field.scale) + ")";
    }
    if (field.autoNumber) notes += "  autonumber";
    if (field.required) notes += "  required";
    if (field.hasDefault) notes += "  default " + Printable(field.defaultValue);
    return notes;
}

// An index's line: name, key fields in order, and its flags.
std::string IndexLine(const engine::IndexSchema& index) {
    std::string line =
        "  index " + (index.name.empty() ? std::string("(row id)") : Printable(index.name)) + " (";
    for (size_t i = 0; i < index.fields.size(); ++i) {
        if (i != 0) line += ", ";
        line += Printable(index.fields[i].name);
        if (index.fields[i].descending) line += " desc";
    }
    line += ")";
    if (index.primary) line += "  primary";
    if (index.unique) line += "  unique";
    if (index.required) line += "  required";
    if (index.ignoreNulls) line += "  ignore-nulls";
    return line + "\n";
}

void PrintSchema(const engine::TableSchema& table) {
    std::string text = Printable(table.name) + "\n";
    std::vector<std::string> names;
    std::vector<std::string> sizes;
    size_t nameWidth = 0;
    size_t typeWidth = 0;
    size_t sizeWidth = 0;
    for (const engine::FieldSchema& field : table.fields) {
        names.push_back(Printable(field.name));
        sizes.push_back(std::to_string(field.size));
        nameWidth = std::max(nameWidth, Width(names.back()));
        typeWidth = std::max(typeWidth, Width(FieldTypeName(field.type)));
        sizeWidth = std::max(sizeWidth, sizes.back().size());
    }
    for (size_t i = 0; i < table.fields.size(); ++i) {
        text += "  " + Pad(names[i], nameWidth, false) + "  " +
                Pad(FieldTypeName(table.fields[i].type), typeWidth, false) + "  " +
                Pad(sizes[i], sizeWidth, true) + FieldNotes(table.fields[i]) + "\n";
    }
    for (const engine::IndexSchema& index : table.indexes) text += IndexLine(index);
    std::fwrite(text.data(), 1, text.size(), stdout);
}

int RunSchema(const Invocation& call) {
    std::unique_ptr<QDDatabase> connection;
    if (int status = Connect(call.args[0], PasswordOf(call), &connection); status != kExitOk) {
        return status;
    }
    std::vector<engine::TableSchema> tables;
    const char* step = "Database::GetTableDefCount";
    try {
        engine::Database& database = *connection->GetDatabase();
        std::vector<std::string> names;
        if (call.args.size() > 1) {
            names.push_back(call.args[1]);  // named: shown even when it is the engine's own
        } else {
            const int count = database.GetTableDefCount();
            for (int i = 0; i < count; ++i) {
                step = "Database::GetTableDefInfo";
                engine::TableDefInfo info;
                database.GetTableDefInfo(i, &info);
                if ((info.attributes & engine::kSystemObject) == engine::kSystemObject) continue;
                names.push_back(info.name);
            }
        }
        step = "Database::GetTableSchema";
        for (const std::string& name : names) {
            tables.emplace_back();
            database.GetTableSchema(name.c_str(), &tables.back());
        }
    } catch (const engine::EngineException& error) {
        return ReportEngineFailure(step, error);
    }
    if (int status = Disconnect(connection.get()); status != kExitOk) return status;

    if (call.Has("--sql")) {
        const std::string sql = SchemaSql(tables);
        std::fwrite(sql.data(), 1, sql.size(), stdout);
        return kExitOk;
    }
    for (const engine::TableSchema& table : tables) PrintSchema(table);
    std::printf("%zu %s\n", tables.size(), tables.size() == 1 ? "table" : "tables");
    return kExitOk;
}

}  // namespace qdproj
