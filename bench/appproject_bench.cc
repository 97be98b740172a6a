// Application projects: listing a Maple project and reading a Cedar device
// memory item, each against the plain system calls a program needs to get
// the same result.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "qdprojectdb/qdprojectdb.h"

#include "bench_main.h"

namespace {

// Two projects, each built on first use, serve a library benchmark and its baseline alike, so both
// sides work on the same files and building them stays outside the timed loops. The library side
// goes through the project's open handle, while the baseline reaches the same folder by path. Both
// write into buffers allocated before timing starts, and a failed library call aborts the run
// instead of yielding a time. Registration and pairing happen during static initialization, before
// main runs the benchmarks and prints their ratios.
constexpr int kFilesPerFolder = 1000;
constexpr size_t kMemoryFileSize = 256 * 1024;

void WriteBytes(const std::string& path, size_t n, char fill) {
    std::vector<char> bytes(n, fill);
    // The comment takes bytes 4 to 35, exactly 32 characters without a terminator; a file shorter
    // than 36 bytes has no room for it and keeps only the fill.
    if (n >= 36) std::memcpy(bytes.data() + 4, "a comment for the benchmark.....", 32);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(n));
}

// One tool project opened on a handle for the whole run.
struct ToolProject {
    // The handle is opened while P is still empty; Maple() and Cedar() add their files afterwards.
    ToolProject(const std::string& name, int32_t kind) {
        parent = qdbench::MakeScratchFolder(name);
        folder = parent + "/P";
        std::filesystem::create_directories(folder);
        handle = ObjectNew();
        if (DBApplicationProjectOpen(handle, parent.c_str(), "P", kind) != 0) std::abort();
    }
    // Both projects are static, so this runs after main has cleared the scratch folders. The close
    // needs a live handle and so precedes ObjectDelete.
    ~ToolProject() {
        DBApplicationProjectClose(handle);
        ObjectDelete(handle);
    }

    std::string parent, folder;
    QDDatabaseProject* handle = nullptr;
};

// The order must match the extensions in Maple(). The leading slash joins onto the project folder;
// the baseline skips it because OpenBelow takes a relative path.
const char* const kMapleFolders[] = {"/Resource", "/Resource/POU/Body", "/Resource/Others"};

// A Maple project with 1,000 parameters, 1,000 programs and 1,000 device
// memory files of 100 bytes, each with a comment.
ToolProject& Maple() {
    static ToolProject project("maple", DB_APP_MAPLE);
    // The library may call a benchmark function several times, and this static makes the files
    // only on the first call. It must follow project, which the lambda uses.
    static const bool filled = [] {
        const char* extensions[] = {"mpm", "mpr", "mdm"};
        for (int f = 0; f < 3; ++f) {
            std::filesystem::create_directories(project.folder + kMapleFolders[f]);
            for (int i = 0; i < kFilesPerFolder; ++i) {
                char name[32];
                std::snprintf(name, sizeof name, "/F%05d.%s", i, extensions[f]);
                WriteBytes(project.folder + kMapleFolders[f] + name, 100, 'm');
            }
        }
        return true;
    }();
    (void)filled;
    return project;
}

const char* const kMemoryFiles[] = {"MEM.CDM", "MEM.CQR", "MEM.CQG", "MEM.CQJ"};

// A Cedar project with one device memory item of four 256 KiB files.
ToolProject& Cedar() {
    static ToolProject project("cedar", DB_APP_CEDAR);
    static const bool filled = [] {
        for (const char* name : kMemoryFiles) {
            WriteBytes(project.folder + "/" + name, kMemoryFileSize, name[5]);
        }
        return true;
    }();
    (void)filled;
    return project;
}

