// The Jet driver of the engine layer: a read-only database over a Jet file,
// its catalog of tables, and snapshot cursors over single tables. SQL
// queries run in the SQL module over the same tables (QueryOverTables).
//
// The open file, its header and each table's definition are shared by the
// driver and its cursors, so a cursor goes on reading after the driver is
// gone. A cursor reads its table's pages as it moves, one page at a time.
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/engine.h"
#include "engine/jet/jet_file.h"
#include "engine/jet/jet_journal.h"
#include "engine/jet/jet_rows.h"
#include "engine/jet/jet_schema.h"
#include "engine/jet/jet_table.h"
#include "platform/ascii.h"
#include "platform/codepage.h"
#include "platform/env.h"

namespace qdprojectdb::engine::jet {
namespace {

// The catalog's own definition, and what its rows say.
constexpr uint32_t kCatalogPage = 2;
constexpr int64_t kLocalTable = 1;
constexpr int64_t kRootFolder = 0x0F000000;
constexpr uint32_t kSystemFlags = 0x80000002;
constexpr uint32_t kPageOfId = 0x00FFFFFF;

[[noreturn]] void ThrowEngine(int32_t code, std::string what) {
    throw EngineException(EngineException::kNoLibraryError, code, std::move(what));
}

// Runs f, turning damage found on the way into the engine's exception that
// names context (the file, and the table) and the page.
template <typename F>
auto Checked(const std::string& context, F&& f) -> decltype(f()) {
    try {
        return f();
    } catch (const Damage& damage) {
        ThrowEngine(kEngineCorrupt,
                    context + ", page " + jet::Decimal(damage.page) + ": " + damage.what);
    }
}

std::string HostText(std::u16string_view text) {
    std::string out;
    platform::WideToHostText(text, &out);
    return out;
}

// Whether a stored name begins with ascii, without regard to ASCII case.
bool StartsNoCase(std::u16string_view name, std::string_view ascii) {
    if (name.size() < ascii.size()) return false;
    for (size_t i = 0; i < ascii.size(); ++i) {
        const char16_t c = static_cast<unsigned char>(ascii[i]);
        if (platform::UpperAscii(name[i]) != platform::UpperAscii(c)) return false;
    }
    return true;
}

bool SameNoCase(std::u16string_view name, std::string_view ascii) {
    return name.size() == ascii.size() && StartsNoCase(name, ascii);
}

struct CatalogEntry {
    std::u16string name;
    uint32_t definitionPage;
    bool system;
};

// The catalog's column of that name, which must be of that type.
size_t CatalogColumn(const TableDef& catalog, std::string_view name, uint8_t type) {
    for (size_t i = 0; i < catalog.columns.size(); ++i) {
        if (!SameNoCase(catalog.columns[i].name, name)) continue;
        if (catalog.columns[i].type != type) {
            jet::ThrowDamage(kCatalogPage, "the catalog's column " + std::string(name) +
                                               " has the type " +
                                               jet::Decimal(catalog.columns[i].type));
        }
        return i;
    }
    jet::ThrowDamage(kCatalogPage, "the catalog has no column " + std::string(name));
}

// The tables the catalog lists: local tables in the folder of tables, in
// the catalog's order.
std::vector<CatalogEntry> ReadCatalog(const std::shared_ptr<const JetFile>& file) {
    // Shared objects are made with new here: make_shared's type tag would be
    // among the shared library's exported symbols.
    std::shared_ptr<const TableDef> catalog(new TableDef(jet::ReadTableDef(*file, kCatalogPage)));
    const size_t idColumn = CatalogColumn(*catalog, "Id", jet::kColumnLong);
    const size_t parentColumn = CatalogColumn(*catalog, "ParentId", jet::kColumnLong);
    const size_t nameColumn = CatalogColumn(*catalog, "Name", jet::kColumnText);
    const size_t typeColumn = CatalogColumn(*catalog, "Type", jet::kColumnInteger);
    const size_t flagsColumn = CatalogColumn(*catalog, "Flags", jet::kColumnLong);

    struct Object {
        CatalogEntry entry;
        int64_t parent;
    };
    std::vector<Object> tables;
    int64_t tablesFolder = -1;
    bool listsItself = false;
    TableReader rows(file, catalog);
    std::u16string name;
    while (rows.Next()) {
        int64_t id = 0;
        int64_t parent = 0;
        int64_t type = 0;
        int64_t flags = 0;
        if (!rows.ReadInteger(idColumn, &id) || !rows.ReadWide(nameColumn, &name)) continue;
        (void)rows.ReadInteger(parentColumn, &parent);  // absent: 0, no folder
        (void)rows.ReadInteger(typeColumn, &type);
        (void)rows.ReadInteger(flagsColumn, &flags);
        if (parent == kRootFolder && SameNoCase(name, "Tables")) tablesFolder = id;
        if (type != kLocalTable) continue;
        if ((static_cast<uint32_t>(id) & kPageOfId) == kCatalogPage) listsItself = true;
        const bool system =
            (static_cast<uint32_t>(flags) & kSystemFlags) != 0 || StartsNoCase(name, "MSys");
        tables.push_back(
            Object{CatalogEntry{name, static_cast<uint32_t>(id) & kPageOfId, system}, parent});
    }
    // Every catalog lists itself among the tables: one that does not has
    // lost rows, and so perhaps the user tables.
    if (!listsItself) jet::ThrowDamage(kCatalogPage, "the catalog does not list itself");
    // Only the tables in the folder of tables: the others are temporary
    // objects. A catalog without that folder keeps every local table.
    std::vector<CatalogEntry> entries;
    for (Object& object : tables) {
        if (tablesFolder < 0 || object.parent == tablesFolder) {
            entries.push_back(std::move(object.entry));
        }
    }
    return entries;
}

// The field type code of a column type; 0 for the types not read here.
int16_t FieldTypeOf(uint8_t type) {
    switch (type) {
        case jet::kColumnBoolean:
        case jet::kColumnByte:
        case jet::kColumnInteger:
        case jet::kColumnLong:
        case jet::kColumnCurrency:
        case jet::kColumnSingle:
        case jet::kColumnDouble:
        case jet::kColumnDate:
        case jet::kColumnBinary:
        case jet::kColumnText:
        case jet::kColumnOle:
        case jet::kColumnMemo:
        case jet::kColumnGuid:
            return type;  // the stored codes are the field type codes
        case jet::kColumnNumeric:
            return kTypeDecimal;
        case jet::kColumnBigInt:
            return kTypeBigInt;
        default:
            return 0;
    }
}

const char* UnreadTypeName(uint8_t type) {
    switch (type) {
        case jet::kColumnComplex:
            return "an attachment or multi-valued field";
        case jet::kColumnExtendedDate:
            return "an extended date/time";
        default:
            return "an unknown type";
    }
}

// Whether the stored results of a calculated column of the type say what
// they are. Numbers, dates and GUIDs are stored in the encoding of a result
// type that the table's properties name, which need not be the column's
// type (a Double column may hold Currency results): those are refused.
bool ReadsCalculated(uint8_t type) {
    return type == jet::kColumnText || type == jet::kColumnMemo || type == jet::kColumnBoolean ||
           type == jet::kColumnNumeric;
}

FieldInfo DescribeColumn(const JetFile& file, const Column& column) {
    FieldInfo info;
    info.name = HostText(column.name);
    info.type = FieldTypeOf(column.type);
    switch (column.type) {
        case jet::kColumnBoolean:
            info.size = 1;
            break;
        case jet::kColumnText:
            info.size = file.jet3() ? column.length : column.length / 2;  // Jet 4 stores UCS-2
            break;
        case jet::kColumnBinary:
            info.size = column.length;
            break;
        default:
            info.size = static_cast<int32_t>(jet::FixedSizeOf(column.type));
            break;
    }
    info.attributes = column.fixed() ? kFixedField : kVariableField;
    if ((column.flags & jet::kColumnAutoNumber) != 0) info.attributes |= kAutoIncrField;
    return info;
}

class JetCursor final : public SnapshotCursor {
public:
    JetCursor(std::string context, std::shared_ptr<const JetFile> file,
              std::shared_ptr<const TableDef> table, std::vector<FieldInfo> fields)
        : context_(std::move(context)), fields_(std::move(fields)), reader_(Checked(context_, [&] {
              return std::make_unique<TableReader>(std::move(file), std::move(table));
          })) {
        Move();
    }

