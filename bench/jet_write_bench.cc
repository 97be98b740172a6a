// Changing a Jet file: one statement, one transaction, each on a fresh copy
// of a Jet test file (from the CMake setting QD_JET_CORPUS, or the
// environment variable of the same name), against the same statement on an
// SQLite file holding the same table, with its rollback journal
// (journal_mode=DELETE) and without flushes (synchronous=OFF), as our
// writer runs without write-through, its default.
//
// - Inserting rows (10,000) in one INSERT ... SELECT: narrow rows into
//   Table1 of testV2000.mdb (a text primary key and a second text index),
//   and rows with a memo of about 320 characters each into Empty of
//   genTypesV2000.mdb (no index).
// - Updating every one of 10,000 rows of Table1 (a number and the indexed
//   text, which grows by one character), and deleting them all.
//
// Only the statement is timed; the copy, the open and the close are not.
// Each run reports as counters the bytes the process wrote meanwhile
// (journal and file: the write calls counted by the system) and the bytes of
// the pages that differ between the file before and after. The peak heap
// of the narrow insert at 10,000 and 100,000 rows, with its indexes and
// into a table without any, shows how memory grows with the rows of one
// change.
//
// Without the files every benchmark is skipped with a message.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include "qdprojectdb/qdprojectdb.hpp"

#include "bench_main.h"

namespace {

namespace engine = qdprojectdb::engine;

constexpr int64_t kRows = 10000;
constexpr size_t kPageSize = 4096;  // Jet 4, and SQLite's default

std::string CorpusFile(const char* name) {
    const char* folder = std::getenv("QD_JET_CORPUS");
    return std::string(folder != nullptr && *folder != '\0' ? folder : QD_JET_CORPUS) + "/" + name;
}

// One table to change: where it lies in the Jet test files and the same
// table as SQLite declares it.
struct Table {
    const char* file;
    const char* name;
    const char* sqliteSchema;
    // The INSERT ... SELECT that adds rows rows; the one statement both sides run.
    std::string (*fill)(int64_t rows);
};

std::string Numbers(int64_t rows) {
    return "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
           std::to_string(rows) + ") ";
}

// Keys in an order other than the index's, as a host's rows come.
std::string FillNarrow(int64_t rows) {
    return Numbers(rows) +
           "INSERT INTO Table1 (A, B, E, F) SELECT 'key ' || i, 'name ' || (i * 7919 % " +
           std::to_string(rows) + "), i, i * 0.5 FROM n";
}

std::string FillMemo(int64_t rows) {
    return Numbers(rows) +
           "INSERT INTO Empty (id, name, memo) SELECT i, 'row ' || i,"
           " printf('memo of row %d: %s', i, hex(zeroblob(150))) FROM n";
}

const Table kNarrow = {
    "testV2000.mdb", "Table1",
    "CREATE TABLE Table1 (A TEXT PRIMARY KEY, B TEXT, C INTEGER DEFAULT 0, D INTEGER DEFAULT 0,"
    " E INTEGER DEFAULT 0, F REAL DEFAULT 0, G REAL, H REAL DEFAULT 0, I INTEGER);"
    " CREATE INDEX B ON Table1 (B)",
    FillNarrow};
const Table kMemo = {"genTypesV2000.mdb", "Empty",
                     "CREATE TABLE Empty (id INTEGER, name TEXT, memo TEXT)", FillMemo};

// The same narrow rows without any index: Deleted of genTypesV2000.mdb.
std::string FillPlain(int64_t rows) {
    return Numbers(rows) + "INSERT INTO Deleted (id, name) SELECT i, 'name ' || i FROM n";
}
const Table kPlain = {"genTypesV2000.mdb", "Deleted",
                      "CREATE TABLE Deleted (id INTEGER, name TEXT)", FillPlain};

const char kUpdate[] = "UPDATE Table1 SET E = E + 1, B = B || 'u'";
const char kDelete[] = "DELETE FROM Table1";

void CopyFile(const std::string& from, const std::string& to) {
    std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing);
}

std::vector<char> ReadWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The bytes of the pages of after that differ from before or lie past its end.
uint64_t ChangedPageBytes(const std::string& before, const std::string& after) {
    const std::vector<char> old = ReadWhole(before);
    const std::vector<char> now = ReadWhole(after);
    uint64_t changed = 0;
    for (size_t at = 0; at < now.size(); at += kPageSize) {
        const size_t n = std::min(kPageSize, now.size() - at);
        if (at + n > old.size() || std::memcmp(&old[at], &now[at], n) != 0) changed += n;
    }
    return changed;
}

// The bytes this process has handed to write calls so far.
uint64_t BytesWritten() {
    std::ifstream io("/proc/self/io");
    std::string key;
    uint64_t value = 0;
    while (io >> key >> value) {
        if (key == "wchar:") return value;
    }
    return 0;
}

