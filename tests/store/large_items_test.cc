// Data items of 2 GiB and more, as sparse files: the 32-bit sizes of the
// interface refuse what they cannot tell, and the 64-bit calls tell and read
// every byte.
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qdprojectdb/qdprojectdb.h"
#include "qdprojectdb/qdprojectdb.hpp"

#include "testutil/temp_folder.h"

namespace qdprojectdb::store {
namespace {

constexpr uint64_t kGiB = uint64_t{1} << 30;
constexpr int32_t kUntouched = 12345;  // a size no call here may leave behind

// The sizes around the limits of a signed and an unsigned 32-bit size.
struct Size {
    const char* name;
    uint64_t bytes;
};
constexpr Size kSizes[] = {
    {"2 GiB", 2 * kGiB},
    {"3 GiB", 3 * kGiB},
    {"4 GiB + 200", 4 * kGiB + 200},
    {"8 GiB", 8 * kGiB},
};

// A header with a comment, then zeros, "END" as the last bytes and, past
// 4 GiB, "MID" where a wrapped offset would read the header instead.
std::string Header() {
    // The comment sits at offset 4 of the 64-byte header, so "big" fills bytes 4 to 6 and the rest
    // of the header stays zero.
    std::string header(64, '\0');
    header.replace(4, 3, "big");
    return header;
}
// This is 4294967304, which cut to 32 bits is 8. Offset 8 lies in the zero bytes of the header, so
// a read that loses the high bits returns zeros instead of "MID".
constexpr uint64_t kMidOffset = (uint64_t{1} << 32) + 8;

// Each test gets its own temporary folder with project P1 open. The items are put on disk directly
// through folder_, while project_ is the handle that must find them.
class LargeItems : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = testing::MakeProjectLayout(temp_.path(), "P1");
        ASSERT_EQ(project_.DBProjectOpen(temp_.path().c_str(), "P1"), DBERR_NONE);
    }

    // Resource\Others\name of size bytes; false (the test then skips) when
    // the file system keeps no sparse files.
    bool MakeItem(const std::string& name, uint64_t size) {
        const std::string path = folder_ + Sep("/Resource/Others/") + name;
        if (!testing::MakeSparseFile(path, size, Header(), &why_)) return false;
        // The file already has its full length here, so both marks overwrite zeros and leave the
        // size as it was. "MID" needs a file that reaches beyond it: 3 GiB gets only "END", while
        // 4 GiB + 200 gets "MID" at 4 GiB + 8 and "END" at 4 GiB + 197.
        testing::WriteAt(path, size - 3, "END");
        if (size > kMidOffset + 3) testing::WriteAt(path, kMidOffset, "MID");
        return true;
    }

    // bytes of the item at offset through QDProjectReadAt.
    std::string ReadAt(const std::string& dataPath, uint64_t offset, int32_t bytes,
                       uint64_t* itemSize = nullptr) {
        // The '?' filler makes a byte that was counted but not written show up in the caller's
        // comparison.
        std::string piece(static_cast<size_t>(bytes), '?');
        // The call takes the capacity in size and gives back the number of bytes read. Cutting the
        // string to it lets a test see a short read at the end of an item.
        int32_t size = bytes;
        EXPECT_EQ(
            QDProjectReadAt(&project_, dataPath.c_str(), offset, piece.data(), &size, itemSize),
            DBERR_NONE);
        piece.resize(static_cast<size_t>(size));
        return piece;
    }

    testing::TempFolder temp_;
    std::string folder_;
    std::string why_;
    QDDatabaseProject project_;
};

TEST_F(LargeItems, ThirtyTwoBitReadsRefuseWhatTheirSizeCannotTell) {
    for (const Size& c : kSizes) {
        SCOPED_TRACE(c.name);
        if (!MakeItem("BIG.MDM", c.bytes)) GTEST_SKIP() << why_;
        // The body is the file without its 64-byte header. For the 2 GiB file that is 2147483584
        // bytes, 63 below INT32_MAX, so the body's size can be told although the whole file's
        // cannot.
        const uint64_t body = c.bytes - 64;
        struct Read {
            const char* path;
            uint64_t size;
        };
        for (const Read& r :
             {Read{"DeviceMemory!All!BIG.MDM", c.bytes}, Read{"DeviceMemory!Body!BIG.MDM", body}}) {
            SCOPED_TRACE(r.path);
            int32_t size = kUntouched;
            // Only the body of the 2 GiB file gets DBERR_NONE here; the other sizes, whole or
            // body, exceed a signed 32-bit value.
            const int32_t want = r.size > INT32_MAX ? DBERR_BUFFER_SIZE : DBERR_NONE;
            EXPECT_EQ(project_.DBProjectRead(r.path, &size, nullptr), want);
            // A refused size query must leave the caller's value alone, so a wrapped or clamped
            // size would fail here.
            EXPECT_EQ(size, want == DBERR_NONE ? static_cast<int32_t>(r.size) : kUntouched);
            char buffer[16];
            // Even the body whose size fits is far larger than 16 bytes. The read must be refused
            // as a whole, with size still 16, and not shortened to the buffer.
            size = sizeof buffer;
            EXPECT_EQ(project_.DBProjectRead(r.path, &size, buffer), DBERR_BUFFER_SIZE);
            EXPECT_EQ(size, 16);
        }
        STFILEHEADER header;
        int32_t size = sizeof header;
        // The header is an item of 64 bytes whatever the file's length, so the 32-bit read still
        // works on files whose whole size it cannot tell.
        ASSERT_EQ(project_.DBProjectRead("DeviceMemory!Header!BIG.MDM", &size, &header), 0);
        EXPECT_EQ(std::string(header.comment, 3), "big");
        // The next size uses the same name, so the file goes first and no marks of this round can
        // remain in it.
        std::filesystem::remove(folder_ + Sep("/Resource/Others/BIG.MDM"));
    }
}