    const std::vector<FieldInfo>& Fields() const override { return fields_; }
    bool OnRow() const override { return onRow_; }

    void First() override {
        reader_->Rewind();
        Move();
    }

    void Next() override { Move(); }

    void Read(int index, FieldValue* value) override {
        if (!onRow_) ThrowEngine(kEngineMisuse, "no current record");
        Checked(context_, [&] { reader_->Read(static_cast<size_t>(index), value); });
    }

private:
    void Move() {
        onRow_ = false;  // a failed step leaves no row to read
        onRow_ = Checked(context_, [&] { return reader_->Next(); });
    }

    std::string context_;  // the file and table, for messages
    std::vector<FieldInfo> fields_;
    std::unique_ptr<TableReader> reader_;
    bool onRow_ = false;
};

class JetDatabase final : public TableSource {
public:
    JetDatabase(std::string path, std::shared_ptr<const JetFile> file,
                std::vector<CatalogEntry> catalog)
        : path_(std::move(path)), file_(std::move(file)), catalog_(std::move(catalog)) {}

    std::vector<TableDefInfo> Tables() override {
        std::vector<TableDefInfo> tables;
        tables.reserve(catalog_.size());
        for (const CatalogEntry& entry : catalog_) {
            TableDefInfo info;
            info.name = HostText(entry.name);
            info.attributes = entry.system ? kSystemObject : 0;
            tables.push_back(std::move(info));
        }
        return tables;
    }

