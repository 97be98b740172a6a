// qdproj on data items of 2 GiB and more (sparse files): listings, diff and
// verify tell every size whole, diff compares every byte, read copies items
// in pieces.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "testutil/temp_folder.h"
#include "tool_runner.h"

namespace qdprojectdb::testing {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

constexpr uint64_t kGiB = uint64_t{1} << 30;
constexpr uint64_t kMiB = uint64_t{1} << 20;

class QdprojLargeItems : public ::testing::Test {
protected:
    void SetUp() override {
        // Without a project database on either side, diff compares files only.
        for (const char* name : {"A", "B"}) {
            fs::remove(MakeProjectLayout(folder_.path(), name) + Sep("/ProjectDB.mdb"));
        }
    }

    std::string Item(const char* project, const std::string& name) const {
        return folder_.Join(std::string(project) + "/Resource/Others/" + name);
    }
    // A sparse item of size bytes in project; false (the test then skips)
    // where the file system keeps no sparse files.
    bool MakeItem(const char* project, const std::string& name, uint64_t size) {
        return MakeSparseFile(Item(project, name), size, "HEAD", &why_);
    }
    ToolRun Diff() { return RunQdproj({"diff", folder_.path(), "A", folder_.path(), "B"}); }

    TempFolder folder_;
    std::string why_;
};

TEST_F(QdprojLargeItems, ListAndVerifyTellWholeSizes) {
    if (!MakeItem("A", "BIG.MDM", 3 * kGiB) || !MakeItem("A", "HUGE.MDM", 8 * kGiB) ||
        !MakeItem("A", "ODD.MDM", 4 * kGiB + 200)) {
        GTEST_SKIP() << why_;
    }
    ToolRun list = RunQdproj({"list", folder_.path(), "A", "DeviceMemory"});
    EXPECT_EQ(list.exitCode, 0) << list.err;
    EXPECT_THAT(list.out, HasSubstr("  3221225472\n"));
    EXPECT_THAT(list.out, HasSubstr("  8589934592\n"));
    EXPECT_THAT(list.out, HasSubstr("  4294967496\n"));
    ToolRun json = RunQdproj({"list", folder_.path(), "A", "Project", "--json"});
    EXPECT_EQ(json.exitCode, 0) << json.err;
    EXPECT_THAT(json.out, HasSubstr("\"size\": 8589934592,"));

    // A tool's project lists its files with whole sizes too.
    if (!MakeSparseFile(folder_.Join("M1/Resource/Others/D.mdm"), 8 * kGiB, "", &why_)) {
        GTEST_SKIP() << why_;
    }
    ToolRun tool = RunQdproj({"app-list", "maple", folder_.path(), "M1"});
    EXPECT_EQ(tool.exitCode, 0) << tool.err;
    EXPECT_THAT(tool.out, HasSubstr("  8589934592\n"));

    ToolRun verify = RunQdproj({"verify", folder_.path(), "A"});
    EXPECT_THAT(verify.out, Not(HasSubstr("BIG.MDM"))) << "a large item is no damage";
    EXPECT_THAT(verify.out, HasSubstr("(3 files, 0 tables)"));
}

// Bodies are compared piece by piece: files of several pieces differing only
// in one byte, wherever it is, and large files whose sizes are told whole.
TEST_F(QdprojLargeItems, DiffComparesEveryByteAndTellsSizesWhole) {
    struct Case {
        const char* name;
        uint64_t size;
        int64_t difference;  // body offset of the one byte that differs; -1 none
        std::string want;
    } cases[] = {
        {"equal", 40 * kMiB, -1, "no differences (1 file, 0 tables)\n"},
        {"last byte", 40 * kMiB, 40 * kMiB - 1,
         "body: 41943040 bytes, first difference at byte 41943039\n"},
        {"first byte of the second piece", 40 * kMiB, 16 * kMiB,
         "body: 41943040 bytes, first difference at byte 16777216\n"},
        {"last byte of the first piece", 40 * kMiB, 16 * kMiB - 1,
         "body: 41943040 bytes, first difference at byte 16777215\n"},
        {"4 GiB + 200, early", 4 * kGiB + 200, 100,
         "body: 4294967496 bytes, first difference at byte 100\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // 64 header bytes, then a body of size bytes.
        if (!MakeItem("A", "X.MDM", c.size + 64) || !MakeItem("B", "X.MDM", c.size + 64)) {
            GTEST_SKIP() << why_;
        }
        if (c.difference >= 0) {
            WriteAt(Item("B", "X.MDM"), 64 + static_cast<uint64_t>(c.difference), "Z");
        }
        ToolRun run = Diff();
        EXPECT_EQ(run.exitCode, c.difference >= 0 ? 1 : 0) << run.out << run.err;
        EXPECT_THAT(run.out, HasSubstr(c.want));
    }
    fs::remove(Item("B", "X.MDM"));
    if (!MakeItem("B", "X.MDM", 8 * kGiB)) GTEST_SKIP() << why_;
    ToolRun grown = Diff();
    EXPECT_THAT(grown.out, HasSubstr("body: 4294967496 -> 8589934528 bytes\n"));
    fs::remove(Item("A", "X.MDM"));
    ToolRun added = Diff();
    EXPECT_THAT(added.out, HasSubstr(Sep("added    Resource/Others/X.MDM (8589934592 bytes)\n")));
}

TEST_F(QdprojLargeItems, ReadCopiesAnItemOfManyPiecesWhole) {
    const uint64_t size = 40 * kMiB + 5;
    if (!MakeItem("A", "X.MDM", size)) GTEST_SKIP() << why_;
    WriteAt(Item("A", "X.MDM"), 16 * kMiB, "piece two");
    WriteAt(Item("A", "X.MDM"), size - 3, "END");
    const std::string out = folder_.Join("out.bin");
    ToolRun run = RunQdproj({"read", folder_.path(), "A", "DeviceMemory!Body!X.MDM", "-o", out});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "41942981 bytes read into " + out + "\n");
    const std::string item = ReadFile(Item("A", "X.MDM"));
    EXPECT_TRUE(ReadFile(out) == item.substr(64)) << "the body, every byte";

    // A failed read leaves no half-written output behind.
    fs::remove(out);
    ToolRun missing =
        RunQdproj({"read", folder_.path(), "A", "DeviceMemory!Body!NONE.MDM", "-o", out});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_FALSE(PathExists(out));
}

}  // namespace
}  // namespace qdprojectdb::testing
