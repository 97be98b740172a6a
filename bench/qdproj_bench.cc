// qdproj as whole processes against the programs that do the same work with
// nothing on top, each writing to /dev/null:
// - qdproj read of a 64 MiB item against dd reading its file in blocks of
//   qdproj's piece (16 MiB); qdproj write of 64 MiB, which hands the library
//   its input in one block, against dd copying the input to a file of the
//   project in one block of 64 MiB;
// - qdproj list of 10,000 files against qdproj_list_baseline, a C program
//   making the system calls the listing needs (one read of the folder, five
//   calls per file) and printing a line per file;
// - qdproj table genBigV2003.mdb Big --csv against mdb-export (skipped
//   without the Jet test files or without mdb-export; for information).
// The repetitions of each pair run interleaved (bench_main.cc).
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench_main.h"

extern char** environ;

namespace {

constexpr size_t kItemBytes = size_t{64} << 20;
constexpr const char* kReadBlock = "bs=16M";   // qdproj's piece (kDataPiece)
constexpr const char* kWriteBlock = "bs=64M";  // the whole input
constexpr int kListedFiles = 10000;

// The qdproj to measure: $QDPROJ, or the one built beside this program.
std::string Qdproj() {
    const char* chosen = std::getenv("QDPROJ");
    return chosen != nullptr && *chosen != '\0' ? chosen : QDPROJ_PATH;
}

void WriteFile(const std::string& path, size_t bytes, char fill) {
    std::vector<char> data(bytes, fill);
    if (bytes >= 36) std::copy_n("a comment for the benchmark.....", 32, data.begin() + 4);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(data.data(), static_cast<std::streamsize>(bytes));
    qdbench::Check(static_cast<bool>(out), "write a file of the benchmark");
}

// A project P below a scratch folder with files F1.MDM ... in Others.
struct Project {
    Project(const char* name, int files, size_t bytes) {
        parent = qdbench::MakeScratchFolder(name);
        others = parent + "/P/Resource/Others";
        std::filesystem::create_directories(others);
        std::filesystem::create_directories(parent + "/P/Resource/POU/Body");
        WriteFile(parent + "/P/Project.inf", 0, 0);
        for (int i = 1; i <= files; ++i) {
            WriteFile(others + "/F" + std::to_string(i) + ".MDM", bytes, 'd');
        }
    }
    std::string parent, others;
};

const Project& ItemProject() {
    static const Project project("qdproj-item", 1, kItemBytes + 64);
    return project;
}

const Project& ListProject() {
    static const Project project("qdproj-list", kListedFiles, 100);
    return project;
}

const std::string& Input() {
    static const std::string path = [] {
        std::string file = qdbench::MakeScratchFolder("qdproj-input") + "/input.bin";
        WriteFile(file, kItemBytes, 'w');
        return file;
    }();
    return path;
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
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    int spawned = ::posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1;
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

// Whole processes: timed by the clock, as the parent itself uses no CPU.
void TimeProcess(benchmark::State& state, const std::vector<std::string>& command) {
    if (RunToNull(command) != 0) {
        state.SkipWithError((command[0] + " failed or is not installed").c_str());
        return;
    }
    for (auto _ : state) {
        if (RunToNull(command) != 0) std::abort();
    }
}

void BM_QdprojRead_Store(benchmark::State& state) {
    TimeProcess(state, {Qdproj(), "read", ItemProject().parent, "P", "Other!All!F1.MDM"});
}

void BM_QdprojRead_Baseline(benchmark::State& state) {
    TimeProcess(state,
                {"dd", "if=" + ItemProject().others + "/F1.MDM", "of=/dev/null", kReadBlock});
}

void BM_QdprojWrite_Store(benchmark::State& state) {
    TimeProcess(state, {Qdproj(), "write", ItemProject().parent, "P", "Other!All!W.MDM", Input()});
}

void BM_QdprojWrite_Baseline(benchmark::State& state) {
    TimeProcess(state,
                {"dd", "if=" + Input(), "of=" + ItemProject().others + "/D.MDM", kWriteBlock});
}

void BM_QdprojList_Store(benchmark::State& state) {
    TimeProcess(state, {Qdproj(), "list", ListProject().parent, "P", "Other"});
}

void BM_QdprojList_Baseline(benchmark::State& state) {
    TimeProcess(state, {QDPROJ_LIST_BASELINE, ListProject().parent, "P"});
}

std::string BigPath() {
    const char* folder = std::getenv("QD_JET_CORPUS");
    return std::string(folder != nullptr && *folder != '\0' ? folder : QD_JET_CORPUS) +
           "/genBigV2003.mdb";
}

void BM_QdprojTableCsv_Store(benchmark::State& state) {
    TimeProcess(state, {Qdproj(), "table", BigPath(), "Big", "--csv"});
}

void BM_QdprojTableCsv_Baseline(benchmark::State& state) {
    TimeProcess(state, {"mdb-export", BigPath(), "Big"});
}

BENCHMARK(BM_QdprojRead_Store)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QdprojRead_Baseline)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QdprojWrite_Store)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QdprojWrite_Baseline)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QdprojList_Store)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QdprojList_Baseline)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QdprojTableCsv_Store)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QdprojTableCsv_Baseline)->UseRealTime()->Unit(benchmark::kMillisecond);

const bool kPairs = [] {
    qdbench::ComparePair("BM_QdprojRead_Store", "BM_QdprojRead_Baseline", 1.2);
    qdbench::ComparePair("BM_QdprojWrite_Store", "BM_QdprojWrite_Baseline", 1.2);
    qdbench::ComparePair("BM_QdprojList_Store", "BM_QdprojList_Baseline", 1.10);
    qdbench::ComparePair("BM_QdprojTableCsv_Store", "BM_QdprojTableCsv_Baseline", 0);
    return true;
}();

}  // namespace
