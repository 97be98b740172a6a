// The Jet driver of the engine layer: a database over a Jet file, its
// catalog of tables, snapshot cursors over single tables, and, on a file
// opened for writing, changes: statements (ExecuteOverTables) and dynasets,
// each one JetTransaction written through the table writer. SQL runs in the
// SQL module over the same tables (QueryOverTables).
//
// After a commit the file is opened again, so that cursors opened from then
// on see the change (a view keeps the page count it read at open). Cursors
// opened before it go on reading their own view, for which the commit kept
// the pages it overwrote (KeptPages): they read the rows of before.
//
// The open file, its header and each table's definition are shared by the
// driver and its cursors, so a cursor goes on reading after the driver is
// gone. A cursor reads its table's pages as it moves, one page at a time.
#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/engine.h"
#include "engine/jet/index_writer.h"
#include "engine/jet/jet_file.h"
#include "engine/jet/jet_journal.h"
#include "engine/jet/jet_lock.h"
#include "engine/jet/jet_rows.h"
#include "engine/jet/jet_schema.h"
#include "engine/jet/jet_table.h"
#include "engine/jet/jet_transaction.h"
#include "engine/jet/kept_pages.h"
#include "engine/jet/read_only_file.h"
#include "engine/jet/table_writer.h"
#include "engine/jet/write_values.h"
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

// A snapshot of a table: its rows read a page at a time into one batch.
class JetCursor final : public SnapshotCursor {
public:
    JetCursor(std::string context, std::shared_ptr<const JetFile> file,
              std::shared_ptr<const TableDef> table, std::vector<FieldInfo> fields)
        : context_(std::move(context)), fields_(std::move(fields)), reader_(Checked(context_, [&] {
              return std::make_unique<TableReader>(std::move(file), std::move(table));
          })) {
        batch_.SetContext(context_);
        NextBatch();
    }

    const std::vector<FieldInfo>& Fields() const override { return fields_; }
    bool OnRow() const override { return onRow_; }

    void First() override {
        reader_->Rewind();
        NextBatch();
    }

    void Next() override {
        if (onRow_ && ++at_ < batch_.size()) return;
        NextBatch();
    }

    void Read(int index, FieldValue* value) override {
        if (!onRow_) ThrowEngine(kEngineMisuse, "no current record");
        batch_.ReadField(at_, static_cast<size_t>(index), value);
    }

    int64_t RowKey() const override { return onRow_ ? KeyOf(batch_.Position(at_)) : -1; }

    const RowBatch* Batch(size_t* row) const override {
        *row = at_;
        return &batch_;
    }

    bool NextBatch() override {
        onRow_ = false;  // a failed step leaves no row to read
        at_ = 0;
        onRow_ = Checked(context_, [&] { return reader_->NextBatch(&batch_); });
        return onRow_;
    }

    static int64_t KeyOf(RowPointer at) { return (int64_t{at.page} << 8) | at.row; }

private:
    std::string context_;  // the file and table, for messages
    std::vector<FieldInfo> fields_;
    std::unique_ptr<TableReader> reader_;
    RowBatch batch_;
    size_t at_ = 0;  // the current row in batch_
    bool onRow_ = false;
};

// The file at path opened for reading under lock as a view of a connection
// that changes it; *kept gets what its commits keep for the view.
std::shared_ptr<const JetFile> OpenView(platform::Env& env, const std::string& path,
                                        std::shared_ptr<DatabaseLock> lock,
                                        std::shared_ptr<KeptPages>* kept) {
    std::unique_ptr<platform::File> opened;
    if (!OpenJetForReading(env, path, std::move(lock), &opened).ok()) {
        ThrowEngine(kEngineCantOpen, "cannot open " + path);
    }
    kept->reset(new KeptPages(std::move(opened)));
    return Checked(path, [&] { return JetFile::Open(ViewOf(*kept)); });
}

// The file as a change under way holds it: its pages where it changed
// them, the committed view's elsewhere. What cursors read inside a host's
// transaction, so that a statement sees the statements before it.
std::unique_ptr<platform::File> ChangeView(std::shared_ptr<const JetFile> base,
                                           std::shared_ptr<const JetTransaction::Pages> pages) {
    const size_t pageSize = base->pageSize();
    const uint32_t pageCount = pages->pageCount;
    return std::make_unique<PagesFile>(pageSize, pageCount,
                                       [base = std::move(base), pages = std::move(pages), pageSize](
                                           uint32_t page, uint8_t* buffer) {
                                           if (const auto found = pages->changed.find(page);
                                               found != pages->changed.end()) {
                                               std::memcpy(buffer, found->second.data(), pageSize);
                                           } else {
                                               base->ReadPage(page, buffer);
                                           }
                                       });
}

