// The calls for hosts that check projects: QDListFolder sees every entry,
// links included and never followed; QDGetNativePath converts as the
// platform does, trail bytes respected; both keep the size protocol.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qdprojectdb/qdprojectdb.h"

#include "support/testing.h"
#include "testutil/code_page_scope.h"
#include "testutil/temp_folder.h"

namespace qdprojectdb::testing {
namespace {

namespace fs = std::filesystem;

// A FIFO, through the test support (systems without FIFOs skip the tests).
void MakeFifo(const std::string& path) {
    ASSERT_TRUE(platform::test_support::MakeFifo(path)) << path;
}

struct Listed {
    std::string name;
    int32_t kind;
    uint64_t size;
    bool operator==(const Listed& other) const {
        return name == other.name && kind == other.kind && size == other.size;
    }
};

std::vector<Listed> List(const std::string& folder, const std::string& below) {
    int32_t size = 0;
    EXPECT_EQ(QDListFolder(folder.c_str(), below.c_str(), nullptr, &size), DBERR_NONE);
    std::vector<QDFOLDERENTRY> entries(static_cast<size_t>(size) / sizeof(QDFOLDERENTRY));
    EXPECT_EQ(QDListFolder(folder.c_str(), below.c_str(), entries.data(), &size), DBERR_NONE);
    EXPECT_EQ(static_cast<size_t>(size), entries.size() * sizeof(QDFOLDERENTRY));
    std::vector<Listed> listed;
    for (const QDFOLDERENTRY& entry : entries) {
        EXPECT_EQ(entry.nameLength, static_cast<int32_t>(std::string(entry.name).size()));
        listed.push_back({entry.name, entry.kind, entry.size});
    }
    return listed;
}

TEST(ListFolder, EveryKindInNameOrderWithoutFollowingLinks) {
    if (!platform::test_support::CanMakeSymbolicLinks() || !platform::test_support::HasFifos()) {
        GTEST_SKIP() << "needs symbolic links and FIFOs";
    }
    TempFolder temp;
    WriteFile(temp.Join("P/Resource/b.MPM"), "12345");
    MakeFolders(temp.Join("P/Resource/Others"));
    WriteFile(temp.Join("outside/big"), std::string(100, 'x'));
    fs::create_symlink(temp.Join("outside/big"), temp.Join("P/Resource/A.MPM"));
    fs::create_symlink(temp.Join("gone"), temp.Join("P/Resource/dangling"));
    MakeFifo(temp.Join("P/Resource/F.MPM"));
    const std::vector<Listed> want = {
        {"A.MPM", QD_ENTRY_LINK, 0},    {"b.MPM", QD_ENTRY_FILE, 5},
        {"dangling", QD_ENTRY_LINK, 0}, {"F.MPM", QD_ENTRY_OTHER, 0},
        {"Others", QD_ENTRY_FOLDER, 0},
    };
    EXPECT_EQ(List(temp.Join("P"), "Resource"), want);
    // The same folder named with the library's separator and given whole.
    EXPECT_EQ(List(temp.path() + "\\P\\Resource", ""), want);
}

TEST(ListFolder, NothingBelowTheGivenFolderIsReachedThroughALink) {
    if (!platform::test_support::CanMakeSymbolicLinks()) {
        GTEST_SKIP() << "this process cannot make symbolic links here";
    }
    TempFolder temp;
    WriteFile(temp.Join("outside/secret"), "x");
    MakeFolders(temp.Join("P/Resource"));
    fs::create_directory_symlink(temp.Join("outside"), temp.Join("P/Resource/Others"));
    fs::create_directory_symlink(temp.Join("P"), temp.Join("named"));
    for (const char* below : {"Resource\\Others", "Resource/Others", "Resource\\..\\..\\outside"}) {
        SCOPED_TRACE(below);
        int32_t size = 0;
        EXPECT_EQ(QDListFolder(temp.Join("P").c_str(), below, nullptr, &size), DBERR_NOT_FOUND);
        int32_t causeSize = 0;
        ASSERT_EQ(QDGetLastErrorText(nullptr, &causeSize), DBERR_NONE);
        EXPECT_GT(causeSize, 1);  // the cause is there
    }
    // The folder a host names is taken as the system resolves it.
    EXPECT_EQ(List(temp.Join("named"), "").size(), 1u);
}

#if !defined(_WIN32)  // Windows reads a path's bytes in the system's code page
TEST(ListFolder, AFolderEndingInALoneLeadByteIsListedInside) {
    TempFolder temp;
    WriteFile(temp.Join("lone\x81/in"), "");
    WriteFile(temp.Join("lone\x81/sub/below"), "");
    CodePageScope scope(932);
    ASSERT_TRUE(scope.set());
    const std::vector<Listed> inside = {{"in", QD_ENTRY_FILE, 0}, {"sub", QD_ENTRY_FOLDER, 0}};
    EXPECT_EQ(List(temp.Join("lone\x81"), ""), inside);
    EXPECT_EQ(List(temp.path(), "lone\x81"), inside);
}
#endif

TEST(ListFolder, SizeProtocol) {
    TempFolder temp;
    WriteFile(temp.Join("a"), "");
    WriteFile(temp.Join("b"), "");
    int32_t size = 0;
    ASSERT_EQ(QDListFolder(temp.path().c_str(), nullptr, nullptr, &size), DBERR_NONE);
    EXPECT_EQ(size, static_cast<int32_t>(2 * sizeof(QDFOLDERENTRY)));
    // Room for one: that one is stored, and the size tells what is needed.
    QDFOLDERENTRY entries[2] = {};
    std::string marker(sizeof entries[1].name - 1, 'm');
    marker.copy(entries[1].name, marker.size());
    size = static_cast<int32_t>(sizeof(QDFOLDERENTRY)) + 10;
    EXPECT_EQ(QDListFolder(temp.path().c_str(), "", entries, &size), DBERR_BUFFER_SIZE);
    EXPECT_EQ(size, static_cast<int32_t>(2 * sizeof(QDFOLDERENTRY)));
    EXPECT_STREQ(entries[0].name, "a");
    EXPECT_EQ(std::string(entries[1].name, marker.size()), marker);  // not written past
    EXPECT_EQ(QDListFolder(temp.path().c_str(), "", entries, nullptr), DBERR_BUFFER_SIZE);
    size = -1;
    EXPECT_EQ(QDListFolder(temp.path().c_str(), "", entries, &size), DBERR_BUFFER_SIZE);
    size = 0;
    EXPECT_EQ(QDListFolder(temp.Join("missing").c_str(), "", nullptr, &size), DBERR_NOT_FOUND);
}

std::string Native(const std::string& path) {
    int32_t size = 0;
    EXPECT_EQ(QDGetNativePath(path.c_str(), nullptr, &size), DBERR_NONE);
    std::string native(static_cast<size_t>(size), '\0');
    EXPECT_EQ(QDGetNativePath(path.c_str(), native.data(), &size), DBERR_NONE);
    EXPECT_EQ(static_cast<size_t>(size), path.size() + 1);
    native.resize(path.size());
    return native;
}

TEST(NativePath, SeparatorsBecomeTheSystemsAndTrailBytesStay) {
#if defined(_WIN32)
    // '\\' is the system's own separator: paths stay as they are.
    for (const char* path : {"C:\\plc\\P1\\Resource", "/srv/\x95\x5C\\P1", ""}) {
        EXPECT_EQ(Native(path), path);
    }
    return;
#endif
    EXPECT_EQ(Native("/srv/plc\\P1\\Resource"), "/srv/plc/P1/Resource");
    EXPECT_EQ(Native(""), "");
    // 0x95 0x5C is one character in code page 932; its 0x5C is no separator.
    const std::string kanji = "/srv/\x95\x5C\\P1";
    {
        CodePageScope scope(932);
        ASSERT_TRUE(scope.set());
        EXPECT_EQ(Native(kanji), "/srv/\x95\x5C/P1");
    }
    {
        CodePageScope scope(0);
        EXPECT_EQ(Native(kanji), "/srv/\x95//P1");
    }
}

TEST(NativePath, SizeProtocolAndTheLastFailureKept) {
    char small[4] = {'x', 'x', 'x', 'x'};
    int32_t size = 4;
    EXPECT_EQ(QDGetNativePath("a\\bcd", small, &size), DBERR_BUFFER_SIZE);
    EXPECT_EQ(size, 6);
    EXPECT_EQ(small[0], 'x');  // nothing stored
    EXPECT_EQ(QDGetNativePath("a", small, nullptr), DBERR_BUFFER_SIZE);
    // A failure's cause outlives the conversion of its paths.
    int32_t listed = 0;
    ASSERT_EQ(QDListFolder("/nonexistent/qd", "", nullptr, &listed), DBERR_NOT_FOUND);
    size = 4;
    ASSERT_EQ(QDGetNativePath("a\\b", small, &size), DBERR_NONE);
#if defined(_WIN32)
    EXPECT_STREQ(small, "a\\b");
#else
    EXPECT_STREQ(small, "a/b");
#endif
    int32_t causeSize = 0;
    ASSERT_EQ(QDGetLastErrorText(nullptr, &causeSize), DBERR_NONE);
    EXPECT_GT(causeSize, 1);
}

TEST(IsTerminal, OnlyTheThreeStandardStreams) {
    EXPECT_EQ(QDIsTerminal(-1), 0);
    EXPECT_EQ(QDIsTerminal(3), 0);  // a descriptor, but no standard stream
}

}  // namespace
}  // namespace qdprojectdb::testing
