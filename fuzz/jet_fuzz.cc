// Bytes as a Jet database file: opened through the engine's public classes,
// every table listed, opened and walked to its end, every value of every row
// read. The seeds are small Jet 3 and Jet 4 files (deleted rows, overflow
// rows, encoded pages, Jet 3 rows past 256 bytes with their jump tables) made
// from the Jet test data, with the pages the reader never needs zeroed, a
// header cut short, two files whole whose index roots are inner pages, and
// one whose damaged row offsets once had a row written outside its page (its
// tail past the last whole page steering the writer below).
//
// Checked: nothing crashes, hangs or leaks; every failure is the engine's
// exception; a value read is of a kind its field type gives.
//
// The index pages, which the engine's classes never read, are walked too:
// every table definition of the file has its indexes checked against its rows
// as a writer checks them before a change, each failure being damage.
//
// Then the writer: the file is taken into memory and up to two of its table
// definitions get a few inserts, updates and deletes through the table
// writer with its indexes, then the indexes flushed. The bytes past the last
// whole page (which the reader leaves out) steer the changes and give their
// values; where there are too few, a generator seeded from the input goes on.
// Checked: every refusal is Damage or the engine's exception; a change of a
// table that read clean before (every row, every index exact), once
// accepted, leaves a file whose table reads clean again, with the rows
// inserted and without those deleted, and every table of the catalog that
// read clean before reads clean with its rows.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "qdprojectdb/qdprojectdb.hpp"

#include "engine/jet/index_check.h"
#include "engine/jet/index_writer.h"
#include "engine/jet/jet_file.h"
#include "engine/jet/jet_rows.h"
#include "engine/jet/jet_table.h"
#include "engine/jet/memory_page_store.h"
#include "engine/jet/row_encoding.h"
#include "fuzz_folder.h"
#include "platform/env.h"

namespace {

namespace fs = std::filesystem;

namespace engine = qdprojectdb::engine;

// The file each input is written to, in a folder made once and removed at
// exit.
struct InputFile {
    InputFile() {
        folder = NewFuzzFolder("qdjetfuzz");
        path = folder + "/input.mdb";
    }
    ~InputFile() {
        std::error_code error;
        fs::remove_all(folder, error);
    }

    void Write(const uint8_t* data, size_t size) const {
        std::FILE* out = std::fopen(path.c_str(), "wb");
        if (out == nullptr) std::abort();
        if (size > 0 && std::fwrite(data, 1, size, out) != size) std::abort();
        if (std::fclose(out) != 0) std::abort();
    }