// Why a table's rows are not changed here, or empty when they are: the
// one place that decides which tables the writer takes.
std::string WhyNotWritten(const TableDef& table) {
    for (const LogicalIndex& index : table.logicalIndexes) {
        if (index.foreignKey()) {
            return "it takes part in a relationship (index \"" + HostText(index.name) +
                   "\"), which is not checked when rows change";
        }
    }
    return {};
}

class JetDatabase final : public TableSource {
public:
    // kept: what commits keep for the view file is (null for a connection
    // that only reads).
    JetDatabase(std::string path, std::shared_ptr<const JetFile> file,
                std::shared_ptr<KeptPages> kept, std::vector<CatalogEntry> catalog,
                platform::Env& env, std::shared_ptr<DatabaseLock> writerLock)
        : path_(std::move(path)),
          file_(std::move(file)),
          kept_(std::move(kept)),
          catalog_(std::move(catalog)),
          env_(env),
          lock_(std::move(writerLock)) {}

    ~JetDatabase() override { RollbackHostChange(); }

    // Whether changes can be tried at all (each may still be refused).
    bool writable() const { return lock_ != nullptr && !file_->encoded(); }
    std::string WhyReadOnly() const {
        if (lock_ == nullptr) return path_ + " is opened read-only";
        return path_ + " is not changed: its pages are stored encoded, which is not written";
    }
    const std::string& path() const { return path_; }
    // The file as this connection sees it: inside a host's transaction, with
    // the transaction's changes so far.
    std::shared_ptr<const JetFile> file() {
        if (!hostChange_) return file_;
        if (changeView_ == nullptr) {
            viewPages_ = change_->Mark();
            changeView_ =
                Checked(path_, [&] { return JetFile::Open(ChangeView(file_, viewPages_)); });
        }
        return changeView_;
    }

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

    // The catalog's entry of the table of that name; throws kEngineError
    // when there is none.
    const CatalogEntry& Entry(std::string_view name) const {
        for (const CatalogEntry& entry : catalog_) {
            if (platform::CompareNoCaseAscii(HostText(entry.name), name) == 0) return entry;
        }
        ThrowEngine(kEngineError, "no table named " + std::string(name));
    }

    std::string Context(const CatalogEntry& entry) const {
        return path_ + ": table \"" + HostText(entry.name) + "\"";
    }