    std::unique_ptr<SnapshotCursor> OpenTable(std::string_view name) override {
        for (const CatalogEntry& entry : catalog_) {
            const std::string hostName = HostText(entry.name);
            if (platform::CompareNoCaseAscii(hostName, name) != 0) continue;
            const std::string context = path_ + ": table \"" + hostName + "\"";
            std::shared_ptr<const TableDef> table(new TableDef(
                Checked(context, [&] { return jet::ReadTableDef(*file_, entry.definitionPage); })));
            std::vector<FieldInfo> fields;
            fields.reserve(table->columns.size());
            for (const Column& column : table->columns) {
                if (FieldTypeOf(column.type) == 0) {
                    ThrowEngine(kEngineError, context + ": field \"" + HostText(column.name) +
                                                  "\" is " + UnreadTypeName(column.type) +
                                                  ", which this reader does not read");
                }
                if (column.calculated && !ReadsCalculated(column.type)) {
                    ThrowEngine(kEngineError,
                                context + ": field \"" + HostText(column.name) +
                                    "\" is calculated, and the type of its results is kept in "
                                    "the table's properties, which this reader does not read");
                }
                fields.push_back(DescribeColumn(*file_, column));
            }
            return std::make_unique<JetCursor>(context, file_, std::move(table), std::move(fields));
        }
        ThrowEngine(kEngineError, "no table named " + std::string(name));
    }

    TableSchema Schema(std::string_view name) {
        for (const CatalogEntry& entry : catalog_) {
            const std::string hostName = HostText(entry.name);
            if (platform::CompareNoCaseAscii(hostName, name) != 0) continue;
            const std::string context = path_ + ": table \"" + hostName + "\"";
            return Checked(context, [&] {
                const TableDef table = jet::ReadTableDef(*file_, entry.definitionPage);
                std::vector<FieldInfo> fields;
                for (const Column& column : table.columns) {
                    fields.push_back(DescribeColumn(*file_, column));
                }
                TableSchema schema = jet::SchemaOfTable(hostName, table, fields);
                jet::AddFieldProperties(file_, entry.definitionPage, &schema);
                return schema;
            });
        }
        ThrowEngine(kEngineError, "no table named " + std::string(name));
    }

private:
    std::string path_;
    std::shared_ptr<const JetFile> file_;
    std::vector<CatalogEntry> catalog_;
};

class JetDriver final : public DatabaseDriver {
public:
    explicit JetDriver(std::shared_ptr<JetDatabase> database) : database_(std::move(database)) {}

    bool CanUpdate() const override { return false; }

    void Execute(const std::string& sql) override {
        (void)sql;
        ThrowEngine(kEngineReadOnly, "a Jet database is read here, never changed");
    }

    std::vector<TableDefInfo> Tables() override { return database_->Tables(); }

    std::unique_ptr<SnapshotCursor> OpenSnapshot(std::string_view source) override {
        if (IsQueryText(source)) return sqlite::QueryOverTables(database_, source);
        return database_->OpenTable(source);
    }

    TableSchema Schema(std::string_view table) override { return database_->Schema(table); }

private:
    std::shared_ptr<JetDatabase> database_;
};

// Whether the password a host gave is the database's. The stored one is
// compared in the host's text; a stored character the host's text cannot
// hold matches nothing, so '?' does not stand in for it.
bool PasswordMatches(std::u16string_view stored, std::string_view given) {
    const std::string host = HostText(stored);
    size_t storedMarks = 0;
    for (char16_t c : stored) storedMarks += c == u'?' ? 1 : 0;
    size_t hostMarks = 0;
    for (char c : host) hostMarks += c == '?' ? 1 : 0;
    return storedMarks == hostMarks && host == given;
}

}  // namespace

std::unique_ptr<DatabaseDriver> OpenDatabase(const std::string& path, std::string_view password,
                                             platform::Env& env) {
    std::unique_ptr<platform::File> opened;
    // Under the readers' lock, a change cut short seen undone.
    if (!OpenJetForReading(env, path, nullptr, &opened).ok()) {
        ThrowEngine(kEngineCantOpen, "cannot open " + path);
    }
    std::shared_ptr<const JetFile> file =
        Checked(path, [&] { return JetFile::Open(std::move(opened)); });
    const std::u16string& stored = file->password();
    if (!stored.empty() && !PasswordMatches(stored, password)) {
        ThrowEngine(kEngineAuth, path + (password.empty() ? ": the database has a password"
                                                          : ": the password is wrong"));
    }
    std::vector<CatalogEntry> catalog =
        Checked(path + ": the catalog", [&] { return ReadCatalog(file); });
    return std::make_unique<JetDriver>(
        std::shared_ptr<JetDatabase>(new JetDatabase(path, std::move(file), std::move(catalog))));
}

}  // namespace qdprojectdb::engine::jet