    std::string folder;
    std::string path;
};

bool KindFits(const engine::FieldValue& value, const engine::FieldInfo& field) {
    using engine::ValueKind;
    const int16_t type = field.type;
    // A Boolean is never null but for a calculated one (kept in the variable
    // area) whose result is null.
    if (value.IsNull()) {
        return type != engine::kTypeBoolean || (field.attributes & engine::kVariableField) != 0;
    }
    switch (type) {
        case engine::kTypeBoolean:
            return value.kind() == ValueKind::kBoolean;
        case engine::kTypeByte:
        case engine::kTypeInteger:
        case engine::kTypeLong:
        case engine::kTypeBigInt:
            return value.kind() == ValueKind::kInteger;
        case engine::kTypeCurrency:
            return value.kind() == ValueKind::kCurrency;
        case engine::kTypeSingle:
        case engine::kTypeDouble:
            return value.kind() == ValueKind::kDouble;
        case engine::kTypeDate:
            return value.kind() == ValueKind::kDate;
        case engine::kTypeText:
        case engine::kTypeMemo:
            return value.kind() == ValueKind::kText;
        case engine::kTypeBinary:
        case engine::kTypeLongBinary:
            return value.kind() == ValueKind::kBinary;
        case engine::kTypeGuid:
            return value.kind() == ValueKind::kGuid;
        case engine::kTypeDecimal:
            return value.kind() == ValueKind::kDecimal;
        default:
            return false;
    }
}

void WalkTable(engine::Database& database, const std::string& name) {
    engine::Recordset recordset(&database);
    try {
        recordset.Open(engine::kOpenSnapshot, name.c_str());
    } catch (const engine::EngineException&) {
        return;  // refused: damaged, or of a type not read
    }
    const int count = recordset.GetFieldCount();
    std::vector<engine::FieldInfo> fields(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) recordset.GetFieldInfo(i, &fields[static_cast<size_t>(i)]);
    engine::FieldValue value;
    try {
        for (; !recordset.IsEOF(); recordset.MoveNext()) {
            for (int i = 0; i < count; ++i) {
                recordset.GetFieldValue(i, &value);
                if (!KindFits(value, fields[static_cast<size_t>(i)])) std::abort();
                (void)value.ToString();
            }
        }
    } catch (const engine::EngineException&) {
        // Damage met on the way.
    }
}

// Every page that is a table definition is taken as the first of one.
void CheckIndexes(const std::string& path) {
    namespace jet = qdprojectdb::engine::jet;
    std::unique_ptr<qdprojectdb::platform::File> opened;
    if (!qdprojectdb::platform::Env::Default().OpenForReading(path, &opened).ok()) std::abort();
    try {
        const std::shared_ptr<const jet::JetFile> file = jet::JetFile::Open(std::move(opened));
        std::vector<uint8_t> page(file->pageSize());
        for (uint32_t number = 1; number < file->pageCount(); ++number) {
            file->ReadPage(number, page.data());
            if (page[0] != jet::kTableDefinitionPage) continue;
            try {
                auto table =
                    std::make_shared<const jet::TableDef>(jet::ReadTableDef(*file, number));
                (void)jet::VerifyIndexEntries(file, table);
            } catch (const jet::Damage&) {
            } catch (const engine::EngineException&) {
            }
        }
    } catch (const jet::Damage&) {
    } catch (const engine::EngineException&) {
    }
}

namespace jet = qdprojectdb::engine::jet;

// The bytes that steer the writer: the input's tail, then a generator.
class Script {
public:
    Script(const uint8_t* data, size_t size, size_t pageSize)
        : tail_(data + size - size % pageSize), end_(data + size) {
        uint64_t hash = 14695981039346656037ull;
        for (size_t i = 0; i < size; i += 61) hash = (hash ^ data[i]) * 1099511628211ull;
        state_ = hash ^ size;
    }

