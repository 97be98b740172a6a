/*
 * Exercises reading, writing and deleting a project's data files, checking return codes, reported
 * sizes and the exact bytes left on disk. Most tests plant a file straight into the temp project
 * folder, go through the project handle with a kind!part!name path, then look at the file again
 * without the handle. Where a test needs to control free space or a volume that fills up, it calls
 * WriteHeader, WriteBody and WriteAll directly with its own Env, after pointing workPath at the
 * target folder. The arithmetic throughout rests on a 64-byte header followed by the body.
 */
#include "store/data_files.h"

#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qdprojectdb/qdprojectdb.h"

#include "platform/codepage.h"
#include "store/project_open.h"
#include "support/testing.h"
#include "testutil/code_page_scope.h"
#include "testutil/forwarding_env.h"
#include "testutil/held_file.h"
#include "testutil/temp_folder.h"

namespace qdprojectdb::store {
namespace {

using testing::ReadFile;
using testing::WriteFile;

// An open project in a temp folder, read and written through the handle's
// data paths as a host does.
class DataFiles : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running, so the tests can rely on project_
    // being open.
    void SetUp() override {
        folder_ = testing::MakeProjectLayout(temp_.path(), "P1");
        ASSERT_EQ(project_.DBProjectOpen(temp_.path().c_str(), "P1"), DBERR_NONE);
    }

    // Files of kind DeviceComment live in this folder, so a test can plant or inspect by plain
    // path what the handle reaches as DeviceComment!part!name. An empty name gives the folder
    // itself.
    std::string Others(const std::string& name) const {
        return folder_ + Sep("/Resource/Others/") + name;
    }
    // A null buffer asks only for the size; with a buffer, size holds its capacity on entry and
    // the bytes delivered on success.
    int32_t Read(const std::string& path, int32_t* size, void* buffer) {
        return project_.DBProjectRead(path.c_str(), size, buffer);
    }
    // The cast is needed because DBProjectWrite takes a non-const buffer. The length comes from
    // the string, so negative sizes and null buffers have to be tested by calling DBProjectWrite
    // itself.
    int32_t Write(const std::string& path, const std::string& bytes) {
        return project_.DBProjectWrite(path.c_str(), static_cast<int32_t>(bytes.size()),
                                       const_cast<char*>(bytes.data()));
    }

