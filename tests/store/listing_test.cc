/*
 * Checks how files on disk become listing records, counts, file types and comments. The fixture
 * opens a project in a temporary folder; its tests write files straight into the layout folders
 * and then read them back through the List and Count operations. A listing takes two calls, one
 * for the size in bytes and one for the records, and the size passed to the second is its
 * capacity. The last two tests need no open project and check the type and comment lookups that
 * also appear as record fields.
 */
#include "store/listing.h"

#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qdprojectdb/qdprojectdb.h"

#include "support/testing.h"
#include "testutil/temp_folder.h"

namespace qdprojectdb::store {
namespace {

using testing::WriteFile;

// A data file whose header carries comment.
std::string DataFile(const std::string& comment, size_t bodySize = 10) {
    // The comment overwrites zeros of the 64-byte header from offset 4 without changing the
    // length, so a file with the default body has 74 bytes.
    std::string file(64 + bodySize, '\0');
    file.replace(4, comment.size(), comment);
    return file;
}

class Listing : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = testing::MakeProjectLayout(temp_.path(), "P1");
        ASSERT_EQ(project_.DBProjectOpen(temp_.path().c_str(), "P1"), DBERR_NONE);
    }

    // Lists kind through the two-call protocol and returns the records.
    std::vector<STFILEINFO> List(const std::string& kind) {
        std::string path = kind + "!List";
        // A null buffer asks for the size, so the -1 passed in must be replaced and not refused as
        // a capacity.
        int32_t size = -1;
        EXPECT_EQ(project_.DBProjectRead(path.c_str(), &size, nullptr), 0);
        EXPECT_EQ(size % 57, 0);
        // The second call takes size as capacity and returns the bytes filled, hence the resize.
        // For an empty listing data() may be null, which merely asks for the size again.
        std::vector<STFILEINFO> records(static_cast<size_t>(size / 57));
        EXPECT_EQ(project_.DBProjectRead(path.c_str(), &size, records.data()), 0);
        records.resize(static_cast<size_t>(size / 57));
        return records;
    }

    std::vector<std::string> Names(const std::vector<STFILEINFO>& records) {
        std::vector<std::string> names;
        for (const STFILEINFO& r : records) names.emplace_back(r.fileName);
        return names;
    }

    testing::TempFolder temp_;
    std::string folder_;
    QDDatabaseProject project_;
};

TEST_F(Listing, ProjectKindListsTheThreeResourceFolders) {
    WriteFile(folder_ + Sep("/Resource/A.MPM"), DataFile("parameter A"));
    WriteFile(folder_ + Sep("/Resource/B.TXT"), DataFile("text"));
    WriteFile(folder_ + Sep("/Resource/POU/Body/P.MPR"), DataFile("program P"));
    WriteFile(folder_ + Sep("/Resource/POU/Body/README"), "no dot");
    WriteFile(folder_ + Sep("/Resource/POU/Body/.hidden.MPR"), "dot");
    WriteFile(folder_ + Sep("/Resource/Others/C.MCM"), DataFile("comment C"));
    int32_t size = 0;
    ASSERT_EQ(project_.DBProjectRead("Project!List", &size, nullptr), 0);
    // Three records of 57 bytes: B.TXT, README and .hidden.MPR do not count for this kind.
    EXPECT_EQ(size, 171);
    std::vector<STFILEINFO> records = List("Project");
    // The order goes by folder, Resource, then POU/Body, then Others, so P.MPR comes before C.MCM.
    ASSERT_EQ(Names(records), (std::vector<std::string>{"A.MPM", "P.MPR", "C.MCM"}));
    // The unary plus makes a copy, because the macro would otherwise bind a reference to a field
    // of a packed structure.
    EXPECT_EQ(+records[0].fileType, 2);
    EXPECT_EQ(+records[1].fileType, 1);
    EXPECT_EQ(+records[2].fileType, 3);
    // Comments are found through the resource folder of each file.
    EXPECT_EQ(std::string(records[0].comment, 11), "parameter A");
    EXPECT_EQ(std::string(records[1].comment, 9), "program P");
    EXPECT_EQ(std::string(records[2].comment, 9), "comment C");
    EXPECT_EQ(+records[2].fileSize, 74);
}