    // The definition of a table and its fields, refusing columns this reader
    // does not read.
    std::shared_ptr<const TableDef> Definition(const CatalogEntry& entry,
                                               std::vector<FieldInfo>* fields) {
        const std::string context = Context(entry);
        const std::shared_ptr<const JetFile> file = this->file();
        std::shared_ptr<const TableDef> table(new TableDef(
            Checked(context, [&] { return jet::ReadTableDef(*file, entry.definitionPage); })));
        fields->clear();
        fields->reserve(table->columns.size());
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
            fields->push_back(DescribeColumn(*file, column));
        }
        return table;
    }

    std::unique_ptr<SnapshotCursor> OpenTable(std::string_view name) override {
        const CatalogEntry& entry = Entry(name);
        std::vector<FieldInfo> fields;
        std::shared_ptr<const TableDef> table = Definition(entry, &fields);
        return std::make_unique<JetCursor>(Context(entry), file(), std::move(table),
                                           std::move(fields));
    }

    // A host's transaction: one JetTransaction that every change until
    // CommitHostChange or RollbackHostChange joins as a statement. A
    // statement that fails goes back to the pages its start kept
    // (statementStart_), so it is undone alone.
    void BeginHostChange() {
        if (hostChange_) ThrowEngine(kEngineMisuse, path_ + ": a transaction is under way");
        BeginChange();
        hostChange_ = true;
    }

    void CommitHostChange() {
        if (!hostChange_) ThrowEngine(kEngineMisuse, path_ + ": no transaction is under way");
        EndHostMode();
        CommitChange();
    }

    void RollbackHostChange() noexcept {
        EndHostMode();
        RollbackChange();
    }

    void BeginChange() override {
        if (hostChange_) {
            if (statementStart_ != nullptr) {
                ThrowEngine(kEngineMisuse, path_ + ": a change is under way");
            }
            // The view of the statement's start is also the state it returns
            // to: the statement's cursors must not see its own rows.
            (void)file();
            statementStart_ = viewPages_;
            return;
        }
        if (!writable()) ThrowEngine(kEngineReadOnly, WhyReadOnly());
        if (change_ != nullptr) ThrowEngine(kEngineMisuse, path_ + ": a change is under way");
        change_ = Checked(path_, [&] { return JetTransaction::Begin(env_, file_, lock_); });
        // A file of another length than this connection left it was changed
        // by something else: its indexes are checked again.
        if (change_->pageCount() != file_->pageCount()) exactIndexes_.clear();
    }

    int64_t InsertRow(std::string_view table, const RowValues& values) override {
        Writing& writing = Writer(table);
        std::vector<WriteValue> row = Values(writing, values);
        return Checked(writing.context,
                       [&] { return static_cast<int64_t>(writing.rows().Insert(&row)); });
    }

    void UpdateRow(std::string_view table, int64_t key, const RowValues& values) override {
        Writing& writing = Writer(table);
        const uint32_t at = RowOf(key);
        std::vector<WriteValue> row = Values(writing, values);
        Checked(writing.context, [&] {
            std::vector<WriteValue> stored;
            for (size_t i = 0; i < row.size(); ++i) {
                if (!values[i].unchanged) continue;
                if (stored.empty()) stored = writing.rows().Values(at);
                row[i] = std::move(stored[i]);
            }
            writing.rows().Update(at, row);
        });
    }

    void DeleteRow(std::string_view table, int64_t key) override {
        Writing& writing = Writer(table);
        Checked(writing.context, [&] { writing.rows().Delete(RowOf(key)); });
    }

    void CommitChange() override {
        if (change_ == nullptr) return;
        if (hostChange_) {
            // A statement ends: its indexes go into the change now, since the
            // next statement may fail and go back to the pages of here.
            try {
                FlushWriters();
            } catch (...) {
                RollbackChange();
                throw;
            }
            statementStart_.reset();
            changeView_.reset();
            viewPages_.reset();
            ++generation_;
            return;
        }
        // Cursors hold the view besides this database: it is kept as it is.
        const bool viewInUse = file_.use_count() > 1;
        try {
            // Every changed table's indexes go into the change before it is
            // committed, so the pages it overwrites include theirs.
            FlushWriters();
            KeepForCursors(change_->OverwrittenPages(), viewInUse);
            change_->Commit();
        } catch (...) {
            RollbackChange();
            throw;
        }
        change_.reset();
        ++generation_;
        if (viewInUse) older_.push_back(kept_);
        // The file as committed, with the pages the change appended.
        try {
            file_ = OpenView(env_, path_, lock_, &kept_);
        } catch (const EngineException& error) {
            ThrowEngine(kEngineIoError,
                        path_ + " was changed but cannot be read again: " + error.what());
        }
    }

    void RollbackChange() noexcept override {
        writers_.clear();
        exactIndexes_.clear();
        if (change_ == nullptr) return;
        if (hostChange_) {
            if (statementStart_ == nullptr) return;
            change_->RestoreTo(*statementStart_);
            statementStart_.reset();
            return;
        }
        change_->Rollback();
        change_.reset();
    }

    // Counts the commits, so that dynasets know when to read the file again.
    uint64_t generation() const { return generation_; }

    TableSchema Schema(std::string_view name) {
        for (const CatalogEntry& entry : catalog_) {
            const std::string hostName = HostText(entry.name);
            if (platform::CompareNoCaseAscii(hostName, name) != 0) continue;
            const std::string context = path_ + ": table \"" + hostName + "\"";
            const std::shared_ptr<const JetFile> file = this->file();
            return Checked(context, [&] {
                const TableDef table = jet::ReadTableDef(*file, entry.definitionPage);
                std::vector<FieldInfo> fields;
                for (const Column& column : table.columns) {
                    fields.push_back(DescribeColumn(*file, column));
                }
                TableSchema schema = jet::SchemaOfTable(hostName, table, fields);
                jet::AddFieldProperties(file, entry.definitionPage, &schema);
                return schema;
            });
        }
        ThrowEngine(kEngineError, "no table named " + std::string(name));
    }