void Execute(sqlite3* db, const std::string& sql) {
    char* error = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        std::fprintf(stderr, "sqlite: %s: %s\n", sql.c_str(), error != nullptr ? error : "?");
        std::abort();
    }
}

sqlite3* OpenSqlite(const std::string& path) {
    sqlite3* db = nullptr;
    qdbench::Check(sqlite3_open_v2(path.c_str(), &db,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                                   nullptr) == SQLITE_OK,
                   "sqlite3_open_v2");
    Execute(db, "PRAGMA journal_mode=DELETE; PRAGMA synchronous=OFF");
    return db;
}

// The start files of one table: the Jet copy with the table emptied and
// then with rows rows added, and the same two in SQLite. Made once.
struct StartFiles {
    std::string jetEmpty, jetFilled, sqliteEmpty, sqliteFilled;
};

const StartFiles* Starts(benchmark::State& state, const Table& table, int64_t rows) {
    static std::map<std::string, StartFiles> made;
    const std::string key = std::string(table.name) + "/" + std::to_string(rows);
    if (auto found = made.find(key); found != made.end()) return &found->second;
    const std::string source = CorpusFile(table.file);
    if (::access(source.c_str(), R_OK) != 0) {
        state.SkipWithError(("no " + source + ": set QD_JET_CORPUS to the Jet test files").c_str());
        return nullptr;
    }
    const std::string folder = qdbench::MakeScratchFolder("jet_write");
    StartFiles files{folder + "/empty.mdb", folder + "/filled.mdb", folder + "/empty.sqlite",
                     folder + "/filled.sqlite"};
    CopyFile(source, files.jetEmpty);
    {
        engine::Database database;
        database.Open(files.jetEmpty.c_str());
        database.Execute((std::string("DELETE FROM ") + table.name).c_str());
    }
    CopyFile(files.jetEmpty, files.jetFilled);
    {
        engine::Database database;
        database.Open(files.jetFilled.c_str());
        database.Execute(table.fill(rows).c_str());
        if (database.RecordsAffected() != rows) std::abort();
    }
    sqlite3* db = OpenSqlite(files.sqliteEmpty);
    Execute(db, table.sqliteSchema);
    sqlite3_close(db);
    CopyFile(files.sqliteEmpty, files.sqliteFilled);
    db = OpenSqlite(files.sqliteFilled);
    Execute(db, table.fill(rows));
    sqlite3_close(db);
    return &(made[key] = files);
}

// Runs sql on a fresh copy of start in every iteration, timing the statement
// alone; reports the bytes written and the bytes of the changed pages.
template <typename Open, typename Run, typename Close>
void TimeOnCopies(benchmark::State& state, const std::string& start, const std::string& sql,
                  Open open, Run run, Close close) {
    const std::string work = start + ".work";
    uint64_t written = 0;
    for (auto _ : state) {
        CopyFile(start, work);
        auto handle = open(work);
        const uint64_t before = BytesWritten();
        const auto began = std::chrono::steady_clock::now();
        run(handle, sql);
        const auto ended = std::chrono::steady_clock::now();
        written = BytesWritten() - before;
        close(handle);
        state.SetIterationTime(std::chrono::duration<double>(ended - began).count());
    }
    state.counters["written_bytes"] = static_cast<double>(written);
    const uint64_t changed = ChangedPageBytes(start, work);
    state.counters["changed_page_bytes"] = static_cast<double>(changed);
    state.counters["written_per_changed"] =
        changed > 0 ? static_cast<double>(written) / static_cast<double>(changed) : 0;
    state.SetItemsProcessed(state.iterations() * kRows);
}

void TimeJet(benchmark::State& state, const std::string& start, const std::string& sql) {
    TimeOnCopies(
        state, start, sql,
        [](const std::string& path) {
            auto database = std::make_unique<engine::Database>();
            database->Open(path.c_str());
            return database;
        },
        [](std::unique_ptr<engine::Database>& database, const std::string& statement) {
            database->Execute(statement.c_str());
            if (database->RecordsAffected() != kRows) std::abort();
        },
        [](std::unique_ptr<engine::Database>& database) { database.reset(); });
}

void TimeSqlite(benchmark::State& state, const std::string& start, const std::string& sql) {
    TimeOnCopies(
        state, start, sql, [](const std::string& path) { return OpenSqlite(path); },
        [](sqlite3* db, const std::string& statement) {
            Execute(db, statement);
            if (sqlite3_changes(db) != kRows) std::abort();
        },
        [](sqlite3* db) { sqlite3_close(db); });
}

