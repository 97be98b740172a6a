// Bytes as a Jet database file: opened through the engine's public classes,
// every table listed, opened and walked to its end, every value of every row
// read. The seeds are small Jet 3 and Jet 4 files (deleted rows, overflow
// rows, encoded pages, Jet 3 rows past 256 bytes with their jump tables) made
// from the Jet test data, with the pages the reader never needs zeroed, a
// header cut short, and two files whole whose index roots are inner pages.
//
// Checked: nothing crashes, hangs or leaks; every failure is the engine's
// exception; a value read is of a kind its field type gives.
//
// The index pages, which the engine's classes never read, are walked too:
// every table definition of the file has its indexes checked against its rows
// as a writer checks them before a change, each failure being damage.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "qdprojectdb/qdprojectdb.hpp"

#include "engine/jet/index_check.h"
#include "engine/jet/jet_file.h"
#include "engine/jet/jet_table.h"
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
    return 0;
}