private:
    void FlushWriters() {
        for (Writing& writing : writers_) {
            Checked(writing.context, [&] {
                writing.writer->Flush();
                // The writer keeps every index exact, so what it leaves is
                // not checked again while the definition stays as it is now.
                const std::vector<uint32_t>& pages = writing.rows().table().definitionPages;
                exactIndexes_[writing.definitionPage] = {pages, PagesNow(pages)};
            });
        }
        writers_.clear();
    }

    // The bytes of pages as the change under way reads them; empty when one
    // lies past its end.
    std::string PagesNow(const std::vector<uint32_t>& pages) {
        std::string bytes;
        std::vector<uint8_t> page(file_->pageSize());
        for (const uint32_t number : pages) {
            if (number >= change_->pageCount()) return {};
            change_->Read(number, page.data());
            bytes.append(reinterpret_cast<const char*>(page.data()), page.size());
        }
        return bytes;
    }

    // Whether the stored index entries of the table at definitionPage are
    // known exact: this connection's writer left them or found them so, and
    // since then the file changed only through its own commits (while this
    // connection's view is open its readers' lock keeps other writers from
    // committing; a rollback or a file of another length forgets them all).
    // Its definition, which holds the row count and each index's root,
    // must also read as the writer left it.
    bool IndexesKnownExact(uint32_t definitionPage) {
        const auto found = exactIndexes_.find(definitionPage);
        if (found == exactIndexes_.end()) return false;
        const std::string now = PagesNow(found->second.pages);
        return !now.empty() && now == found->second.bytes;
    }

    // Leaves the host's transaction mode, the change itself still open.
    void EndHostMode() noexcept {
        hostChange_ = false;
        statementStart_.reset();
        changeView_.reset();
        viewPages_.reset();
        ++generation_;
    }

    struct Writing {
        std::string name;  // as the host names the table
        std::string context;
        uint32_t definitionPage = 0;
        std::unique_ptr<IndexedTableWriter> writer;  // its rows with every index kept

        TableWriter& rows() const { return writer->rows(); }
    };

    // The writer of the table in the change under way, made when first
    // needed, refusing tables the writer does not take.
    Writing& Writer(std::string_view table) {
        if (change_ == nullptr) ThrowEngine(kEngineMisuse, path_ + ": no change under way");
        for (Writing& writing : writers_) {
            if (platform::CompareNoCaseAscii(writing.name, table) == 0) return writing;
        }
        const CatalogEntry& entry = Entry(table);
        Writing writing{HostText(entry.name), Context(entry), entry.definitionPage, nullptr};
        writing.writer = Checked(writing.context, [&] {
            return std::make_unique<IndexedTableWriter>(*change_, entry.definitionPage,
                                                        IndexesKnownExact(entry.definitionPage));
        });
        const std::string why = WhyNotWritten(writing.rows().table());
        if (!why.empty()) {
            ThrowEngine(kEngineReadOnly, writing.context + " is not changed: " + why);
        }
        writers_.push_back(std::move(writing));
        return writers_.back();
    }

    std::vector<WriteValue> Values(const Writing& writing, const RowValues& values) {
        const std::vector<Column>& columns = writing.rows().table().columns;
        if (values.size() != columns.size()) {
            ThrowEngine(kEngineError, writing.context + ": a row of " + Decimal(values.size()) +
                                          " values for " + Decimal(columns.size()) + " fields");
        }
        std::vector<WriteValue> row;
        row.reserve(columns.size());
        for (size_t i = 0; i < columns.size(); ++i) {
            row.push_back(values[i].unchanged ? WriteValue::Null()
                                              : ToWriteValue(columns[i], values[i].value));
        }
        return row;
    }

    // Keeps the pages a commit is about to overwrite for the views that
    // cursors still read: the current one where viewInUse, and older ones.
    void KeepForCursors(const std::vector<uint32_t>& pages, bool viewInUse) {
        older_.erase(
            std::remove_if(older_.begin(), older_.end(),
                           [](const std::weak_ptr<KeptPages>& view) { return view.expired(); }),
            older_.end());
        std::vector<std::shared_ptr<KeptPages>> views;
        if (viewInUse) views.push_back(kept_);
        for (const std::weak_ptr<KeptPages>& view : older_) {
            if (std::shared_ptr<KeptPages> held = view.lock()) views.push_back(std::move(held));
        }
        for (const std::shared_ptr<KeptPages>& view : views) {
            if (!view->Keep(pages, file_->pageSize())) {
                ThrowEngine(kEngineIoError, path_ +
                                                " is not changed: the pages that open cursors "
                                                "read cannot be kept for them");
            }
        }
    }

    uint32_t RowOf(int64_t key) const {
        if (key < 0 || key > int64_t{UINT32_MAX}) {
            ThrowEngine(kEngineError,
                        path_ + ": no row has the key " + Decimal(static_cast<uint64_t>(key)));
        }
        return static_cast<uint32_t>(key);
    }

    std::string path_;
    std::shared_ptr<const JetFile> file_;          // the file as last committed
    std::shared_ptr<KeptPages> kept_;              // file_'s pages; null when only reading
    std::vector<std::weak_ptr<KeptPages>> older_;  // views before, while cursors read them
    std::vector<CatalogEntry> catalog_;
    platform::Env& env_;
    std::shared_ptr<DatabaseLock> lock_;  // null: opened read-only
    std::unique_ptr<JetTransaction> change_;
    std::vector<Writing> writers_;  // of change_
    // The tables whose stored index entries are known exact, by definition
    // page, each with its definition's pages and their bytes when it held.
    struct KnownExact {
        std::vector<uint32_t> pages;
        std::string bytes;
    };
    std::map<uint32_t, KnownExact> exactIndexes_;
    uint64_t generation_ = 0;
    bool hostChange_ = false;  // change_ is a host's transaction
    std::shared_ptr<const JetTransaction::Pages> statementStart_;  // of its statement under way
    std::shared_ptr<const JetFile> changeView_;  // file() inside it; null until asked for
    std::shared_ptr<const JetTransaction::Pages> viewPages_;  // what changeView_ reads
};