TEST_F(Listing, KindPatternsAndSkipRules) {
    WriteFile(folder_ + Sep("/Resource/POU/Body/MAIN.MPR"), DataFile("main"));
    WriteFile(folder_ + Sep("/Resource/POU/Body/README"), "no dot");
    WriteFile(folder_ + Sep("/Resource/POU/Body/.git"), "dot");
    WriteFile(folder_ + Sep("/Resource/POU/Body/LONGERNAME.MPR"), "13 bytes");
    WriteFile(folder_ + Sep("/Resource/Others/C1.MCM"), DataFile("c1"));
    WriteFile(folder_ + Sep("/Resource/Others/T1.MGT"), DataFile("t1"));
    WriteFile(folder_ + Sep("/Resource/Others/S1.MST"), DataFile("s1"));

    std::vector<STFILEINFO> program = List("Program");
    // Unlike Project, this kind keeps README, which has no dot and gets type 10. The name that
    // starts with a dot and the 14-character one are left out.
    ASSERT_EQ(Names(program), (std::vector<std::string>{"MAIN.MPR", "README"}));
    EXPECT_EQ(+program[1].fileType, 10);
    EXPECT_EQ(Names(List("DeviceComment")), std::vector<std::string>{"C1.MCM"});
    // The lower-case word must still be recognised as a kind; an unknown word would list all three
    // files, as Foo does below.
    EXPECT_EQ(Names(List("trace")), std::vector<std::string>{"T1.MGT"});
    EXPECT_EQ(Names(List("SamplingTrace")), std::vector<std::string>{"S1.MST"});
    // A word that is no kind lists every file of the Others folder.
    EXPECT_EQ(Names(List("Foo")), (std::vector<std::string>{"C1.MCM", "S1.MST", "T1.MGT"}));
    EXPECT_TRUE(List("Parameter").empty());
    // The third token is not looked at.
    int32_t size = 0;
    ASSERT_EQ(project_.DBProjectRead("DeviceComment!List!X", &size, nullptr), 0);
    EXPECT_EQ(size, 57);
}

TEST_F(Listing, RecordFieldsOfOneFile) {
    const std::string path = folder_ + Sep("/Resource/Others/R.MCM");
    WriteFile(path, DataFile("read-only", 100));
    // Taking away the owner's write permission is what adds the read-only bit 0x01 to the archive
    // bit 0x20, giving the 0x21 expected below.
    ASSERT_TRUE(platform::test_support::SetOwnerWritable(path, false));
    // The record holds local time, so the moment is built with mktime and the expected fields
    // match in any time zone. An isdst of -1 lets the library work out daylight saving.
    std::tm local = {};
    local.tm_year = 2024 - 1900;
    local.tm_mon = 2;  // March
    local.tm_mday = 15;
    local.tm_hour = 13;
    local.tm_min = 45;
    local.tm_sec = 31;
    local.tm_isdst = -1;
    ASSERT_TRUE(platform::test_support::SetModificationTime(
        path, static_cast<int64_t>(std::mktime(&local))));

    std::vector<STFILEINFO> records = List("DeviceComment");
    ASSERT_EQ(records.size(), 1u);
    const STFILEINFO& r = records[0];
    // All 13 bytes are compared, so leftover bytes after the name's end would fail.
    EXPECT_EQ(std::memcmp(r.fileName, "R.MCM\0\0\0\0\0\0\0\0", 13), 0);
    EXPECT_EQ(r.subType, 0x21);
    // The year since 1980 starts at bit 9, the month at bit 5 and the day at bit 0: 44, 3 and 15
    // give 22639.
    EXPECT_EQ(+r.fileDate, ((2024 - 1980) << 9) | (3 << 5) | 15);
    // Seconds are kept in steps of two, so 31 is stored as 15 and the odd second is lost.
    EXPECT_EQ(+r.fileTime, (13 << 11) | (45 << 5) | (31 / 2));
    EXPECT_EQ(+r.fileSize, 164);
    EXPECT_EQ(std::string(r.comment), "read-only");  // the header pads it with NULs
    EXPECT_EQ(r.comment[32], '\0');
}

TEST_F(Listing, ArchivedFileAndHugeFile) {
    WriteFile(folder_ + Sep("/Resource/Others/BIG.MDM"), "");
    // 3 GiB is 3221225472, above INT32_MAX; cut to a signed 32-bit field it would read as
    // -1073741824.
    std::filesystem::resize_file(folder_ + Sep("/Resource/Others/BIG.MDM"), 3ull << 30);  // sparse
    std::vector<STFILEINFO> records = List("DeviceMemory");
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].subType, 0x20);
    EXPECT_EQ(+records[0].fileSize, INT32_MAX);  // the most the field holds, never 0 or wrapped
}

TEST_F(Listing, NeverWritesPastTheCallersCapacity) {
    for (const char* name : {"A.MCM", "B.MCM", "C.MCM"}) {
        WriteFile(folder_ + Sep("/Resource/Others/") + name, DataFile(name));
    }
    std::vector<char> buffer(57 * 3, '\x5a');
    // These 113 bytes hold one whole record and 56 bytes of a second, one too few, so the fill
    // must stop after A.MCM. The buffer has room for all three, which lets the loop below check
    // every byte after the first record.
    int32_t size = 57 + 56;  // room for one record
    ASSERT_EQ(project_.DBProjectRead("DeviceComment!List", &size, buffer.data()), 0);
    EXPECT_EQ(size, 57);
    EXPECT_STREQ(reinterpret_cast<STFILEINFO*>(buffer.data())->fileName, "A.MCM");
    for (size_t i = 57; i < buffer.size(); ++i) ASSERT_EQ(buffer[i], '\x5a') << i;
    // With a buffer given, zero is a real capacity and not a size query, so the answer stays 0 and
    // does not become 171.
    size = 0;
    ASSERT_EQ(project_.DBProjectRead("DeviceComment!List", &size, buffer.data()), 0);
    EXPECT_EQ(size, 0);
}

