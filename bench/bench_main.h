// Shared pieces of the benchmark programs: pairs of a library benchmark and
// its baseline, the ratio table printed after the run, and a count of the
// heap bytes in use, for peak-memory figures.
#ifndef QDPROJECTDB_BENCH_BENCH_MAIN_H_
#define QDPROJECTDB_BENCH_BENCH_MAIN_H_

#include <cstddef>
#include <string>

namespace qdbench {

// Registers that the benchmark named store (without arguments) is measured
// against baseline; the ratio of their median real times, per argument, is
// printed after the run with the target it must meet (a target of 0 or less:
// printed for information only). Names with a '/' name two single runs
// (BM_ListScaling/10000/manual_time against BM_ListScaling/1000/manual_time).
void ComparePair(const std::string& store, const std::string& baseline, double target);

// Registers that the user counter named counter of the run named store is
// measured against the same counter of the run named baseline (full names,
// as for two single runs above); the ratio of their medians is printed with
// the target, as for times. For figures such as peak memory.
void CompareCounter(const std::string& store, const std::string& baseline,
                    const std::string& counter, double target);

// Heap bytes in use now and the peak since ResetPeak(), counted by the
// program's own operator new/delete (which the library's allocations use too).
size_t HeapInUse();
size_t HeapPeak();
void ResetPeak();

// A fresh folder under /tmp (or $TMPDIR), removed at exit.
std::string MakeScratchFolder(const std::string& name);

// Opens below (relative, '/' separators) under folder without following a
// link, as the library must below a project folder: folder as given, the rest
// in one openat2 with RESOLVE_NO_SYMLINKS. Aborts when it cannot.
int OpenBelow(const std::string& folder, const std::string& below, int flags);
// Stops the run where a call of a baseline fails: a baseline that went on
// would measure less than the work, or crash later.
void Check(bool ok, const char* what);

}  // namespace qdbench

#endif  // QDPROJECTDB_BENCH_BENCH_MAIN_H_
