// Project lifecycle: copying a whole project against cp -r of the same tree,
// and creating and deleting a project against the same system calls made
// directly.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "qdprojectdb/qdprojectdb.h"

#include "bench_main.h"

namespace fs = std::filesystem;

namespace {

using qdbench::Check;

// Replaces what path held with n bytes of 'p'; n = 0 leaves an empty file, which is how
// Project.inf is made. The parent folder must exist already, as ofstream creates none.
void WriteBytes(const std::string& path, size_t n) {
    std::vector<char> bytes(n, 'p');
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(n));
}

// A project of 1,000 data files from 1 KiB to 1 MiB, spread over the three
// resource folders, and a registry whose template folder holds a database.
struct Fixture {
    Fixture() {
        root = qdbench::MakeScratchFolder("lifecycle");
        const std::string registry = root + "/HKLM.reg";
        // Comes before QDRegistrySetValue, so that InstallPath is set in the registry file of the
        // scratch folder.
        QDRegistryUseFile(registry.c_str());
        const std::string install = root + "/install/";
        QDRegistrySetValue("SOFTWARE\\ORVANTEC\\QuorvexLink\\CurrentVersion", "InstallPath",
                           install.c_str());
        fs::create_directories(install + "ProjectDataBase");
        WriteBytes(install + "ProjectDataBase/ProjectDB.mdb", 64 * 1024);
        templatePath = install + "ProjectDataBase/ProjectDB.mdb";

        // Lies under /work because the copy benchmarks name the parent folder and put DST beside
        // SRC.
        source = root + "/work/SRC";
        // Runs parallel to extensions: i % 3 indexes both, so .MPM files go to /Resource, .MPR to
        // /Resource/POU/Body and .MCM to /Resource/Others.
        const char* folders[] = {"/Resource", "/Resource/POU/Body", "/Resource/Others"};
        const char* extensions[] = {".MPM", ".MPR", ".MCM"};
        for (const char* folder : folders) fs::create_directories(source + folder);
        WriteBytes(source + "/Project.inf", 0);
        WriteBytes(source + "/ProjectDB.mdb", 64 * 1024);
        for (int i = 0; i < 1000; ++i) {
            // i = 0 gives 1024 bytes, i = 10 gives 1024 << 10 = 1,048,576, and i = 11 starts again
            // at 1024. As 11 and 3 share no factor, each folder gets files of every size. The
            // 1,000 files add up to about 181 MiB.
            const size_t size = size_t{1024} << (i % 11);  // 1 KiB ... 1 MiB
            char name[32];
            std::snprintf(name, sizeof name, "/F%04d%s", i, extensions[i % 3]);
            WriteBytes(source + folders[i % 3] + name, size);
        }
    }
    ~Fixture() { QDRegistryUseFile(nullptr); }

    std::string root, source, templatePath;
};

// Built on the first call and then shared by the benchmarks, which call it before their loops so
// that writing the tree is not timed. They must leave SRC and the template unchanged.
Fixture& Tree() {
    static Fixture fixture;
    return fixture;
}

void BM_CopyProject_Store(benchmark::State& state) {
    Fixture& f = Tree();
    const std::string work = f.root + "/work";
    QDDatabaseProject* handle = ObjectNew();
    for (auto _ : state) {
        state.PauseTiming();
        // Removed with the clock stopped, so each copy starts without a DST; on the first pass a
        // missing folder is no error.
        fs::remove_all(work + "/DST");
        state.ResumeTiming();
        if (DBProjectCopy(handle, work.c_str(), "SRC", "Project", work.c_str(), "DST", 1) != 0) {
            std::abort();
        }
    }
    ObjectDelete(handle);
}

void BM_CopyProject_Baseline(benchmark::State& state) {
    Fixture& f = Tree();
    const std::string work = f.root + "/work";
    const std::string command = "cp -r '" + f.source + "' '" + work + "/DST'";
    for (auto _ : state) {
        state.PauseTiming();
        // Needed for more than equal conditions: with DST present, cp -r would copy into DST/SRC
        // instead.
        fs::remove_all(work + "/DST");
        state.ResumeTiming();
        if (std::system(command.c_str()) != 0) std::abort();
    }
}