TEST_F(Listing, CountProtocol) {
    WriteFile(folder_ + Sep("/Resource/Others/A.MCM"), DataFile("a"));
    WriteFile(folder_ + Sep("/Resource/Others/B.MCM"), DataFile("b"));
    int32_t count = -1;
    // A size larger than needed is accepted and set to the 4 bytes written.
    int32_t size = 100;
    ASSERT_EQ(project_.DBProjectRead("DeviceComment!Count", &size, &count), 0);
    EXPECT_EQ(size, 4);
    EXPECT_EQ(count, 2);
    size = 4;
    ASSERT_EQ(project_.DBProjectRead("Parameter!Count", &size, &count), 0);
    EXPECT_EQ(count, 0);
    // Three bytes cannot hold the count, so the call is refused and both size and count keep their
    // values.
    size = 3;
    count = -1;
    EXPECT_EQ(project_.DBProjectRead("DeviceComment!Count", &size, &count), DBERR_BUFFER_SIZE);
    EXPECT_EQ(size, 3);
    EXPECT_EQ(count, -1);
    size = 4;
    // Count has no size query: a null buffer is an error here, where List would answer with the
    // size.
    EXPECT_EQ(project_.DBProjectRead("DeviceComment!Count", &size, nullptr), DBERR_BUFFER_SIZE);
}

// The whole rest after the first dot must match, ignoring case. A.B.MPM therefore has the
// extension B.MPM and falls to type 10, as does X.MPMX, while .MPM with nothing before its dot is
// type 2.
TEST(FileType, ExtensionAfterTheFirstDot) {
    struct Case {
        const char* name;
        uint16_t want;
    } cases[] = {
        {"a.mpr", 1},  {"A.MPY", 1},  {"P.MPM", 2},    {"C.MCM", 3},    {"D.MDM", 4},
        {"I.MIV", 5},  {"S.MST", 6},  {"L.MSL", 7},    {"T.MPT", 8},    {"X.MXF", 9},
        {"X.MFT", 11}, {"G.MGT", 12}, {"A.B.MPM", 10}, {"ENDSIN.", 10}, {"NODOT", 10},
        {"", 10},      {".MPM", 2},   {"X.MPMX", 10},
    };
    QDDatabaseProject project;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uint16_t type = 0;
        EXPECT_EQ(project.GetFileType(c.name, &type), 0);
        EXPECT_EQ(type, c.want);
    }
    // Only the first 260 bytes are searched for the dot.
    EXPECT_EQ(FileTypeOf(std::string(260, 'a') + ".MPM", NameCompare(platform::Env::Default())),
              10);
    // The dot at index 259 is the last byte searched. The extension after it lies beyond the 260
    // bytes and still counts.
    EXPECT_EQ(FileTypeOf(std::string(259, 'a') + ".MPM", NameCompare(platform::Env::Default())), 2);
    EXPECT_EQ(project.GetFileType("A.MPM", nullptr), DBERR_BUFFER_SIZE);
}

TEST(FileComment, BlankWhereTheFileGivesNothing) {
    testing::TempFolder temp;
    QDDatabaseProject project;
    // Setting workPath by hand stands in for opening a project; the bare file names below are
    // found in that folder.
    project.workPath = temp.path();
    WriteFile(temp.Join("SHORT.MCM"), "0123456789");
    std::string withNul = DataFile("ab");
    withNul[7] = 'c';  // "ab\0c" : the NUL is copied like any other byte
    WriteFile(temp.Join("HASNUL.MCM"), withNul);

    // The comment takes 32 bytes and a closing NUL.
    char comment[33];
    // A missing file is no error: the call succeeds and fills the comment with spaces.
    ASSERT_EQ(project.ReadFileComment("MISSING.MCM", comment), 0);
    EXPECT_EQ(std::string(comment), std::string(32, ' '));
    ASSERT_EQ(project.ReadFileComment("SHORT.MCM", comment), 0);
    // The file ends after 10 bytes, so from offset 4 there are six comment bytes, and 26 spaces
    // fill up the 32.
    EXPECT_EQ(std::string(comment), "456789" + std::string(26, ' '));
    ASSERT_EQ(project.ReadFileComment("HASNUL.MCM", comment), 0);
    // A string built from the buffer would end at the embedded NUL, so the bytes are compared
    // directly.
    EXPECT_EQ(std::memcmp(comment, "ab\0c", 4), 0);
    EXPECT_EQ(comment[32], '\0');
    EXPECT_EQ(project.ReadFileComment("HASNUL.MCM", nullptr), DBERR_BUFFER_SIZE);
}

}  // namespace
}  // namespace qdprojectdb::store
