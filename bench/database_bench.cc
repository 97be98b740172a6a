// Walking every row of a table of six fields through the snapshot recordset,
// against the least a program does with SQLite itself to read the same
// columns: one statement stepped over the table. Each run also reports the
// peak memory of the walk, which stays the same whatever the number of rows:
// the snapshot reads rows from the file as it moves, it holds none of them.
#include <cstdlib>
#include <map>
#include <string>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include "qdprojectdb/qdprojectdb.hpp"

#include "bench_main.h"

namespace {

namespace engine = qdprojectdb::engine;

constexpr int kFields = 6;

// A database whose table "devices" holds rows rows, made once per count.
const std::string& TablePath(int64_t rows) {
    static std::map<int64_t, std::string> paths;
    auto found = paths.find(rows);
    if (found != paths.end()) return found->second;
    std::string path = qdbench::MakeScratchFolder("database") + "/Walk.mdb";
    engine::Database database;
    database.Create(path.c_str(), ";LANGID=0x0409;CP=1252;COUNTRY=0", 0x20);
    database.Execute(
        ("CREATE TABLE devices (id LONG, name VARCHAR(32), rate DOUBLE, flags INTEGER,"
         " changed DATETIME, image LONGBINARY);"
         "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
         std::to_string(rows) +
         ") INSERT INTO devices SELECT i, 'device ' || i, i * 0.25, i % 7, 45000 + i / 1440.0,"
         " randomblob(16) FROM n")
            .c_str());
    return paths[rows] = path;
}

// Peak heap of the library (its C++ allocations) and of SQLite, since the
// start of the timed loop.
void ReportMemory(benchmark::State& state) {
    state.counters["heap_peak_KiB"] = static_cast<double>(qdbench::HeapPeak()) / 1024;
    state.counters["sqlite_peak_KiB"] = static_cast<double>(sqlite3_memory_highwater(0)) / 1024;
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void StartMemory() {
    qdbench::ResetPeak();
    (void)sqlite3_memory_highwater(1);  // the previous high-water mark is not needed
}

void BM_Walk_Store(benchmark::State& state) {
    const int64_t rows = state.range(0);
    QDDatabase connection;
    if (connection.OpenDatabase(TablePath(rows).c_str(), nullptr) != DBERR_NONE) std::abort();
    engine::FieldValue value;
    StartMemory();
    for (auto _ : state) {
        QDDatabaseRecordSnp record;
        if (record.OpenTable(&connection, "devices") != DBERR_NONE) std::abort();
        engine::Recordset& recordset = *record.recordset;
        int64_t seen = 0;
        for (; !recordset.IsEOF(); recordset.MoveNext(), ++seen) {
            for (int i = 0; i < kFields; ++i) {
                recordset.GetFieldValue(i, &value);
                benchmark::DoNotOptimize(value);
            }
        }
        if (seen != rows) std::abort();
    }
    ReportMemory(state);
}

void BM_Walk_Baseline(benchmark::State& state) {
    const int64_t rows = state.range(0);
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(TablePath(rows).c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
        std::abort();
    }
    StartMemory();
    for (auto _ : state) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT id, name, rate, flags, changed, image FROM devices", -1,
                               &statement, nullptr) != SQLITE_OK) {
            std::abort();
        }
        int64_t seen = 0;
        while (sqlite3_step(statement) == SQLITE_ROW) {
            benchmark::DoNotOptimize(sqlite3_column_int64(statement, 0));
            benchmark::DoNotOptimize(sqlite3_column_text(statement, 1));
            benchmark::DoNotOptimize(sqlite3_column_bytes(statement, 1));
            benchmark::DoNotOptimize(sqlite3_column_double(statement, 2));
            benchmark::DoNotOptimize(sqlite3_column_int64(statement, 3));
            benchmark::DoNotOptimize(sqlite3_column_double(statement, 4));
            benchmark::DoNotOptimize(sqlite3_column_blob(statement, 5));
            benchmark::DoNotOptimize(sqlite3_column_bytes(statement, 5));
            ++seen;
        }
        sqlite3_finalize(statement);
        if (seen != rows) std::abort();
    }
    ReportMemory(state);
    sqlite3_close(db);
}

// 100,000 rows is the measure; ten times as many show that memory stays put.
#define QD_ROWS ->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)

BENCHMARK(BM_Walk_Store) QD_ROWS;
BENCHMARK(BM_Walk_Baseline) QD_ROWS;

const bool kPairs = [] {
    qdbench::ComparePair("BM_Walk_Store", "BM_Walk_Baseline", 1.1);
    return true;
}();

}  // namespace
