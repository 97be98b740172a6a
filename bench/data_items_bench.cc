// Data items: reading bodies, writing bodies and whole files, listing and
// counting, each against the least a program must do with plain system calls
// to get the same result: files below the project folder reached without
// following a link, writes replacing their file whole.
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "qdprojectdb/qdprojectdb.h"

#include "bench_main.h"

namespace {

using qdbench::Check;

void WriteBytes(const std::string& path, size_t n) {
    std::vector<char> bytes(n, 'd');
    if (n >= 36) std::memcpy(bytes.data() + 4, "a comment for the benchmark.....", 32);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(n));
}

// One project with its data files, opened on a handle for the whole run.
struct BenchProject {
    explicit BenchProject(const std::string& name) {
        parent = qdbench::MakeScratchFolder(name);
        folder = parent + "/P";
        std::filesystem::create_directories(folder + "/Resource/POU/Body");
        std::filesystem::create_directories(folder + "/Resource/Others");
        WriteBytes(folder + "/Project.inf", 0);
        handle = ObjectNew();
        if (DBProjectOpen(handle, parent.c_str(), "P") != 0) std::abort();
    }
    ~BenchProject() { ObjectDelete(handle); }
    std::string Others(const std::string& name) const {
        return folder + "/Resource/Others/" + name;
    }

    std::string parent, folder;
    QDDatabaseProject* handle = nullptr;
};

BenchProject& Items() {
    static BenchProject project("items");
    return project;
}

std::string SizedName(const char* prefix, int64_t size) {
    return prefix + std::to_string(size / 1024) + ".MDM";  // e.g. R4.MDM, R1024.MDM
}

// The file of a size, made once.
std::string Prepared(const char* prefix, int64_t size) {
    static std::map<std::string, bool> made;
    std::string name = SizedName(prefix, size);
    if (!made[name]) {
        WriteBytes(Items().Others(name), static_cast<size_t>(size) + 64);
        made[name] = true;
    }
    return name;
}

// Opens below the project folder without following a link, as the library
// must.
int OpenBelowProject(const std::string& below, int flags) {
    return qdbench::OpenBelow(Items().folder, below, flags);
}

