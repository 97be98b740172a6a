/*
 * Checks Env::Default() and the File and FolderListing objects it hands out against real files,
 * comparing result codes with the bytes, names and attributes found on disk. A test sets up its
 * own TempFolder, arranges it with the small helpers or direct system calls, acts through env()
 * and then looks at the disk by another way. Paths come with slashes and backslashes mixed, since
 * both must name the same entry. Locks need a second owner, which is either another open in this
 * process or a forked child. The link tests run twice, with a process-wide switch set before each
 * run and put back after it.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/env.h"
#include "platform/failure.h"
#include "platform/path.h"
#include "platform/posix_parts.h"
#include "testutil/temp_folder.h"

namespace qdprojectdb::platform {
namespace {

namespace fs = std::filesystem;
using qdprojectdb::testing::MakeFolders;
using qdprojectdb::testing::PathExists;
using qdprojectdb::testing::ReadFile;
using qdprojectdb::testing::TempFolder;
using qdprojectdb::testing::WriteFile;

Env& env() { return Env::Default(); }

// Seconds since the epoch of a local wall-clock time.
time_t LocalTime(int year, int month, int day, int hour, int minute, int second) {
    // tm_year counts from 1900 and tm_mon from 0, so March 2019 is stored as 119 and 2.
    struct tm local = {};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = second;
    // With -1, mktime finds out from the zone's rules whether summer time applies. A fixed 0 would
    // move a date such as 2021-06-15 by an hour in zones that have summer time.
    local.tm_isdst = -1;
    return mktime(&local);
}

// Sets access and modification time to a whole second, so a later comparison with st_mtime is
// exact. A failed ASSERT leaves only this helper: the calling test goes on with the failure
// recorded.
void SetModificationTime(const std::string& path, time_t when) {
    struct timespec times[2] = {{when, 0}, {when, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

// Uses EXPECT because ASSERT needs a function returning void. If stat fails the failure is
// recorded and the zeroed struct makes the result 0.
time_t ModificationTime(const std::string& path) {
    struct stat info = {};
    EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
    return info.st_mtime;
}

// Takes away the three write bits and leaves the other permission bits as they were.
void MakeReadOnly(const std::string& path) {
    fs::permissions(path, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
}

// A failed open is recorded but does not stop the caller, so check the pointer before using it.
std::unique_ptr<File> OpenOrFail(const std::string& path, OpenMode mode) {
    std::unique_ptr<File> file;
    Result result = env().NewFile(path, mode, &file);
    EXPECT_EQ(result.code(), DBERR_NONE) << path;
    return file;
}

// Drains a listing into a vector. A listing that cannot be made also returns an empty vector, but
// ADD_FAILURE marks the test, so a case that expects no names cannot pass because of an error.
std::vector<FolderEntry> List(const std::string& pattern) {
    std::vector<FolderEntry> entries;
    std::unique_ptr<FolderListing> listing;
    if (!env().ListFolder(pattern, &listing)) {
        ADD_FAILURE() << "cannot list " << pattern;
        return entries;
    }
    // One entry is filled again by each Next; push_back stores a copy, so the reuse does not
    // disturb earlier results.
    FolderEntry entry;
    while (listing->Next(&entry)) entries.push_back(entry);
    return entries;
}

std::vector<std::string> Names(const std::vector<FolderEntry>& entries) {
    std::vector<std::string> names;
    for (const FolderEntry& entry : entries) names.push_back(entry.name);
    return names;
}

TEST(PosixFile, ReadsWritesSeeksAndSizes) {
    TempFolder temp;
    const std::string path = temp.Join("data.bin");
    std::unique_ptr<File> file = OpenOrFail(path, OpenMode::kCreate);
    ASSERT_TRUE(file);
    ASSERT_EQ(file->Write("hello world", 11).code(), DBERR_NONE);

    uint64_t length = 0;
    ASSERT_EQ(file->GetLength(&length).code(), DBERR_NONE);
    EXPECT_EQ(length, 11u);

    char buffer[64] = {};
    // Starts at a value no read here can give, so a Read that forgets to set the count is noticed.
    size_t got = 99;
    // Offset 6 is just past "hello ", which leaves 5 bytes. Asking for 64 then gives 5 and still
    // counts as success.
    ASSERT_EQ(file->Seek(6).code(), DBERR_NONE);
    ASSERT_EQ(file->Read(buffer, sizeof buffer, &got).code(), DBERR_NONE);
    EXPECT_EQ(std::string(buffer, got), "world");
    ASSERT_EQ(file->Read(buffer, sizeof buffer, &got).code(), DBERR_NONE);
    EXPECT_EQ(got, 0u) << "a read at the end succeeds with nothing";

    // A negative offset is refused by Seek itself, not kept until the next read or write.
    EXPECT_EQ(file->Seek(-1).code(), DBERR_FILE_SEEK);

    // Cutting to 4 leaves "hell"; growing to 6 must add two zero bytes and not bring back the "o "
    // that stood there. The expected string carries its length because a literal alone would end
    // at the first nul.
    ASSERT_EQ(file->SetLength(4).code(), DBERR_NONE);
    ASSERT_EQ(file->SetLength(6).code(), DBERR_NONE);
    ASSERT_EQ(file->Close().code(), DBERR_NONE);
    EXPECT_EQ(ReadFile(path), std::string("hell\0\0", 6));

    EXPECT_EQ(file->Close().code(), DBERR_NONE) << "closing a closed file";
    got = 7;
    // After Close the object stays usable but each operation fails with its own code: read and
    // length with DBERR_FILE_READ, write and set length with DBERR_WRITE, seek with
    // DBERR_FILE_SEEK.
    EXPECT_EQ(file->Read(buffer, 1, &got).code(), DBERR_FILE_READ);
    EXPECT_EQ(got, 7u) << "a failed read leaves the count";
    EXPECT_EQ(file->Write("x", 1).code(), DBERR_WRITE);
    EXPECT_EQ(file->Seek(0).code(), DBERR_FILE_SEEK);
    EXPECT_EQ(file->GetLength(&length).code(), DBERR_FILE_READ);
    EXPECT_EQ(file->SetLength(0).code(), DBERR_WRITE);
}

// The file keeps its length through writes, so that setting the length it
// already has can be skipped; every other length must still reach the disk.
TEST(PosixFile, LengthFollowsWritesAndSetLength) {
    TempFolder temp;
    const std::string path = temp.Join("data.bin");
    WriteFile(path, "0123456789");
    std::unique_ptr<File> file = OpenOrFail(path, OpenMode::kExisting);
    ASSERT_TRUE(file);
    // One change to the file: an optional write, then an optional SetLength, then the whole
    // content expected on disk.
    struct Step {
        const char* what;
        int64_t writeAt;  // -1: no write
        const char* bytes;
        int64_t setLength;  // -1: no SetLength
        std::string disk;
    };
    // The steps share one open file, so their order matters and each result builds on the one
    // before. Writing "ab" at 12 into 10 bytes leaves zeros at 10 and 11 and a length of 14. Later
    // "Z" at 4 followed by length 6 gives "XY23Z5", and length 8 adds two zeros. Last, "end" at 7
    // covers 7 to 9, so the file is already 10 long when SetLength(10) comes.
    const Step steps[] = {
        {"write past the end", 12, "ab", -1, std::string("0123456789\0\0ab", 14)},
        {"the length it has", -1, "", 14, std::string("0123456789\0\0ab", 14)},
        {"write inside", 0, "XY", -1, std::string("XY23456789\0\0ab", 14)},
        {"shorter after a write inside", 4, "Z", 6, "XY23Z5"},
        {"longer", -1, "", 8, std::string("XY23Z5\0\0", 8)},
        {"write over the end", 7, "end", 10, std::string("XY23Z5\0end", 10)},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        if (step.writeAt >= 0) {
            ASSERT_EQ(file->Seek(step.writeAt).code(), DBERR_NONE);
            ASSERT_EQ(file->Write(step.bytes, std::strlen(step.bytes)).code(), DBERR_NONE);
        }
        if (step.setLength >= 0) {
            // Runs after the write of the same step, so a length kept from before that write would
            // lead to a wrong skip here.
            ASSERT_EQ(file->SetLength(static_cast<uint64_t>(step.setLength)).code(), DBERR_NONE);
        }
        uint64_t length = 0;
        ASSERT_EQ(file->GetLength(&length).code(), DBERR_NONE);
        EXPECT_EQ(length, step.disk.size());
        // Reads by path while the file is still open, so a step that changed only the kept length
        // and not the disk fails here.
        EXPECT_EQ(ReadFile(path), step.disk);
    }
    ASSERT_EQ(file->Close().code(), DBERR_NONE);
}

// Uses a size that does not fit in 32 bits. Cut to 32 bits, 5 GiB + 3 would come out as 1 GiB + 3,
// and a seek cut the same way would land where all 8 bytes can be read instead of the last 3.
TEST(PosixFile, LengthBeyondFourGigabytes) {
    TempFolder temp;
    const std::string path = temp.Join("big.bin");
    WriteFile(path, "");
    fs::resize_file(path, (uint64_t{5} << 30) + 3);  // sparse
    std::unique_ptr<File> file = OpenOrFail(path, OpenMode::kExisting);
    ASSERT_TRUE(file);
    uint64_t length = 0;
    ASSERT_EQ(file->GetLength(&length).code(), DBERR_NONE);
    EXPECT_EQ(length, (uint64_t{5} << 30) + 3);
    ASSERT_EQ(file->Seek(int64_t{5} << 30).code(), DBERR_NONE);
    char buffer[8];
    size_t got = 0;
    ASSERT_EQ(file->Read(buffer, sizeof buffer, &got).code(), DBERR_NONE);
    EXPECT_EQ(got, 3u);
}

TEST(PosixFile, ExistingModeKeepsCreateModeTruncates) {
    TempFolder temp;
    const std::string missing = temp.Join("missing.bin");
    std::unique_ptr<File> file;
    const std::string path = temp.Join("data.bin");
    WriteFile(path, "content");
    // Both modes must act alike here: neither creates nor truncates, and each keeps out a second
    // open, even the mode meant for reading.
    for (const OpenMode mode : {OpenMode::kExisting, OpenMode::kExistingToRead}) {
        EXPECT_EQ(env().NewFile(missing, mode, &file).code(), DBERR_FILE_OPEN);
        // In the second round file still holds the closed File of the first, so this also checks
        // that a failed open empties the output pointer.
        EXPECT_FALSE(file);
        EXPECT_FALSE(PathExists(missing)) << "an open of an existing file never creates";

        file = OpenOrFail(path, mode);
        ASSERT_TRUE(file);
        char read[16];
        size_t got = 0;
        ASSERT_EQ(file->Read(read, sizeof read, &got).code(), DBERR_NONE);
        EXPECT_EQ(std::string(read, got), "content");
        std::unique_ptr<File> second;
        EXPECT_EQ(env().NewFile(path, mode, &second).code(), DBERR_FILE_OPEN) << "held";
        // Ends the hold, without which the next open of this path would fail.
        ASSERT_EQ(file->Close().code(), DBERR_NONE);
        EXPECT_EQ(ReadFile(path), "content");
    }

    // The file has 7 bytes at this point, so a length of 0 shows that kCreate truncated it.
    file = OpenOrFail(path, OpenMode::kCreate);
    ASSERT_TRUE(file);
    uint64_t length = 99;
    ASSERT_EQ(file->GetLength(&length).code(), DBERR_NONE);
    EXPECT_EQ(length, 0u);
    ASSERT_EQ(file->Close().code(), DBERR_NONE);

    file = OpenOrFail(missing, OpenMode::kCreate);
    EXPECT_TRUE(file);
    EXPECT_TRUE(PathExists(missing));
}

TEST(PosixFile, RefusesFoldersAndEmbeddedNul) {
    TempFolder temp;
    MakeFolders(temp.Join("sub"));
    WriteFile(temp.Join("a"), "a");
    struct Case {
        const char* name;
        std::string path;
    };
    // The embedded nul is the subtle case: a system call would stop reading at it and see the path
    // of "a", which exists and would open. The 5000 characters exceed Linux's limit for a whole
    // path, 4096, and the 300 its limit for one name, 255.
    const Case cases[] = {
        {"folder", temp.Join("sub")},
        {"folder with backslash", temp.path() + "\\sub"},
        {"path ending in separator", temp.Join("sub\\")},
        {"nul inside", temp.Join("a") + std::string("\0/b", 3)},
        {"longer than any system call takes", temp.Join(std::string(5000, 'x'))},
        {"one element too long", temp.Join(std::string(300, 'x'))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<File> file;
        EXPECT_EQ(env().NewFile(c.path, OpenMode::kExisting, &file).code(), DBERR_FILE_OPEN);
        // The same refusal has a different code by mode: DBERR_FILE_CREATE for a create,
        // DBERR_FILE_OPEN for an open of an existing file.
        EXPECT_EQ(env().NewFile(c.path, OpenMode::kCreate, &file).code(), DBERR_FILE_CREATE);
        EXPECT_FALSE(file);
    }
    // Had the nul path been cut short, the kCreate above would have emptied this file.
    EXPECT_EQ(ReadFile(temp.Join("a")), "a");
}

// The hold must also work between two opens in one process. Record locks made with fcntl's F_SETLK
// belong to the process and would let the second open through.
TEST(PosixFileLock, SecondOpenInThisProcessFails) {
    TempFolder temp;
    const std::string path = temp.Join("held.bin");
    WriteFile(path, "keep me");
    std::unique_ptr<File> holder = OpenOrFail(path, OpenMode::kExisting);
    ASSERT_TRUE(holder);

    std::unique_ptr<File> second;
    EXPECT_EQ(env().NewFile(path, OpenMode::kExisting, &second).code(), DBERR_FILE_OPEN);
    // A create must have the lock before it truncates; truncating as part of the open would wipe
    // the holder's data even though the call then fails.
    EXPECT_EQ(env().NewFile(path, OpenMode::kCreate, &second).code(), DBERR_FILE_CREATE);
    EXPECT_FALSE(second);
    EXPECT_EQ(ReadFile(path), "keep me") << "a create that loses the lock must not truncate";

    ASSERT_EQ(holder->Close().code(), DBERR_NONE);
    second = OpenOrFail(path, OpenMode::kExisting);
    EXPECT_TRUE(second);
}

// A child process that opens a file through the environment and holds it
// until Release().
class HeldByChild {
public:
    // Returns once the child has reported over toParent_ whether its open succeeded, so with
    // held() true the lock is in place before the test goes on. The child then blocks on toChild_
    // until Release() writes a byte.
    explicit HeldByChild(const std::string& path) {
        // If a pipe cannot be made there is no child: pid_ stays -1, held() is false and Release()
        // does nothing.
        if (pipe(toParent_) != 0 || pipe(toChild_) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            std::unique_ptr<File> file;
            char held = env().NewFile(path, OpenMode::kExisting, &file).ok() ? 'y' : 'n';
            (void)!write(toParent_[1], &held, 1);
            char go;
            (void)!read(toChild_[0], &go, 1);
            // _exit runs no destructors or exit handlers, so the child leaves alone what fork
            // copied from the test, such as the TempFolder and the test framework's buffered
            // output.
            _exit(0);  // the lock goes with the process
        }
        char held = 'n';
        // A failed fork or a read without a byte leaves held_ false, which the test takes as a
        // failed setup.
        if (pid_ > 0 && read(toParent_[0], &held, 1) == 1) held_ = held == 'y';
    }
    // The child is let go and reaped first, because Release() still needs the pipe that is closed
    // below.
    ~HeldByChild() {
        Release();
        // Descriptors still at -1 belong to a pipe that was never made.
        for (int fd : {toParent_[0], toParent_[1], toChild_[0], toChild_[1]}) {
            if (fd >= 0) close(fd);
        }
    }
    bool held() const { return held_; }
    void Release() {
        // Makes a second call harmless: the test releases the child itself and the destructor then
        // calls this again.
        if (pid_ <= 0) return;
        (void)!write(toChild_[1], "x", 1);
        int status = 0;
        // Waits until the child has ended. Its lock lasts as long as the process, so without the
        // wait an open right after Release() could still be refused.
        waitpid(pid_, &status, 0);
        pid_ = -1;
    }

private:
    int toParent_[2] = {-1, -1};
    int toChild_[2] = {-1, -1};
    // Positive only while there is a child that has not been waited for.
    pid_t pid_ = -1;
    bool held_ = false;
};

TEST(PosixFileLock, FileHeldByAnotherProcess) {
    TempFolder temp;
    const std::string path = temp.Join("held.bin");
    const std::string copy = temp.Join("copy.bin");
    WriteFile(path, "keep me");
    WriteFile(copy, "old");

    // The child takes the lock before the parent tries anything, so each refusal below comes from
    // a lock held by another process.
    HeldByChild child(path);
    ASSERT_TRUE(child.held());
    std::unique_ptr<File> file;
    EXPECT_EQ(env().NewFile(path, OpenMode::kExisting, &file).code(), DBERR_FILE_OPEN);
    EXPECT_EQ(env().NewFile(path, OpenMode::kCreate, &file).code(), DBERR_FILE_CREATE);
    EXPECT_FALSE(env().RemoveFile(path));
    EXPECT_FALSE(env().CopySingleFile(path, copy, false)) << "the holder shares with nobody";
    // Both directions are tried: the held file as source, then as destination. The contents
    // checked below show that neither refused copy touched its destination.
    EXPECT_FALSE(env().CopySingleFile(copy, path, false)) << "a held destination is not written";
    EXPECT_EQ(ReadFile(path), "keep me");
    EXPECT_EQ(ReadFile(copy), "old");

    child.Release();
    file = OpenOrFail(path, OpenMode::kExisting);
    EXPECT_TRUE(file);
}

TEST(PosixFolders, Attributes) {
    TempFolder temp;
    MakeFolders(temp.Join("sub"));
    MakeFolders(temp.Join(".git"));
    WriteFile(temp.Join("plain.bin"), "x");
    WriteFile(temp.Join("locked.bin"), "x");
    MakeReadOnly(temp.Join("locked.bin"));
    WriteFile(temp.Join(".hidden"), "x");
    struct Case {
        const char* name;
        std::string path;
        bool exists;
        uint32_t want;
    };
    // Attributes come from the kind of entry, its name and its write bits: a leading dot means
    // hidden, a file without write permission is read-only, and files carry the archive bit while
    // folders do not. The last case asks for something below a plain file, which counts as
    // missing.
    const Case cases[] = {
        {"folder", temp.Join("sub"), true, kAttributeDirectory},
        {"folder with backslash", temp.path() + "\\sub\\", true, kAttributeDirectory},
        {"dot folder", temp.Join(".git"), true, kAttributeDirectory | kAttributeHidden},
        {"file", temp.Join("plain.bin"), true, kAttributeArchive},
        {"read-only file", temp.Join("locked.bin"), true, kAttributeArchive | kAttributeReadOnly},
        {"dot file", temp.Join(".hidden"), true, kAttributeArchive | kAttributeHidden},
        {"missing", temp.Join("none"), false, 0},
        {"below a file", temp.Join("plain.bin/x"), false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uint32_t attributes = 0;
        ASSERT_EQ(env().GetAttributes(c.path, &attributes).ok(), c.exists);
        // The value is compared only where the call is expected to succeed.
        if (c.exists) {
            EXPECT_EQ(attributes, c.want);
        }
    }
}

// The order of steps is the test: b cannot be made before a, and a cannot be removed before b.
// Neither call works on more than one level.
TEST(PosixFolders, CreateAndRemoveOneFolder) {
    TempFolder temp;
    EXPECT_FALSE(env().CreateFolder(temp.Join("a\\b"))) << "parent missing";
    ASSERT_TRUE(env().CreateFolder(temp.path() + "\\a"));
    EXPECT_FALSE(env().CreateFolder(temp.Join("a"))) << "already there";
    ASSERT_TRUE(env().CreateFolder(temp.Join("a\\b")));
    EXPECT_FALSE(env().RemoveFolder(temp.Join("a"))) << "not empty";
    EXPECT_TRUE(env().RemoveFolder(temp.Join("a\\b")));
    EXPECT_TRUE(env().RemoveFolder(temp.Join("a")));
    EXPECT_FALSE(env().RemoveFolder(temp.Join("a"))) << "gone";
    WriteFile(temp.Join("f"), "x");
    EXPECT_FALSE(env().RemoveFolder(temp.Join("f"))) << "a file";
}

// POSIX unlink looks at the folder's permissions and not the file's, and it ignores locks. The
// refusals for read-only and held files must therefore come from the environment's own checks.
TEST(PosixRemoveFile, RemovesOnlyWhatWindowsWould) {
    TempFolder temp;
    MakeFolders(temp.Join("sub"));
    WriteFile(temp.Join("plain.bin"), "x");
    WriteFile(temp.Join("locked.bin"), "x");
    MakeReadOnly(temp.Join("locked.bin"));
    WriteFile(temp.Join("held.bin"), "x");
    std::unique_ptr<File> holder = OpenOrFail(temp.Join("held.bin"), OpenMode::kExisting);
    struct Case {
        const char* name;
        std::string path;
        bool removed;
    };
    const Case cases[] = {
        {"missing", temp.Join("none"), false},         {"folder", temp.Join("sub"), false},
        {"read-only", temp.Join("locked.bin"), false}, {"held", temp.Join("held.bin"), false},
        {"plain", temp.path() + "\\plain.bin", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool existed = PathExists(temp.Join(fs::path(c.path).filename().string()));
        EXPECT_EQ(env().RemoveFile(c.path).ok(), c.removed);
        EXPECT_EQ(PathExists(temp.Join(fs::path(c.path).filename().string())),
                  existed && !c.removed);
    }
    ASSERT_EQ(holder->Close().code(), DBERR_NONE);
    // The same path was refused above, so the open holder was the only thing in the way.
    EXPECT_TRUE(env().RemoveFile(temp.Join("held.bin"))) << "removable once let go";
}

TEST(PosixCopyFile, CopiesBytesAndKeepsModificationTime) {
    TempFolder temp;
    std::string content;
    // The i / 251 term shifts the pattern as it goes, since i * 7 alone would repeat every 256
    // bytes. Byte 0 is 0 but byte 256 is 1793 cut to 8 bits, which is 1. A block copied twice or
    // to the wrong place therefore shows up.
    for (int i = 0; i < 300000; ++i) content += static_cast<char>(i * 7 + i / 251);
    const std::string source = temp.Join("source.bin");
    WriteFile(source, content);
    // A date well in the past, so a copy stamped with the current time cannot match.
    const time_t when = LocalTime(2019, 3, 4, 5, 6, 8);
    SetModificationTime(source, when);

    // With failIfExists set, the copy must still succeed because copy.bin does not exist yet.
    ASSERT_TRUE(env().CopySingleFile(temp.path() + "\\source.bin", temp.Join("copy.bin"), true));
    EXPECT_EQ(ReadFile(temp.Join("copy.bin")), content);
    EXPECT_EQ(ModificationTime(temp.Join("copy.bin")), when);

    // Overwriting a longer destination leaves exactly the source's bytes.
    WriteFile(temp.Join("short.bin"), "abc");
    WriteFile(temp.Join("long.bin"), "0123456789");
    // Without truncation the result would be "abc3456789".
    ASSERT_TRUE(env().CopySingleFile(temp.Join("short.bin"), temp.Join("long.bin"), false));
    EXPECT_EQ(ReadFile(temp.Join("long.bin")), "abc");
}

TEST(PosixCopyFile, Refusals) {
    TempFolder temp;
    WriteFile(temp.Join("source.bin"), "new");
    WriteFile(temp.Join("existing.bin"), "old");
    MakeFolders(temp.Join("sub"));
    struct Case {
        const char* name;
        std::string source;
        std::string destination;
        bool failIfExists;
    };
    // Where existing.bin is the destination, the refusal must come before it is truncated. The
    // case onto itself spells the same file with a backslash, so comparing the two strings does
    // not reveal it; emptying the destination first would also empty the source.
    const Case cases[] = {
        {"existing destination", temp.Join("source.bin"), temp.Join("existing.bin"), true},
        {"missing source", temp.Join("none.bin"), temp.Join("existing.bin"), false},
        {"folder as source", temp.Join("sub"), temp.Join("existing.bin"), false},
        {"folder as destination", temp.Join("source.bin"), temp.Join("sub"), false},
        {"onto itself", temp.Join("existing.bin"), temp.path() + "\\existing.bin", false},
        {"missing destination folder", temp.Join("source.bin"), temp.Join("no/x.bin"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(env().CopySingleFile(c.source, c.destination, c.failIfExists));
        EXPECT_EQ(ReadFile(temp.Join("existing.bin")), "old");
    }
}

TEST(PosixListing, SortedByFoldedNameWithDotsFirst) {
    TempFolder temp;
    for (const char* name :
         {"b.txt", "B.txt", "A.TXT", "_x", "c.Bin", "readme", "!bang", ".hidden"}) {
        WriteFile(temp.Join(name), "x");
    }
    MakeFolders(temp.Join("sub"));
    // Names compare as if in upper case: "_" comes after "Z" in ASCII, so "_x" follows "sub",
    // while folding to lower case would put it before "A.TXT". "B.txt" and "b.txt" fold to the
    // same name, and the upper-case one is expected first although it was written second.
    const std::vector<std::string> want = {".",     "..",    "!bang",  ".hidden", "A.TXT", "B.txt",
                                           "b.txt", "c.Bin", "readme", "sub",     "_x"};
    EXPECT_EQ(Names(List(temp.path() + "\\*")), want);
    EXPECT_EQ(Names(List(temp.Join("*.*"))), want) << "*.* matches names without a dot too";
}

TEST(PosixListing, PatternsIgnoreCase) {
    TempFolder temp;
    for (const char* name : {"A.TXT", "b.txt", "c.Bin", "readme", ".hidden", "ab.txt.bak"}) {
        WriteFile(temp.Join(name), "x");
    }
    struct Case {
        const char* pattern;
        std::vector<std::string> want;
    };
    // "*.txt" must match to the end of the name, so ab.txt.bak appears only with the trailing
    // star. "?" matches exactly one character, which leaves "." alone. An empty pattern lists
    // nothing but is not an error.
    const Case cases[] = {
        {"*.txt", {"A.TXT", "b.txt"}},
        {"?.TxT", {"A.TXT", "b.txt"}},
        {"*.BIN", {"c.Bin"}},
        {"*e*", {".hidden", "readme"}},
        {"r?adm*", {"readme"}},
        {"*.txt*", {"A.TXT", "ab.txt.bak", "b.txt"}},
        {"?", {"."}},
        {"nomatch*", {}},
        {"", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        EXPECT_EQ(Names(List(temp.path() + "\\" + c.pattern)), c.want);
    }
}

TEST(PosixListing, AttributesSizesAndTimes) {
    TempFolder temp;
    WriteFile(temp.Join("data.bin"), "12345");
    // The odd second is chosen to show the rounding down: 31 seconds become 15 steps of two.
    SetModificationTime(temp.Join("data.bin"), LocalTime(2021, 6, 15, 13, 45, 31));
    WriteFile(temp.Join("locked.bin"), "");
    MakeReadOnly(temp.Join("locked.bin"));
    WriteFile(temp.Join("old.bin"), "");
    SetModificationTime(temp.Join("old.bin"), LocalTime(1975, 1, 1, 12, 0, 0));
    WriteFile(temp.Join("big.bin"), "");
    fs::resize_file(temp.Join("big.bin"), (uint64_t{5} << 30) + 1);
    MakeFolders(temp.Join("sub"));
    MakeFolders(temp.Join(".git"));

    struct Want {
        const char* name;
        uint32_t attributes;
        uint64_t size;
    };
    // Rows stand in listing order and are compared by index, and the date checks below rely on
    // data.bin being 4 and old.bin 6. A new file in this test may shift both. The size of big.bin
    // needs more than 32 bits.
    const Want wants[] = {
        {".", kAttributeDirectory | kAttributeHidden, 0},
        {"..", kAttributeDirectory | kAttributeHidden, 0},
        {".git", kAttributeDirectory | kAttributeHidden, 0},
        {"big.bin", kAttributeArchive, (uint64_t{5} << 30) + 1},
        {"data.bin", kAttributeArchive, 5},
        {"locked.bin", kAttributeArchive | kAttributeReadOnly, 0},
        {"old.bin", kAttributeArchive, 0},
        {"sub", kAttributeDirectory, 0},
    };
    std::vector<FolderEntry> entries = List(temp.Join("*"));
    // Stops the test on a mismatch, since the loop and the fixed indexes below would otherwise run
    // past an array.
    ASSERT_EQ(entries.size(), std::size(wants));
    for (size_t i = 0; i < entries.size(); ++i) {
        SCOPED_TRACE(wants[i].name);
        EXPECT_EQ(entries[i].name, wants[i].name);
        EXPECT_EQ(entries[i].attributes, wants[i].attributes);
        EXPECT_EQ(entries[i].size, wants[i].size);
    }
    // 2021-06-15 13:45:31 in two-second steps; years before 1980 start at 1980-01-01.
    EXPECT_EQ(entries[4].fatDate, (41 << 9) | (6 << 5) | 15);
    // The time packs hours, minutes and two-second steps: 26624 + 1440 + 15 = 28079.
    EXPECT_EQ(entries[4].fatTime, (13 << 11) | (45 << 5) | 15);
    // A date from 1975 becomes 1980-01-01, and its time is set to midnight as well: the 12:00 of
    // old.bin is not kept.
    EXPECT_EQ(entries[6].fatDate, (0 << 9) | (1 << 5) | 1);
    EXPECT_EQ(entries[6].fatTime, 0);
}

TEST(PosixListing, EntryThatVanishedIsPassedOver) {
    TempFolder temp;
    for (const char* name : {"a.bin", "b.bin", "c.bin"}) WriteFile(temp.Join(name), "x");
    std::unique_ptr<FolderListing> listing;
    ASSERT_TRUE(env().ListFolder(temp.Join("*.bin"), &listing));
    // Removed after the listing was made but before the first Next. Next must go on to c.bin and
    // not return false at the gap, which would end the loop early.
    fs::remove(temp.Join("b.bin"));
    FolderEntry entry;
    std::vector<std::string> names;
    while (listing->Next(&entry)) names.push_back(entry.name);
    EXPECT_EQ(names, (std::vector<std::string>{"a.bin", "c.bin"}));
}

TEST(PosixListing, FolderThatCannotBeReadFails) {
    TempFolder temp;
    WriteFile(temp.Join("file.bin"), "x");
    std::unique_ptr<FolderListing> listing;
    EXPECT_FALSE(env().ListFolder(temp.Join("missing\\*"), &listing));
    EXPECT_FALSE(env().ListFolder(temp.Join("file.bin\\*"), &listing));
    // A failed call leaves the output pointer empty, both for a missing folder and for a file
    // standing where the folder should be.
    EXPECT_FALSE(listing);
}

TEST(PosixFreeBytes, AsksTheVolumeOfTheNearestFolder) {
    TempFolder temp;
    const uint64_t want = fs::space(temp.path()).available;
    const uint64_t slack = uint64_t{256} << 20;  // other writers on the volume
    struct Case {
        const char* name;
        std::string path;
    };
    // The last three paths do not exist in full; the answer must come from the nearest folder
    // above that does. For file.bin/x the climb has to pass a plain file too.
    const Case cases[] = {
        {"folder", temp.path()},
        {"backslashes", temp.path() + "\\P1\\Resource"},
        {"missing folders", temp.Join("no/such/folder/")},
        {"below a file", temp.Join("file.bin/x")},
    };
    // The cases above hold only strings, so the file need exist only before the loop uses them.
    WriteFile(temp.Join("file.bin"), "x");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uint64_t freeBytes = 0;
        ASSERT_TRUE(env().GetFreeBytes(c.path, &freeBytes));
        // Subtracts the smaller from the larger because the values are unsigned and a negative
        // difference would wrap to a huge one.
        EXPECT_LE(freeBytes > want ? freeBytes - want : want - freeBytes, slack);
    }

    // A relative path with no existing part falls back to the current folder, whose volume may
    // differ from that of the temporary one.
    uint64_t current = fs::space(".").available;
    uint64_t freeBytes = 0;
    ASSERT_TRUE(env().GetFreeBytes("no\\such\\relative\\folder", &freeBytes));
    EXPECT_LE(freeBytes > current ? freeBytes - current : current - freeBytes, slack);
}

TEST(PosixFreeBytes, NetworkPathsCannotBeAsked) {
    TempFolder temp;
    WriteFile(temp.Join("file.bin"), "x");
    std::unique_ptr<File> file = OpenOrFail(temp.Join("file.bin"), OpenMode::kExisting);
    ASSERT_TRUE(file);
    // Two leading separators mark a network path, in either kind or mixed, even with nothing after
    // them.
    for (const char* path : {"\\\\server\\share\\P", "//server/share", "\\/server", "\\\\"}) {
        SCOPED_TRACE(path);
        uint64_t freeBytes = 7;
        EXPECT_FALSE(env().GetFreeBytes(path, &freeBytes));
        EXPECT_FALSE(env().GetFreeBytesBeside(path, *file, &freeBytes))
            << "an open file is no way round";
        // The 7 set above must survive both calls, so a refusal does not write to the output.
        EXPECT_EQ(freeBytes, 7u);
    }
}

// The reading open takes no lock and waits for nothing: a held file opens,
// a FIFO without a writer, a device and a folder are refused at once.
TEST(PosixFileForReading, OpensRegularFilesOnlyAndReadsAtOffsets) {
    TempFolder temp;
    WriteFile(temp.Join("data"), "0123456789");
    std::unique_ptr<File> held = OpenOrFail(temp.Join("data"), OpenMode::kExisting);
    ASSERT_TRUE(held);
    std::unique_ptr<File> file;
    ASSERT_EQ(env().OpenForReading(temp.Join("data"), &file).code(), DBERR_NONE);
    ASSERT_TRUE(file);
    uint64_t length = 0;
    ASSERT_EQ(file->GetLength(&length).code(), DBERR_NONE);
    EXPECT_EQ(length, 10u);
    char buffer[8] = {};
    size_t got = 0;
    // Asks for 8 bytes from offset 6 of 10 and gets the 4 that are left.
    ASSERT_EQ(file->ReadAt(6, buffer, sizeof buffer, &got).code(), DBERR_NONE);
    EXPECT_EQ(std::string(buffer, got), "6789");  // short only at the end
    ASSERT_EQ(file->ReadAt(2, buffer, 3, &got).code(), DBERR_NONE);
    EXPECT_EQ(std::string(buffer, got), "234");
    ASSERT_EQ(file->Read(buffer, 2, &got).code(), DBERR_NONE);  // the position stayed at 0
    EXPECT_EQ(std::string(buffer, got), "01");
    // An offset past the end is no error: the read succeeds with a count of 0, as at the end
    // itself.
    ASSERT_EQ(file->ReadAt(100, buffer, 3, &got).code(), DBERR_NONE);
    EXPECT_EQ(got, 0u);
    EXPECT_NE(file->Write("x", 1).code(), DBERR_NONE);
    file.reset();
    EXPECT_EQ(ReadFile(temp.Join("data")), "0123456789");

    // A plain open of a FIFO for reading waits until some process opens it for writing. None does
    // here, so an open that waits would hang the test instead of failing it.
    ASSERT_EQ(mkfifo(temp.Join("fifo").c_str(), 0600), 0);
    MakeFolders(temp.Join("sub"));
    for (const std::string& path :
         {temp.Join("fifo"), temp.Join("sub"), std::string("/dev/null"), temp.Join("missing")}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(env().OpenForReading(path, &file).code(), DBERR_FILE_OPEN);
        EXPECT_FALSE(file);
    }
}

// A File that only exists in memory: no volume of its own to ask.
class MemoryFile final : public File {
public:
    // Behaves like an empty file: success with a count of 0.
    platform::Status Read(void*, size_t, size_t* bytesRead) override {
        *bytesRead = 0;
        return DBERR_NONE;
    }
    platform::Status Write(const void*, size_t) override { return DBERR_NONE; }
    platform::Status Seek(int64_t) override { return DBERR_NONE; }
    platform::Status GetLength(uint64_t* length) override {
        *length = 0;
        return DBERR_NONE;
    }
    platform::Status SetLength(uint64_t) override { return DBERR_NONE; }
    platform::Status Sync() override { return DBERR_NONE; }
    platform::Status Close() override { return DBERR_NONE; }
};

TEST(PosixFreeBytes, BesideAnOpenFileAsksItsVolume) {
    TempFolder temp;
    WriteFile(temp.Join("file.bin"), "x");
    const uint64_t want = fs::space(temp.path()).available;
    const uint64_t slack = uint64_t{256} << 20;  // other writers on the volume
    std::unique_ptr<File> opened = OpenOrFail(temp.Join("file.bin"), OpenMode::kExisting);
    ASSERT_TRUE(opened);
    MemoryFile elsewhere;
    // The opened file can be asked for its own volume; the one in memory has none, so its answer
    // must come from the path. The cast is needed because the braced list must have elements of
    // one type.
    for (File* file : {opened.get(), static_cast<File*>(&elsewhere)}) {
        uint64_t freeBytes = 0;
        ASSERT_TRUE(env().GetFreeBytesBeside(temp.path(), *file, &freeBytes));
        EXPECT_LE(freeBytes > want ? freeBytes - want : want - freeBytes, slack);
    }
}

// Names in folder that a replacement would leave behind.
bool HasTemporaryFiles(const std::string& folder) {
    // Looks at the folder's own entries and does not go into subfolders.
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (IsReplacementName(entry.path().filename().string())) return true;
    }
    return false;
}

// A replacement reads the old file, writes the new one aside and puts it in
// place only when closed after whole writes.
TEST(PosixReplace, NewContentAppearsWholeOnCloseOnly) {
    TempFolder temp;
    const std::string path = temp.Join("X.MDM");
    WriteFile(path, "old bytes");
    // Sets known permission bits on the old file, because the new content comes from a separate
    // file that would otherwise have bits of its own.
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    // Occupies the first temporary name, number 0. The replacement must get past it and also clear
    // it away.
    WriteFile(temp.Join(ReplacementNameOf("X.MDM", 0)), "left by a killed writer");

    std::unique_ptr<File> file;
    ASSERT_EQ(env().NewFile(path, OpenMode::kReplace, &file).code(), DBERR_NONE);
    uint64_t length = 0;
    ASSERT_EQ(file->GetLength(&length).code(), DBERR_NONE);
    EXPECT_EQ(length, 9u) << "the old file's length";
    char old[9];
    size_t got = 0;
    ASSERT_EQ(file->Read(old, sizeof old, &got).code(), DBERR_NONE);
    EXPECT_EQ(std::string(old, got), "old bytes");
    // The read above moved the position to 9, so the write has to be put back to the start.
    ASSERT_EQ(file->Seek(0).code(), DBERR_NONE);
    ASSERT_EQ(file->Write("new", 3).code(), DBERR_NONE);
    EXPECT_EQ(ReadFile(path), "old bytes") << "nothing shows before the close";
    ASSERT_EQ(file->Close().code(), DBERR_NONE);
    EXPECT_EQ(ReadFile(path), "new");
    struct stat info;
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    // The mask drops the bits for the file type, which st_mode also carries.
    EXPECT_EQ(info.st_mode & 07777, 0640u) << "the old file's permission bits";
    EXPECT_FALSE(HasTemporaryFiles(temp.path())) << "the leftover went too";

    // Let go without a close, the replacement changes nothing.
    ASSERT_EQ(env().NewFile(path, OpenMode::kReplace, &file).code(), DBERR_NONE);
    ASSERT_EQ(file->Write("discarded", 9).code(), DBERR_NONE);
    // Destroying the File without Close is the way to abandon a replacement: the target keeps
    // "new" and the temporary file is removed.
    file.reset();
    EXPECT_EQ(ReadFile(path), "new");
    EXPECT_FALSE(HasTemporaryFiles(temp.path()));

    // A file held by another open is not replaced, and the cause says so.
    std::unique_ptr<File> holder;
    ASSERT_EQ(env().NewFile(path, OpenMode::kExisting, &holder).code(), DBERR_NONE);
    // The refusal carries the code of a create, as kReplace makes a new file, though the reason is
    // the lock on the old one.
    EXPECT_EQ(env().NewFile(path, OpenMode::kReplace, &file).code(), DBERR_FILE_CREATE);
    EXPECT_EQ(LastFailureText(), ToNativePath(path) + ": held by another process");
    EXPECT_FALSE(HasTemporaryFiles(temp.path()));
}

// Below the given part of a path no link is followed; above it, links are
// the host's own. With openat2 and with the walk of a kernel without it.
class PosixPath : public ::testing::TestWithParam<bool> {
protected:
    // The parameter false forces the walk, so that way is tested even on a kernel that has
    // openat2.
    void SetUp() override { posix::AllowOpenat2(GetParam()); }
    // The switch is shared by the whole process, so it is put back for the tests that follow.
    void TearDown() override { posix::AllowOpenat2(true); }
};

TEST_P(PosixPath, LinksBelowTheGivenPartAreRefused) {
    TempFolder temp;
    WriteFile(temp.Join("real/sub/F.TXT"), "inside");
    WriteFile(temp.Join("outside/F.TXT"), "outside");
    // Two links with different roles: named leads to real and forms the given part, while
    // real/link leads out to outside and lies below it.
    ASSERT_EQ(::symlink(temp.Join("real").c_str(), temp.Join("named").c_str()), 0);
    ASSERT_EQ(::symlink(temp.Join("outside").c_str(), temp.Join("real/link").c_str()), 0);
    const std::string named = temp.Join("named");
    std::unique_ptr<File> file;
    // The second argument of Path is the length of the given part. Here it covers named, so that
    // link may be followed, and just sub and F.TXT are checked.
    const std::string inside = named + "\\sub\\F.TXT";
    EXPECT_EQ(env().NewFile(Path(inside, named.size()), OpenMode::kExisting, &file).code(),
              DBERR_NONE)
        << "the given part may hold a link";
    // Lets go of the file and its lock before the next open.
    file.reset();
    const std::string through = named + "\\link\\F.TXT";
    EXPECT_EQ(env().NewFile(through, OpenMode::kExisting, &file).code(), DBERR_NONE)
        << "given whole, the system resolves it";
    file.reset();
    // The same path as just before, now with its given part marked: link lies below that part and
    // is refused, and the failure text names the cause.
    EXPECT_EQ(env().NewFile(Path(through, named.size()), OpenMode::kExisting, &file).code(),
              DBERR_FILE_OPEN);
    EXPECT_EQ(LastFailureText(), ToNativePath(through) + ": is a symbolic link");
    std::unique_ptr<FolderListing> listing;
    const std::string pattern = named + "\\link\\*";
    EXPECT_FALSE(env().ListFolder(Path(pattern, named.size()), &listing));
    // By the system's own rules named leads to real, whose parent holds outside, so this path
    // would reach an existing file. The open and the removal must therefore refuse the ".."
    // itself.
    const std::string escape = named + "\\..\\outside\\F.TXT";
    EXPECT_EQ(env().NewFile(Path(escape, named.size()), OpenMode::kExisting, &file).code(),
              DBERR_FILE_OPEN);
    EXPECT_FALSE(env().RemoveFile(Path(escape, named.size())));
    EXPECT_EQ(ReadFile(temp.Join("outside/F.TXT")), "outside");
    // The link itself goes as an entry; what it names stays.
    const std::string link = named + "\\link";
    EXPECT_TRUE(env().RemoveFile(Path(link, named.size())));
    EXPECT_TRUE(PathExists(temp.Join("outside/F.TXT")));
}

// CopyFiles resolves its two folders once and names each entry in them: a
// name that is a link, no regular file or more than one element is refused,
// and so is a folder reached through a link below the given part.
TEST_P(PosixPath, CopyFilesNamesEntriesOnlyInItsFolders) {
    TempFolder temp;
    WriteFile(temp.Join("P/Src/A.MPM"), "a");
    WriteFile(temp.Join("P/Src/sub/B.MPM"), "b");
    WriteFile(temp.Join("outside/F.MPM"), "outside");
    MakeFolders(temp.Join("P/Dst"));
    ASSERT_EQ(::symlink(temp.Join("outside/F.MPM").c_str(), temp.Join("P/Src/L.MPM").c_str()), 0);
    ASSERT_EQ(::symlink(temp.Join("outside").c_str(), temp.Join("P/Linked").c_str()), 0);
    // A FIFO without a writer: a copy that opened it in the usual way would wait forever instead
    // of failing.
    ASSERT_EQ(mkfifo(temp.Join("P/Src/fifo.MPM").c_str(), 0600), 0);
    const std::string project = temp.Join("P");
    const std::string src = project + "\\Src", dst = project + "\\Dst";
    const std::string none = project + "\\None", linked = project + "\\Linked";
    // Both folders share the project as their given part, so links are refused from Src and Dst
    // downwards.
    const Path from(src, project.size()), to(dst, project.size());

    ASSERT_TRUE(env().CopyFiles(from, to, {"A.MPM"}));
    EXPECT_EQ(ReadFile(temp.Join("P/Dst/A.MPM")), "a");
    // The folder None does not exist, yet the call succeeds because an empty list gives it nothing
    // to do.
    EXPECT_TRUE(env().CopyFiles(Path(none, project.size()), to, {})) << "no name, no work";
    // In order: a link to a file, a FIFO, a name of two elements, the parent folder and a plain
    // folder. They go in one at a time so that each must be refused by itself.
    for (const char* name : {"L.MPM", "fifo.MPM", "sub/B.MPM", "..", "sub"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(env().CopyFiles(from, to, {name}));
    }
    // Through the link, this copy would write A.MPM into outside, and the next would bring F.MPM
    // from there into Dst. The checks below show that neither happened.
    EXPECT_FALSE(env().CopyFiles(from, Path(linked, project.size()), {"A.MPM"}));
    EXPECT_FALSE(env().CopyFiles(Path(linked, project.size()), to, {"F.MPM"}));
    EXPECT_FALSE(PathExists(temp.Join("P/Dst/L.MPM")));
    EXPECT_FALSE(PathExists(temp.Join("P/Dst/F.MPM")));
    EXPECT_FALSE(PathExists(temp.Join("outside/A.MPM")));
    EXPECT_EQ(ReadFile(temp.Join("outside/F.MPM")), "outside");
}

// Bool() gives false and true, so each TEST_P above runs once with the walk and once with openat2
// allowed.
INSTANTIATE_TEST_SUITE_P(Openat2OrNot, PosixPath, ::testing::Bool());

}  // namespace
}  // namespace qdprojectdb::platform