    uint8_t Byte() {
        if (tail_ < end_) return *tail_++;
        // splitmix64
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return static_cast<uint8_t>(z ^ (z >> 31));
    }
    uint64_t Bits(unsigned bytes) {
        uint64_t value = 0;
        for (unsigned i = 0; i < bytes; ++i) value = (value << 8) | Byte();
        return value;
    }
    size_t Below(size_t n) { return n == 0 ? 0 : static_cast<size_t>(Bits(4) % n); }

private:
    const uint8_t* tail_;
    const uint8_t* end_;
    uint64_t state_;
};

template <typename T>
T FromBits(uint64_t bits) {
    T value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

jet::WriteValue ValueFor(const jet::Column& column, Script& script) {
    using jet::WriteValue;
    if (script.Below(8) == 0) return WriteValue::Null();
    switch (column.type) {
        case jet::kColumnBoolean:
            return WriteValue::Boolean((script.Byte() & 1) != 0);
        case jet::kColumnByte:
            return WriteValue::Integer(script.Byte());
        case jet::kColumnInteger:
            return WriteValue::Integer(static_cast<int16_t>(script.Bits(2)));
        case jet::kColumnLong:
            if ((column.flags & jet::kColumnAutoNumber) != 0 && script.Below(4) != 0)
                return WriteValue::Null();
            return WriteValue::Integer(static_cast<int32_t>(script.Bits(4)));
        case jet::kColumnBigInt:
            return WriteValue::Integer(static_cast<int64_t>(script.Bits(8)));
        case jet::kColumnCurrency:
            return WriteValue::Currency(static_cast<int64_t>(script.Bits(8)));
        case jet::kColumnSingle:
            return WriteValue::Double(FromBits<float>(script.Bits(4)));
        case jet::kColumnDouble:
            return WriteValue::Double(FromBits<double>(script.Bits(8)));
        case jet::kColumnDate:
            return WriteValue::Date(FromBits<double>(script.Bits(8)));
        case jet::kColumnGuid: {
            std::string bytes;
            for (int i = 0; i < 16; ++i) bytes += static_cast<char>(script.Byte());
            return WriteValue::Guid(bytes);
        }
        case jet::kColumnNumeric: {
            const bool negative = (script.Byte() & 1) != 0;
            const uint64_t high = script.Bits(4);
            return WriteValue::Decimal(negative, high, script.Bits(8), column.scale);
        }
        case jet::kColumnText: {
            // Mostly characters of code page 1252 (which Jet 3 files here
            // have), now and then others, and a text too long.
            static const char16_t kPool[] = u"aZ0 _\u00e9\u00df\u20ac";
            std::u16string text(script.Below(column.length / 2u + (script.Below(32) == 0 ? 2 : 1)),
                                u'a');
            const bool others = script.Below(16) == 0;
            for (char16_t& c : text) {
                const uint8_t pick = script.Byte();
                c = others && pick >= 0xF0 ? static_cast<char16_t>(script.Bits(2))
                                           : kPool[pick % (std::size(kPool) - 1)];
            }
            return WriteValue::Text(text);
        }
        case jet::kColumnBinary: {
            std::string bytes(script.Below(column.length + (script.Below(32) == 0 ? 2u : 1u)),
                              '\0');
            for (char& c : bytes) c = static_cast<char>(script.Byte());
            return WriteValue::Binary(bytes);
        }
        case jet::kColumnMemo:
        case jet::kColumnOle: {
            // Inline, one long-value row, or a chain across pages.
            static const size_t kLengths[] = {0, 1, 64, 65, 300, 2100, 4100, 9000};
            const size_t length = kLengths[script.Below(std::size(kLengths))];
            const auto fill = static_cast<char16_t>(u'a' + script.Below(26));
            if (column.type == jet::kColumnMemo)
                return WriteValue::Text(std::u16string(length / 2, fill));
            return WriteValue::Binary(std::string(length, static_cast<char>(fill)));
        }
        default:
            return WriteValue::Null();
    }
}

// Whether the table reads clean: every row and value, every index exact.
// *pointers gets the rows read (their first places), *rows their number.
bool ReadsClean(jet::PageStore& store, uint32_t page, std::vector<uint32_t>* pointers,
                size_t* rows) {
    *rows = 0;
    try {
        const std::shared_ptr<jet::JetFile> view = jet::OpenStoreView(store);
        const auto table = std::make_shared<const jet::TableDef>(jet::ReadTableDef(*view, page));
        jet::TableReader reader(view, table);
        engine::FieldValue value;
        while (reader.Next()) {
            ++*rows;
            const jet::RowPointer at = reader.Position();
            if (pointers != nullptr) pointers->push_back((at.page << 8) | at.row);
            for (size_t i = 0; i < table->columns.size(); ++i) reader.Read(i, &value);
        }
        return jet::FirstInexactIndex(jet::VerifyIndexEntries(view, table)).empty();
    } catch (const jet::Damage&) {
    } catch (const engine::EngineException&) {
    }
    return false;
}

[[noreturn]] void Spread(uint32_t page, const char* what) {
    std::fprintf(stderr, "an accepted change of the table on page %u %s\n", page, what);
    std::abort();
}

// The definition pages of the tables the catalog lists (page 2), none when
// it cannot be read.
std::vector<uint32_t> CatalogTables(jet::PageStore& store) {
    std::vector<uint32_t> pages;
    try {
        const std::shared_ptr<jet::JetFile> view = jet::OpenStoreView(store);
        const auto catalog = std::make_shared<const jet::TableDef>(jet::ReadTableDef(*view, 2));
        size_t id = SIZE_MAX, type = SIZE_MAX;
        for (size_t i = 0; i < catalog->columns.size(); ++i) {
            if (catalog->columns[i].name == u"Id") id = i;
            if (catalog->columns[i].name == u"Type") type = i;
        }
        if (id == SIZE_MAX || type == SIZE_MAX) return pages;
        jet::TableReader rows(view, catalog);
        while (rows.Next()) {
            int64_t kind = 0, at = 0;
            if (rows.ReadInteger(type, &kind) && kind == 1 && rows.ReadInteger(id, &at))
                pages.push_back(static_cast<uint32_t>(at & 0x00FFFFFF));
        }
    } catch (const jet::Damage&) {
        pages.clear();
    } catch (const engine::EngineException&) {
        pages.clear();
    }
    return pages;
}

// A table that read clean before any change, with its number of rows.
struct CleanTable {
    uint32_t page;
    size_t rows;
};

// A few changes of the table on page, from script, on a copy of image;
// the tables of others were clean before.
void ChangeTable(const std::string& image, uint32_t page, Script& script,
                 const std::vector<CleanTable>& others) {
    jet::MemoryPageStore store(image);
    std::vector<uint32_t> live;
    size_t rows = 0;
    const bool clean = ReadsClean(store, page, &live, &rows);
    std::vector<uint32_t> gone;
    try {
        jet::IndexedTableWriter writer(store, page);
        jet::TableWriter& table = writer.rows();
        const size_t changes = 1 + script.Below(8);
        for (size_t n = 0; n < changes; ++n) {
            const size_t kind = script.Below(8);
            // A row read or inserted; now and then one deleted or made up,
            // which the writer must refuse.
            auto target = [&] {
                const size_t pick = script.Below(32);
                if (pick > 1 && !live.empty()) return live[script.Below(live.size())];
                if (pick == 1 && !gone.empty()) return gone[script.Below(gone.size())];
                return static_cast<uint32_t>(script.Bits(3) << 8 | script.Byte());
            };
            auto known = [&](uint32_t pointer) {
                return std::find(live.begin(), live.end(), pointer) != live.end();
            };
            std::vector<jet::WriteValue> values;
            if (kind < 6) {
                for (const jet::Column& column : table.table().columns)
                    values.push_back(ValueFor(column, script));
            }
            if (kind < 4) {
                const uint32_t pointer = table.Insert(&values);
                live.push_back(pointer);
                gone.erase(std::remove(gone.begin(), gone.end(), pointer), gone.end());
                ++rows;
            } else if (kind < 6) {
                const uint32_t pointer = target();
                const bool had = known(pointer);
                table.Update(pointer, values);
                if (!had && clean) Spread(page, "updated a row it does not have");
            } else {
                const uint32_t pointer = target();
                const bool had = known(pointer);
                table.Delete(pointer);
                if (!had && clean) Spread(page, "deleted a row it does not have");
                live.erase(std::remove(live.begin(), live.end(), pointer), live.end());
                gone.push_back(pointer);
                --rows;
            }
        }
        writer.Flush();
    } catch (const jet::Damage&) {
        return;  // refused: the change is dropped with the store
    } catch (const engine::EngineException&) {
        return;
    }
    if (!clean) return;
    jet::MemoryPageStore written(store.Image());
    size_t after = 0;
    if (!ReadsClean(written, page, nullptr, &after)) Spread(page, "no longer reads clean");
    if (after != rows) Spread(page, "does not hold the rows it was given");
    for (const CleanTable& other : others) {
        if (other.page == page) continue;
        if (!ReadsClean(written, other.page, nullptr, &after) || after != other.rows)
            Spread(page, "damaged another table");
    }
}

// Up to two table definitions of the input changed, each on its own copy.
void ChangeTables(const uint8_t* data, size_t size) {
    const std::string image(reinterpret_cast<const char*>(data), size);
    std::vector<uint32_t> tables;
    std::vector<CleanTable> clean;
    size_t pageSize = 0;
    try {
        jet::MemoryPageStore store(image);
        for (const uint32_t page : CatalogTables(store)) {
            size_t rows = 0;
            if (ReadsClean(store, page, nullptr, &rows)) clean.push_back({page, rows});
        }
        pageSize = store.file().pageSize();
        std::vector<uint8_t> page(pageSize);
        for (uint32_t number = 1; number < store.pageCount(); ++number) {
            store.Read(number, page.data());
            if (page[0] == jet::kTableDefinitionPage) tables.push_back(number);
        }
    } catch (const jet::Damage&) {
        return;
    } catch (const engine::EngineException&) {
        return;
    }
    if (tables.empty()) return;
    Script script(data, size, pageSize);
    for (int i = 0; i < 2; ++i)
        ChangeTable(image, tables[script.Below(tables.size())], script, clean);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const InputFile input;
    input.Write(data, size);
    engine::Database database;
    try {
        database.Open(input.path.c_str());
    } catch (const engine::EngineException&) {
        return 0;
    }
    std::vector<std::string> names;
    try {
        const int count = database.GetTableDefCount();
        for (int i = 0; i < count; ++i) {
            engine::TableDefInfo info;
            database.GetTableDefInfo(i, &info);
            names.push_back(info.name);
        }
    } catch (const engine::EngineException&) {
        std::abort();  // the catalog was read when the file opened
    }
    for (const std::string& name : names) WalkTable(database, name);
    CheckIndexes(input.path);
    ChangeTables(data, size);
    return 0;
}