void BM_CreateDelete_Store(benchmark::State& state) {
    Fixture& f = Tree();
    const std::string work = f.root + "/new";
    fs::create_directories(work);
    QDDatabaseProject* handle = ObjectNew();
    for (auto _ : state) {
        // Creation and deletion are timed together. The deletion also lets the next iteration
        // create P again under the same name.
        if (DBProjectCreate(handle, work.c_str(), "P") != 0) std::abort();
        DBProjectClose(handle);
        if (DBProjectDelete(handle, work.c_str(), "P") != 0) std::abort();
    }
    ObjectDelete(handle);
}

// What a creation and a deletion must do at the least: ask for free space,
// make the five folders, make the marker file under an exclusive lock, copy
// the template into a temporary file renamed into place (a database appears
// only whole), then make sure the folder is a project, remove the two files
// and the five folders.
void BM_CreateDelete_Baseline(benchmark::State& state) {
    Fixture& f = Tree();
    const std::string work = f.root + "/newbase";
    fs::create_directories(work);
    const std::string p = work + "/P";
    // Parents come before children, since mkdir makes one level at a time; the removal at the end
    // walks the array backwards.
    const std::string folders[] = {p, p + "/Resource", p + "/Resource/POU",
                                   p + "/Resource/POU/Body", p + "/Resource/Others"};
    // In the same folder as the final name, so the rename stays within one file system.
    const std::string temporary = p + "/.ProjectDB.mdb.00000000.qdtmp";
    for (auto _ : state) {
        struct statvfs volume;
        Check(::statvfs(work.c_str(), &volume) == 0, "statvfs");
        for (const std::string& folder : folders) Check(::mkdir(folder.c_str(), 0777) == 0, "mkdir");
        int fd = ::open((p + "/Project.inf").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        Check(fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0, "open marker");
        ::close(fd);
        int in = ::open(f.templatePath.c_str(), O_RDONLY | O_CLOEXEC);
        // O_EXCL makes a leftover temporary file an error; the rename below frees the name for the
        // next iteration.
        int out = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        Check(in >= 0 && out >= 0, "open template and copy");
        Check(::flock(in, LOCK_SH | LOCK_NB) == 0 && ::flock(out, LOCK_EX | LOCK_NB) == 0, "flock");
        struct stat info;
        Check(::fstat(in, &info) == 0, "fstat");
        // The null offsets make both descriptors use and advance their own positions. A short copy
        // counts as failure: all 65,536 bytes of the template must go in one call.
        Check(::copy_file_range(in, nullptr, out, nullptr, static_cast<size_t>(info.st_size), 0) ==
                  info.st_size,
              "copy_file_range");
        Check(::rename(temporary.c_str(), (p + "/ProjectDB.mdb").c_str()) == 0, "rename");
        ::close(in);
        ::close(out);
        Check(::stat((p + "/Project.inf").c_str(), &info) == 0, "stat marker");
        Check(::unlink((p + "/ProjectDB.mdb").c_str()) == 0, "unlink");
        Check(::unlink((p + "/Project.inf").c_str()) == 0, "unlink");
        // Children first, from Others back to P, because rmdir takes only empty folders.
        for (int i = 4; i >= 0; --i) Check(::rmdir(folders[i].c_str()) == 0, "rmdir");
    }
}

// Real time, because cp runs in a child process whose work the CPU time of this one would miss.
BENCHMARK(BM_CopyProject_Store)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CopyProject_Baseline)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CreateDelete_Store)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CreateDelete_Baseline)->Unit(benchmark::kMicrosecond);

// The lambda runs during static initialisation; its result only gives the constant a value.
const bool kPairs = [] {
    qdbench::ComparePair("BM_CopyProject_Store", "BM_CopyProject_Baseline", 1.1);
    qdbench::ComparePair("BM_CreateDelete_Store", "BM_CreateDelete_Baseline", 1.5);
    return true;
}();

}  // namespace