// A dynaset over one table: the keys of its rows taken at open, each row
// read as the file stands when the cursor moves onto it.
class JetDynaset final : public DynasetCursor {
public:
    JetDynaset(std::shared_ptr<JetDatabase> database, std::string_view name)
        : database_(std::move(database)) {
        const CatalogEntry& entry = database_->Entry(name);
        name_ = HostText(entry.name);
        context_ = database_->Context(entry);
        table_ = database_->Definition(entry, &fields_);
        Checked(context_, [&] {
            TableReader rows(database_->file(), table_);
            while (rows.Next()) keys_.push_back(JetCursor::KeyOf(rows.Position()));
        });
        deleted_.assign(keys_.size(), false);
        Settle();
    }

    const std::vector<FieldInfo>& Fields() const override { return fields_; }
    bool OnRow() const override { return at_ < keys_.size(); }

    void First() override {
        at_ = 0;
        Settle();
    }

    void Next() override {
        if (at_ < keys_.size()) ++at_;
        Settle();
    }

    void Read(int index, FieldValue* value) override {
        if (!OnRow()) ThrowEngine(kEngineMisuse, "no current record");
        if (deleted_[at_]) ThrowEngine(kEngineMisuse, "the current record was deleted");
        if (!Position()) ThrowEngine(kEngineMisuse, "the current record was deleted");
        Checked(context_, [&] { reader_->Read(static_cast<size_t>(index), value); });
    }

    int64_t RowKey() const override { return OnRow() ? keys_[at_] : -1; }

    void Insert(const RowValues& values) override {
        const int64_t key = Change([&] { return database_->InsertRow(name_, values); });
        keys_.push_back(key);
        deleted_.push_back(false);
    }

    void UpdateCurrent(const RowValues& values) override {
        RequireRow();
        (void)Change([&] {
            database_->UpdateRow(name_, keys_[at_], values);
            return int64_t{0};
        });
    }

    void DeleteCurrent() override {
        RequireRow();
        (void)Change([&] {
            database_->DeleteRow(name_, keys_[at_]);
            return int64_t{0};
        });
        deleted_[at_] = true;
    }

private:
    void RequireRow() {
        if (!OnRow() || deleted_[at_] || !Position()) {
            ThrowEngine(kEngineMisuse, "no current record");
        }
    }

    // One change, committed at once.
    template <typename F>
    int64_t Change(F&& f) {
        database_->BeginChange();
        try {
            const int64_t key = f();
            database_->CommitChange();
            return key;
        } catch (...) {
            database_->RollbackChange();
            throw;
        }
    }

    // Moves on from at_ past the rows deleted meanwhile.
    void Settle() {
        while (at_ < keys_.size() && (deleted_[at_] || !Position())) ++at_;
    }