TEST_F(LargeItems, ReadAtTellsTheWholeSizeAndReadsAnyOffset) {
    for (const Size& c : kSizes) {
        SCOPED_TRACE(c.name);
        if (!MakeItem("BIG.MDM", c.bytes)) GTEST_SKIP() << why_;
        uint64_t itemSize = 0;
        // Asking for 100 bytes with 5 left gives just those 5: two zeros and "END". The expected
        // string needs its explicit length because it begins with NUL bytes.
        EXPECT_EQ(ReadAt("DeviceMemory!All!BIG.MDM", c.bytes - 5, 100, &itemSize),
                  std::string("\0\0END", 5));
        EXPECT_EQ(itemSize, c.bytes);
        // Offsets count from the start of the item, not of the file: body offset bytes - 67 is
        // file offset bytes - 3. The size told is the item's too, so the header is left out of it.
        EXPECT_EQ(ReadAt("DeviceMemory!Body!BIG.MDM", c.bytes - 64 - 3, 3, &itemSize), "END");
        EXPECT_EQ(itemSize, c.bytes - 64);
        EXPECT_EQ(ReadAt("DeviceMemory!Header!BIG.MDM", 4, 3, &itemSize), "big");
        EXPECT_EQ(itemSize, 64u);
        if (c.bytes > kMidOffset + 3) {
            // Both reads reach the same three bytes, first from the start of the file and then, 64
            // lower, from the start of the body.
            EXPECT_EQ(ReadAt("DeviceMemory!All!BIG.MDM", kMidOffset, 3), "MID");
            EXPECT_EQ(ReadAt("DeviceMemory!Body!BIG.MDM", kMidOffset - 64, 3), "MID");
        }
        EXPECT_EQ(ReadAt("DeviceMemory!All!BIG.MDM", c.bytes, 10), "");  // at the end
        // The largest offset would wrap if a length were added to it. It must count as past the
        // end and give no bytes, with success.
        EXPECT_EQ(ReadAt("DeviceMemory!All!BIG.MDM", UINT64_MAX, 10), "");
        // The size alone, without a size argument.
        itemSize = 0;
        EXPECT_EQ(
            QDProjectReadAt(&project_, "DeviceMemory!All!BIG.MDM", 0, nullptr, nullptr, &itemSize),
            DBERR_NONE);
        EXPECT_EQ(itemSize, c.bytes);
        std::filesystem::remove(folder_ + Sep("/Resource/Others/BIG.MDM"));
    }
}