void BM_MapleList_Store(benchmark::State& state) {
    ToolProject& project = Maple();
    int32_t count = 0;
    // A null record pointer asks for the count alone. Checking it against 3,000 here, untimed,
    // shows that the library lists as many files as the baseline must.
    if (DBApplicationProjectFileListRead(project.handle, &count, nullptr) != 0 ||
        count != 3 * kFilesPerFolder) {
        std::abort();
    }
    std::vector<STFILEINFO> records(static_cast<size_t>(count));
    for (auto _ : state) {
        // The call takes the capacity by pointer, so each iteration passes a fresh copy.
        int32_t capacity = count;
        if (DBApplicationProjectFileListRead(project.handle, &capacity, records.data()) != 0) {
            std::abort();
        }
        benchmark::DoNotOptimize(records.data());
    }
    state.counters["files"] = count;
}

// Per folder: readdir; per file: its size and time, then one locked open and
// a read of the comment bytes.
void BM_MapleList_Baseline(benchmark::State& state) {
    ToolProject& project = Maple();
    // Sized for exactly the files Maple() makes. The loop stores by index and compares the total
    // only at the end, so adding files there means enlarging this too.
    std::vector<STFILEINFO> records(3 * kFilesPerFolder);
    for (auto _ : state) {
        size_t listed = 0;
        for (const char* suffix : kMapleFolders) {
            // The stream takes over the descriptor, and closedir closes both.
            DIR* dir = ::fdopendir(qdbench::OpenBelow(project.folder, suffix + 1,
                                                      O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            qdbench::Check(dir != nullptr, "fdopendir");
            while (dirent* entry = ::readdir(dir)) {
                const size_t length = std::strlen(entry->d_name);
                // Reading Resource also returns the subfolders POU and Others, which have no dot
                // and drop out here before costing a stat.
                if (entry->d_name[0] == '.' || std::strchr(entry->d_name, '.') == nullptr ||
                    length > 12) {
                    continue;
                }
                struct stat info;
                if (::fstatat(::dirfd(dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 ||
                    !S_ISREG(info.st_mode)) {
                    continue;
                }
                STFILEINFO& record = records[listed++];
                // The name is copied without its terminator, so the zeros end it and clear what
                // the previous iteration left.
                std::memset(&record, 0, sizeof record);
                std::memcpy(record.fileName, entry->d_name, length);
                struct tm local;
                ::localtime_r(&info.st_mtime, &local);
                // Packed DOS date: years from 1980 in the high bits, then month and day. 15 March
                // 2024 has tm_year 124 and tm_mon 2, giving 44 << 9 | 3 << 5 | 15 = 22639.
                record.fileDate = static_cast<uint16_t>(((local.tm_year - 80) << 9) |
                                                        ((local.tm_mon + 1) << 5) | local.tm_mday);
                // Seconds are stored halved to fit five bits: 13:45:30 gives 13 << 11 | 45 << 5 |
                // 15 = 28079, and 13:45:31 gives the same.
                record.fileTime = static_cast<uint16_t>((local.tm_hour << 11) |
                                                        (local.tm_min << 5) | (local.tm_sec / 2));
                record.fileSize = static_cast<int32_t>(info.st_size);
                // Blanks go in first, so a file that is locked elsewhere or shorter than 36 bytes
                // still counts, with an empty comment.
                std::memset(record.comment, ' ', 32);
                const std::string below = std::string(suffix + 1) + "/" + entry->d_name;
                int fd = qdbench::OpenBelow(project.folder, below, O_RDWR | O_CLOEXEC | O_NONBLOCK);
                if (fd < 0) continue;
                char head[36];
                if (::fstat(fd, &info) == 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
                    ::pread(fd, head, sizeof head, 0) == static_cast<ssize_t>(sizeof head)) {
                    std::memcpy(record.comment, head + 4, 32);
                }
                ::close(fd);
            }
            ::closedir(dir);
        }
        if (listed != records.size()) std::abort();
        benchmark::DoNotOptimize(records.data());
    }
}

// The host's protocol: the number of files, their sizes, then the data.
void BM_CedarRead_Store(benchmark::State& state) {
    ToolProject& project = Cedar();
    std::vector<std::vector<char>> buffers(4, std::vector<char>(kMemoryFileSize));
    for (auto _ : state) {
        int32_t count = 0;
        if (DBApplicationProjectRead(project.handle, "MEM", 4, 0, &count, nullptr) != 0 ||
            count != 4) {
            std::abort();
        }
        // Zeroed entries have null data pointers, so the next call yields sizes only. Declaring
        // them inside the loop restores the nulls for each iteration.
        STGROVEDATA entries[4] = {};
        if (DBApplicationProjectRead(project.handle, "MEM", 4, 0, &count, entries) != 0) {
            std::abort();
        }
        for (int i = 0; i < 4; ++i) entries[i].data = buffers[i].data();
        if (DBApplicationProjectRead(project.handle, "MEM", 4, 0, &count, entries) != 0 ||
            entries[3].size != static_cast<int32_t>(kMemoryFileSize)) {
            std::abort();
        }
        benchmark::DoNotOptimize(buffers[3].data());
    }
    // Each iteration counts 4 * 262,144 = 1,048,576 bytes; the count and size calls add time but
    // no bytes.
    state.SetBytesProcessed(state.iterations() * 4 * static_cast<int64_t>(kMemoryFileSize));
}

// A file below the project folder, opened without following a link and
// locked, as the library must.
int LockedOpen(const ToolProject& project, const std::string& below) {
    int fd = qdbench::OpenBelow(project.folder, below, O_RDWR | O_CLOEXEC | O_NONBLOCK);
    // A lock held elsewhere aborts the run at once rather than adding waiting time. The caller
    // owns the descriptor, and closing it releases the lock.
    qdbench::Check(::flock(fd, LOCK_EX | LOCK_NB) == 0, "flock");
    return fd;
}

// Each file opened and locked once for its size, once for its data.
void BM_CedarRead_Baseline(benchmark::State& state) {
    ToolProject& project = Cedar();
    std::vector<std::vector<char>> buffers(4, std::vector<char>(kMemoryFileSize));
    std::vector<std::string> paths(std::begin(kMemoryFiles), std::end(kMemoryFiles));
    for (auto _ : state) {
        off_t sizes[4];
        for (int i = 0; i < 4; ++i) {
            struct stat info;
            int fd = LockedOpen(project, paths[i]);
            qdbench::Check(::fstat(fd, &info) == 0, "fstat");
            sizes[i] = info.st_size;
            ::close(fd);
        }
        for (int i = 0; i < 4; ++i) {
            struct stat info;
            int fd = LockedOpen(project, paths[i]);
            qdbench::Check(::fstat(fd, &info) == 0, "fstat");
            // The first pass's size stands for the room a caller would have allocated, so a file
            // that has grown since then aborts before the read.
            if (info.st_size > sizes[i] ||
                ::pread(fd, buffers[i].data(), static_cast<size_t>(info.st_size), 0) < 0) {
                std::abort();
            }
            ::close(fd);
        }
        benchmark::DoNotOptimize(buffers[3].data());
    }
    state.SetBytesProcessed(state.iterations() * 4 * static_cast<int64_t>(kMemoryFileSize));
}

BENCHMARK(BM_MapleList_Store)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MapleList_Baseline)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CedarRead_Store)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CedarRead_Baseline)->Unit(benchmark::kMicrosecond);

// The initializer exists for its side effect of registering the pairs before main. Names must
// match the benchmark functions above. With 1.25, a baseline of 1,000 microseconds allows the
// library 1,250; a miss makes the program exit with 3.
const bool kPairs = [] {
    qdbench::ComparePair("BM_MapleList_Store", "BM_MapleList_Baseline", 1.25);
    qdbench::ComparePair("BM_CedarRead_Store", "BM_CedarRead_Baseline", 1.25);
    return true;
}();

}  // namespace
