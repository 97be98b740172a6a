#include "appproject/application_project.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "appproject/cedar_project.h"
#include "appproject/maple_project.h"
#include "platform/codepage.h"
#include "testutil/code_page_scope.h"
#include "testutil/fault_env.h"
#include "testutil/forwarding_env.h"
#include "testutil/temp_folder.h"

namespace qdprojectdb::appproject {
namespace {

using testing::FaultEnv;
using testing::MakeFolders;
using testing::PathExists;
using testing::ReadFile;
using testing::TempFolder;
using testing::WriteFile;

using testing::CodePageScope;

// The same bytes can need a different join under another code page. In "C:\", 0x95, 0x5C the last
// byte is a separator under code page 0, but under 932 it is the second half of a character, so
// another '\' is added. Under 54936, 0x81 0x40 is a whole character and the 0x5C after it is a
// real separator. The length limit counts the separator: 148 + 1 + 1 = 150 bytes pass and 148 + 1
// + 2 = 151 do not, whether the separator is added or was already there.
TEST(ApplicationProjectOpen, JoinsFolderAndNameWithoutTouchingTheDisk) {
    const std::string folder148(148, 'f');  // with the separator and one byte of name: 150
    struct Case {
        const char* name;
        int32_t codePage;
        std::string folder;
        std::string project;
        int32_t want;
        std::string wantPath;
    } cases[] = {
        {"separator added", 0, "C:\\A", "B", DBERR_NONE, "C:\\A\\B"},
        {"separator present", 0, "C:\\A\\", "B", DBERR_NONE, "C:\\A\\B"},
#if !defined(_WIN32)  // only '\\' separates on Windows
        {"slash counts as a separator", 0, "/srv/", "B", DBERR_NONE, "/srv/B"},
#endif
        {"empty folder", 0, "", "B", DBERR_NONE, "B"},
        {"single-byte 0x5C after a high byte", 0, "C:\\\x95\\", "B", DBERR_NONE, "C:\\\x95\\B"},
        {"932 character ending in 0x5C", 932, "C:\\\x95\\", "B", DBERR_NONE, "C:\\\x95\\\\B"},
        {"949 character ending in 0x5C", 949, "C:\\\x81\\", "B", DBERR_NONE, "C:\\\x81\\\\B"},
        {"54936 character ending in 0x5C", 54936, "D:\\\x81\\", "B", DBERR_NONE, "D:\\\x81\\\\B"},
        {"54936 real separator", 54936, "D:\\\x81\x40\\", "B", DBERR_NONE, "D:\\\x81\x40\\B"},
        {"54936 folder that does not convert", 54936, "dir\x80name", "B", DBERR_NONE,
         "dir\x80name\\B"},
        {"150 bytes", 0, folder148, "n", DBERR_NONE, folder148 + "\\n"},
        {"151 bytes", 0, folder148, "nn", DBERR_PATH_TOO_LONG, ""},
        {"151 bytes with the separator present", 0, folder148 + "\\", "nn", DBERR_PATH_TOO_LONG,
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CodePageScope scope(c.codePage);
        // Stops the test when the code page cannot be set, since the case would then be judged
        // under the wrong double-byte rules.
        ASSERT_TRUE(scope.set());
        FaultEnv env;
        QDDatabaseCedarProject cedar(env);
        EXPECT_EQ(cedar.Open(c.folder, c.project), c.want);
        // A refused open is checked here too: the path wanted for the 151-byte cases is empty, so
        // a path that was too long must not stay on the handle.
        EXPECT_EQ(cedar.ApplicationPath(), c.wantPath);
        EXPECT_EQ(env.calls(), 0) << "Open touches nothing";
    }
}

// Records the path of each free-space query and reports a fixed answer.
class FreeSpace : public testing::FreeSpaceEnv {
public:
    using FreeSpaceEnv::FreeSpaceEnv;
    // Notes the path before the base class answers, so a query that is made to fail is recorded as
    // well.
    platform::Status GetFreeBytes(platform::Path path, uint64_t* freeBytes) override {
        asked.emplace_back(path.text());
        return FreeSpaceEnv::GetFreeBytes(path, freeBytes);
    }
    // Owned copies of the paths in the order they were asked, still valid after the queried path
    // has gone.
    std::vector<std::string> asked;
};

// The limit is inclusive: 10 bytes fit in 10 free bytes and 11 do not. A size of -1 is refused as
// a full disk even with 1000 bytes free, and a query that fails gives DBERR_WRITE, not
// DBERR_DISK_FULL. An empty file needs no room and is created with 0 bytes free.
TEST(ApplicationProjectWriteDataFile, ChecksTheFreeSpaceOfTheProjectVolume) {
    TempFolder temp;
    struct Case {
        const char* name;
        uint64_t freeBytes;
        bool queryWorks;
        int32_t size;
        int32_t want;
    } cases[] = {
        {"size equal to the free space", 10, true, 10, DBERR_NONE},
        {"one byte more", 10, true, 11, DBERR_DISK_FULL},
        {"negative size", 1000, true, -1, DBERR_DISK_FULL},
        {"query fails", 1000, false, 1, DBERR_WRITE},
        {"empty file on a full disk", 0, true, 0, DBERR_NONE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FreeSpace env(c.freeBytes, c.queryWorks);
        QDDatabaseCedarProject cedar(env);
        ASSERT_EQ(cedar.Open(temp.path(), "C1"), DBERR_NONE);
        // Eleven bytes, as many as the largest size in the table, so no case asks for more data
        // than the buffer holds.
        const std::string bytes = "0123456789A";
        // Each case starts without the project folder. A file left by an earlier success would
        // break the check that a refused write creates nothing, and the successful cases also show
        // that the write makes the folder itself.
        std::filesystem::remove_all(temp.Join("C1"));
        EXPECT_EQ(cedar.WriteDataFile(cedar.ApplicationPath() + "\\X.CPR", c.size, bytes.data()),
                  c.want);
        // Fatal on a mismatch, because the next line reads the first element.
        ASSERT_EQ(env.asked.size(), 1u);
        EXPECT_EQ(env.asked[0], cedar.ApplicationPath()) << "the project's volume is asked";
        if (c.want == DBERR_NONE) {
            EXPECT_EQ(ReadFile(temp.Join("C1/X.CPR")), bytes.substr(0, c.size));
        } else {
            EXPECT_FALSE(PathExists(temp.Join("C1/X.CPR"))) << "nothing is created";
        }
    }
}

// A volume that fills during the write: DBERR_DISK_FULL, the old file whole.
TEST(ApplicationProjectWriteDataFile, VolumeFilledDuringTheWriteIsDiskFull) {
    TempFolder temp;
    testing::VolumeFullEnv env;
    QDDatabaseCedarProject cedar(env);
    ASSERT_EQ(cedar.Open(temp.path(), "C1"), DBERR_NONE);
    WriteFile(temp.Join("C1/X.CPR"), "old bytes");
    EXPECT_EQ(cedar.WriteDataFile(cedar.ApplicationPath() + "\\X.CPR", 3, "new"), DBERR_DISK_FULL);
    EXPECT_EQ(ReadFile(temp.Join("C1/X.CPR")), "old bytes");
    size_t entries = 0;
    for (const auto& entry : std::filesystem::directory_iterator(temp.Join("C1"))) {
        (void)entry;
        ++entries;
    }
    EXPECT_EQ(entries, 1u) << "nothing left beside the file";
}

TEST(ApplicationProjectWriteDataFile, CreateFailureIsFileCreate) {
    TempFolder temp;
    QDDatabaseMapleProject maple(platform::Env::Default());
    ASSERT_EQ(maple.Open(temp.path(), "M1"), DBERR_NONE);
    WriteFile(temp.Join("M1/Resource"), "a file where the folder belongs");
    EXPECT_EQ(maple.WriteDataFile(maple.ApplicationPath() + "\\Resource\\P.mpm", 1, "x"),
              DBERR_FILE_CREATE);
    MakeFolders(temp.Join("M1/Others/D.mdm"));  // a folder where the file belongs
    EXPECT_EQ(maple.WriteDataFile(maple.ApplicationPath() + "\\Others\\D.mdm", 1, "x"),
              DBERR_FILE_CREATE);
}

// Each failing platform call, once, gives an error code or a file that holds
// every byte: a write or close that fails is not reported as success, and no
// file stays open.
TEST(ApplicationProjectWriteDataFile, EveryDiskFailureReturnsACode) {
    TempFolder temp;
    FaultEnv env;
    QDDatabaseCedarProject cedar(env);
    ASSERT_EQ(cedar.Open(temp.path(), "C1"), DBERR_NONE);
    const std::string path = cedar.ApplicationPath() + "\\X.CPR";
    const std::string bytes(300, 'w');
    // Set once some pass has ended in DBERR_WRITE. Without it the test would also pass if each
    // injected failure surfaced as a failed create and the write path were never reached.
    bool sawWriteFailure = false;
    for (int n = 1;; ++n) {
        SCOPED_TRACE(n);
        // Only the one call fails and later ones work again, so code that recovers and goes on is
        // tested as well as code that gives up.
        env.FailCall(n, FaultEnv::Mode::kOnce);
        Result result = cedar.WriteDataFile(path, static_cast<int32_t>(bytes.size()), bytes.data());
        EXPECT_EQ(env.liveFiles(), 0);
        // Nothing was injected, so the write finished before reaching call n: the earlier passes
        // have covered its calls, and this undisturbed one has to succeed.
        if (!env.injected()) {
            EXPECT_EQ(result.code(), DBERR_NONE);
            break;
        }
        if (result.ok()) {
            // Some calls are retried around (a folder walk that asks again).
            EXPECT_EQ(ReadFile(temp.Join("C1/X.CPR")), bytes) << "success means written";
            continue;
        }
        EXPECT_TRUE(result.code() == DBERR_WRITE || result.code() == DBERR_FILE_CREATE)
            << std::hex << result.code();
        sawWriteFailure = sawWriteFailure || result.code() == DBERR_WRITE;
    }
    EXPECT_TRUE(sawWriteFailure);
    EXPECT_EQ(ReadFile(temp.Join("C1/X.CPR")), bytes);
}

TEST(ApplicationProjectReadDataFile, FollowsTheSizeProtocol) {
    TempFolder temp;
    WriteFile(temp.Join("C1/TEN.CPR"), "0123456789");
    WriteFile(temp.Join("C1/EMPTY.CPR"), "");
    QDDatabaseCedarProject cedar(platform::Env::Default());
    ASSERT_EQ(cedar.Open(temp.path(), "C1"), DBERR_NONE);
    const std::string folder = cedar.ApplicationPath() + "\\";
    struct Case {
        const char* name;
        const char* file;
        bool withBuffer;
        int32_t size;
        int32_t want;
        int32_t wantSize;
    } cases[] = {
        {"size query", "TEN.CPR", false, -5, DBERR_NONE, 10},
        {"size of an empty file", "EMPTY.CPR", false, -5, DBERR_NONE, 0},
        {"exact capacity", "TEN.CPR", true, 10, DBERR_NONE, 10},
        {"more capacity", "TEN.CPR", true, 64, DBERR_NONE, 10},
        {"one byte short", "TEN.CPR", true, 9, DBERR_BUFFER_SIZE, 9},
        {"negative capacity", "TEN.CPR", true, -1, DBERR_BUFFER_SIZE, -1},
        {"empty file into no room", "EMPTY.CPR", true, 0, DBERR_NONE, 0},
        {"missing file", "NONE.CPR", true, 64, DBERR_FILE_NOT_FOUND, 64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        char buffer[65];
        std::memset(buffer, '#', sizeof buffer);
        int32_t size = c.size;
        EXPECT_EQ(cedar.ReadDataFile(folder + c.file, &size, c.withBuffer ? buffer : nullptr),
                  c.want);
        EXPECT_EQ(size, c.wantSize);
        const size_t delivered = c.want == DBERR_NONE && c.withBuffer ? c.wantSize : 0;
        EXPECT_EQ(std::string(buffer, delivered), std::string("0123456789", delivered));
        EXPECT_EQ(std::string(buffer + delivered, sizeof buffer - delivered),
                  std::string(sizeof buffer - delivered, '#'))
            << "nothing written past what was read";
    }
}

TEST(ApplicationProjectReadDataFile, SizesPastTheInt32AreRefusedNeverWrapped) {
    // Before, 3 GiB failed as a read error and 4 GiB + 200 read as 200 bytes.
    constexpr uint64_t kGiB = uint64_t{1} << 30;
    struct Case {
        const char* name;
        uint64_t bytes;
        int32_t want;
    } cases[] = {
        {"2 GiB - 1", 2 * kGiB - 1, DBERR_NONE}, {"2 GiB", 2 * kGiB, DBERR_BUFFER_SIZE},
        {"3 GiB", 3 * kGiB, DBERR_BUFFER_SIZE},  {"4 GiB + 200", 4 * kGiB + 200, DBERR_BUFFER_SIZE},
        {"8 GiB", 8 * kGiB, DBERR_BUFFER_SIZE},
    };
    TempFolder temp;
    QDDatabaseCedarProject cedar(platform::Env::Default());
    ASSERT_EQ(cedar.Open(temp.path(), "C1"), DBERR_NONE);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string why;
        if (!testing::MakeSparseFile(temp.Join("C1/BIG.CPR"), c.bytes, "", &why)) {
            GTEST_SKIP() << why;
        }
        const std::string path = cedar.ApplicationPath() + "\\BIG.CPR";
        int32_t size = 77;
        EXPECT_EQ(cedar.ReadDataFile(path, &size, nullptr), c.want);
        EXPECT_EQ(size, c.want == DBERR_NONE ? INT32_MAX : 77);
        char buffer[256];
        size = sizeof buffer;
        EXPECT_EQ(cedar.ReadDataFile(path, &size, buffer), DBERR_BUFFER_SIZE);
        EXPECT_EQ(size, 256);
    }
}

TEST(ApplicationProjectReadDataFile, DiskFailuresAreReadErrors) {
    TempFolder temp;
    WriteFile(temp.Join("C1/TEN.CPR"), "0123456789");
    FaultEnv env;
    QDDatabaseCedarProject cedar(env);
    ASSERT_EQ(cedar.Open(temp.path(), "C1"), DBERR_NONE);
    for (int n = 1;; ++n) {
        SCOPED_TRACE(n);
        env.FailCall(n, FaultEnv::Mode::kOnce);
        char buffer[10];
        // Exactly the file's length, and set afresh on each pass because the call may overwrite
        // it.
        int32_t size = sizeof buffer;
        Result result = cedar.ReadDataFile(cedar.ApplicationPath() + "\\TEN.CPR", &size, buffer);
        EXPECT_EQ(env.liveFiles(), 0);
        if (!env.injected()) {
            EXPECT_EQ(result.code(), DBERR_NONE);
            EXPECT_EQ(std::string(buffer, 10), "0123456789");
            break;
        }
        // The close of a file that was only read cannot lose anything.
        if (result.ok()) continue;
        EXPECT_TRUE(result.code() == DBERR_FILE_NOT_FOUND || result.code() == DBERR_FILE_READ)
            << std::hex << result.code();
        EXPECT_EQ(size, 10) << "the capacity stays on failure";
    }
}

// Counts the files opened, to show which listings read comments.
class CountingEnv : public testing::ForwardingEnv {
public:
    platform::Status NewFile(platform::Path path, platform::OpenMode mode,
                             std::unique_ptr<platform::File>* file) override {
        ++opened;
        return ForwardingEnv::NewFile(path, mode, file);
    }
    int opened = 0;
};

// Builds file contents of the given size that are NUL except for the text, which starts at offset
// 4, where the listing looks for a comment. Text that does not fit is cut, and as many bytes are
// replaced as are put in, so the size stays exact: "other" at size 100 fills bytes 4 to 8 and
// leaves 100 bytes.
std::string Comment(const std::string& text, size_t size = 100) {
    std::string file(size, '\0');
    file.replace(4, std::min(text.size(), size > 4 ? size - 4 : 0), text.substr(0, size - 4));
    return file;
}

// Eight entries are made and four are listed. The limit on a name is 12 bytes with its dot and
// extension, so ABCDEFGH.mpr stays and ABCDEFGHI.mpr, with 13, is dropped. An unknown extension
// such as TXT is still listed, as type 10, while mfg has type 0 and is left out.
TEST(ApplicationProjectListFiles, SkipsNamesThatAreNotToolFiles) {
    TempFolder temp;
    const std::string folder = temp.path() + Sep("/");
    WriteFile(temp.Join("ABCDEFGH.mpr"), Comment("twelve-byte name"));
    WriteFile(temp.Join("ABCDEFGHI.mpr"), Comment("thirteen bytes: skipped"));
    WriteFile(temp.Join(".HIDDEN.mpr"), Comment("dot first: skipped"));
    WriteFile(temp.Join("NODOT"), Comment("no dot: skipped"));
    WriteFile(temp.Join("X.mfg"), Comment("type 0: skipped"));
    WriteFile(temp.Join("README.TXT"), Comment("other"));
    WriteFile(temp.Join("SHORT.mpm"), "0123456");  // ends inside its comment
    MakeFolders(temp.Join("DIR.mdm"));             // folders are not told apart from files

    CountingEnv env;
    QDDatabaseMapleProject maple(env);
    // A negative start value shows that a call without records ignores the count on entry and only
    // sets it.
    int32_t count = -3;
    ASSERT_EQ(maple.ListFiles(folder, "*.*", &count, nullptr), DBERR_NONE);
    EXPECT_EQ(count, 4);
    EXPECT_EQ(env.opened, 0) << "counting opens no file for its comment";

    // One record more than will be filled. The count of 4 from the first call is the capacity of
    // the second, so the fifth record must keep its fill bytes.
    std::vector<STFILEINFO> records(5);
    std::memset(records.data(), 0x5A, records.size() * sizeof(STFILEINFO));
    ASSERT_EQ(maple.ListFiles(folder, "*.*", &count, records.data()), DBERR_NONE);
    ASSERT_EQ(count, 4);
    // The comment column shows where the bytes come from. NULs were read from the file, while
    // blanks fill what the file could not supply: SHORT.mpm holds "0123456", so offset 4 gives
    // "456" and 29 blanks follow to make 32. The folder gives no comment at all and gets 32
    // blanks.
    struct Want {
        const char* name;
        uint16_t type;
        int32_t size;
        std::string comment;
    } want[] = {
        {"ABCDEFGH.mpr", 1, 100, "twelve-byte name" + std::string(16, '\0')},
        {"DIR.mdm", 4, 0, std::string(32, ' ')},
        {"README.TXT", 10, 100, "other" + std::string(27, '\0')},
        {"SHORT.mpm", 2, 7, "456" + std::string(29, ' ')},
    };
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(want[i].name);
        const STFILEINFO& r = records[i];
        EXPECT_STREQ(r.fileName, want[i].name);
        // Checks the rest of the name field past the terminator, so that no fill bytes reach the
        // caller in it.
        EXPECT_EQ(std::string(r.fileName + std::strlen(r.fileName),
                              sizeof r.fileName - std::strlen(r.fileName)),
                  std::string(sizeof r.fileName - std::strlen(r.fileName), '\0'));
        EXPECT_EQ(uint16_t{r.fileType}, want[i].type);
        EXPECT_EQ(uint8_t{r.subType}, 0);
        EXPECT_EQ(int32_t{r.fileSize}, want[i].size);
        // The entries were just made and their date depends on the day of the run, so only its
        // presence can be checked.
        EXPECT_NE(uint16_t{r.fileDate}, 0);
        EXPECT_EQ(std::string(r.comment, 32), want[i].comment);
        EXPECT_EQ(r.comment[32], '\0');
    }
    const auto* untouched = reinterpret_cast<const unsigned char*>(&records[4]);
    for (size_t i = 0; i < sizeof(STFILEINFO); ++i) ASSERT_EQ(untouched[i], 0x5A) << i;
}

TEST(ApplicationProjectListFiles, WritesNoMoreRecordsThanTheCountOnEntry) {
    TempFolder temp;
    for (const char* name : {"A.mpr", "B.mpr", "C.mpr"}) WriteFile(temp.Join(name), "x");
    QDDatabaseMapleProject maple(platform::Env::Default());
    for (int32_t capacity : {0, -1, 2}) {
        SCOPED_TRACE(capacity);
        std::vector<STFILEINFO> records(3);
        std::memset(records.data(), 0x5A, records.size() * sizeof(STFILEINFO));
        int32_t count = capacity;
        ASSERT_EQ(maple.ListFiles(temp.path() + Sep("/"), "*.*", &count, records.data()), DBERR_NONE);
        const int32_t written = capacity < 0 ? 0 : capacity;
        EXPECT_EQ(count, written);
        for (int32_t i = written; i < 3; ++i) EXPECT_EQ(uint16_t{records[i].fileType}, 0x5A5A) << i;
    }
    int32_t count = 0;
    EXPECT_EQ(maple.ListFiles(temp.path() + Sep("/"), "*.*", nullptr, nullptr), DBERR_BUFFER_SIZE);
    EXPECT_EQ(maple.ListFiles(temp.path() + Sep("/missing/"), "*.*", &count, nullptr), DBERR_NONE);
    EXPECT_EQ(count, 0);
}

// A listing reports success whichever call fails, so a failure can show only as fewer records.
// Callers cannot take DBERR_NONE as proof that the list is complete.
TEST(ApplicationProjectListFiles, ListingFailuresLeakNothing) {
    TempFolder temp;
    for (const char* name : {"A.mpr", "B.mpr", "C.mpr"}) WriteFile(temp.Join(name), Comment("c"));
    FaultEnv env;
    QDDatabaseMapleProject maple(env);
    for (int n = 1;; ++n) {
        SCOPED_TRACE(n);
        env.FailCall(n);
        std::vector<STFILEINFO> records(3);
        int32_t count = 3;
        EXPECT_EQ(maple.ListFiles(temp.path() + Sep("/"), "*.*", &count, records.data()), DBERR_NONE);
        EXPECT_EQ(env.liveFiles(), 0);
        EXPECT_EQ(env.liveListings(), 0);
        if (!env.injected()) {
            EXPECT_EQ(count, 3);
            break;
        }
        EXPECT_LE(count, 3);
    }
}

// Every failed call of a tool project's write leaves each file of the item
// old or new, whole, with no temporary file beside it and nothing open.
TEST(ApplicationProjectWrite, EveryFailedCallLeavesEachFileOldOrNew) {
    TempFolder temp;
    const std::string cdm = temp.Join("C1/MEM.CDM");
    const std::string cqg = temp.Join("C1/MEM.CQG");
    const std::string oldCdm = Comment("old cdm"), oldCqg = Comment("old cqg");
    // One new file is longer than the old 100 bytes and the other shorter, so a tail of old bytes
    // left behind, or a new file cut short, matches neither version.
    const std::string newCdm = Comment("new cdm, a little longer", 120);
    const std::string newCqg = Comment("new cqg", 90);
    FaultEnv env;
    for (int n = 1;; ++n) {
        SCOPED_TRACE(n);
        // Both files are put back on each pass, since the pass before may have replaced one or
        // both.
        WriteFile(cdm, oldCdm);
        WriteFile(cqg, oldCqg);
        QDDatabaseCedarProject cedar(env);
        ASSERT_EQ(cedar.Open(temp.path(), "C1"), DBERR_NONE);
        // The entries point into the strings above, which must outlive the write. The middle entry
        // has size -1 and no data; the checks below concern only the files of the first and third.
        std::vector<STGROVEDATA> entries = {
            {static_cast<int32_t>(newCdm.size()), const_cast<char*>(newCdm.data())},
            {-1, nullptr},
            {static_cast<int32_t>(newCqg.size()), const_cast<char*>(newCqg.data())}};
        env.FailCall(n);
        const Result result = cedar.Write("MEM", 4, 0, 3, entries.data());
        EXPECT_EQ(env.liveFiles(), 0);
        EXPECT_EQ(env.liveListings(), 0);
        const std::string nowCdm = ReadFile(cdm), nowCqg = ReadFile(cqg);
        // Each file is judged by itself. A failure between the two replacements may leave a new
        // CDM beside an old CQG, so the guarantee holds for a file and not for the item as a
        // whole.
        EXPECT_TRUE(nowCdm == oldCdm || nowCdm == newCdm);
        EXPECT_TRUE(nowCqg == oldCqg || nowCqg == newCqg);
        // Looks through the whole folder, because a leftover temporary file has a name of its own
        // and the two reads above would not notice it.
        for (const auto& entry : std::filesystem::directory_iterator(temp.Join("C1"))) {
            EXPECT_FALSE(platform::IsReplacementName(entry.path().filename().string()));
        }
        if (!env.injected()) {
            EXPECT_EQ(result.code(), DBERR_NONE);
            EXPECT_EQ(nowCdm, newCdm);
            EXPECT_EQ(nowCqg, newCqg);
            break;
        }
        if (result.ok()) {
            EXPECT_EQ(nowCqg, newCqg) << "success means every file written";
        }
    }
}

}  // namespace
}  // namespace qdprojectdb::appproject