// Small files are enough here, since the checks concern the path and the arguments. SHORT.MDM has
// 4 bytes, too few for a header, and A.MDM has a full header and the body "body".
TEST(ProjectReadAt, RefusesWhatNamesNoItemAndFollowsTheReadersChecks) {
    testing::TempFolder temp;
    const std::string folder = testing::MakeProjectLayout(temp.path(), "P1");
    testing::WriteFile(folder + Sep("/Resource/Others/SHORT.MDM"), "tiny");
    testing::WriteFile(folder + Sep("/Resource/Others/A.MDM"), std::string(64, 'h') + "body");
    QDDatabaseProject project;
    ASSERT_EQ(project.DBProjectOpen(temp.path().c_str(), "P1"), DBERR_NONE);
    char buffer[8];
    struct Case {
        const char* name;
        const char* path;
        bool withBuffer;
        int32_t size;
        int32_t want;
    } cases[] = {
        {"list", "DeviceMemory!List", false, 8, DBERR_BAD_DATA_PATH},
        {"count", "DeviceMemory!Count", true, 8, DBERR_BAD_DATA_PATH},
        {"query", "SELECT * FROM T", false, 8, DBERR_BAD_DATA_PATH},
        {"other operation", "DeviceMemory!Frob!A.MDM", false, 8, DBERR_BAD_DATA_PATH},
        {"missing file", "DeviceMemory!All!NONE.MDM", false, 8, DBERR_FILE_NOT_FOUND},
        {"name of 13 bytes", "DeviceMemory!All!ABCDEFGHI.MDM", false, 8, DBERR_NAME_TOO_LONG},
        {"body of a short file", "DeviceMemory!Body!SHORT.MDM", false, 8, DBERR_FILE_TOO_SHORT},
        {"header of a short file", "DeviceMemory!Header!SHORT.MDM", true, 8, DBERR_FILE_TOO_SHORT},
        {"all of a short file", "DeviceMemory!All!SHORT.MDM", true, 8, DBERR_NONE},
        {"negative size", "DeviceMemory!All!A.MDM", true, -1, DBERR_BUFFER_SIZE},
        {"body", "DeviceMemory!Body!A.MDM", true, 8, DBERR_NONE},
    };
    // The last argument is null in every case, so an error must be reported without it. SHORT.MDM
    // shows that only Body and Header need the 64 header bytes, as All reads the same file.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int32_t size = c.size;
        EXPECT_EQ(
            QDProjectReadAt(&project, c.path, 0, c.withBuffer ? buffer : nullptr, &size, nullptr),
            c.want);
    }
    int32_t size = sizeof buffer;
    // A buffer without a size is refused because its capacity is unknown. With a capacity of 8,
    // the next call reads from offset 1 of "body" and returns 3 bytes.
    EXPECT_EQ(QDProjectReadAt(&project, "DeviceMemory!Body!A.MDM", 1, buffer, nullptr, nullptr),
              DBERR_BUFFER_SIZE);
    ASSERT_EQ(QDProjectReadAt(&project, "DeviceMemory!Body!A.MDM", 1, buffer, &size, nullptr), 0);
    EXPECT_EQ(std::string(buffer, static_cast<size_t>(size)), "ody");
    EXPECT_EQ(QDProjectReadAt(nullptr, "A.MDM", 0, nullptr, nullptr, nullptr), DBERR_NOT_FOUND);
}

TEST_F(LargeItems, ListingsHoldTheLargestSizeTheFieldCanAndListReadTheWholeOne) {
    // Names in listing order; 2 GiB - 2 still fits the field.
    const Size files[] = {
        {"A.MDM", 2 * kGiB - 2},
        {"B.MDM", 2 * kGiB},
        {"C.MDM", 4 * kGiB + 200},
        {"D.MDM", 8 * kGiB},
    };
    for (const Size& f : files) {
        if (!MakeItem(f.name, f.bytes)) GTEST_SKIP() << why_;
    }
    int32_t size = 0;
    ASSERT_EQ(project_.DBProjectRead("DeviceMemory!List", &size, nullptr), 0);
    // A record takes 57 bytes, so this value also fails if the structure gains padding on either
    // side of the interface.
    ASSERT_EQ(size, 4 * 57);
    std::vector<STFILEINFO> records(4);
    ASSERT_EQ(project_.DBProjectRead("DeviceMemory!List", &size, records.data()), 0);
    int32_t count = 0;
    size = 4;
    ASSERT_EQ(project_.DBProjectRead("DeviceMemory!Count", &size, &count), 0);
    EXPECT_EQ(count, 4);

    for (const char* kind : {"DeviceMemory", "Project"}) {
        SCOPED_TRACE(kind);
        count = -1;
        // A negative capacity is refused even with no arrays to fill. Zero with null arrays is the
        // way to ask for the number of files.
        EXPECT_EQ(QDProjectListRead(&project_, kind, nullptr, nullptr, &count), DBERR_BUFFER_SIZE);
        count = 0;
        ASSERT_EQ(QDProjectListRead(&project_, kind, nullptr, nullptr, &count), 0);
        ASSERT_EQ(count, 4);
        // There is one slot more than the capacity passed below, and its 7 must survive, which
        // shows that the fill stops at count.
        std::vector<STFILEINFO> whole(5);
        std::vector<uint64_t> sizes(5, 7);
        count = 4;
        ASSERT_EQ(QDProjectListRead(&project_, kind, whole.data(), sizes.data(), &count), 0);
        ASSERT_EQ(count, 4);
        EXPECT_EQ(sizes[4], 7u) << "past the capacity";
        for (size_t i = 0; i < 4; ++i) {
            SCOPED_TRACE(files[i].name);
            EXPECT_STREQ(whole[i].fileName, files[i].name);
            EXPECT_EQ(sizes[i], files[i].bytes);
            // The record's own field is clamped: A.MDM keeps 2147483646, and the three larger
            // files all show 2147483647. Only the separate sizes array tells those apart.
            const int32_t field =
                files[i].bytes > INT32_MAX ? INT32_MAX : static_cast<int32_t>(files[i].bytes);
            EXPECT_EQ(+whole[i].fileSize, field);  // a copy: the field is packed
            EXPECT_EQ(std::memcmp(&whole[i], &records[i], sizeof(STFILEINFO)), 0)
                << "the same record as the List operation's";
        }
        count = 1;  // sizes may be left out
        ASSERT_EQ(QDProjectListRead(&project_, kind, whole.data(), nullptr, &count), 0);
        EXPECT_EQ(count, 1);
    }
}

}  // namespace
}  // namespace qdprojectdb::store
