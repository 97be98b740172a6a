#include "bench_main.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <new>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

namespace {

std::atomic<size_t> heapInUse{0};
std::atomic<size_t> heapPeak{0};

// Each block carries its size in front so that delete can count it.
constexpr size_t kPrefix = alignof(std::max_align_t);

void* CountedAlloc(size_t n) {
    void* block = std::malloc(n + kPrefix);
    if (block == nullptr) throw std::bad_alloc();
    *static_cast<size_t*>(block) = n;
    size_t now = heapInUse.fetch_add(n) + n;
    size_t peak = heapPeak.load();
    while (now > peak && !heapPeak.compare_exchange_weak(peak, now)) {
    }
    return static_cast<char*>(block) + kPrefix;
}

void CountedFree(void* p) {
    if (p == nullptr) return;
    void* block = static_cast<char*>(p) - kPrefix;
    heapInUse.fetch_sub(*static_cast<size_t*>(block));
    std::free(block);
}

struct Pair {
    std::string store, baseline;
    double target;
    std::string counter;  // empty: the real times are compared
};

std::vector<Pair>& Pairs() {
    static std::vector<Pair> pairs;
    return pairs;
}

std::vector<std::string>& ScratchFolders() {
    static std::vector<std::string> folders;
    return folders;
}

// Collects the median (or only) real time of every run by its full name.
class CollectingReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            std::string name = run.benchmark_name();
            bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (run.error_occurred) continue;  // skipped: nothing to compare
            if (run.run_type == Run::RT_Aggregate && !median) continue;
            if (median) name = name.substr(0, name.rfind("_median"));
            // Medians replace single repetitions of the same name.
            if (median || times.find(name) == times.end()) {
                times[name] = run.GetAdjustedRealTime();
                for (const auto& [counter, value] : run.counters) {
                    counters[name + "#" + counter] = value.value;
                }
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
    std::map<std::string, double> counters;  // by "run name#counter name"
};

}  // namespace