    // Members are destroyed in reverse order, so the project handle goes away before the temp
    // folder it was opened in. Keep temp_ declared ahead of project_.
    testing::TempFolder temp_;
    std::string folder_;
    QDDatabaseProject project_;
};

// Gives a pattern that repeats every 50 bytes. The header length of 64 is no multiple of 50, so a
// body read from the wrong offset shows up: in Bytes(100, 'a') byte 0 is 'a' but byte 64 is 'a' +
// 14. Two patterns with different first characters differ at each index, which lets old and new
// content be told apart.
std::string Bytes(size_t n, char first) {
    std::string bytes(n, '\0');
    for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<char>(first + i % 50);
    return bytes;
}

// A size query and a real read fail differently. A failed query leaves size at 0, even when 7 went
// in, while a failed read into a buffer leaves size as the caller passed it. The header query
// answers 64 even for a 10-byte file, and only the read itself finds the file too short. Body
// sizes are the file length less 64: 100 gives 36, exactly 64 gives 0, and 63 is an error.
TEST_F(DataFiles, ReadersFollowTheSizeProtocol) {
    WriteFile(Others("TEN.MCM"), Bytes(10, 'a'));
    WriteFile(Others("EXACT.MCM"), Bytes(64, 'a'));
    WriteFile(Others("SHORT.MCM"), Bytes(63, 'a'));
    WriteFile(Others("FULL.MCM"), Bytes(100, 'a'));
    // size is the value passed in and wantSize the value expected afterwards, on failure as well
    // as success.
    struct Case {
        const char* name;
        const char* path;
        bool withBuffer;
        int32_t size;
        int32_t want;
        int32_t wantSize;
    } cases[] = {
        {"header size of a 10-byte file", "DeviceComment!Header!TEN.MCM", false, 0, 0, 64},
        {"header of a 10-byte file", "DeviceComment!Header!TEN.MCM", true, 64, DBERR_FILE_TOO_SHORT,
         64},
        {"header into 63 bytes", "DeviceComment!Header!FULL.MCM", true, 63, DBERR_BUFFER_SIZE, 63},
        {"header of a full file", "DeviceComment!Header!FULL.MCM", true, 64, 0, 64},
        {"body of exactly a header", "DeviceComment!Body!EXACT.MCM", false, 7, 0, 0},
        {"body size of a 63-byte file", "DeviceComment!Body!SHORT.MCM", false, 7,
         DBERR_FILE_TOO_SHORT, 0},
        {"body of a 63-byte file", "DeviceComment!Body!SHORT.MCM", true, 100, DBERR_FILE_TOO_SHORT,
         100},
        {"body size", "DeviceComment!Body!FULL.MCM", false, 0, 0, 36},
        {"body into 35 bytes", "DeviceComment!Body!FULL.MCM", true, 35, DBERR_BUFFER_SIZE, 35},
        {"body into more room", "DeviceComment!Body!FULL.MCM", true, 500, 0, 36},
        {"all size", "DeviceComment!All!FULL.MCM", false, 0, 0, 100},
        {"all into 99 bytes", "DeviceComment!All!FULL.MCM", true, 99, DBERR_BUFFER_SIZE, 99},
        {"all into a negative size", "DeviceComment!All!FULL.MCM", true, -1, DBERR_BUFFER_SIZE, -1},
        {"missing file", "DeviceComment!All!NONE.MCM", false, 0, DBERR_FILE_NOT_FOUND, 0},
        {"no name: the folder itself", "DeviceComment!Body", false, 0, DBERR_FILE_NOT_FOUND, 0},
        {"name of 13 bytes", "DeviceComment!All!ABCDEFGH.MCMX", false, 0, DBERR_NAME_TOO_LONG, 0},
        {"kind that is none", "Foo!Header!FULL.MCM", false, 0, DBERR_BAD_DATA_PATH, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // At 512 bytes the buffer covers the largest capacity a case claims, 500, so a read that
        // trusted the claimed size would still stay inside it.
        std::vector<char> buffer(512, '\x7f');
        int32_t size = c.size;
        EXPECT_EQ(Read(c.path, &size, c.withBuffer ? buffer.data() : nullptr), c.want);
        EXPECT_EQ(size, c.wantSize);
    }
}

TEST_F(DataFiles, ReadsDeliverTheRightBytes) {
    const std::string file = Bytes(100, 'a');
    WriteFile(Others("FULL.MCM"), file);
    std::vector<char> buffer(100);
    int32_t size = 100;
    ASSERT_EQ(Read("DeviceComment!Header!FULL.MCM", &size, buffer.data()), 0);
    EXPECT_EQ(std::string(buffer.data(), 64), file.substr(0, 64));
    // Size is both input and output, so it is set again before each read. The body read lowers it
    // to 36, and passing that on would make the 100-byte read of the whole file fail with
    // DBERR_BUFFER_SIZE.
    size = 100;
    ASSERT_EQ(Read("DeviceComment!Body!FULL.MCM", &size, buffer.data()), 0);
    EXPECT_EQ(std::string(buffer.data(), 36), file.substr(64));
    size = 100;
    ASSERT_EQ(Read("DeviceComment!All!FULL.MCM", &size, buffer.data()), 0);
    EXPECT_EQ(std::string(buffer.data(), 100), file);
}

// ABCDEFGH.MCM is 8 + 1 + 3 = 12 bytes, the longest name accepted; the size protocol test refuses
// one of 13. The 70-byte file leaves a body of 70 - 64 = 6.
TEST_F(DataFiles, TwelveByteNamesAreAccepted) {
    WriteFile(Others("ABCDEFGH.MCM"), Bytes(70, 'a'));
    int32_t size = 0;
    EXPECT_EQ(Read("DeviceComment!Body!ABCDEFGH.MCM", &size, nullptr), 0);
    EXPECT_EQ(size, 6);
}

// A header write works in place: a 1000-byte file stays 1000 bytes long and keeps its body, and a
// 10-byte file grows to exactly 64. Input beyond 64 bytes is dropped, so the 71 bytes given for
// TINY.MCM store only the header, while 63 bytes are refused.
TEST_F(DataFiles, WriteHeaderReplacesOnlyTheFirst64Bytes) {
    const std::string header = Bytes(64, 'A');
    WriteFile(Others("LONG.MCM"), Bytes(1000, 'a'));
    WriteFile(Others("TINY.MCM"), Bytes(10, 'a'));
    ASSERT_EQ(Write("DeviceComment!Header!LONG.MCM", header), 0);
    ASSERT_EQ(Write("DeviceComment!Header!TINY.MCM", header + "ignored"), 0);
    std::string longFile = ReadFile(Others("LONG.MCM"));
    ASSERT_EQ(longFile.size(), 1000u);
    EXPECT_EQ(longFile.substr(0, 64), header);
    EXPECT_EQ(longFile.substr(64), Bytes(1000, 'a').substr(64));
    EXPECT_EQ(ReadFile(Others("TINY.MCM")), header);
    EXPECT_EQ(Write("DeviceComment!Header!TINY.MCM", header.substr(0, 63)), DBERR_BUFFER_SIZE);
}

// Unlike a header write, a body write sets the file's length: 1000 bytes become 64 + 100 = 164,
// with nothing of the old body left behind the new one.
TEST_F(DataFiles, WriteBodyKeepsHeaderAndCutsOldBody) {
    const std::string old = Bytes(1000, 'a');
    WriteFile(Others("LONG.MCM"), old);
    const std::string body = Bytes(100, 'B');
    ASSERT_EQ(Write("DeviceComment!Body!LONG.MCM", body), 0);
    EXPECT_EQ(ReadFile(Others("LONG.MCM")), old.substr(0, 64) + body);
}

// A body written to a name that does not exist yet gets a header made for it: 4 zero bytes, 32
// spaces and 28 zero bytes, 64 in all. The 32 bytes at offset 4 are the ones ReadFileComment
// returns, so a fresh file has a comment of 32 spaces, not an empty one.
TEST_F(DataFiles, NewBodyGetsDefaultHeaderThatCommentAndHeaderWritesUse) {
    const std::string body = Bytes(20, 'B');
    ASSERT_EQ(Write("DeviceComment!Body!NEW.MCM", body), 0);
    std::string file = ReadFile(Others("NEW.MCM"));
    ASSERT_EQ(file.size(), 84u);
    EXPECT_EQ(file.substr(0, 4), std::string(4, '\0'));
    EXPECT_EQ(file.substr(4, 32), std::string(32, ' '));
    EXPECT_EQ(file.substr(36, 28), std::string(28, '\0'));
    EXPECT_EQ(file.substr(64), body);

    // 32 comment bytes and the terminating zero; trailing spaces are not trimmed, so the full 33
    // are needed.
    char comment[33];
    ASSERT_EQ(project_.ReadFileComment("NEW.MCM", comment), 0);
    EXPECT_EQ(std::string(comment), std::string(32, ' '));

    std::string header = Bytes(64, 'H');
    // The replacement text must be exactly 32 bytes long, or the header would no longer be 64
    // bytes and the later fields would move.
    header.replace(4, 32, "a comment of exactly 32 bytes!!!");
    ASSERT_EQ(Write("DeviceComment!Header!NEW.MCM", header), 0);
    ASSERT_EQ(project_.ReadFileComment("NEW.MCM", comment), 0);
    EXPECT_EQ(std::string(comment), "a comment of exactly 32 bytes!!!");
    EXPECT_EQ(ReadFile(Others("NEW.MCM")), header + body);
}

// Writing the whole file adds no default header and keeps nothing of the old content. An empty
// write therefore leaves a file of 0 bytes, shorter than a header, and still succeeds.
TEST_F(DataFiles, WriteAllIsExactlyTheBuffer) {
    WriteFile(Others("OLD.MCM"), Bytes(300, 'a'));
    ASSERT_EQ(Write("DeviceComment!All!OLD.MCM", ""), 0);
    EXPECT_EQ(ReadFile(Others("OLD.MCM")), "");
    const std::string image = Bytes(90, 'I');
    ASSERT_EQ(Write("DeviceComment!All!OLD.MCM", image), 0);
    EXPECT_EQ(ReadFile(Others("OLD.MCM")), image);
}

// Files of this kind sit directly in the project folder. Body and whole-file writes are refused
// and leave the file alone, but reading the body is allowed: 80 - 64 = 16 bytes.
TEST_F(DataFiles, KindProjectTakesHeadersOnly) {
    WriteFile(folder_ + Sep("/X.BIN"), Bytes(80, 'a'));
    const std::string header = Bytes(64, 'H');
    EXPECT_EQ(Write("Project!Body!X.BIN", "body"), DBERR_BAD_DATA_PATH);
    EXPECT_EQ(Write("Project!All!X.BIN", header), DBERR_BAD_DATA_PATH);
    EXPECT_EQ(ReadFile(folder_ + Sep("/X.BIN")), Bytes(80, 'a'));
    EXPECT_EQ(Write("Project!Header!X.BIN", header), 0);
    int32_t size = 0;
    EXPECT_EQ(Read("Project!Body!X.BIN", &size, nullptr), 0);
    EXPECT_EQ(size, 16);
}

// The body and whole-file writers answer a negative size with DBERR_DISK_FULL, whether or not the
// file exists. The header writer checks for at least 64 bytes instead, so -64 comes back as
// DBERR_BUFFER_SIZE.
TEST_F(DataFiles, NegativeSizesAreDiskFullAndChangeNothing) {
    WriteFile(Others("OLD.MCM"), Bytes(100, 'a'));
    char byte = 0;
    EXPECT_EQ(project_.DBProjectWrite("DeviceComment!Body!OLD.MCM", -1, &byte), DBERR_DISK_FULL);
    EXPECT_EQ(project_.DBProjectWrite("DeviceComment!All!OLD.MCM", -5, &byte), DBERR_DISK_FULL);
    EXPECT_EQ(project_.DBProjectWrite("DeviceComment!Body!NEW.MCM", -1, &byte), DBERR_DISK_FULL);
    EXPECT_EQ(project_.DBProjectWrite("DeviceComment!Header!OLD.MCM", -64, &byte),
              DBERR_BUFFER_SIZE);
    EXPECT_EQ(ReadFile(Others("OLD.MCM")), Bytes(100, 'a'));
    EXPECT_FALSE(testing::PathExists(Others("NEW.MCM")));
}

// A.MCM does not exist, yet the read reports DBERR_BUFFER_SIZE and not DBERR_FILE_NOT_FOUND, which
// shows that the pointer check comes first. The refused writes must not create the file either.
TEST_F(DataFiles, MissingBufferIsRefusedBeforeTheDisk) {
    int32_t size = 0;
    EXPECT_EQ(project_.DBProjectRead("DeviceComment!All!A.MCM", nullptr, nullptr),
              DBERR_BUFFER_SIZE);
    EXPECT_EQ(project_.DBProjectWrite("DeviceComment!All!A.MCM", 10, nullptr), DBERR_BUFFER_SIZE);
    EXPECT_EQ(project_.DBProjectWrite("DeviceComment!Header!A.MCM", 64, nullptr),
              DBERR_BUFFER_SIZE);
    EXPECT_FALSE(testing::PathExists(Others("A.MCM")));
    // An empty write needs no buffer.
    EXPECT_EQ(project_.DBProjectWrite("DeviceComment!All!A.MCM", 0, nullptr), 0);
    // The zero-byte write did create the file, so the same path that was refused above now reports
    // a size of 0.
    EXPECT_EQ(Read("DeviceComment!All!A.MCM", &size, nullptr), 0);
    EXPECT_EQ(size, 0);
}

// P2 holds nothing but Project.inf, so the write has to create Resource/POU/Body, several levels
// deep, before the file. The 4-byte body lands behind a default header, hence the substr(64).
TEST_F(DataFiles, NewFileInMissingKindFolderMakesTheFolder) {
    testing::TempFolder bare;
    testing::WriteFile(bare.Join("P2/Project.inf"), "");
    QDDatabaseProject project;
    ASSERT_EQ(project.DBProjectOpen(bare.path().c_str(), "P2"), 0);
    const std::string body = "body";
    ASSERT_EQ(project.DBProjectWrite("Program!Body!MAIN.MPR", 4, const_cast<char*>(body.data())),
              0);
    EXPECT_EQ(ReadFile(bare.Join("P2/Resource/POU/Body/MAIN.MPR")).substr(64), body);
}

// Free space through an Env that reports what a case needs.
TEST_F(DataFiles, FreeSpaceRulesOfEachWriter) {
    WriteFile(Others("OLD.MCM"), Bytes(100, 'a'));
    const std::string header = Bytes(64, 'H');
    // New files are not removed between cases, so the order of rows matters. NEW.MCM must fail at
    // 63 free bytes before it succeeds at 64, and the body and whole-file pairs use separate names
    // so that each failing row can check that its file never appeared.
    struct Case {
        const char* name;
        uint64_t freeBytes;
        bool queryWorks;
        const char* routine;
        const char* file;
        int32_t size;
        int32_t want;
    } cases[] = {
        {"query fails", 1 << 20, false, "All", "NEW.MCM", 10, DBERR_WRITE},
        {"query fails, existing body", 1 << 20, false, "Body", "OLD.MCM", 10, DBERR_WRITE},
        {"query fails, existing header", 1 << 20, false, "Header", "OLD.MCM", 64, DBERR_WRITE},
        {"header of new file, 63 free", 63, true, "Header", "NEW.MCM", 64, DBERR_DISK_FULL},
        {"header of new file, 64 free", 64, true, "Header", "NEW.MCM", 64, 0},
        {"header of existing file, 0 free", 0, true, "Header", "OLD.MCM", 64, 0},
        // A body write makes the whole new file, header included, beside the
        // old one, which stays until the rename.
        {"new body and header equal to free bytes", 74, true, "Body", "NB.MCM", 10, 0},
        {"new body one above", 74, true, "Body", "NB2.MCM", 11, DBERR_DISK_FULL},
        {"existing body whose growth fits only in place", 5, true, "Body", "OLD.MCM", 41,
         DBERR_DISK_FULL},
        {"existing body, whole new file equal to free bytes", 105, true, "Body", "OLD.MCM", 41, 0},
        {"existing body, whole new file one above", 104, true, "Body", "OLD.MCM", 41,
         DBERR_DISK_FULL},
        {"whole file equal to free bytes", 30, true, "All", "WA.MCM", 30, 0},
        {"whole file one above", 30, true, "All", "WA2.MCM", 31, DBERR_DISK_FULL},
    };
    // The body rows compare 64 + size with the free bytes. For a new file, 64 + 10 = 74 just fits
    // and 64 + 11 = 75 does not. Replacing the 100-byte file by 64 + 41 = 105 bytes would grow it
    // by only 5, but 5 free bytes are refused and 105 are needed. A header over an existing file
    // takes no new space and passes with 0 free. When the query itself fails, the result is
    // DBERR_WRITE, even for that header.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Restored for each case, because the successful rows overwrite it and the size rules
        // depend on its 100 bytes.
        WriteFile(Others("OLD.MCM"), Bytes(100, 'a'));
        testing::FreeSpaceEnv env(c.freeBytes, c.queryWorks);
        std::string data = Bytes(static_cast<size_t>(c.size), 'x');
        const std::string routine = c.routine;
        int32_t result;
        // The writers put the file in workPath, so a direct call needs it set to the kind's folder
        // beforehand. It is spelled with backslashes on every platform.
        project_.workPath = folder_ + "\\Resource\\Others";
        if (routine == "Header") {
            STFILEHEADER h;
            // Copied, not cast, since the string's bytes need not be aligned for the struct. The
            // string must hold at least sizeof h bytes.
            std::memcpy(&h, header.data(), sizeof h);
            result = WriteHeader(project_, "DeviceComment", c.file, c.size, &h, env);
        } else if (routine == "Body") {
            result = WriteBody(project_, "DeviceComment", c.file, c.size, data.data(), env);
        } else {
            result = WriteAll(project_, "DeviceComment", c.file, c.size, data.data(), env);
        }
        EXPECT_EQ(result, c.want);
        if (result != 0 && std::string(c.file) != "OLD.MCM") {
            EXPECT_FALSE(testing::PathExists(Others(c.file)));
        }
        if (result != 0 && std::string(c.file) == "OLD.MCM") {
            EXPECT_EQ(ReadFile(Others("OLD.MCM")), Bytes(100, 'a'));
        }
    }
}

// A volume that fills during the write, after the free space was asked: every
// writer says DBERR_DISK_FULL, the old file keeps every byte, a new one never
// appears and nothing is left beside them.
TEST_F(DataFiles, VolumeFilledDuringTheWriteIsDiskFull) {
    const std::string old = Bytes(100, 'a');
    const std::string data = Bytes(10, 'x');
    STFILEHEADER header;
    std::memset(&header, 'H', sizeof header);
    // A header over an existing file has no row here, because that write needs no additional
    // space, as the free space rules show.
    struct Case {
        const char* name;
        const char* routine;
        const char* file;
    } cases[] = {
        {"whole, existing", "All", "OLD.MCM"}, {"whole, new", "All", "NEW.MCM"},
        {"body, existing", "Body", "OLD.MCM"}, {"body, new", "Body", "NEW.MCM"},
        {"header, new", "Header", "NEW.MCM"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(Others("OLD.MCM"), old);
        testing::VolumeFullEnv env;
        project_.workPath = folder_ + "\\Resource\\Others";
        const std::string routine = c.routine;
        const int32_t size = static_cast<int32_t>(data.size());
        const int32_t result =
            routine == "All" ? WriteAll(project_, "DeviceComment", c.file, size, data.data(), env)
            : routine == "Body"
                ? WriteBody(project_, "DeviceComment", c.file, size, data.data(), env)
                : WriteHeader(project_, "DeviceComment", c.file, 64, &header, env);
        EXPECT_EQ(result, DBERR_DISK_FULL);
        EXPECT_EQ(ReadFile(Others("OLD.MCM")), old);
        // Comparing the whole folder listing also catches a temporary file left behind under any
        // name. It works only while each failing case leaves the folder as it found it.
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(Others(""))) {
            names.insert(entry.path().filename().string());
        }
        EXPECT_EQ(names, std::set<std::string>{"OLD.MCM"});
    }
}

// A file that cannot be opened reads as DBERR_FILE_NOT_FOUND although it exists, and each of the
// three writers reports DBERR_FILE_CREATE. A caller cannot tell a held file from a missing one by
// the read result.
TEST_F(DataFiles, FileHeldByAnotherProcessIsLeftIntact) {
    const std::string content = Bytes(100, 'a');
    WriteFile(Others("HELD.MCM"), content);
    testing::HeldByOtherProcess holder(Others("HELD.MCM"));
    ASSERT_TRUE(holder.held());
    int32_t size = 0;
    EXPECT_EQ(Read("DeviceComment!All!HELD.MCM", &size, nullptr), DBERR_FILE_NOT_FOUND);
    EXPECT_EQ(Read("DeviceComment!Header!HELD.MCM", &size, nullptr), DBERR_FILE_NOT_FOUND);
    EXPECT_EQ(Write("DeviceComment!All!HELD.MCM", "new"), DBERR_FILE_CREATE);
    EXPECT_EQ(Write("DeviceComment!Body!HELD.MCM", "new"), DBERR_FILE_CREATE);
    EXPECT_EQ(Write("DeviceComment!Header!HELD.MCM", Bytes(64, 'H')), DBERR_FILE_CREATE);
    holder.Release();  // Windows lets nobody read a held file
    EXPECT_EQ(ReadFile(Others("HELD.MCM")), content);
}

// The free space is asked before the file is tried: a held file on a full
// volume reports the full volume.
TEST_F(DataFiles, FreeSpaceComesBeforeAHeldFile) {
    const std::string content = Bytes(100, 'a');
    WriteFile(Others("HELD.MCM"), content);
    testing::HeldByOtherProcess holder(Others("HELD.MCM"));
    ASSERT_TRUE(holder.held());
    project_.workPath = folder_ + "\\Resource\\Others";
    const std::string data = Bytes(64, 'x');
    STFILEHEADER header;
    std::memcpy(&header, data.data(), sizeof header);
    // The same two calls run with 0 and with 1048576 free bytes, and only the second gets as far
    // as trying the file. The header write also reports a full volume at 0 bytes here, though it
    // needs no space for an existing file that can be opened.
    for (const auto& [freeBytes, want] : {std::pair{uint64_t{0}, DBERR_DISK_FULL},
                                          std::pair{uint64_t{1} << 20, DBERR_FILE_CREATE}}) {
        SCOPED_TRACE(freeBytes);
        testing::FreeSpaceEnv env(freeBytes);
        EXPECT_EQ(WriteBody(project_, "DeviceComment", "HELD.MCM", 64, data.data(), env), want);
        EXPECT_EQ(WriteHeader(project_, "DeviceComment", "HELD.MCM", 64, &header, env), want);
    }
    holder.Release();  // Windows lets nobody read a held file
    EXPECT_EQ(ReadFile(Others("HELD.MCM")), content);
}

// Names that would leave the kind's folder never reach the disk.
TEST_F(DataFiles, NamesWithSeparatorsOrDotsAreRefused) {
    // Planted in the parent of the DeviceComment folder, where ..\S.MPM would lead, so that an
    // escaping write would change it.
    WriteFile(folder_ + Sep("/Resource/S.MPM"), Bytes(100, 's'));
    const char* names[] = {"..\\S.MPM", "../S.MPM", "..", ".", "A\\B.MCM", "A/B.MCM"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        for (const char* op : {"Header", "Body", "All"}) {
            std::string path = std::string("DeviceComment!") + op + "!" + name;
            int32_t size = 0;
            EXPECT_EQ(Read(path, &size, nullptr), DBERR_BAD_FILE_NAME);
            // 64 bytes satisfy the header writer's minimum, so the refusal can come only from the
            // name and not from the size.
            EXPECT_EQ(Write(path, Bytes(64, 'x')), DBERR_BAD_FILE_NAME);
        }
        int32_t size = 0;
        // A path without any '!' is checked for separators and dots too, and gives the name error
        // instead of DBERR_BAD_DATA_PATH.
        EXPECT_EQ(Read(name, &size, nullptr), DBERR_BAD_FILE_NAME);  // single token
        EXPECT_EQ(Write(name, "x"), DBERR_BAD_FILE_NAME);
    }
    EXPECT_EQ(ReadFile(folder_ + Sep("/Resource/S.MPM")), Bytes(100, 's'));
    EXPECT_FALSE(testing::PathExists(folder_ + Sep("/Resource/Others/A")));
}

// The path forms of Windows that name another place than a file of the
// kind's folder: a drive and its current folder, the \\?\ and UNC prefixes,
// devices, streams, and the dots that Windows drops (all within the twelve
// bytes a name may have; the lexer trims spaces). A Windows
// build refuses every one of them; on POSIX only the separators mean
// anything, and the other names are plain names of the folder.
TEST_F(DataFiles, WindowsPathFormsNeverLeaveTheFolder) {
    struct Case {
        const char* name;
        bool posixRefuses;
    };
    const Case cases[] = {
        {"C:S.MCM", false},          {"\\\\?\\C:\\S", true},     {"\\\\srv\\s\\S", true},
        {"CON", false},              {"nul.MCM", false},         {"COM1.MCM", false},
        {"LPT9", false},             {"A.MCM:strm", false},      {"A.MCM.", false},
        {"C:\\S.MCM", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
#if defined(_WIN32)
        const bool refused = true;
#else
        const bool refused = c.posixRefuses;
#endif
        // On POSIX the other names are skipped, not checked for success; this test proves refusals
        // only.
        if (!refused) continue;
        for (const char* op : {"Header", "Body", "All"}) {
            const std::string path = std::string("DeviceComment!") + op + "!" + c.name;
            int32_t size = 0;
            EXPECT_EQ(Read(path, &size, nullptr), DBERR_BAD_FILE_NAME);
            EXPECT_EQ(Write(path, Bytes(64, 'x')), DBERR_BAD_FILE_NAME);
        }
        EXPECT_EQ(project_.DBProjectDelete((std::string("DeviceComment!All!") + c.name).c_str()),
                  DBERR_BAD_FILE_NAME);
    }
    EXPECT_FALSE(testing::PathExists(folder_ + Sep("/Resource/Others/S.MCM")));
}

// A '/' after a lead byte is a separator in every double-byte code page (no
// code page has it as a trail byte); a 0x5C there belongs to its character.
TEST_F(DataFiles, SlashAfterALeadByteIsRefusedInEveryCodePage) {
    for (int32_t codePage : {932, 936, 949, 950, 54936}) {
        SCOPED_TRACE(codePage);
        testing::CodePageScope scope(codePage);
        ASSERT_TRUE(scope.set());
        const std::string lead = codePage == 950 ? "\xA4" : "\x81";
        for (const char* op : {"Header", "Body", "All"}) {
            // The name is 7 bytes long, well within the limit of twelve, so the separator is what
            // gets it refused.
            const std::string path = std::string("Parameter!") + op + "!" + lead + "/X.MPM";
            int32_t size = 0;
            EXPECT_EQ(Read(path, &size, nullptr), DBERR_BAD_FILE_NAME);
            EXPECT_EQ(Write(path, Bytes(64, 'x')), DBERR_BAD_FILE_NAME);
        }
        EXPECT_FALSE(testing::PathExists(folder_ + Sep("/Resource/") + lead)) << "no sub-folder made";
        // The second half needs a system whose file calls agree with the code page under test;
        // elsewhere the backslash could split the name, which the next test covers.
        if (!platform::test_support::SystemReadsNamesIn(codePage)) continue;
        const std::string trail = "Parameter!All!" + lead + "\\X.MPM";  // one character, then X
        EXPECT_EQ(Write(trail, Bytes(64, 'x')), DBERR_NONE);
        EXPECT_TRUE(testing::PathExists(folder_ + Sep("/Resource/") + lead + "\\X.MPM"));
    }
}

// A host may set a double-byte code page that the system does not read file
// names in (932 on a 1252 system). A 0x5C that ends a character in the host's
// code page is then a separator to the system's file calls, and the file
// would land in a sub-folder: Windows refuses such a name. POSIX names are
// bytes, so there it is one file of the kind's folder.
TEST_F(DataFiles, TrailByteBackslashThatTheSystemWouldSplit) {
    // The hex escape ends at X because X is no hex digit. A name going on with a letter from A to
    // F or a digit would be swallowed into the escape and would need a split literal.
    const std::string name = "\x83\x5CX.MPM";
    const std::string resource = folder_ + Sep("/Resource/");
#if defined(_WIN32)
    const int32_t system = platform::test_support::SystemAnsiCodePage();
    // Where 0x83 is a lead byte for the system as well, both readings of the name agree and there
    // is nothing to refuse.
    if (platform::IsLeadByte(system, 0x83)) {
        GTEST_SKIP() << "the system's code page " << system << " keeps 0x5C in its character";
    }
    // The folder the system would put the file in, made by the system's
    // own reading of the name (the test's file calls read it otherwise).
    platform::Env& env = platform::Env::Default();
    const std::string sub = resource + "\x83";
    // With the sub-folder already in place, a write that split the name would succeed and leave
    // X.MPM there, where the last check looks for it.
    ASSERT_TRUE(env.CreateFolder(platform::Path(sub)));
    {
        // The inner block ends the code page scope before the sub-folder is examined.
        testing::CodePageScope scope(932);
        ASSERT_TRUE(scope.set());
        for (const char* op : {"Header", "Body", "All"}) {
            const std::string path = std::string("Parameter!") + op + "!" + name;
            int32_t size = 0;
            EXPECT_EQ(Read(path, &size, nullptr), DBERR_BAD_FILE_NAME);
            EXPECT_EQ(Write(path, Bytes(64, 'x')), DBERR_BAD_FILE_NAME);
        }
        EXPECT_EQ(project_.DBProjectDelete(("Parameter!All!" + name).c_str()), DBERR_BAD_FILE_NAME);
    }
    uint32_t attributes = 0;
    EXPECT_FALSE(env.GetAttributes(platform::Path(sub + "\\X.MPM"), &attributes));
#else
    // Here the name goes through whole: the file is found under its exact bytes, and no folder
    // named by the lead byte alone appears.
    testing::CodePageScope scope(932);
    ASSERT_TRUE(scope.set());
    ASSERT_EQ(Write("Parameter!All!" + name, Bytes(64, 'x')), DBERR_NONE);
    EXPECT_EQ(ReadFile(resource + name), Bytes(64, 'x'));
    EXPECT_FALSE(testing::PathExists(resource + "\x83"));
#endif
}

}  // namespace
}  // namespace qdprojectdb::store
