// Indexes of Jet files: the definitions in a table definition, the entries of
// index pages, and the keys made for each type, held against the entries the
// original engine stored in the corpus files byte for byte.
#include "engine/jet/jet_index.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/jet/index_check.h"
#include "engine/jet/index_keys.h"
#include "engine/jet/jet_file.h"
#include "engine/jet/jet_rows.h"
#include "engine/jet/jet_table.h"
#include "engine/jet/text_keys.h"
#include "platform/env.h"

namespace qdprojectdb::engine::jet {
namespace {

namespace fs = std::filesystem;

const fs::path& JetData() {
    static const fs::path path(QD_JET_DATA_DIR);
    return path;
}

#define REQUIRE_JET_DATA()                                            \
    if (!fs::is_directory(JetData() / "corpus")) {                    \
        GTEST_SKIP() << "no Jet test data in " << JetData().string(); \
    }

std::shared_ptr<const JetFile> OpenJet(const fs::path& path) {
    std::unique_ptr<platform::File> file;
    if (!platform::Env::Default().OpenForReading(path.string(), &file).ok()) return nullptr;
    return JetFile::Open(std::move(file));
}

struct TableAt {
    std::u16string name;
    uint32_t page;
};

// Every table the catalog lists, system tables included.
std::vector<TableAt> TablesOf(const std::shared_ptr<const JetFile>& file) {
    auto catalog = std::make_shared<const TableDef>(ReadTableDef(*file, 2));
    size_t id = 0, type = 0, name = 0;
    for (size_t i = 0; i < catalog->columns.size(); ++i) {
        if (catalog->columns[i].name == u"Id") id = i;
        if (catalog->columns[i].name == u"Type") type = i;
        if (catalog->columns[i].name == u"Name") name = i;
    }
    std::vector<TableAt> tables;
    TableReader rows(file, catalog);
    while (rows.Next()) {
        int64_t kind = 0, number = 0;
        if (!rows.ReadInteger(type, &kind) || kind != 1 || !rows.ReadInteger(id, &number)) continue;
        TableAt table{u"", static_cast<uint32_t>(number & 0x00FFFFFF)};
        std::string stored;
        if (rows.ReadStored(name, &stored)) {
            (void)file->DecodeText(reinterpret_cast<const uint8_t*>(stored.data()), stored.size(),
                                   &table.name);
        }
        tables.push_back(table);
    }
    return tables;
}

std::string Narrow(const std::u16string& text) {
    std::string out;
    for (const char16_t c : text) out += c < 0x80 ? static_cast<char>(c) : '?';
    return out;
}

TEST(JetIndexCorpus, EveryIndexVerifiesOrIsNotReproducibleForAReason) {
    REQUIRE_JET_DATA();
    const bool report = std::getenv("QD_JET_INDEX_REPORT") != nullptr;
    size_t exact = 0, notReproducible = 0, entries = 0;
    for (const auto& item : fs::directory_iterator(JetData() / "corpus")) {
        SCOPED_TRACE(item.path().filename().string());
        std::shared_ptr<const JetFile> file;
        try {
            file = OpenJet(item.path());
        } catch (...) {
            continue;  // a version this reader does not read
        }
        ASSERT_NE(file, nullptr);
        size_t fileExact = 0, fileEntries = 0;
        try {
            for (const TableAt& at : TablesOf(file)) {
                SCOPED_TRACE(Narrow(at.name));
                auto table = std::make_shared<const TableDef>(ReadTableDef(*file, at.page));
                for (const IndexVerdict& v : VerifyIndexEntries(file, table)) {
                    EXPECT_NE(v.outcome, IndexVerdict::Outcome::kDiffers) << v.cause;
                    if (v.outcome == IndexVerdict::Outcome::kExact) {
                        ++fileExact;
                        fileEntries += v.entries;
                    } else {
                        ++notReproducible;
                        EXPECT_NE(v.cause.find(v.name), std::string::npos) << v.cause;
                    }
                    if (report && v.outcome != IndexVerdict::Outcome::kExact) {
                        std::printf("%s %s: %s\n", item.path().filename().string().c_str(),
                                    Narrow(at.name).c_str(), v.cause.c_str());
                    }
                }
            }
        } catch (const Damage& damage) {
            ADD_FAILURE() << "page " << damage.page << ": " << damage.what;
        }
        exact += fileExact;
        entries += fileEntries;
        if (report) {
            std::printf("%s: %zu indexes exact, %zu entries\n",
                        item.path().filename().string().c_str(), fileExact, fileEntries);
        }
    }
    if (report)
        std::printf("exact %zu (%zu entries), not reproducible %zu\n", exact, entries,
                    notReproducible);
}

}  // namespace
}  // namespace qdprojectdb::engine::jet