    // Reads the row of at_ from the file as it stands; false when it is gone.
    bool Position() {
        if (reader_ == nullptr || readerGeneration_ != database_->generation()) {
            reader_ = Checked(
                context_, [&] { return std::make_unique<TableReader>(database_->file(), table_); });
            readerGeneration_ = database_->generation();
            readerKey_ = -1;
        }
        if (readerKey_ != keys_[at_]) {
            const auto key = static_cast<uint32_t>(keys_[at_]);
            readerOnRow_ = Checked(context_, [&] { return reader_->MoveTo(SplitRowPointer(key)); });
            readerKey_ = keys_[at_];
        }
        return readerOnRow_;
    }

    std::shared_ptr<JetDatabase> database_;
    std::string name_;
    std::string context_;
    std::shared_ptr<const TableDef> table_;
    std::vector<FieldInfo> fields_;
    std::vector<int64_t> keys_;
    std::vector<bool> deleted_;  // by keys_: deleted through this dynaset
    size_t at_ = 0;
    std::unique_ptr<TableReader> reader_;
    uint64_t readerGeneration_ = 0;
    int64_t readerKey_ = -1;  // the row reader_ stands on
    bool readerOnRow_ = false;
};

class JetDriver final : public DatabaseDriver {
public:
    explicit JetDriver(std::shared_ptr<JetDatabase> database) : database_(std::move(database)) {}

    bool CanUpdate() const override { return database_->writable(); }
    std::string ReadOnlyCause() const override { return database_->WhyReadOnly(); }

    int64_t Execute(const std::string& sql, ParameterValues parameters) override {
        if (!database_->writable()) ThrowEngine(kEngineReadOnly, database_->WhyReadOnly());
        return sqlite::ExecuteOverTables(database_, sql, parameters);
    }

    void BeginTransaction() override {
        if (!database_->writable()) ThrowEngine(kEngineReadOnly, database_->WhyReadOnly());
        database_->BeginHostChange();
    }
    void CommitTransaction() override { database_->CommitHostChange(); }
    void RollbackTransaction() override { database_->RollbackHostChange(); }

    std::vector<TableDefInfo> Tables() override { return database_->Tables(); }

    std::unique_ptr<SnapshotCursor> OpenSnapshot(std::string_view source,
                                                 ParameterValues parameters) override {
        if (IsQueryText(source)) return sqlite::QueryOverTables(database_, source, parameters);
        return database_->OpenTable(source);
    }

    std::unique_ptr<DynasetCursor> OpenDynaset(std::string_view source) override {
        if (IsQueryText(source)) {
            ThrowEngine(kEngineError, "a dynaset opens on one table, not on a query");
        }
        return std::make_unique<JetDynaset>(database_, source);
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

// The lock a writable connection's view and changes share, or null when the
// file cannot be written: the connection then only reads. The writer's lock
// file is made by the first change, so a connection that never changes the
// file leaves nothing beside it.
std::shared_ptr<DatabaseLock> WriterLock(platform::Env& env, const std::string& path) {
    std::unique_ptr<platform::File> probe;
    if (!env.OpenShared(path, false, &probe).ok()) return nullptr;
    (void)probe->Close();
    return DatabaseLock::OpenWritingLater(env, path);
}

std::unique_ptr<DatabaseDriver> OpenDatabase(const std::string& path, std::string_view password,
                                             platform::Env& env, bool writable) {
    std::shared_ptr<DatabaseLock> lock = writable ? WriterLock(env, path) : nullptr;
    std::shared_ptr<KeptPages> kept;
    std::shared_ptr<const JetFile> file;
    if (lock != nullptr) {
        file = OpenView(env, path, lock, &kept);
    } else {
        std::unique_ptr<platform::File> opened;
        // Under the readers' lock, a change cut short seen undone.
        if (!OpenJetForReading(env, path, nullptr, &opened).ok()) {
            ThrowEngine(kEngineCantOpen, "cannot open " + path);
        }
        file = Checked(path, [&] { return JetFile::Open(std::move(opened)); });
    }
    const std::u16string& stored = file->password();
    if (!stored.empty() && !PasswordMatches(stored, password)) {
        ThrowEngine(kEngineAuth, path + (password.empty() ? ": the database has a password"
                                                          : ": the password is wrong"));
    }
    std::vector<CatalogEntry> catalog =
        Checked(path + ": the catalog", [&] { return ReadCatalog(file); });
    return std::make_unique<JetDriver>(std::shared_ptr<JetDatabase>(new JetDatabase(
        path, std::move(file), std::move(kept), std::move(catalog), env, std::move(lock))));
}

}  // namespace qdprojectdb::engine::jet