// Every form of new and delete that the program or the library may use goes
// through the counter, so that each delete meets a block of its own new.
void* operator new(size_t n) { return CountedAlloc(n); }
void* operator new[](size_t n) { return CountedAlloc(n); }
void* operator new(size_t n, const std::nothrow_t&) noexcept {
    try {
        return CountedAlloc(n);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](size_t n, const std::nothrow_t& tag) noexcept { return operator new(n, tag); }
void operator delete(void* p) noexcept { CountedFree(p); }
void operator delete[](void* p) noexcept { CountedFree(p); }
void operator delete(void* p, size_t) noexcept { CountedFree(p); }
void operator delete[](void* p, size_t) noexcept { CountedFree(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { CountedFree(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { CountedFree(p); }

namespace qdbench {

void ComparePair(const std::string& store, const std::string& baseline, double target) {
    Pairs().push_back({store, baseline, target, ""});
}

void CompareCounter(const std::string& store, const std::string& baseline,
                    const std::string& counter, double target) {
    Pairs().push_back({store, baseline, target, counter});
}

size_t HeapInUse() { return heapInUse.load(); }
size_t HeapPeak() { return heapPeak.load(); }
void ResetPeak() { heapPeak.store(heapInUse.load()); }

void Check(bool ok, const char* what) {
    if (!ok) {
        std::perror(what);
        std::abort();
    }
}

int OpenBelow(const std::string& folder, const std::string& below, int flags) {
    const int base = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    Check(base >= 0, "open folder");
    struct open_how how {};
    how.flags = static_cast<uint64_t>(flags);
    how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_BENEATH;
    const int fd = static_cast<int>(::syscall(SYS_openat2, base, below.c_str(), &how, sizeof how));
    Check(fd >= 0, "openat2");
    ::close(base);
    return fd;
}

std::string MakeScratchFolder(const std::string& name) {
    // mkdtemp makes a name of its own in each process, so benchmark programs
    // running at once never share a folder.
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = (tmp != nullptr && *tmp != '\0') ? tmp : "/tmp";
    pattern += "/qdbench." + name + ".XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
        std::perror(("mkdtemp " + pattern).c_str());
        std::abort();
    }
    ScratchFolders().push_back(pattern);
    return pattern;
}

}  // namespace qdbench

int main(int argc, char** argv) {
    // Repetitions of the library and its baseline run interleaved in random
    // order, so that a slow spell of the machine weighs on both alike; flags
    // given on the command line come later and win.
    std::vector<char*> args(argv, argv + argc);
    char interleave[] = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + (argc > 0 ? 1 : 0), interleave);
    args.push_back(nullptr);
    int count = static_cast<int>(args.size()) - 1;
    argv = args.data();
    benchmark::Initialize(&count, argv);
    argc = count;
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    CollectingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    bool allMet = true;
    // One line of the table; a target of 0 or less is for information.
    auto printRatio = [&allMet](const std::string& label, double value, double base,
                                double target) {
        const double ratio = value / base;
        if (target <= 0) {
            std::printf("%-58s %12.0f %12.0f %8.2f %8s\n", label.c_str(), value, base, ratio, "-");
            return;
        }
        const bool met = ratio <= target;
        allMet = allMet && met;
        std::printf("%-58s %12.0f %12.0f %8.2f %8.2f%s\n", label.c_str(), value, base, ratio,
                    target, met ? "" : "  MISSED");
    };
    // Left out by a filter, skipped, or named wrong: either way, said.
    auto printNotRun = [](const std::string& label) {
        std::printf("%-58s %12s\n", label.c_str(), "not run");
    };
    std::printf("\n%-58s %12s %12s %8s %8s\n", "library vs baseline", "library", "baseline",
                "ratio", "target");
    for (const Pair& pair : Pairs()) {
        if (!pair.counter.empty()) {
            const std::string label =
                pair.store + " vs " + pair.baseline + " (" + pair.counter + ")";
            auto run = reporter.counters.find(pair.store + "#" + pair.counter);
            auto base = reporter.counters.find(pair.baseline + "#" + pair.counter);
            if (run == reporter.counters.end() || base == reporter.counters.end() ||
                base->second <= 0) {
                printNotRun(label);
            } else {
                printRatio(label, run->second, base->second, pair.target);
            }
            continue;
        }
        if (pair.store.find('/') != std::string::npos) {  // two runs named exactly
            // The label names the baseline by what differs from the library's
            // name after their common folder-like prefix.
            size_t common = 0;
            for (size_t i = 0; i < pair.store.size() && i < pair.baseline.size() &&
                               pair.store[i] == pair.baseline[i];
                 ++i) {
                if (pair.store[i] == '/') common = i + 1;
            }
            const std::string label = pair.store + " vs " + pair.baseline.substr(common);
            auto run = reporter.times.find(pair.store);
            auto base = reporter.times.find(pair.baseline);
            if (run == reporter.times.end() || base == reporter.times.end()) {
                printNotRun(label);
            } else {
                printRatio(label, run->second, base->second, pair.target);
            }
            continue;
        }
        bool printed = false;
        for (const auto& [name, time] : reporter.times) {
            if (name.rfind(pair.store, 0) != 0) continue;
            std::string suffix = name.substr(pair.store.size());
            if (!suffix.empty() && suffix[0] != '/') continue;
            auto base = reporter.times.find(pair.baseline + suffix);
            if (base == reporter.times.end() || base->second <= 0) continue;
            printRatio(name, time, base->second, pair.target);
            printed = true;
        }
        if (!printed) printNotRun(pair.store + " vs " + pair.baseline);
    }
    for (const std::string& folder : ScratchFolders()) {
        std::error_code error;
        std::filesystem::remove_all(folder, error);
    }
    return allMet ? 0 : 3;
}