void BM_JetInsert_Store(benchmark::State& state) {
    if (const StartFiles* files = Starts(state, kNarrow, kRows)) {
        TimeJet(state, files->jetEmpty, FillNarrow(kRows));
    }
}
void BM_JetInsert_Baseline(benchmark::State& state) {
    if (const StartFiles* files = Starts(state, kNarrow, kRows)) {
        TimeSqlite(state, files->sqliteEmpty, FillNarrow(kRows));
    }
}
void BM_JetInsertMemo_Store(benchmark::State& state) {
    if (const StartFiles* files = Starts(state, kMemo, kRows)) {
        TimeJet(state, files->jetEmpty, FillMemo(kRows));
    }
}
void BM_JetInsertMemo_Baseline(benchmark::State& state) {
    if (const StartFiles* files = Starts(state, kMemo, kRows)) {
        TimeSqlite(state, files->sqliteEmpty, FillMemo(kRows));
    }
}
void BM_JetUpdate_Store(benchmark::State& state) {
    if (const StartFiles* files = Starts(state, kNarrow, kRows)) {
        TimeJet(state, files->jetFilled, kUpdate);
    }
}
void BM_JetUpdate_Baseline(benchmark::State& state) {
    if (const StartFiles* files = Starts(state, kNarrow, kRows)) {
        TimeSqlite(state, files->sqliteFilled, kUpdate);
    }
}
void BM_JetDelete_Store(benchmark::State& state) {
    if (const StartFiles* files = Starts(state, kNarrow, kRows)) {
        TimeJet(state, files->jetFilled, kDelete);
    }
}
void BM_JetDelete_Baseline(benchmark::State& state) {
    if (const StartFiles* files = Starts(state, kNarrow, kRows)) {
        TimeSqlite(state, files->sqliteFilled, kDelete);
    }
}

// The peak heap of one narrow insert of range(0) rows (the library's C++
// allocations, and SQLite's own, which the statement runs through), with
// the bytes of the pages it changed: the change holds those in memory
// until it commits.
void MeasurePeak(benchmark::State& state, const Table& table) {
    const int64_t rows = state.range(0);
    const StartFiles* files = Starts(state, table, kRows);
    if (files == nullptr) return;
    const std::string work = files->jetEmpty + ".peak";
    const std::string sql = table.fill(rows);
    size_t peak = 0;
    size_t sqlitePeak = 0;
    for (auto _ : state) {
        state.PauseTiming();
        CopyFile(files->jetEmpty, work);
        engine::Database database;
        database.Open(work.c_str());
        qdbench::ResetPeak();
        (void)sqlite3_memory_highwater(1);
        const size_t before = qdbench::HeapInUse();
        const int64_t sqliteBefore = sqlite3_memory_used();
        state.ResumeTiming();
        database.Execute(sql.c_str());
        state.PauseTiming();
        if (database.RecordsAffected() != rows) std::abort();
        peak = std::max(peak, qdbench::HeapPeak() - before);
        sqlitePeak =
            std::max(sqlitePeak, static_cast<size_t>(sqlite3_memory_highwater(0) - sqliteBefore));
        database.Close();
        state.ResumeTiming();
    }
    state.counters["peak_heap_bytes"] = static_cast<double>(peak);
    state.counters["sqlite_peak_bytes"] = static_cast<double>(sqlitePeak);
    state.counters["changed_page_bytes"] =
        static_cast<double>(ChangedPageBytes(files->jetEmpty, work));
}

void BM_JetInsertPeak(benchmark::State& state) { MeasurePeak(state, kNarrow); }
void BM_JetInsertPeakNoIndex(benchmark::State& state) { MeasurePeak(state, kPlain); }

BENCHMARK(BM_JetInsert_Store)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JetInsert_Baseline)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JetInsertMemo_Store)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JetInsertMemo_Baseline)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JetUpdate_Store)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JetUpdate_Baseline)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JetDelete_Store)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JetDelete_Baseline)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JetInsertPeak)
    ->Arg(kRows)
    ->Arg(10 * kRows)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JetInsertPeakNoIndex)
    ->Arg(kRows)
    ->Arg(10 * kRows)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

const bool kPairs = [] {
    for (const char* name : {"BM_JetInsert", "BM_JetInsertMemo", "BM_JetUpdate", "BM_JetDelete"}) {
        const std::string store = std::string(name) + "_Store/manual_time";
        const std::string baseline = std::string(name) + "_Baseline/manual_time";
        qdbench::ComparePair(store, baseline, 1.0);
        qdbench::CompareCounter(store, baseline, "written_bytes", 0);
    }
    for (const char* name : {"BM_JetInsertPeak", "BM_JetInsertPeakNoIndex"}) {
        qdbench::CompareCounter(std::string(name) + "/100000/iterations:1",
                                std::string(name) + "/10000/iterations:1", "peak_heap_bytes", 0);
    }
    return true;
}();

}  // namespace
