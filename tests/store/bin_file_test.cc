/*
 * Exercises QDDatabaseBinFile on real temporary folders, from single files and folder chains up to
 * the copy and removal of whole project trees, along with the free space query. The library gets
 * paths joined with a backslash, while the outcome is checked on disk through separate helpers, so
 * the wrapper is not its own witness. Failures are compared by their exact DBERR_ code, since
 * callers can tell the stage that failed by it. The loops over n hand a FaultEnv to the code and
 * make its nth call fail; they end with the first pass in which nothing was injected, which means
 * that each call had its turn.
 */
#include "store/bin_file.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/codepage.h"
#include "support/testing.h"
#include "testutil/fault_env.h"
#include "testutil/temp_folder.h"

namespace qdprojectdb::store {
namespace {

namespace fs = std::filesystem;
using qdprojectdb::testing::FaultEnv;
using qdprojectdb::testing::IsFolder;
using qdprojectdb::testing::MakeFolders;
using qdprojectdb::testing::MakeProjectLayout;
using qdprojectdb::testing::PathExists;
using qdprojectdb::testing::ReadFile;
using qdprojectdb::testing::TempFolder;
using qdprojectdb::testing::WriteFile;

// The library forms paths with '\' under a folder a host passed with '/'.
std::string LibraryPath(const TempFolder& temp, const std::string& relative) {
    // Nothing is converted, so where the host uses '/' the result is mixed: "/t" and "a\b" give
    // "/t\a\b".
    return temp.path() + "\\" + relative;
}

TEST(BinFileCreate, NeedsAFolderPart) {
    const std::string name = "qd_bare_name_create_test.bin";  // would land in the current folder
    // A file left in the current folder by an earlier run would make the last check fail for the
    // wrong reason.
    ASSERT_FALSE(PathExists(name));
    QDDatabaseBinFile file(platform::Env::Default());
    EXPECT_EQ(file.Create(name).code(), DBERR_BAD_FILE_NAME);
    EXPECT_FALSE(file.IsOpen());
    EXPECT_FALSE(PathExists(name));
}

TEST(BinFileCreate, PathEndingInSeparatorMakesFoldersOnly) {
    TempFolder temp;
    QDDatabaseBinFile file(platform::Env::Default());
    // The folder part reaches up to the last backslash, so New and Sub are both made. No file name
    // remains after it, and the failure therefore carries the file code rather than the folder
    // code.
    EXPECT_EQ(file.Create(LibraryPath(temp, "New\\Sub\\")).code(), DBERR_FILE_CREATE);
    EXPECT_FALSE(file.IsOpen());
    EXPECT_TRUE(IsFolder(temp.Join("New/Sub")));
}

// Each step has its own wrapper in its own block, because a file still held by one wrapper cannot
// be opened by the next.
TEST(BinFileCreate, MakesFoldersAndTruncatesWhileOpenKeeps) {
    TempFolder temp;
    const std::string path = LibraryPath(temp, "Resource\\POU\\Body\\MAIN.MPR");
    {
        QDDatabaseBinFile file(platform::Env::Default());
        ASSERT_EQ(file.Create(path).code(), DBERR_NONE);
        ASSERT_EQ(file.Write("abcdef", 6).code(), DBERR_NONE);
        ASSERT_EQ(file.Close().code(), DBERR_NONE);
    }
    {
        QDDatabaseBinFile file(platform::Env::Default());
        ASSERT_EQ(file.Open(path).code(), DBERR_NONE);
        // Open keeps the six bytes written before, where Create in the next block cuts them to
        // none.
        EXPECT_EQ(file.GetLength(), 6);
        ASSERT_EQ(file.Close().code(), DBERR_NONE);
        EXPECT_EQ(ReadFile(temp.Join("Resource/POU/Body/MAIN.MPR")), "abcdef");
    }
    {
        QDDatabaseBinFile file(platform::Env::Default());
        ASSERT_EQ(file.Create(path).code(), DBERR_NONE);
        // There is no Close here: the destructor lets the file go, and the read after the block
        // shows that the truncation reached the disk.
        EXPECT_EQ(file.GetLength(), 0);
    }
    EXPECT_EQ(ReadFile(temp.Join("Resource/POU/Body/MAIN.MPR")), "");
}

TEST(BinFileCreate, OpenNeverCreates) {
    TempFolder temp;
    QDDatabaseBinFile file(platform::Env::Default());
    // Only Create makes files; a missing one is an open error and leaves no trace.
    EXPECT_EQ(file.Open(LibraryPath(temp, "none.bin")).code(), DBERR_FILE_OPEN);
    EXPECT_FALSE(file.IsOpen());
    EXPECT_FALSE(PathExists(temp.Join("none.bin")));
}

TEST(BinFileFolderChain, ElementThatIsAFileStopsTheWalk) {
    TempFolder temp;
    WriteFile(temp.Join("a/f"), "file");
    // The walk passes "a", meets the file "f" where a folder is needed and stops, so "g" and "h"
    // are not tried.
    EXPECT_EQ(QDDatabaseBinFile::CreateFolderChain(LibraryPath(temp, "a\\f\\g\\h"),
                                                   platform::Env::Default())
                  .code(),
              DBERR_FOLDER_CREATE);
    EXPECT_FALSE(PathExists(temp.Join("a/f/g")));
    QDDatabaseBinFile file(platform::Env::Default());
    // Create walks the folder part first, so the same obstacle shows up as a folder error, before
    // the file x.bin comes into play.
    EXPECT_EQ(file.Create(LibraryPath(temp, "a\\f\\x.bin")).code(), DBERR_FOLDER_CREATE);
    EXPECT_EQ(ReadFile(temp.Join("a/f")), "file");

    EXPECT_EQ(QDDatabaseBinFile::CreateFolderChain(LibraryPath(temp, "b\\c\\d\\"),
                                                   platform::Env::Default())
                  .code(),
              DBERR_NONE);
    EXPECT_TRUE(IsFolder(temp.Join("b/c/d")));
    // Without the closing backslash the last element still counts as a folder of the chain, not as
    // a file name.
    EXPECT_EQ(
        QDDatabaseBinFile::CreateFolderChain(LibraryPath(temp, "b\\c\\d"), platform::Env::Default())
            .code(),
        DBERR_NONE)
        << "existing folders are left alone";
}

TEST(BinFileFolderChain, FoldersMadeBeforeAFailureStay) {
    TempFolder temp;
    FaultEnv env;
    // Every call from the Nth on fails; the walk stops with its code, keeps
    // what it made, and a later walk finishes the chain.
    const std::string path = LibraryPath(temp, "n1\\n2\\n3");
    // The folders are not cleared between passes, so a pass also walks over those that earlier
    // ones made and has to accept them.
    for (int n = 1;; ++n) {
        SCOPED_TRACE(n);
        env.FailCall(n);
        Result result = QDDatabaseBinFile::CreateFolderChain(path, env);
        // No injection means that the walk needed fewer than n calls, so it ran undisturbed and
        // must have succeeded.
        if (!env.injected()) {
            EXPECT_EQ(result.code(), DBERR_NONE);
            break;
        }
        EXPECT_EQ(result.code(), DBERR_FOLDER_CREATE);
    }
    EXPECT_TRUE(IsFolder(temp.Join("n1/n2/n3")));
}

TEST(BinFileCreate, EveryFailureReturnsACodeAndHoldsNothing) {
    TempFolder temp;
    FaultEnv env;
    const std::string path = LibraryPath(temp, "a\\b\\c.bin");
    for (int n = 1;; ++n) {
        SCOPED_TRACE(n);
        // Starting from nothing makes each pass go through the whole chain and the file again;
        // with the folders kept, n would no longer count through the same sequence of calls.
        fs::remove_all(temp.Join("a"));
        env.FailCall(n);
        QDDatabaseBinFile file(env);
        Result result = file.Create(path);
        if (!env.injected()) {
            EXPECT_EQ(result.code(), DBERR_NONE);
            break;
        }
        // Which code comes back depends on whether the nth call falls in the folder walk or in the
        // making of the file.
        EXPECT_TRUE(result.code() == DBERR_FOLDER_CREATE || result.code() == DBERR_FILE_CREATE)
            << std::hex << result.code();
        EXPECT_FALSE(file.IsOpen());
        // The wrapper is still alive here, so the failed Create itself must have let go of the
        // file; the destructor cannot have done it.
        EXPECT_EQ(env.liveFiles(), 0);
    }
}

// 0x95 0x5C is one Shift-JIS character whose second byte is a backslash.
TEST(BinFileCreate, TrailByteBackslashIsNoSeparator) {
    // Two conditions have to hold: the system must read names in Shift-JIS, and the process must
    // accept it as its multibyte code page.
    if (!platform::test_support::SystemReadsNamesIn(platform::kCodePageShiftJis)) {
        GTEST_SKIP() << "this system reads file names in another code page";
    }
    if (!platform::SetMultibyteCodePage(platform::kCodePageShiftJis)) {
        GTEST_SKIP() << "double-byte code pages are not available";
    }
    TempFolder temp;
    QDDatabaseBinFile file(platform::Env::Default());
    // The bytes after the temporary folder's separator are 95 5C 5C 78 and so on: the first 5C
    // belongs to the character, the second separates. A walk that looked at single bytes would
    // make a folder named by 95 alone.
    Result result = file.Create(LibraryPath(temp, "\x95\x5C\\x.bin"));
    (void)file.Close();
    (void)platform::SetMultibyteCodePage(platform::kCodePageSingleByte);
    // The result is judged only now, after the file is closed and the code page is set back, so
    // the tests that follow do not run under Shift-JIS.
    EXPECT_EQ(result.code(), DBERR_NONE);
    EXPECT_TRUE(IsFolder(temp.path() + "/\x95\x5C"));  // Join would turn the 0x5C into '/'

    EXPECT_TRUE(PathExists(temp.path() + "/\x95\x5C/x.bin"));
}

class BinFileIo : public ::testing::Test {
protected:
    // Writes data.bin through the test helper, not the wrapper under test, and returns the path in
    // the form the library expects.
    std::string Fixture(const std::string& bytes) {
        WriteFile(temp_.Join("data.bin"), bytes);
        return LibraryPath(temp_, "data.bin");
    }
    TempFolder temp_;
};

TEST_F(BinFileIo, ReadStopsAtTheEnd) {
    QDDatabaseBinFile file(platform::Env::Default());
    ASSERT_EQ(file.Open(Fixture("0123456789")).code(), DBERR_NONE);
    char buffer[64] = {};
    int32_t count = 64;
    // The count goes in as the number wanted and comes out as the number read: 64 asked, 10
    // delivered, and reaching the end is no error.
    ASSERT_EQ(file.Read(buffer, &count).code(), DBERR_NONE);
    EXPECT_EQ(count, 10);
    EXPECT_EQ(std::string(buffer, 10), "0123456789");

    // Positions count from the start: the first read left the position at 10, and this one goes
    // back to 4.
    ASSERT_EQ(file.Seek(4).code(), DBERR_NONE);
    // Set anew before each read, because the last one overwrote it with what it delivered.
    count = 3;
    ASSERT_EQ(file.Read(buffer, &count).code(), DBERR_NONE);
    EXPECT_EQ(std::string(buffer, 3), "456");

    // Going past the end is allowed; the read there succeeds with a count of 0. Only a negative
    // position is refused.
    ASSERT_EQ(file.Seek(100).code(), DBERR_NONE);
    count = 5;
    ASSERT_EQ(file.Read(buffer, &count).code(), DBERR_NONE);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(file.Seek(-1).code(), DBERR_FILE_SEEK);
}

TEST_F(BinFileIo, NegativeCountsAndClosedFilesFail) {
    QDDatabaseBinFile file(platform::Env::Default());
    char buffer[16] = {};
    int32_t count = 4;
    EXPECT_EQ(file.Read(buffer, &count).code(), DBERR_FILE_READ);
    // A failed read leaves the count as the caller set it, so it must not be taken for a number of
    // bytes read.
    EXPECT_EQ(count, 4);
    EXPECT_EQ(file.Write("ab", 2).code(), DBERR_WRITE);
    EXPECT_EQ(file.Seek(0).code(), DBERR_FILE_SEEK);
    // GetLength returns a plain number, so a closed file shows as a negative value instead of a
    // code.
    EXPECT_EQ(file.GetLength(), -9);
    EXPECT_EQ(file.SetLength(3).code(), DBERR_WRITE);
    // Closing a wrapper that never opened anything counts as success.
    EXPECT_EQ(file.Close().code(), DBERR_NONE);

    ASSERT_EQ(file.Open(Fixture("abc")).code(), DBERR_NONE);
    // The file is open now, so these failures come from the negative count alone. A count of zero
    // is a valid write that does nothing.
    count = -1;
    EXPECT_EQ(file.Read(buffer, &count).code(), DBERR_FILE_READ);
    EXPECT_EQ(count, -1);
    EXPECT_EQ(file.Write(buffer, -1).code(), DBERR_WRITE);
    EXPECT_EQ(file.Write(buffer, 0).code(), DBERR_NONE);
    ASSERT_EQ(file.Close().code(), DBERR_NONE);
    EXPECT_EQ(ReadFile(temp_.Join("data.bin")), "abc");
}

TEST_F(BinFileIo, SetLengthAndWrite) {
    QDDatabaseBinFile file(platform::Env::Default());
    ASSERT_EQ(file.Open(Fixture("0123456789")).code(), DBERR_NONE);
    ASSERT_EQ(file.SetLength(4).code(), DBERR_NONE);
    EXPECT_EQ(file.GetLength(), 4);
    // Moves to the new end explicitly, so the test does not depend on where SetLength leaves the
    // position.
    ASSERT_EQ(file.Seek(4).code(), DBERR_NONE);
    ASSERT_EQ(file.Write("XY", 2).code(), DBERR_NONE);
    ASSERT_EQ(file.Close().code(), DBERR_NONE);
    EXPECT_EQ(file.Close().code(), DBERR_NONE) << "closing a closed wrapper";
    EXPECT_EQ(ReadFile(temp_.Join("data.bin")), "0123XY");
}

// The sizes are picked by what 32 bits would make of them: 2^31 turns negative in a signed length,
// 2^32 + 10 wraps to 10, and 8 GiB wraps to 0.
TEST_F(BinFileIo, LengthAndPositionsAreWhole) {
    // Past 2 and 4 GiB a 32-bit length would turn negative or wrap.
    for (uint64_t size : {uint64_t{1} << 31, (uint64_t{1} << 32) + 10, uint64_t{8} << 30}) {
        SCOPED_TRACE(size);
        const std::string path = temp_.Join("big.bin");
        std::string why;
        // Sparse, so that 8 GiB need not really be written; where such a file cannot be made, the
        // test is skipped with the reason.
        if (!testing::MakeSparseFile(path, size, "head", &why)) GTEST_SKIP() << why;
        testing::WriteAt(path, size - 3, "end");
        QDDatabaseBinFile file(platform::Env::Default());
        ASSERT_EQ(file.Open(LibraryPath(temp_, "big.bin")).code(), DBERR_NONE);
        EXPECT_EQ(file.GetLength(), static_cast<int64_t>(size));
        ASSERT_EQ(file.Seek(static_cast<int64_t>(size) - 3).code(), DBERR_NONE);
        // Eight bytes are asked for where three are left, so the read has to stop at an end beyond
        // the 32-bit range.
        char tail[8] = {};
        int32_t count = sizeof tail;
        ASSERT_EQ(file.Read(tail, &count).code(), DBERR_NONE);
        EXPECT_EQ(std::string(tail, static_cast<size_t>(count)), "end");
        // Growing by one byte shows that the length also goes in whole, not only out.
        ASSERT_EQ(file.SetLength(size + 1).code(), DBERR_NONE);
        EXPECT_EQ(file.GetLength(), static_cast<int64_t>(size) + 1);
        ASSERT_EQ(file.Close().code(), DBERR_NONE);
        fs::remove(path);
    }
}

TEST_F(BinFileIo, HeldFileCannotBeOpenedCreatedOrRemoved) {
    const std::string path = Fixture("keep");
    // The holder is another wrapper in the same process, so the hold has to work between two opens
    // of one program as well.
    QDDatabaseBinFile holder(platform::Env::Default());
    ASSERT_EQ(holder.Open(path).code(), DBERR_NONE);
    QDDatabaseBinFile other(platform::Env::Default());
    EXPECT_EQ(other.Open(path).code(), DBERR_FILE_OPEN);
    // Create would empty the file if it got through; the content read at the end shows that the
    // refusal came before any truncation.
    EXPECT_EQ(other.Create(path).code(), DBERR_FILE_CREATE);
    EXPECT_EQ(QDDatabaseBinFile::Remove(path, platform::Env::Default()).code(), DBERR_REMOVE);
    EXPECT_EQ(holder.Close().code(), DBERR_NONE);  // Windows lets nobody read a held file
    EXPECT_EQ(ReadFile(temp_.Join("data.bin")), "keep");
}

TEST_F(BinFileIo, DestroyingOrReopeningLetsTheFileGo) {
    const std::string path = Fixture("x");
    WriteFile(temp_.Join("other.bin"), "y");
    {
        // Left without Close; the Open after the block succeeds only if the destructor released
        // the file.
        QDDatabaseBinFile file(platform::Env::Default());
        ASSERT_EQ(file.Open(path).code(), DBERR_NONE);
    }
    QDDatabaseBinFile file(platform::Env::Default());
    ASSERT_EQ(file.Open(path).code(), DBERR_NONE);
    // Opening a second file on the same wrapper drops the first one without a Close in between.
    ASSERT_EQ(file.Open(LibraryPath(temp_, "other.bin")).code(), DBERR_NONE);
    QDDatabaseBinFile again(platform::Env::Default());
    EXPECT_EQ(again.Open(path).code(), DBERR_NONE) << "the first file was let go";
    // other.bin is refused because the wrapper holds it now: the second Open took the new file as
    // well as releasing the old one.
    EXPECT_EQ(
        QDDatabaseBinFile::Remove(LibraryPath(temp_, "other.bin"), platform::Env::Default()).code(),
        DBERR_REMOVE);
}

// The separator is added whatever the folder ends in: "C:\P\" with "a.bin" gives two backslashes
// in a row, and an empty folder gives "\a.bin". The result has a backslash even after a folder
// written with '/'.
TEST(BinFileJoinPath, InsertsExactlyOneSeparator) {
    struct Case {
        const char* folder;
        const char* name;
        const char* want;
    };
    const Case cases[] = {
        {"C:\\P\\", "a.bin", "C:\\P\\\\a.bin"},
        {"C:\\P", "a.bin", "C:\\P\\a.bin"},
        {"/srv/p", "a.bin", "/srv/p\\a.bin"},
        {"", "a.bin", "\\a.bin"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        EXPECT_EQ(QDDatabaseBinFile::JoinPath(c.folder, c.name), c.want);
    }
}

TEST(BinFileRemove, RefusesMissingFoldersAndReadOnly) {
    TempFolder temp;
    WriteFile(temp.Join("a.bin"), "x");
    WriteFile(temp.Join("ro.bin"), "x");
    // On POSIX systems deleting a file depends on the rights of its folder, not on its own, so the
    // refusal expected for ro.bin there takes a look at the file's own permissions.
    fs::permissions(temp.Join("ro.bin"), fs::perms::owner_write, fs::perm_options::remove);
    MakeFolders(temp.Join("sub"));
    EXPECT_EQ(
        QDDatabaseBinFile::Remove(LibraryPath(temp, "a.bin"), platform::Env::Default()).code(),
        DBERR_NONE);
    EXPECT_FALSE(PathExists(temp.Join("a.bin")));
    // a.bin comes up again because the first removal took it: it now stands for the missing file.
    // Missing, read-only and folder all give the same code.
    for (const char* name : {"a.bin", "ro.bin", "sub"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(
            QDDatabaseBinFile::Remove(LibraryPath(temp, name), platform::Env::Default()).code(),
            DBERR_REMOVE);
    }
    EXPECT_TRUE(PathExists(temp.Join("ro.bin")));
}

// A source project with a file of every kind the copy looks at.
std::string MakeSourceProject(const TempFolder& temp) {
    std::string project = MakeProjectLayout(temp.path(), "Src");
    WriteFile(project + Sep("/Resource/POU/Body/MAIN.MPR"), "body");
    // Lies one level above Body, in a folder whose own files the copy passes over.
    WriteFile(project + Sep("/Resource/POU/direct.mpr"), "pou");
    WriteFile(project + Sep("/Resource/Others/X.MPM"), "others");
    WriteFile(project + Sep("/Resource/PARAM.MPM"), "param");
    // These are left behind too: a name without a dot, a name that begins with one, and a folder
    // outside the project layout.
    WriteFile(project + Sep("/README"), "no dot");
    WriteFile(project + Sep("/.hidden"), "dot");
    MakeFolders(project + Sep("/extra"));
    WriteFile(project + Sep("/extra/in.bin"), "deep");
    return project;
}

// The four are the project folder itself, Resource, Resource/Others and Resource/POU/Body, each
// without its other subfolders.
TEST(CopyProjectTree, CopiesTheFourFoldersOnly) {
    TempFolder temp;
    const std::string source = MakeSourceProject(temp);
    // Set two days back, so a copy that merely got the current time could not pass the comparison
    // at the end.
    fs::last_write_time(
        source + Sep("/Resource/PARAM.MPM"),
        fs::last_write_time(source + Sep("/Resource/PARAM.MPM")) - std::chrono::hours(48));
    const std::string destination = temp.Join("Dst");
    QDDatabaseBinFile file(platform::Env::Default());
    ASSERT_EQ(file.CopyProjectTree(source, LibraryPath(temp, "Dst"), 1).code(), DBERR_NONE);

    for (const char* copied : {"Project.inf", "ProjectDB.mdb", "Resource/PARAM.MPM",
                               "Resource/Others/X.MPM", "Resource/POU/Body/MAIN.MPR"}) {
        SCOPED_TRACE(copied);
        EXPECT_EQ(ReadFile(destination + Sep("/") + copied), ReadFile(source + Sep("/") + copied));
    }
    for (const char* skipped : {"README", ".hidden", "extra", "Resource/POU/direct.mpr"}) {
        SCOPED_TRACE(skipped);
        EXPECT_FALSE(PathExists(destination + Sep("/") + skipped));
    }
    EXPECT_EQ(fs::last_write_time(destination + Sep("/Resource/PARAM.MPM")),
              fs::last_write_time(source + Sep("/Resource/PARAM.MPM")));
}

// Mode 0 only checks, 2 overwrites, and any other value, such as 7 or -3, copies only where no
// project stands yet. The check answers DBERR_COPY for a free destination and DBERR_ALREADY_EXISTS
// for a project, so it does not return DBERR_NONE in either case.
TEST(CopyProjectTree, Modes) {
    struct Case {
        const char* name;
        int32_t mode;
        bool destinationIsProject;
        int32_t want;
        bool copied;
    };
    const Case cases[] = {
        {"check only, new folder", 0, false, DBERR_COPY, false},
        {"check only, onto a project", 0, true, DBERR_ALREADY_EXISTS, false},
        {"new only, onto a project", 1, true, DBERR_ALREADY_EXISTS, false},
        {"other mode acts as new only", 7, true, DBERR_ALREADY_EXISTS, false},
        {"other mode, new folder", -3, false, DBERR_NONE, true},
        {"overwrite, onto a project", 2, true, DBERR_NONE, true},
        {"overwrite, new folder", 2, false, DBERR_NONE, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder temp;
        const std::string source = MakeSourceProject(temp);
        const std::string destination = temp.Join("Dst");
        if (c.destinationIsProject) {
            MakeProjectLayout(temp.path(), "Dst");
            // One file that the source also has, with other bytes, and one that it lacks: the
            // first shows whether the copy overwrote, the second whether it deleted.
            WriteFile(destination + Sep("/Resource/PARAM.MPM"), "old param");
            WriteFile(destination + Sep("/Resource/MINE.MPM"), "mine");
        }
        QDDatabaseBinFile file(platform::Env::Default());
        // The destination ends in a backslash here, which must make no difference.
        EXPECT_EQ(file.CopyProjectTree(source, LibraryPath(temp, "Dst\\"), c.mode).code(), c.want);
        if (!c.destinationIsProject && !c.copied) {
            EXPECT_FALSE(PathExists(destination)) << "nothing is made";
        }
        if (c.destinationIsProject) {
            // Overwriting merges into the destination: files that the source does not have stay.
            EXPECT_EQ(ReadFile(destination + Sep("/Resource/MINE.MPM")), "mine");
        }
        // ReadFile gives an empty string for a missing file, which covers the case where no
        // destination was made.
        EXPECT_EQ(ReadFile(destination + Sep("/Resource/PARAM.MPM")), c.copied ? "param"
                                                                 : c.destinationIsProject
                                                                     ? "old param"
                                                                     : "");
        EXPECT_EQ(ReadFile(destination + Sep("/Resource/POU/Body/MAIN.MPR")), c.copied ? "body" : "");
    }
}

TEST(CopyProjectTree, SourceWithoutProjectDatabase) {
    TempFolder temp;
    MakeFolders(temp.Join("NoDb/Resource"));
    WriteFile(temp.Join("NoDb/Project.inf"), "");
    WriteFile(temp.Join("NoDb/.ProjectDB.mdb"), "");  // dot names do not count
    // The source is checked before the mode counts: even mode 0 gives DBERR_FILE_NOT_FOUND here
    // instead of its answer for a free destination.
    for (int32_t mode : {0, 1, 2}) {
        SCOPED_TRACE(mode);
        QDDatabaseBinFile file(platform::Env::Default());
        EXPECT_EQ(
            file.CopyProjectTree(LibraryPath(temp, "NoDb"), LibraryPath(temp, "Dst"), mode).code(),
            DBERR_FILE_NOT_FOUND);
        EXPECT_EQ(file.CopyProjectTree(LibraryPath(temp, "Missing"), LibraryPath(temp, "Dst"), mode)
                      .code(),
                  DBERR_FILE_NOT_FOUND);
    }
    EXPECT_FALSE(PathExists(temp.Join("Dst")));

    // The database name is compared without regard to case.
    fs::rename(temp.Join("NoDb/.ProjectDB.mdb"), temp.Join("NoDb/projectdb.MDB"));
    QDDatabaseBinFile file(platform::Env::Default());
    // With the leading dot gone the name matches, and the copy keeps the spelling of the source.
    EXPECT_EQ(file.CopyProjectTree(LibraryPath(temp, "NoDb"), LibraryPath(temp, "Dst"), 1).code(),
              DBERR_NONE);
    EXPECT_TRUE(PathExists(temp.Join("Dst/projectdb.MDB")));
}

TEST(CopyProjectTree, FirstFailedCopyEndsIt) {
    struct Case {
        const char* name;
        bool dottedFolder;  // a folder whose name carries a dot is handed to the file copy
        bool heldDestination;
    };
    const Case cases[] = {{"dotted subfolder", true, false}, {"held destination", false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder temp;
        const std::string source = MakeSourceProject(temp);
        if (c.dottedFolder) MakeFolders(source + Sep("/Resource/Others/sub.d"));
        MakeProjectLayout(temp.path(), "Dst");
        // Declared outside the condition so that the hold lasts through the copy, and after temp
        // so that it is released before the folder is deleted.
        QDDatabaseBinFile holder(platform::Env::Default());
        if (c.heldDestination) {
            WriteFile(temp.Join("Dst/Resource/Others/X.MPM"), "held");
            ASSERT_EQ(holder.Open(LibraryPath(temp, "Dst\\Resource\\Others\\X.MPM")).code(),
                      DBERR_NONE);
        }
        QDDatabaseBinFile file(platform::Env::Default());
        // Both obstacles lie in Resource/Others. Mode 2 is needed to get that far, as the
        // destination is already a project.
        EXPECT_EQ(file.CopyProjectTree(source, LibraryPath(temp, "Dst"), 2).code(), DBERR_COPY);
        EXPECT_EQ(ReadFile(temp.Join("Dst/Resource/POU/Body/MAIN.MPR")), "body")
            << "the folders before the failure were copied";
        // PARAM.MPM lies in Resource itself, which comes after Body and Others in the order of
        // copying.
        EXPECT_EQ(ReadFile(temp.Join("Dst/Resource/PARAM.MPM")), "") << "later ones were not";
    }
}

TEST(CopyProjectTree, EveryFailureReturnsACodeAndLeaksNothing) {
    TempFolder temp;
    const std::string source = MakeSourceProject(temp);
    FaultEnv env;
    for (int n = 1;; ++n) {
        SCOPED_TRACE(n);
        // Mode 1 refuses an existing project, so what the last pass copied has to go first.
        fs::remove_all(temp.Join("Dst"));
        env.FailCall(n);
        Result result = DBERR_NONE;
        {
            // The wrapper is destroyed before the counts are read, so anything still alive then is
            // a leak.
            QDDatabaseBinFile file(env);
            result = file.CopyProjectTree(source, LibraryPath(temp, "Dst"), 1);
        }
        EXPECT_EQ(env.liveListings(), 0);
        EXPECT_EQ(env.liveFiles(), 0);
        if (!env.injected()) {
            EXPECT_EQ(result.code(), DBERR_NONE);
            break;
        }
        // A failed listing of the destination or of a folder to copy is no
        // error of its own; every other failure is.
        EXPECT_TRUE(result.code() == DBERR_NONE || result.code() == DBERR_FILE_NOT_FOUND ||
                    result.code() == DBERR_COPY)
            << std::hex << result.code();
    }
}

class RemoveProjectTree : public ::testing::Test {
protected:
    // A project with one file in each of its folders.
    std::string MakeProject() {
        // Can be called again after a removal, which the loops below use to start each pass with a
        // full project.
        std::string project = MakeProjectLayout(temp_.path(), "P");
        WriteFile(project + Sep("/Resource/POU/Body/MAIN.MPR"), "body");
        WriteFile(project + Sep("/Resource/Others/X.MPM"), "others");
        WriteFile(project + Sep("/Resource/PARAM.MPM"), "param");
        return project;
    }
    Result Remove() {
        QDDatabaseBinFile file(platform::Env::Default());
        return file.RemoveProjectTree(temp_.path() + "\\P");
    }
    TempFolder temp_;
};

TEST_F(RemoveProjectTree, RemovesAWholeProject) {
    std::string project = MakeProject();
    EXPECT_EQ(Remove().code(), DBERR_NONE);
    EXPECT_FALSE(PathExists(project));
    // Only the project folder goes; the folder it lies in stays.
    EXPECT_TRUE(IsFolder(temp_.path()));
}

TEST_F(RemoveProjectTree, MissingProjectIsNotFound) { EXPECT_EQ(Remove().code(), DBERR_NOT_FOUND); }

// A removal that stopped half-way leaves some layout folders gone; running it
// again finishes it.
TEST_F(RemoveProjectTree, LayoutFoldersAlreadyGoneCountAsRemoved) {
    // Runs from the deepest folder up to Resource, which takes all the others with it. What is
    // left in the project folder must still be enough to recognise a project.
    for (const char* gone : {"Resource/POU/Body", "Resource/POU", "Resource/Others", "Resource"}) {
        SCOPED_TRACE(gone);
        std::string project = MakeProject();
        fs::remove_all(project + Sep("/") + gone);
        EXPECT_EQ(Remove().code(), DBERR_NONE);
        EXPECT_FALSE(PathExists(project));
    }
}

// A folder holding none of the project's markers is no project.
TEST_F(RemoveProjectTree, FolderWithoutMarkersIsLeftAlone) {
    WriteFile(temp_.Join("P/LOOSE.TXT"), "loose");
    // The code is the same as for a folder that does not exist, so callers cannot tell the two
    // apart.
    EXPECT_EQ(Remove().code(), DBERR_NOT_FOUND);
    EXPECT_TRUE(PathExists(temp_.Join("P/LOOSE.TXT")));
}

TEST_F(RemoveProjectTree, EmptyOthersAfterAFailureInheritsIt) {
    std::string project = MakeProject();
    QDDatabaseBinFile holder(platform::Env::Default());
    // The held file makes the removal fail in Body, before it comes to Others.
    ASSERT_EQ(holder.Open(project + Sep("/Resource/POU/Body/MAIN.MPR")).code(), DBERR_NONE);
    // With Others empty there is no file removal in it whose success could replace the earlier
    // failure, so the folder is left standing although nothing in it is in the way.
    fs::remove(project + Sep("/Resource/Others/X.MPM"));
    EXPECT_NE(Remove().code(), DBERR_NONE);
    EXPECT_TRUE(IsFolder(project + Sep("/Resource/Others"))) << "no removal reset the result";
}

TEST_F(RemoveProjectTree, HeldOrReadOnlyFileStaysWithItsFolder) {
    struct Case {
        const char* name;
        const char* file;
        bool held;
    };
    const Case cases[] = {
        {"held body file", "Resource/POU/Body/MAIN.MPR", true},
        {"read-only project file", "Project.inf", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string project = MakeProject();
        std::string path = project + Sep("/") + c.file;
        QDDatabaseBinFile holder(platform::Env::Default());
        if (c.held) {
            ASSERT_EQ(holder.Open(path).code(), DBERR_NONE);
        } else {
            fs::permissions(path, fs::perms::owner_write, fs::perm_options::remove);
        }
        EXPECT_EQ(Remove().code(), DBERR_REMOVE);
        EXPECT_TRUE(PathExists(path));
        (void)holder.Close();
        // Write permission is given back after the holder is closed, since Windows deletes neither
        // a read-only nor a held file; the next pass needs an empty place for its project.
        fs::permissions(path, fs::perms::owner_write, fs::perm_options::add);
        fs::remove_all(project);
    }
}

TEST_F(RemoveProjectTree, EveryFailureReturnsACodeAndLeaksNothing) {
    FaultEnv env;
    for (int n = 1;; ++n) {
        SCOPED_TRACE(n);
        fs::remove_all(temp_.Join("P"));
        MakeProject();
        // Only the nth call fails and the later ones work, so the stages after the failure really
        // run and have to cope with what it left.
        env.FailCall(n, FaultEnv::Mode::kOnce);
        Result result = DBERR_NONE;
        {
            QDDatabaseBinFile file(env);
            result = file.RemoveProjectTree(temp_.path() + "\\P");
        }
        EXPECT_EQ(env.liveListings(), 0);
        EXPECT_TRUE(result.code() == DBERR_NONE || result.code() == DBERR_NOT_FOUND ||
                    result.code() == DBERR_REMOVE)
            << std::hex << result.code();
        // A listing cut short leaves its folder standing, which a later stage
        // meets, so success is reported exactly when the project is gone.
        EXPECT_EQ(result.ok(), !PathExists(temp_.Join("P")));
        // Run again, the removal finishes what the failure left: all of it,
        // or all but the emptied folder, which is no project any more.
        if (!result.ok()) {
            // Uses the real Env, so nothing is injected into the second run.
            Result again = Remove();
            if (again.ok()) {
                EXPECT_FALSE(PathExists(temp_.Join("P")));
            } else {
                // The first run had already removed the markers, so the folder is no longer
                // recognised as a project and stays behind, empty.
                EXPECT_EQ(again.code(), DBERR_NOT_FOUND);
                EXPECT_TRUE(fs::is_empty(temp_.Join("P")));
            }
        }
        if (!env.injected()) {
            EXPECT_EQ(result.code(), DBERR_NONE);
            break;
        }
    }
}

TEST(DriveFreeBytes, AsksTheFolderAndFailsForNetworkPaths) {
    TempFolder temp;
    uint64_t freeBytes = 0;
    // Neither Project nor P1 exists, so the free space must be found for a folder that is yet to
    // be made.
    ASSERT_EQ(GetDriveFreeBytes(temp.path() + "\\Project\\P1", &freeBytes, platform::Env::Default())
                  .code(),
              DBERR_NONE);
    EXPECT_GT(freeBytes, 0u);
    // A path that begins with two backslashes names a share instead of a drive and is answered
    // with DBERR_WRITE.
    EXPECT_EQ(
        GetDriveFreeBytes("\\\\server\\share\\P", &freeBytes, platform::Env::Default()).code(),
        DBERR_WRITE);
}

}  // namespace
}  // namespace qdprojectdb::store
