// Reading a Jet file: table Big of genBigV2003.mdb (100,000 rows of seven
// fields, 1,717 pages of 4 KiB), from the Jet test files named by the CMake
// setting QD_JET_CORPUS (or the environment variable of the same name).
//
// - The walk of every row through a snapshot recordset, every field read,
//   and the walk of the engine's batch cursor under it (every value of the
//   column arrays touched), against reading every page of the file with
//   pread alone: the least any reader of the table does.
// - qdproj table FILE Big --csv against mdb-export FILE Big, both as whole
//   processes writing to /dev/null: the reader that Linux users have.
// - The peak heap of the walk of the whole table against that of its first
//   1,000 rows: the recordset holds no rows, so the two stay close.
//
// Without the file every benchmark is skipped with a message; without
// mdb-export (Debian's mdbtools) only its baseline is.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "qdprojectdb/qdprojectdb.hpp"

#include "bench_main.h"
#include "engine/engine.h"
#include "engine/jet/jet_rows.h"
#include "platform/env.h"

extern char** environ;

namespace {

namespace engine = qdprojectdb::engine;

constexpr int64_t kBigRows = 100000;
constexpr int kBigFields = 7;
constexpr size_t kPageSize = 4096;  // Jet 4

std::string CorpusFile(const char* name) {
    const char* folder = std::getenv("QD_JET_CORPUS");
    return std::string(folder != nullptr && *folder != '\0' ? folder : QD_JET_CORPUS) + "/" + name;
}

const std::string& BigPath() {
    static const std::string path = CorpusFile("genBigV2003.mdb");
    return path;
}

// False, with the benchmark skipped and the reason given, without the file.
bool HaveBig(benchmark::State& state) {
    if (::access(BigPath().c_str(), R_OK) == 0) return true;
    state.SkipWithError(("no " + BigPath() + ": set QD_JET_CORPUS to the Jet test files").c_str());
    return false;
}

// Walks up to rows rows of Big, reading every field; the number walked.
int64_t WalkBig(QDDatabase& connection, int64_t rows) {
    QDDatabaseRecordSnp record;
    if (record.OpenTable(&connection, "Big") != DBERR_NONE) std::abort();
    if (record.fieldInformation.fieldCount != kBigFields) std::abort();
    engine::Recordset& recordset = *record.recordset;
    engine::FieldValue value;
    int64_t seen = 0;
    for (; seen < rows && !recordset.IsEOF(); recordset.MoveNext(), ++seen) {
        for (int i = 0; i < kBigFields; ++i) {
            recordset.GetFieldValue(i, &value);
            benchmark::DoNotOptimize(value);
        }
    }
    return seen;
}

bool OpenBig(benchmark::State& state, QDDatabase* connection) {
    if (!HaveBig(state)) return false;
    if (connection->OpenDatabase(BigPath().c_str(), nullptr) != DBERR_NONE) {
        state.SkipWithError(("cannot open " + BigPath() + " as a database").c_str());
        return false;
    }
    return true;
}

void BM_JetWalk_Store(benchmark::State& state) {
    QDDatabase connection;
    if (!OpenBig(state, &connection)) return;
    for (auto _ : state) {
        if (WalkBig(connection, kBigRows + 1) != kBigRows) std::abort();
    }
    state.SetItemsProcessed(state.iterations() * kBigRows);
}

// The batch cursor alone: each batch's column arrays read as they lie, text
// and binary as views of the page.
void BM_JetWalk_Batch(benchmark::State& state) {
    if (!HaveBig(state)) return;
    std::unique_ptr<engine::DatabaseDriver> driver =
        engine::OpenDriver(BigPath(), true, "", qdprojectdb::platform::Env::Default());
    std::unique_ptr<engine::SnapshotCursor> cursor = driver->OpenSnapshot("Big", {});
    size_t row = 0;
    const engine::jet::RowBatch* batch = cursor->Batch(&row);
    if (batch == nullptr || cursor->Fields().size() != kBigFields) std::abort();
    for (auto _ : state) {
        int64_t seen = 0;
        for (bool more = cursor->OnRow(); more; more = cursor->NextBatch()) {
            for (size_t column = 0; column < kBigFields; ++column) {
                for (size_t r = 0; r < batch->size(); ++r) {
                    benchmark::DoNotOptimize(batch->At(r, column));
                }
            }
            seen += static_cast<int64_t>(batch->size());
        }
        if (seen != kBigRows) std::abort();
        cursor->First();
    }
    state.SetItemsProcessed(state.iterations() * kBigRows);
}

void BM_JetWalk_Baseline(benchmark::State& state) {
    if (!HaveBig(state)) return;
    int fd = ::open(BigPath().c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) std::abort();
    std::vector<char> page(kPageSize);
    for (auto _ : state) {
        for (off_t at = 0;; at += static_cast<off_t>(kPageSize)) {
            ssize_t got = ::pread(fd, page.data(), kPageSize, at);
            if (got < 0) std::abort();
            benchmark::DoNotOptimize(page.data());
            if (static_cast<size_t>(got) < kPageSize) break;
        }
    }
    state.SetItemsProcessed(state.iterations() * kBigRows);
    ::close(fd);
}

// Runs argv[0] (searched on PATH) with stdout to /dev/null; its exit status,
// or -1 when it could not run or did not exit.
int RunToNull(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    int spawned = ::posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1;
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

// Whole processes: timed by the clock, as the parent itself uses no CPU.
void TimeExport(benchmark::State& state, const std::vector<std::string>& command) {
    if (!HaveBig(state)) return;
    if (RunToNull(command) != 0) {
        state.SkipWithError((command[0] + " did not export the table").c_str());
        return;
    }
    for (auto _ : state) {
        if (RunToNull(command) != 0) std::abort();
    }
    state.SetItemsProcessed(state.iterations() * kBigRows);
}

void BM_JetExport_Store(benchmark::State& state) {
    TimeExport(state, {QDPROJ_PATH, "table", BigPath(), "Big", "--csv"});
}

void BM_JetExport_Baseline(benchmark::State& state) {
    TimeExport(state, {"mdb-export", BigPath(), "Big"});
}

// The peak heap of a walk of the first range(0) rows, the open of the
// recordset included, as the counter peak_heap_bytes.
void BM_JetWalkPeak(benchmark::State& state) {
    QDDatabase connection;
    if (!OpenBig(state, &connection)) return;
    size_t peak = 0;
    for (auto _ : state) {
        qdbench::ResetPeak();
        const size_t before = qdbench::HeapInUse();
        if (WalkBig(connection, state.range(0)) != state.range(0)) std::abort();
        peak = std::max(peak, qdbench::HeapPeak() - before);
    }
    state.counters["peak_heap_bytes"] = static_cast<double>(peak);
}

BENCHMARK(BM_JetWalk_Store)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JetWalk_Batch)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JetWalk_Baseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JetExport_Store)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JetExport_Baseline)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JetWalkPeak)->Arg(1000)->Arg(kBigRows)->Unit(benchmark::kMillisecond);

const bool kPairs = [] {
    qdbench::ComparePair("BM_JetWalk_Store", "BM_JetWalk_Baseline", 3);
    qdbench::ComparePair("BM_JetWalk_Batch", "BM_JetWalk_Baseline", 2);
    qdbench::ComparePair("BM_JetExport_Store", "BM_JetExport_Baseline", 0.5);
    qdbench::CompareCounter("BM_JetWalkPeak/100000", "BM_JetWalkPeak/1000", "peak_heap_bytes", 1.5);
    return true;
}();

}  // namespace