// A data file of Others held as the library holds it: opened without a
// link, locked exclusively.
int LockedOpen(const std::string& name) {
    const int fd = OpenBelowProject("Resource/Others/" + name, O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    Check(::flock(fd, LOCK_EX | LOCK_NB) == 0, "flock");
    return fd;
}

// The least that replaces a data file of Others whole: its folder opened
// without a link, the old file held, a temporary file beside it with the old
// file's permission bits, the free space asked, the bytes written (behind the
// old header when keepHeader), the temporary file renamed over the old one
// and, with write-through, the file and then the folder flushed.
void ReplaceBaseline(const std::string& name, const std::vector<char>& bytes, bool keepHeader,
                     bool through) {
    const int folder = OpenBelowProject("Resource/Others", O_PATH | O_DIRECTORY | O_CLOEXEC);
    const int old = ::openat(folder, name.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    Check(old >= 0 && ::flock(old, LOCK_EX | LOCK_NB) == 0, "open old file");
    struct stat info;
    Check(::fstat(old, &info) == 0, "fstat");
    const std::string temporary = "." + name + ".00000000.qdtmp";
    const int temp = ::openat(folder, temporary.c_str(),
                              O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    Check(temp >= 0 && ::flock(temp, LOCK_EX | LOCK_NB) == 0, "open temporary file");
    Check(::fchmod(temp, info.st_mode & 07777) == 0, "fchmod");
    struct statvfs volume;
    Check(::fstatvfs(temp, &volume) == 0, "fstatvfs");
    off_t at = 0;
    if (keepHeader) {
        char header[64];
        Check(::pread(old, header, sizeof header, 0) == 64, "pread header");
        Check(::pwrite(temp, header, sizeof header, 0) == 64, "pwrite header");
        at = 64;
    }
    Check(::pwrite(temp, bytes.data(), bytes.size(), at) == static_cast<ssize_t>(bytes.size()),
          "pwrite");
    if (through) Check(::fsync(temp) == 0, "fsync file");
    Check(::renameat(folder, temporary.c_str(), folder, name.c_str()) == 0, "renameat");
    if (through) {
        const int flushed = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        Check(flushed >= 0 && ::fsync(flushed) == 0, "fsync folder");
        ::close(flushed);
    }
    ::close(temp);
    ::close(old);
    ::close(folder);
}

// Body read by the two-call size protocol: ask for the size, then read.
void BM_BodyRead_Store(benchmark::State& state) {
    const std::string path = "DeviceMemory!Body!" + Prepared("R", state.range(0));
    std::vector<char> buffer(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        int32_t size = 0;
        if (DBProjectRead(Items().handle, path.c_str(), &size, nullptr) != 0) std::abort();
        if (DBProjectRead(Items().handle, path.c_str(), &size, buffer.data()) != 0) std::abort();
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_BodyRead_Baseline(benchmark::State& state) {
    const std::string name = Prepared("R", state.range(0));
    std::vector<char> buffer(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        struct stat st;
        int fd = LockedOpen(name);
        Check(::fstat(fd, &st) == 0, "fstat");
        ::close(fd);
        fd = LockedOpen(name);
        Check(::fstat(fd, &st) == 0, "fstat");
        Check(::pread(fd, buffer.data(), static_cast<size_t>(st.st_size - 64), 64) >= 0, "pread");
        ::close(fd);
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

// Every write benchmark runs as it is and with write-through (a second
// argument of 1).
void SetWriteThrough(const benchmark::State& state) {
    (void)QDSetWriteThrough(state.range(1) != 0);
}

void BM_WriteBody_Store(benchmark::State& state) {
    const std::string path = "DeviceMemory!Body!" + Prepared("B", state.range(0));
    std::vector<char> buffer(static_cast<size_t>(state.range(0)), 'b');
    SetWriteThrough(state);
    for (auto _ : state) {
        if (DBProjectWrite(Items().handle, path.c_str(), static_cast<int32_t>(buffer.size()),
                           buffer.data()) != 0) {
            std::abort();
        }
    }
    (void)QDSetWriteThrough(0);
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_WriteBody_Baseline(benchmark::State& state) {
    const std::string name = Prepared("B", state.range(0));
    std::vector<char> buffer(static_cast<size_t>(state.range(0)), 'b');
    for (auto _ : state) ReplaceBaseline(name, buffer, true, state.range(1) != 0);
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_WriteAll_Store(benchmark::State& state) {
    const std::string path = "DeviceMemory!All!" + Prepared("A", state.range(0));
    std::vector<char> buffer(static_cast<size_t>(state.range(0)) + 64, 'a');
    SetWriteThrough(state);
    for (auto _ : state) {
        if (DBProjectWrite(Items().handle, path.c_str(), static_cast<int32_t>(buffer.size()),
                           buffer.data()) != 0) {
            std::abort();
        }
    }
    (void)QDSetWriteThrough(0);
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_WriteAll_Baseline(benchmark::State& state) {
    const std::string name = Prepared("A", state.range(0));
    std::vector<char> buffer(static_cast<size_t>(state.range(0)) + 64, 'a');
    for (auto _ : state) ReplaceBaseline(name, buffer, false, state.range(1) != 0);
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

// A project whose DeviceComment kind holds n files of 100 bytes.
BenchProject& Listed(int64_t n) {
    static std::map<int64_t, std::unique_ptr<BenchProject>> projects;
    auto& project = projects[n];
    if (!project) {
        project = std::make_unique<BenchProject>("list" + std::to_string(n));
        for (int64_t i = 0; i < n; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "C%07lld.MCM", static_cast<long long>(i));
            WriteBytes(project->Others(name), 100);
        }
    }
    return *project;
}

void BM_List_Store(benchmark::State& state) {
    BenchProject& project = Listed(state.range(0));
    int32_t size = 0;
    DBProjectRead(project.handle, "DeviceComment!List", &size, nullptr);
    std::vector<char> records(static_cast<size_t>(size));
    size_t peak = 0;
    for (auto _ : state) {
        int32_t capacity = size;
        qdbench::ResetPeak();
        size_t before = qdbench::HeapInUse();
        if (DBProjectRead(project.handle, "DeviceComment!List", &capacity, records.data()) != 0) {
            std::abort();
        }
        peak = std::max(peak, qdbench::HeapPeak() - before);
        benchmark::DoNotOptimize(records.data());
    }
    state.counters["files"] = static_cast<double>(state.range(0));
    state.counters["peak_heap_bytes"] = static_cast<double>(peak);
}

// The folder of Others opened without a link and read, then per matching
// file what the behaviour requires of each: an open beside the folder (not
// through a link), an exclusive lock that does not wait (a file another
// program holds gets a blank comment, never a torn one), a description for
// the record's size and time, a 36-byte read for the comment, and the close.
size_t ListWithComments(const BenchProject& project) {
    DIR* dir = ::fdopendir(
        qdbench::OpenBelow(project.folder, "Resource/Others", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    Check(dir != nullptr, "fdopendir");
    char comment[36];
    size_t listed = 0;
    while (dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.' || ::fnmatch("*.MCM", entry->d_name, FNM_CASEFOLD) != 0) {
            continue;
        }
        int fd = ::openat(::dirfd(dir), entry->d_name,
                          O_RDWR | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW);
        if (fd >= 0) {
            struct stat info;
            if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &info) == 0) {
                benchmark::DoNotOptimize(info);
                benchmark::DoNotOptimize(::read(fd, comment, sizeof comment));
            }
            ::close(fd);
        }
        ++listed;
    }
    ::closedir(dir);
    return listed;
}

void BM_List_Baseline(benchmark::State& state) {
    BenchProject& project = Listed(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(ListWithComments(project));
}

// The listing of 10,000 files against the one of 1,000: each iteration lists
// both and times the one of its size, so that both run from the same state
// of the caches. Run alone, the 1,000 files would stay in caches that 10,000
// cannot fit, and the ratio would measure the machine's caches rather than
// how the listing grows.
template <typename ListOnce>
void TimeOneOfTwoListings(benchmark::State& state, ListOnce list) {
    BenchProject& small = Listed(1000);
    BenchProject& large = Listed(10000);
    const bool timeLarge = state.range(0) == 10000;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        list(small);
        auto middle = std::chrono::steady_clock::now();
        list(large);
        auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(
            std::chrono::duration<double>(timeLarge ? end - middle : middle - start).count());
    }
}

void BM_ListScaling(benchmark::State& state) {
    std::map<const BenchProject*, std::vector<char>> records;
    TimeOneOfTwoListings(state, [&records](BenchProject& project) {
        std::vector<char>& buffer = records[&project];
        int32_t size = 0;
        if (buffer.empty()) {
            DBProjectRead(project.handle, "DeviceComment!List", &size, nullptr);
            buffer.resize(static_cast<size_t>(size));
        }
        size = static_cast<int32_t>(buffer.size());
        if (DBProjectRead(project.handle, "DeviceComment!List", &size, buffer.data()) != 0) {
            std::abort();
        }
        benchmark::DoNotOptimize(buffer.data());
    });
}

void BM_ListScaling_Baseline(benchmark::State& state) {
    TimeOneOfTwoListings(state, [](BenchProject& project) {
        benchmark::DoNotOptimize(ListWithComments(project));
    });
}

void BM_Count_Store(benchmark::State& state) {
    BenchProject& project = Listed(state.range(0));
    for (auto _ : state) {
        int32_t size = 4, count = 0;
        if (DBProjectRead(project.handle, "DeviceComment!Count", &size, &count) != 0) std::abort();
        benchmark::DoNotOptimize(count);
    }
}

void BM_Count_Baseline(benchmark::State& state) {
    BenchProject& project = Listed(state.range(0));
    for (auto _ : state) {
        DIR* dir = ::fdopendir(qdbench::OpenBelow(project.folder, "Resource/Others",
                                                  O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        Check(dir != nullptr, "fdopendir");
        size_t count = 0;
        while (dirent* entry = ::readdir(dir)) {
            if (entry->d_name[0] != '.' && ::fnmatch("*.MCM", entry->d_name, FNM_CASEFOLD) == 0) {
                ++count;
            }
        }
        ::closedir(dir);
        benchmark::DoNotOptimize(count);
    }
}

constexpr int64_t kKiB = 1024;

#define QD_SIZES \
    ->Arg(4 * kKiB)->Arg(1024 * kKiB)->Arg(64 * 1024 * kKiB)->Unit(benchmark::kMicrosecond)
// Write sizes, each as it is and with write-through.
#define QD_WRITES                                                      \
    ->ArgsProduct({{4 * kKiB, 1024 * kKiB, 64 * 1024 * kKiB}, {0, 1}}) \
        ->ArgNames({"", "through"})                                    \
        ->Unit(benchmark::kMicrosecond)
#define QD_COUNTS ->Arg(10)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond)

BENCHMARK(BM_BodyRead_Store) QD_SIZES;
BENCHMARK(BM_BodyRead_Baseline) QD_SIZES;
BENCHMARK(BM_WriteBody_Store) QD_WRITES;
BENCHMARK(BM_WriteBody_Baseline) QD_WRITES;
BENCHMARK(BM_WriteAll_Store) QD_WRITES;
BENCHMARK(BM_WriteAll_Baseline) QD_WRITES;
BENCHMARK(BM_List_Store) QD_COUNTS;
BENCHMARK(BM_List_Baseline) QD_COUNTS;
BENCHMARK(BM_ListScaling)->Arg(1000)->Arg(10000)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ListScaling_Baseline)
    ->Arg(1000)
    ->Arg(10000)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Count_Store) QD_COUNTS;
BENCHMARK(BM_Count_Baseline) QD_COUNTS;

const bool kPairs = [] {
    qdbench::ComparePair("BM_BodyRead_Store", "BM_BodyRead_Baseline", 1.25);
    qdbench::ComparePair("BM_WriteBody_Store", "BM_WriteBody_Baseline", 1.10);
    qdbench::ComparePair("BM_WriteAll_Store", "BM_WriteAll_Baseline", 1.10);
    qdbench::ComparePair("BM_List_Store", "BM_List_Baseline", 1.10);
    qdbench::ComparePair("BM_Count_Store", "BM_Count_Baseline", 1.25);
    qdbench::ComparePair("BM_ListScaling/10000/manual_time", "BM_ListScaling/1000/manual_time",
                         11.0);
    // For comparison only: how the baseline itself scales on this machine.
    qdbench::ComparePair("BM_ListScaling_Baseline/10000/manual_time",
                         "BM_ListScaling_Baseline/1000/manual_time", 0);
    return true;
}();

}  // namespace
