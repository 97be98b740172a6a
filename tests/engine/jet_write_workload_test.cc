// A seeded random workload on copies of real Jet 3 and Jet 4 files, as a
// connection changes them: each round one transaction of random inserts,
// updates and deletes over several tables (indexed, with long values),
// committed or rolled back at random, and the file on disk compared after
// every round with an in-memory model of every table's rows, every index
// walked; at the end the outside readers there are read it too.
// QD_JET_WORKLOAD_ROUNDS sets the rounds per file (10; more for a soak).
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/engine.h"
#include "engine/jet/index_writer.h"
#include "engine/jet/jet_file.h"
#include "engine/jet/jet_journal.h"
#include "engine/jet/jet_lock.h"
#include "engine/jet/jet_transaction.h"
#include "engine/jet/memory_page_store.h"
#include "engine/jet/row_encoding.h"
#include "engine/jet/table_writer.h"
#include "jet_test_files.h"
#include "platform/env.h"
#include "testutil/temp_folder.h"

namespace qdprojectdb::engine::jet {
namespace {

using platform::Env;

// The rows of one table by pointer, each in a form that the model and the
// file give alike.
using RowsByPointer = std::map<uint32_t, std::string>;

std::string Canonical(const TableDef& table, const std::vector<WriteValue>& values) {
    std::ostringstream out;
    for (size_t i = 0; i < table.columns.size(); ++i) {
        const WriteValue& v = values[i];
        if (table.columns[i].type == kColumnBoolean) {
            out << (IsTrue(v) ? "T|" : "F|");
            continue;
        }
        if (v.kind == ValueKind::kNull) {
            out << "N|";
            continue;
        }
        out << static_cast<int>(v.kind) << ':' << v.integer << ':' << std::hexfloat << v.real << ':'
            << v.negative << ':' << v.high << ':' << v.low << ':' << v.scale << ':';
        for (char16_t c : v.text) out << static_cast<unsigned>(c) << ',';
        out << ':';
        for (unsigned char c : v.bytes) out << static_cast<unsigned>(c) << ',';
        out << '|';
    }
    return out.str();
}

// The rows one side has and the other has not: "+" the file's, "-" the
// model's; empty when they agree.
std::string Difference(const RowsByPointer& file, const RowsByPointer& model) {
    std::string out;
    for (const auto& row : file) {
        auto it = model.find(row.first);
        if (it == model.end() || it->second != row.second)
            out += "+ " + std::to_string(row.first) + " " + row.second + "\n";
    }
    for (const auto& row : model) {
        auto it = file.find(row.first);
        if (it == file.end() || it->second != row.second)
            out += "- " + std::to_string(row.first) + " " + row.second + "\n";
    }
    return out;
}

RowsByPointer RowsOnDisk(PageStore& store, uint32_t tablePage) {
    const TableDef table = ReadTableDef(*OpenStoreView(store), tablePage);
    RowsByPointer rows;
    for (const TableRow& row : ReadRows(store, tablePage))
        rows[row.pointer] = Canonical(table, row.values);
    return rows;
}

struct WorkloadFile {
    const char* file;
    std::vector<const char16_t*> tables;
    uint32_t seed;
};

// One table of the workload: its definition, the facts of its columns and
// its rows as the model has them.
struct ModelTable {
    std::string name;
    uint32_t page;
    TableDef table;
    WritableTable facts;
    std::map<uint32_t, std::vector<WriteValue>> rows;
};

size_t Rounds() {
    const char* given = std::getenv("QD_JET_WORKLOAD_ROUNDS");
    return given != nullptr ? static_cast<size_t>(std::strtoul(given, nullptr, 10)) : 10;
}

TEST(JetWriteWorkload, EveryCommitMatchesTheModelAndEveryRollbackLeavesTheFile) {
    REQUIRE_JET_DATA();
    const WorkloadFile files[] = {
        {"testV1997.mdb", {u"Table1", u"Table2", u"Table3"}, 21},
        {"test2V1997.mdb", {u"MSP_PROJECTS"}, 22},
        {"testV2000.mdb", {u"Table1", u"Table2", u"Table3"}, 23},
        {"test2V2000.mdb", {u"MSP_PROJECTS"}, 24},
        {"genTypesV2000.mdb", {u"LongValues", u"AllTypes"}, 25},
        {"compIndexTestV2003.mdb", {u"Table1"}, 26},
    };
    Env& env = Env::Default();
    const size_t rounds = Rounds();
    for (const WorkloadFile& w : files) {
        SCOPED_TRACE(w.file);
        testing::TempFolder folder;
        const std::string path = folder.Join(w.file);
        const std::string original = Corpus(w.file);
        testing::WriteFile(path, original);
        std::vector<ModelTable> model;
        bool jet3 = false;
        {
            MemoryPageStore store(original);
            jet3 = store.file().jet3();
            for (const char16_t* name : w.tables) {
                ModelTable t;
                t.name = Narrow(name);
                t.page = TablePage(store, name);
                t.facts = ReadWritableTable(store, t.page);
                t.table = t.facts.table;
                for (TableRow& row : ReadRows(store, t.page)) t.rows[row.pointer] = row.values;
                model.push_back(std::move(t));
            }
        }
        RandomValues random(w.seed, jet3);
        size_t commits = 0, rollbacks = 0, refused = 0;
        for (size_t round = 0; round < rounds; ++round) {
            SCOPED_TRACE("round " + std::to_string(round));
            const std::vector<ModelTable> before = model;
            {
                auto lock = DatabaseLock::Open(env, path, true);
                std::unique_ptr<platform::File> opened;
                ASSERT_TRUE(OpenJetForReading(env, path, lock, &opened).ok());
                auto transaction =
                    JetTransaction::Begin(env, JetFile::Open(std::move(opened)), lock);
                std::map<size_t, std::unique_ptr<IndexedTableWriter>> writers;
                const size_t changes = 5 + random.Below(30);
                for (size_t n = 0; n < changes; ++n) {
                    const size_t which = random.Below(model.size());
                    ModelTable& t = model[which];
                    auto& writer = writers[which];
                    if (writer == nullptr)
                        writer = std::make_unique<IndexedTableWriter>(*transaction, t.page);
                    std::vector<WriteValue> values;
                    for (size_t i = 0; i < t.table.columns.size(); ++i)
                        values.push_back(random.For(t.table.columns[i], t.facts.facts[i]));
                    auto anyRow = [&] {
                        auto it = t.rows.begin();
                        std::advance(it, static_cast<long>(random.Below(t.rows.size())));
                        return it->first;
                    };
                    const size_t kind = random.Below(10);
                    try {
                        if (kind < 5 || t.rows.empty()) {
                            const uint32_t pointer = writer->rows().Insert(&values);
                            ASSERT_EQ(t.rows.count(pointer), 0u);
                            t.rows[pointer] = values;
                        } else if (kind < 8) {
                            const uint32_t pointer = anyRow();
                            writer->rows().Update(pointer, values);
                            t.rows[pointer] = values;
                        } else {
                            const uint32_t pointer = anyRow();
                            writer->rows().Delete(pointer);
                            t.rows.erase(pointer);
                        }
                    } catch (const EngineException& e) {
                        // A key a unique index holds already, or a row wider
                        // than a page: refused before anything is written, as
                        // the comparisons after the round show.
                        ASSERT_TRUE(e.engineCode() == kEngineConstraint ||
                                    e.engineCode() == kEngineError)
                            << e.what();
                        ++refused;
                    }
                }
                for (auto& entry : writers) entry.second->Flush();
                if (random.Below(4) == 0) {
                    transaction->Rollback();
                    model = before;
                    ++rollbacks;
                } else {
                    transaction->Commit();
                    ++commits;
                }
            }
            MemoryPageStore written(testing::ReadFile(path));
            for (const ModelTable& t : model) {
                SCOPED_TRACE(t.name);
                RowsByPointer expected;
                for (const auto& row : t.rows) expected[row.first] = Canonical(t.table, row.second);
                ASSERT_EQ(Difference(RowsOnDisk(written, t.page), expected), "");
                ExpectIndexesExact(written, t.page);
            }
        }
        // The outside readers on the file as the last round left it.
        for (const ModelTable& t : model) {
            if (HaveMdbTools()) {
                EXPECT_EQ(MdbRows(path, t.name).size(), t.rows.size()) << t.name;
            }
        }
        if (!JetCheckCommand().empty()) {
            std::string out;
            RunCommand(JetCheckCommand() + " '" + path + "'", &out, true);
            for (const ModelTable& t : model) ExpectCheckerFindsNoFault(out, path, t.name);
        }
        EXPECT_GT(commits, 0u);
        std::printf("%s: %zu rounds, %zu commits, %zu rollbacks, %zu changes refused\n", w.file,
                    rounds, commits, rollbacks, refused);
    }
}

}  // namespace
}  // namespace qdprojectdb::engine::jet
