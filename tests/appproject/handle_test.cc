// Application projects as a host sees them: through the exported
// DBApplicationProject functions, on tool projects made by hand.
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qdprojectdb/qdprojectdb.h"
#include "qdprojectdb/qdprojectdb.hpp"

#include "appproject/application_project.h"
#include "platform/codepage.h"
#include "testutil/held_file.h"
#include "testutil/temp_folder.h"

namespace {

using qdprojectdb::testing::HeldByOtherProcess;
using qdprojectdb::testing::MakeFolders;
using qdprojectdb::testing::PathExists;
using qdprojectdb::testing::ReadFile;
using qdprojectdb::testing::TempFolder;
using qdprojectdb::testing::WriteFile;

// A count that must come back as it was.
constexpr int32_t kCount = -77;

// A handle as a host holds one, closed and freed at the end.
struct Handle {
    Handle() : project(ObjectNew()) {}
    ~Handle() {
        // Close comes first because it needs a live handle. It returns DBERR_NONE when nothing is
        // open, so a test may leave its project open, close it itself or fail before Open.
        DBApplicationProjectClose(project);
        ObjectDelete(project);
    }
    QDDatabaseProject* project;
};

// Distinct bytes for file i of an item.
std::string Bytes(size_t n, int i) {
    std::string bytes(n, '\0');
    // Values step by 7 and wrap at 256, and i moves the start by 31: file 0 begins 1, 8, 15 and
    // file 1 begins 32, 39, 46. Swapped files or data shifted by a byte therefore compare unequal.
    for (size_t k = 0; k < n; ++k) bytes[k] = static_cast<char>((k * 7 + i * 31 + 1) & 0xFF);
    return bytes;
}

// Reads an item as a host does: the count, then the sizes, then the data.
int32_t ReadItem(QDDatabaseProject* h, const char* name, uint16_t type, uint8_t subType,
                 std::vector<std::string>* files) {
    int32_t count = -1;
    // A null entry array asks for the count alone, which then sizes the array for the next two
    // calls.
    if (int32_t r = DBApplicationProjectRead(h, name, type, subType, &count, nullptr); r != 0) {
        return r;
    }
    // Null data in an entry asks for the size of its file. The -1 is a start value that no file
    // size can equal.
    std::vector<STGROVEDATA> entries(static_cast<size_t>(count), STGROVEDATA{-1, nullptr});
    if (int32_t r = DBApplicationProjectRead(h, name, type, subType, &count, entries.data());
        r != 0) {
        return r;
    }
    files->assign(static_cast<size_t>(count), std::string());
    // The size from the second call stays in the entry and now serves as the capacity of the
    // buffer. The string must be resized before its data pointer is taken, since a resize can move
    // the bytes, and the vector must not grow after this loop for the same reason.
    for (int32_t i = 0; i < count; ++i) {
        (*files)[i].resize(static_cast<size_t>(entries[i].size));
        entries[i].data = (*files)[i].data();
    }
    int32_t r = DBApplicationProjectRead(h, name, type, subType, &count, entries.data());
    // A successful read puts the number of bytes delivered into the size field, so the strings are
    // cut to that. After a failure they are left as they are and the error is returned.
    for (int32_t i = 0; i < count && r == 0; ++i) {
        (*files)[i].resize(static_cast<size_t>(entries[i].size));
    }
    return r;
}

// Passes the strings as entries in file order without copying them, so they need to live only
// until the call returns. The cast is there because STGROVEDATA has one non-const pointer for both
// directions. An empty string still gives a non-null pointer, which keeps it apart from a null
// entry that means "leave this file".
int32_t WriteItem(QDDatabaseProject* h, const char* name, uint16_t type, uint8_t subType,
                  const std::vector<std::string>& files) {
    std::vector<STGROVEDATA> entries;
    for (const std::string& file : files) {
        entries.push_back({static_cast<int32_t>(file.size()), const_cast<char*>(file.data())});
    }
    return DBApplicationProjectWrite(h, name, type, subType, static_cast<int32_t>(entries.size()),
                                     entries.data());
}

std::vector<STFILEINFO> List(QDDatabaseProject* h) {
    // The first call returns the number of records; the second takes that number as the room in
    // the array and returns how many it filled, which is why the vector is resized once more at
    // the end.
    int32_t count = -1;
    EXPECT_EQ(DBApplicationProjectFileListRead(h, &count, nullptr), 0);
    std::vector<STFILEINFO> records(static_cast<size_t>(count));
    EXPECT_EQ(DBApplicationProjectFileListRead(h, &count, records.data()), 0);
    records.resize(static_cast<size_t>(count));
    return records;
}

TEST(ApplicationProjectHandle, OpenAndCloseFollowTheStates) {
    TempFolder temp;
    Handle h;
    int32_t count = 0;
    // The literal may be cast because this entry goes only to Write calls, which here are refused.
    STGROVEDATA entry{1, const_cast<char*>("x")};
    // Nothing open: every operation but Close is refused.
    EXPECT_EQ(DBApplicationProjectClose(h.project), DBERR_NONE);
    EXPECT_EQ(DBApplicationProjectFileListRead(h.project, &count, nullptr), DBERR_NOT_FOUND);
    EXPECT_EQ(DBApplicationProjectRead(h.project, "P", 1, 0, &count, nullptr), DBERR_NOT_FOUND);
    EXPECT_EQ(DBApplicationProjectWrite(h.project, "P", 1, 0, 1, &entry), DBERR_NOT_FOUND);

    // Kinds 1 to 3 are the valid ones, so 0 and 4 are the nearest misses on both sides, and the
    // other two are a negative and the largest value.
    for (int32_t kind : {0, 4, -1, 0x7FFFFFFF}) {
        SCOPED_TRACE(kind);
        EXPECT_EQ(DBApplicationProjectOpen(h.project, temp.path().c_str(), "P", kind),
                  DBERR_BAD_PROJECT_KIND);
        // A bad kind leaves no project object behind, unlike the path failure further down. That
        // is why the next round of the loop gets DBERR_BAD_PROJECT_KIND again and not
        // DBERR_ALREADY_OPEN.
        EXPECT_EQ(h.project->applicationProject, nullptr);
    }

    // A failed Open keeps its object, with an empty path, until Close.
    const std::string longName(150 - temp.path().size(), 'n');  // 151 bytes in all
    EXPECT_EQ(DBApplicationProjectOpen(h.project, temp.path().c_str(), longName.c_str(), 3),
              DBERR_PATH_TOO_LONG);
    ASSERT_NE(h.project->applicationProject, nullptr);
    EXPECT_EQ(h.project->applicationProject->ApplicationPath(), "");
    EXPECT_EQ(DBApplicationProjectOpen(h.project, temp.path().c_str(), "P", 3), DBERR_ALREADY_OPEN);
    // Kind 9 is not valid either, but the answer is still DBERR_ALREADY_OPEN: the check for an
    // open project comes before the check of the kind.
    EXPECT_EQ(DBApplicationProjectOpen(h.project, temp.path().c_str(), "P", 9), DBERR_ALREADY_OPEN);
    // With the empty path left by the failed Open, the object answers these calls just as a handle
    // with nothing open does.
    EXPECT_EQ(DBApplicationProjectFileListRead(h.project, &count, nullptr), DBERR_NOT_FOUND);
    EXPECT_EQ(DBApplicationProjectRead(h.project, "QDTEST.CPR", 1, 0, &count, nullptr),
              DBERR_NOT_FOUND);
    EXPECT_EQ(DBApplicationProjectWrite(h.project, "QDTEST.CPR", 1, 0, 1, &entry), DBERR_NOT_FOUND);
    EXPECT_FALSE(PathExists("/QDTEST.CPR")) << "an empty project path reaches no file";
    EXPECT_EQ(DBApplicationProjectClose(h.project), DBERR_NONE);
    EXPECT_EQ(h.project->applicationProject, nullptr);

    // 150 bytes is the longest path accepted.
    const std::string name150(150 - temp.path().size() - 1, 'n');
    EXPECT_EQ(DBApplicationProjectOpen(h.project, temp.path().c_str(), name150.c_str(), 1),
              DBERR_NONE);
    EXPECT_EQ(h.project->applicationProject->ApplicationPath(), temp.path() + "\\" + name150);
    EXPECT_FALSE(PathExists(temp.Join(name150))) << "Open makes nothing";
    EXPECT_EQ(DBApplicationProjectFileListRead(h.project, &count, nullptr), DBERR_NONE);
    EXPECT_EQ(count, 0) << "a project folder that does not exist lists nothing";
    EXPECT_EQ(DBApplicationProjectClose(h.project), DBERR_NONE);
    // A null folder counts as no folder, so the path is the name alone with no backslash in front.
    EXPECT_EQ(DBApplicationProjectOpen(h.project, nullptr, "P", 2), DBERR_NONE);
    EXPECT_EQ(h.project->applicationProject->ApplicationPath(), "P");
}

TEST(ApplicationProjectHandle, NullPointersAreRefused) {
    TempFolder temp;
    WriteFile(temp.Join("C1/A.CPR"), "a");
    Handle h;
    ASSERT_EQ(DBApplicationProjectOpen(h.project, temp.path().c_str(), "C1", 3), DBERR_NONE);
    STFILEINFO record;
    // The count pointer is required even when a record array is given, because it carries the room
    // in and the number of records out.
    EXPECT_EQ(DBApplicationProjectFileListRead(h.project, nullptr, &record), DBERR_BUFFER_SIZE);
    EXPECT_EQ(DBApplicationProjectFileListRead(h.project, nullptr, nullptr), DBERR_BUFFER_SIZE);
    STGROVEDATA entry{0, nullptr};
    EXPECT_EQ(DBApplicationProjectRead(h.project, "A", 1, 0, nullptr, &entry), DBERR_BUFFER_SIZE);
    EXPECT_EQ(DBApplicationProjectWrite(h.project, "A", 1, 0, 1, nullptr), DBERR_BUFFER_SIZE);
    // The entry array is needed only when the count says there is something to write, so null with
    // a count of 0 is a successful write of nothing.
    EXPECT_EQ(DBApplicationProjectWrite(h.project, "A", 1, 0, 0, nullptr), DBERR_NONE);
    // Both the name and the count pointer are missing here. The result shows the order of the
    // checks: the count pointer first, then the name, which the next call tests by itself.
    EXPECT_EQ(DBApplicationProjectRead(h.project, nullptr, 1, 0, nullptr, nullptr),
              DBERR_BUFFER_SIZE);
    int32_t count = kCount;
    EXPECT_EQ(DBApplicationProjectRead(h.project, nullptr, 1, 0, &count, nullptr),
              DBERR_BAD_FILE_NAME)
        << "a null data name is no data name";
    EXPECT_EQ(ReadFile(temp.Join("C1/A.CPR")), "a");
}

// Every data item of every tool goes out and comes back byte for byte, into
// the files and folders of its tool.
TEST(ApplicationProjectHandle, ItemsRoundTripIntoTheirFiles) {
    // Kind 1 is Maple, 2 is Birch and 3 is Cedar. A null or empty data name goes with items whose
    // file names follow from type and subtype, such as Birch type 1 with subtype 2 giving the
    // files that start with S. The files stand in the order of their entries in the calls, so
    // reordering a row breaks it.
    struct Case {
        const char* name;
        int32_t kind;
        const char* dataName;
        uint16_t type;
        uint8_t subType;
        std::vector<std::string> files;  // relative to the project folder
    } cases[] = {
        {"Birch program 2",
         2,
         nullptr,
         1,
         2,
         {"SLADDERS.BIN", "SDETAIL.BIN", "SMEMO.BIN", "SETUP.BIN"}},
        {"Birch parameters", 2, "", 2, 0, {"SETUP.BIN", "NETSETUP.BIN"}},
        {"Birch remarks 3", 2, nullptr, 3, 9, {"REMARK3.BIN"}},
        {"Birch device data", 2, "D1", 4, 0, {"D1.BDN"}},
        {"Birch sampling trace", 2, "S1.txs", 6, 0, {"S1.txs"}},
        {"Birch block", 2, "B1", 7, 0, {"B1.BLK"}},
        {"Birch other file", 2, "N.BMT", 10, 0, {"N.BMT"}},
        {"Birch SFC trace", 2, "F1", 11, 0, {"F1.BSN"}},
        {"Birch block program 2", 2, nullptr, 13, 2, {"SBLOCK.BIN", "MLADDERS.BIN", "SETUP.BIN"}},
        {"Cedar program", 3, "PLC1", 1, 0, {"PLC1.CPR"}},
        {"Cedar device memory", 3, "MEM", 4, 0, {"MEM.CDM", "MEM.CQR", "MEM.CQG", "MEM.CQJ"}},
        {"Cedar SFC trace", 3, "Q", 9, 0, {"Q.CQF"}},
        {"Cedar other file", 3, "NOTES.TXT", 10, 0, {"NOTES.TXT"}},
        {"Cedar text", 3, "T", 11, 0, {"T.TXS"}},
        {"Maple main program", 1, nullptr, 1, 1, {"Resource/POU/Body/MAIN.mpr"}},
        {"Maple named program", 1, "PROG", 1, 0, {"Resource/POU/Body/PROG.mpr"}},
        {"Maple parameter", 1, "PARAM", 2, 0, {"Resource/PARAM.mpm"}},
        {"Maple common comment", 1, nullptr, 3, 11, {"Resource/Others/COMMENT.mcm"}},
        {"Maple device memory", 1, "DEV1", 4, 0, {"Resource/Others/DEV1.mdm"}},
        {"Maple trace", 1, "T.MGT", 12, 0, {"Resource/Others/T.MGT"}},
        {"Maple other file", 1, "README.TXT", 10, 0, {"Resource/Others/README.TXT"}},
        {"Maple SFC file", 1, nullptr, 13, 0, {"Resource/POU/Body/MAIN-SFC.mfp"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder temp;
        // Just the project folder is made here. The Maple rows expect files in folders below it,
        // so Write has to create those itself.
        MakeFolders(temp.Join("P"));
        Handle h;
        ASSERT_EQ(DBApplicationProjectOpen(h.project, temp.path().c_str(), "P", c.kind), 0);
        std::vector<std::string> data;
        for (size_t i = 0; i < c.files.size(); ++i) {
            // Files of one item get sizes 50, 350, 650 and 950 besides their different bytes, so
            // an entry paired with the wrong file fails on size as well.
            data.push_back(Bytes(50 + 300 * i, static_cast<int>(i)));
        }
        ASSERT_EQ(WriteItem(h.project, c.dataName, c.type, c.subType, data), DBERR_NONE);
        for (size_t i = 0; i < c.files.size(); ++i) {
            // The files are checked on disk before they are read back through the handle. A round
            // trip alone would also pass if Write and Read agreed on the same wrong path.
            EXPECT_EQ(ReadFile(temp.Join("P/" + c.files[i])), data[i]) << c.files[i];
        }
        std::vector<std::string> back;
        ASSERT_EQ(ReadItem(h.project, c.dataName, c.type, c.subType, &back), DBERR_NONE);
        EXPECT_EQ(back, data);
    }
}

TEST(ApplicationProjectHandle, ReadAsksCountThenSizesThenData) {
    TempFolder temp;
    // Sizes are 300, 0, 5 and 64. The empty second file is there on purpose: it exists and must be
    // reported as 0 without an error.
    const std::string files[] = {Bytes(300, 0), "", Bytes(5, 2), Bytes(64, 3)};
    const char* names[] = {"MEM.CDM", "MEM.CQR", "MEM.CQG", "MEM.CQJ"};
    for (int i = 0; i < 4; ++i) WriteFile(temp.Join(std::string("C1/") + names[i]), files[i]);
    Handle h;
    ASSERT_EQ(DBApplicationProjectOpen(h.project, temp.path().c_str(), "C1", 3), 0);

    int32_t count = 0;
    ASSERT_EQ(DBApplicationProjectRead(h.project, "MEM", 4, 0, &count, nullptr), DBERR_NONE);
    ASSERT_EQ(count, 4);

    // The -5 must be overwritten: with null data the size on entry is no capacity and is not
    // judged.
    STGROVEDATA entries[4] = {{-5, nullptr}, {-5, nullptr}, {-5, nullptr}, {-5, nullptr}};
    ASSERT_EQ(DBApplicationProjectRead(h.project, "MEM", 4, 0, &count, entries), DBERR_NONE);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(entries[i].size, static_cast<int32_t>(files[i].size()));

    // Exact capacities are filled; a buffer one byte short stops the read at
    // its file and nothing is written past its capacity.
    std::vector<std::string> buffers;
    // Eight guard bytes follow the room of a file, so the buffers hold 308, 8, 13 and 72 bytes.
    // Writing past the stated capacity would change a '#'.
    for (const std::string& file : files) buffers.emplace_back(file.size() + 8, '#');
    for (int i = 0; i < 4; ++i)
        entries[i] = {static_cast<int32_t>(files[i].size()), buffers[i].data()};
    entries[2].size = 4;
    // A marker, larger than the 72 bytes behind it. It is to survive because the read stops at
    // entry 2 and does not get this far.
    entries[3].size = 999;
    EXPECT_EQ(DBApplicationProjectRead(h.project, "MEM", 4, 0, &count, entries), DBERR_BUFFER_SIZE);
    // What was read before the failure stays in the caller's buffers; a failed read is not rolled
    // back.
    EXPECT_EQ(buffers[0], files[0] + std::string(8, '#'));
    EXPECT_EQ(entries[1].size, 0);
    EXPECT_EQ(buffers[2], std::string(13, '#'));
    EXPECT_EQ(entries[2].size, 4);
    EXPECT_EQ(entries[3].size, 999) << "entries after the failure are left alone";
    EXPECT_EQ(buffers[3], std::string(72, '#'));

    // Only this capacity has to be corrected. Entries 0 and 1 still hold 300 and 0 from the last
    // call, and the 999 in entry 3 is harmless as its file has 64 bytes and its buffer 72; the
    // read then sets that size to 64.
    entries[2].size = 5;
    ASSERT_EQ(DBApplicationProjectRead(h.project, "MEM", 4, 0, &count, entries), DBERR_NONE);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(entries[i].size, static_cast<int32_t>(files[i].size()));
        EXPECT_EQ(buffers[i], files[i] + std::string(8, '#'));
    }
}

TEST(ApplicationProjectHandle, OnlyMissingCompanionFilesAreExcused) {
    // Which files are required depends on the item. A Birch program needs its program file and a
    // Cedar device memory its CDM file, while their companions may be missing and count as size 0.
    // SETUP.BIN is excused for a Birch program, but required for the parameters and the block
    // program, which also needs its ladder file.
    struct Case {
        const char* name;
        int32_t kind;
        const char* dataName;
        uint16_t type;
        uint8_t subType;
        std::vector<std::string> present;  // file: content ("" for none)
        int32_t want;
        std::vector<int32_t> wantSizes;  // with want 0
    } cases[] = {
        {"Birch program alone", 2, nullptr, 1, 1, {"MLADDERS.BIN"}, DBERR_NONE, {10, 0, 0, 0}},
        {"Birch program with setup",
         2,
         nullptr,
         1,
         3,
         {"TLADDERS.BIN", "SETUP.BIN"},
         DBERR_NONE,
         {10, 0, 0, 10}},
        {"Birch program missing",
         2,
         nullptr,
         1,
         1,
         {"MDETAIL.BIN", "MMEMO.BIN", "SETUP.BIN"},
         DBERR_FILE_NOT_FOUND,
         {}},
        {"Birch parameters without network setup",
         2,
         nullptr,
         2,
         0,
         {"SETUP.BIN"},
         DBERR_NONE,
         {10, 0}},
        {"Birch parameters without setup",
         2,
         nullptr,
         2,
         0,
         {"NETSETUP.BIN"},
         DBERR_FILE_NOT_FOUND,
         {}},
        {"Birch block program without setup",
         2,
         nullptr,
         13,
         1,
         {"MBLOCK.BIN", "MLADDERS.BIN"},
         DBERR_FILE_NOT_FOUND,
         {}},
        {"Birch block program without main program",
         2,
         nullptr,
         13,
         2,
         {"SBLOCK.BIN", "SETUP.BIN"},
         DBERR_FILE_NOT_FOUND,
         {}},
        {"Cedar device memory alone", 3, "MEM", 4, 0, {"MEM.CDM"}, DBERR_NONE, {10, 0, 0, 0}},
        {"Cedar device memory with its last companion",
         3,
         "MEM",
         4,
         0,
         {"MEM.CDM", "MEM.CQJ"},
         DBERR_NONE,
         {10, 0, 0, 10}},
        {"Cedar companions without memory",
         3,
         "MEM",
         4,
         0,
         {"MEM.CQR", "MEM.CQG", "MEM.CQJ"},
         DBERR_FILE_NOT_FOUND,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder temp;
        MakeFolders(temp.Join("P"));
        // The files present get 10 bytes, which is why wantSizes holds 10 for a file that is there
        // and 0 for one that is excused.
        for (const std::string& file : c.present) WriteFile(temp.Join("P/" + file), Bytes(10, 1));
        Handle h;
        ASSERT_EQ(DBApplicationProjectOpen(h.project, temp.path().c_str(), "P", c.kind), 0);
        int32_t count = 0;
        // The count follows from type and subtype without a look at the files, so this succeeds
        // even in rows where the required file is missing.
        ASSERT_EQ(
            DBApplicationProjectRead(h.project, c.dataName, c.type, c.subType, &count, nullptr),
            DBERR_NONE);
        // Both the size query and the data read excuse the same files.
        std::vector<STGROVEDATA> sizes(static_cast<size_t>(count), STGROVEDATA{-1, nullptr});
        EXPECT_EQ(DBApplicationProjectRead(h.project, c.dataName, c.type, c.subType, &count,
                                           sizes.data()),
                  c.want);
        std::vector<std::string> buffers(static_cast<size_t>(count), std::string(10, '#'));
        std::vector<STGROVEDATA> entries;
        // The capacities are exactly 10, so the one reason left for this read to fail is a missing
        // file. The entries point into the strings of buffers, which must not be changed until the
        // read is done.
        for (std::string& buffer : buffers) entries.push_back({10, buffer.data()});
        EXPECT_EQ(DBApplicationProjectRead(h.project, c.dataName, c.type, c.subType, &count,
                                           entries.data()),
                  c.want);
        // A failed call gives no sizes to rely on, and the rows that expect failure have none
        // listed.
        if (c.want != DBERR_NONE) continue;
        for (size_t i = 0; i < c.wantSizes.size(); ++i) {
            EXPECT_EQ(sizes[i].size, c.wantSizes[i]) << i;
            EXPECT_EQ(entries[i].size, c.wantSizes[i]) << i;
        }
    }
}

TEST(ApplicationProjectHandle, CompanionThatIsThereMustFitAndBeReadable) {
    TempFolder temp;
    WriteFile(temp.Join("C1/MEM.CDM"), Bytes(10, 0));
    WriteFile(temp.Join("C1/MEM.CQR"), Bytes(20, 1));
    Handle h;
    ASSERT_EQ(DBApplicationProjectOpen(h.project, temp.path().c_str(), "C1", 3), 0);
    std::string buffers[4] = {std::string(10, '#'), std::string(10, '#'), std::string(10, '#'),
                              std::string(10, '#')};
    STGROVEDATA entries[4];
    // Ten bytes fit MEM.CDM exactly but are too few for the 20 bytes of MEM.CQR. A companion that
    // can be opened gets no excuse, so the read fails where a missing one would have given size 0.
    for (int i = 0; i < 4; ++i) entries[i] = {10, buffers[i].data()};
    int32_t count = 4;
    EXPECT_EQ(DBApplicationProjectRead(h.project, "MEM", 4, 0, &count, entries), DBERR_BUFFER_SIZE);
    EXPECT_EQ(buffers[1], std::string(10, '#'));

    // A companion that another program holds cannot be opened: it is excused.
    {
        HeldByOtherProcess holder(temp.Join("C1/MEM.CQR"));
        ASSERT_TRUE(holder.held());
        // The entries are filled again so that capacities changed by the read before play no part
        // in the result.
        for (int i = 0; i < 4; ++i) entries[i] = {10, buffers[i].data()};
        EXPECT_EQ(DBApplicationProjectRead(h.project, "MEM", 4, 0, &count, entries), DBERR_NONE);
        EXPECT_EQ(entries[0].size, 10);
        // Size 0 is what a missing companion gives too, so a host cannot tell a held file from one
        // that is not there.
        EXPECT_EQ(entries[1].size, 0);
    }
    {
        // The first holder went out of scope with its block, so now just the memory file is held.
        // It comes first in the item, and the read ends there whatever the other entries hold.
        HeldByOtherProcess holder(temp.Join("C1/MEM.CDM"));
        ASSERT_TRUE(holder.held());
        EXPECT_EQ(DBApplicationProjectRead(h.project, "MEM", 4, 0, &count, entries),
                  DBERR_FILE_NOT_FOUND)
            << "the memory file itself is required";
    }
}

TEST(ApplicationProjectHandle, MainSfcProgramIsFoundUnderEitherName) {
    // The name asked for is MAIN-SFC in type 1, which stands for MAIN-SFC.mpr first. MAIN-SFC.mfq
    // is tried only if that file cannot be found, so when both exist the .mpr wins, and when the
    // .mpr is too large the .mfq is not used instead.
    struct Case {
        const char* name;
        std::vector<std::string> present;
        int32_t capacity;
        int32_t want;
        const char* wantFrom;
    } cases[] = {
        {"only the SFC form", {"MAIN-SFC.mfq"}, 100, DBERR_NONE, "MAIN-SFC.mfq"},
        {"both", {"MAIN-SFC.mpr", "MAIN-SFC.mfq"}, 100, DBERR_NONE, "MAIN-SFC.mpr"},
        {"neither", {}, 100, DBERR_FILE_NOT_FOUND, nullptr},
        // The program is there but does not fit: its other name is no excuse.
        {"program too large", {"MAIN-SFC.mpr", "MAIN-SFC.mfq"}, 5, DBERR_BUFFER_SIZE, nullptr},
        {"SFC form too large", {"MAIN-SFC.mfq"}, 5, DBERR_BUFFER_SIZE, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder temp;
        MakeFolders(temp.Join("M1/Resource/POU/Body"));
        for (const std::string& file : c.present) {
            // The text names its own file, so the bytes read tell which of the two was opened. It
            // is 17 bytes long, 5 for "from " and 12 for the name, which fits a capacity of 100
            // but not one of 5.
            WriteFile(temp.Join("M1/Resource/POU/Body/" + file), "from " + file);
        }
        Handle h;
        ASSERT_EQ(DBApplicationProjectOpen(h.project, temp.path().c_str(), "M1", 1), 0);
        std::string buffer(100, '#');
        STGROVEDATA entry{c.capacity, buffer.data()};
        // The count is 0 on entry and the entry is still filled: Read takes the number of files
        // from the item and not from the caller. The array must therefore be long enough for the
        // item, here one entry.
        int32_t count = 0;
        EXPECT_EQ(DBApplicationProjectRead(h.project, "MAIN-SFC", 1, 0, &count, &entry), c.want);
        if (c.wantFrom != nullptr) {
            // The size now holds the bytes delivered, which leaves the '#' filler out of the
            // comparison.
            EXPECT_EQ(buffer.substr(0, entry.size), std::string("from ") + c.wantFrom);
        }
    }
}

// Bytes 38-39 (little-endian) and 42 of a program decide whether MAIN-SFC is
// stored as the program or as its SFC form.
TEST(ApplicationProjectHandle, MainSfcProgramIsStoredByItsContent) {
    // The rows close in on the rule from both sides. The word has to be in 0x30 to 0x3F: 0x2F and
    // 0x40 give .mpr, and so does 0x0135, whose low byte alone would pass. Flags 0x01 and 0x81
    // give .mpr, while 0x02, 0x80 and 0x7F give .mfq. The name must be MAIN-SFC in capitals, with
    // or without .mpr; other programs keep their name whatever they contain.
    struct Case {
        const char* name;
        const char* dataName;
        uint8_t subType;
        uint16_t word;
        uint8_t flag;
        size_t size;
        const char* wantFile;
    } cases[] = {
        {"SFC program", "MAIN-SFC", 0, 0x0035, 0x02, 43, "MAIN-SFC.mfq"},
        {"flag 1 in the low bits", "MAIN-SFC", 0, 0x0035, 0x81, 43, "MAIN-SFC.mpr"},
        {"flag 1", "MAIN-SFC", 0, 0x0035, 0x01, 43, "MAIN-SFC.mpr"},
        {"flag 0x80", "MAIN-SFC", 0, 0x0035, 0x80, 43, "MAIN-SFC.mfq"},
        {"word 0x40", "MAIN-SFC", 0, 0x0040, 0x02, 43, "MAIN-SFC.mpr"},
        {"word 0x30", "MAIN-SFC.mpr", 0, 0x0030, 0x00, 100, "MAIN-SFC.mfq"},
        {"word 0x3F", "MAIN-SFC", 0, 0x003F, 0x7F, 43, "MAIN-SFC.mfq"},
        {"word 0x2F", "MAIN-SFC", 0, 0x002F, 0x02, 43, "MAIN-SFC.mpr"},
        {"high byte set", "MAIN-SFC", 0, 0x0135, 0x02, 43, "MAIN-SFC.mpr"},
        {"too short to tell", "MAIN-SFC", 0, 0x0035, 0x02, 42, "MAIN-SFC.mpr"},
        {"another program", "PROG", 0, 0x0035, 0x02, 43, "PROG.mpr"},
        {"main program", nullptr, 1, 0x0035, 0x02, 43, "MAIN.mpr"},
        {"case differs", "main-sfc.mpr", 0, 0x0035, 0x02, 43, "main-sfc.mpr"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder temp;
        Handle h;
        ASSERT_EQ(DBApplicationProjectOpen(h.project, temp.path().c_str(), "M1", 1), 0);
        std::string data = Bytes(c.size, 4);
        // The flag sits at offset 42, so it takes at least 43 bytes to hold it. Without this check
        // the row with 42 bytes would write past the end of its string.
        if (c.size > 42) {
            // The low byte goes first: 0x0135 is stored as 0x35 at 38 and 0x01 at 39.
            data[38] = static_cast<char>(c.word & 0xFF);
            data[39] = static_cast<char>(c.word >> 8);
            data[42] = static_cast<char>(c.flag);
        }
        // Nothing has made the M1 folder or those below it, so this write has to create the whole
        // chain.
        ASSERT_EQ(WriteItem(h.project, c.dataName, 1, c.subType, {data}), DBERR_NONE);
        const std::string body = temp.Join("M1/Resource/POU/Body/");
        EXPECT_EQ(ReadFile(body + c.wantFile), data);
        size_t files = 0;
        for (const auto& entry : std::filesystem::directory_iterator(body)) {
            (void)entry;
            ++files;
        }
        // One file in the folder means that the data went to one of the two names and not to both.
        EXPECT_EQ(files, 1u);
        // Either way, a read of the same item finds it again.
        std::vector<std::string> back;
        // The caller does not say which form was stored. For a file kept as .mfq this depends on
        // Read trying that name when the .mpr is missing.
        ASSERT_EQ(ReadItem(h.project, c.dataName, 1, c.subType, &back), DBERR_NONE);
        EXPECT_EQ(back, std::vector<std::string>{data});
    }
}

// Only the file name is looked at: a project folder that holds the text
// keeps every file inside the project.
TEST(ApplicationProjectHandle, MainSfcRuleLeavesTheFolderAlone) {
    TempFolder temp;
    Handle h;
    ASSERT_EQ(DBApplicationProjectOpen(h.project, temp.path().c_str(), "MAIN-SFC.mpr", 1), 0);
    std::string data = Bytes(43, 4);
    // These bytes mark an SFC program, word 0x35 and flag 2, so the content part of the rule is
    // met. What must stop the renaming is the name PROG, although MAIN-SFC.mpr appears in the path
    // of the project.
    data[38] = 0x35;
    data[39] = 0;
    data[42] = 2;
    ASSERT_EQ(WriteItem(h.project, "PROG", 1, 0, {data}), DBERR_NONE);
    EXPECT_EQ(ReadFile(temp.Join("MAIN-SFC.mpr/Resource/POU/Body/PROG.mpr")), data);
    // A Resource folder beside the project folder would mean that the file was written outside the
    // project.
    EXPECT_FALSE(PathExists(temp.Join("Resource")));
    std::vector<std::string> back;
    // Read has its own fallback from .mpr to .mfq, and it too must go by the file name. OTHER does
    // not exist, so the answer is a plain DBERR_FILE_NOT_FOUND.
    EXPECT_EQ(ReadItem(h.project, "OTHER", 1, 0, &back), DBERR_FILE_NOT_FOUND);
}

TEST(ApplicationProjectHandle, WriteLeavesNullEntriesAndRefusesExtraEntries) {
    TempFolder temp;
    WriteFile(temp.Join("B1/MDETAIL.BIN"), "old detail");
    WriteFile(temp.Join("B1/MMEMO.BIN"), "old memo");
    Handle h;
    ASSERT_EQ(DBApplicationProjectOpen(h.project, temp.path().c_str(), "B1", 2), 0);

    std::string program = "new program", setup = "new setup";
    // Entries 1 and 2 have null data, one with size 100 and one with 0: null alone decides that a
    // file is left as it is, whatever the size says. The fifth entry is a spare for the call with
    // too many.
    STGROVEDATA entries[5] = {{static_cast<int32_t>(program.size()), program.data()},
                              {100, nullptr},
                              {0, nullptr},
                              {static_cast<int32_t>(setup.size()), setup.data()},
                              {static_cast<int32_t>(setup.size()), setup.data()}};
    // Five entries for a four-file item: refused before anything is written.
    EXPECT_EQ(DBApplicationProjectWrite(h.project, nullptr, 1, 1, 5, entries), DBERR_BUFFER_SIZE);
    // MLADDERS.BIN belongs to the first entry, so its absence shows that the count was checked
    // before the first file was touched.
    EXPECT_FALSE(PathExists(temp.Join("B1/MLADDERS.BIN")));
    EXPECT_FALSE(PathExists(temp.Join("B1/SETUP.BIN")));

    EXPECT_EQ(DBApplicationProjectWrite(h.project, nullptr, 1, 1, 0, entries), DBERR_NONE);
    // A negative count is treated like 0: success, and nothing written.
    EXPECT_EQ(DBApplicationProjectWrite(h.project, nullptr, 1, 1, -3, entries), DBERR_NONE);
    EXPECT_FALSE(PathExists(temp.Join("B1/MLADDERS.BIN")));

    // Type 1 with subtype 1 puts the four entries into MLADDERS, MDETAIL, MMEMO and SETUP, in that
    // order.
    ASSERT_EQ(DBApplicationProjectWrite(h.project, nullptr, 1, 1, 4, entries), DBERR_NONE);
    EXPECT_EQ(ReadFile(temp.Join("B1/MLADDERS.BIN")), program);
    EXPECT_EQ(ReadFile(temp.Join("B1/MDETAIL.BIN")), "old detail");
    EXPECT_EQ(ReadFile(temp.Join("B1/MMEMO.BIN")), "old memo");
    EXPECT_EQ(ReadFile(temp.Join("B1/SETUP.BIN")), setup);

    // Fewer entries than files write only those; a failure keeps what went
    // before it and writes nothing after it.
    std::string detail = "new detail";
    // The middle entry has data but a negative size, which Write reports as DBERR_DISK_FULL. Its
    // neighbours are valid, so the test can tell what happens before and after the failure.
    STGROVEDATA failing[3] = {{static_cast<int32_t>(detail.size()), detail.data()},
                              {-1, detail.data()},
                              {static_cast<int32_t>(detail.size()), detail.data()}};
    EXPECT_EQ(DBApplicationProjectWrite(h.project, nullptr, 1, 2, 3, failing), DBERR_DISK_FULL);
    // The first file stays written after the error. A host that gets an error from Write may thus
    // have a partly updated item.
    EXPECT_EQ(ReadFile(temp.Join("B1/SLADDERS.BIN")), detail);
    EXPECT_FALSE(PathExists(temp.Join("B1/SDETAIL.BIN")));
    EXPECT_FALSE(PathExists(temp.Join("B1/SMEMO.BIN")));
}

TEST(ApplicationProjectHandle, DataNamesStayInsideTheToolFolders) {
    TempFolder temp;
    // The project is opened one level down, in inner, and would be inner/P. From Resource in a
    // Maple project, three steps up lead through P and inner to the temp folder, so a name that
    // got out would still leave its file where the walk below finds it.
    MakeFolders(temp.Join("inner"));
    std::string data = "escape";
    STGROVEDATA entry{static_cast<int32_t>(data.size()), data.data()};
    struct Case {
        const char* name;
        int32_t kind;
        const char* dataName;
        uint16_t type;
    } cases[] = {
        {"Cedar parent", 3, "..\\ESCAPE.TXT", 10},
        {"Cedar slash", 3, "../ESCAPE.CPR", 1},
        {"Cedar device memory", 3, "../MEM", 4},
        {"Birch parent", 2, "..\\ESCAPE", 4},
        {"Birch dot dot", 2, "..", 10},
        {"Maple parent", 1, "..\\..\\..\\ESCAPE", 2},
        {"Maple slash", 1, "../../../ESCAPE.TXT", 10},
        {"Maple dot", 1, ".", 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Handle h;
        ASSERT_EQ(DBApplicationProjectOpen(h.project, temp.Join("inner").c_str(), "P", c.kind), 0);
        // Both kinds of separator and the names "." and ".." are refused, in Write and in Read
        // alike, so neither direction can reach a file outside the tool's folder.
        EXPECT_EQ(DBApplicationProjectWrite(h.project, c.dataName, c.type, 0, 1, &entry),
                  DBERR_BAD_FILE_NAME);
        int32_t count = 0;
        EXPECT_EQ(DBApplicationProjectRead(h.project, c.dataName, c.type, 0, &count, &entry),
                  DBERR_BAD_FILE_NAME);
    }
    size_t made = 0;
    // The walk takes in the whole temp folder. It finds inner and nothing else, not even P, so the
    // names were refused before a project folder was made.
    for (const auto& found : std::filesystem::recursive_directory_iterator(temp.path())) {
        EXPECT_TRUE(found.is_directory()) << found.path();
        ++made;
    }
    EXPECT_EQ(made, 1u) << "nothing but the folder made by the test";

    // A 0x5C that ends a double-byte character is part of the name, where
    // the system reads names in that code page too.
    if (!qdprojectdb::platform::test_support::SystemReadsNamesIn(932)) {
        GTEST_SKIP() << "this system reads file names in another code page";
    }
    // The code page is set without a handle and so applies beyond this test. It is saved here and
    // put back after the write, so that later tests read names as before.
    const int32_t saved = QDGetMultibyteCodePage();
    ASSERT_EQ(QDSetMultibyteCodePage(932), 0);
    Handle h;
    ASSERT_EQ(DBApplicationProjectOpen(h.project, temp.path().c_str(), "C1", 3), 0);
    // In code page 932 the bytes 0x95 0x5C form one character, followed by A. Looked at byte by
    // byte, the 0x5C would be a backslash and the name would be refused like those in the table.
    EXPECT_EQ(DBApplicationProjectWrite(h.project, "\x95\\A", 1, 0, 1, &entry), DBERR_NONE);
    (void)QDSetMultibyteCodePage(saved);
    EXPECT_EQ(ReadFile(temp.path() + "/C1/\x95\\A.CPR"), data);
}

TEST(ApplicationProjectHandle, WriteReportsEachFailure) {
    TempFolder temp;
    std::string data = "data";
    STGROVEDATA entry{static_cast<int32_t>(data.size()), data.data()};
    {
        // A folder where a file belongs cannot be created over.
        MakeFolders(temp.Join("C1/PLC1.CPR"));
        Handle h;
        ASSERT_EQ(DBApplicationProjectOpen(h.project, temp.path().c_str(), "C1", 3), 0);
        EXPECT_EQ(DBApplicationProjectWrite(h.project, "PLC1", 1, 0, 1, &entry), DBERR_FILE_CREATE);
        // A negative size is turned down before the file is created, so no empty PLC2.CPR is left
        // behind.
        STGROVEDATA negative{-1, data.data()};
        EXPECT_EQ(DBApplicationProjectWrite(h.project, "PLC2", 1, 0, 1, &negative),
                  DBERR_DISK_FULL);
        EXPECT_FALSE(PathExists(temp.Join("C1/PLC2.CPR")));
    }
    {
        // A file held by another program cannot be replaced.
        WriteFile(temp.Join("C2/PLC1.CPR"), "held");
        HeldByOtherProcess holder(temp.Join("C2/PLC1.CPR"));
        ASSERT_TRUE(holder.held());
        Handle h;
        ASSERT_EQ(DBApplicationProjectOpen(h.project, temp.path().c_str(), "C2", 3), 0);
        EXPECT_EQ(DBApplicationProjectWrite(h.project, "PLC1", 1, 0, 1, &entry), DBERR_FILE_CREATE);
        holder.Release();  // Windows lets nobody read a held file
        // The old content is intact, so the refused write did not empty the file first.
        EXPECT_EQ(ReadFile(temp.Join("C2/PLC1.CPR")), "held");
    }
    {
        // The free space of a network path cannot be asked about.
        Handle h;
        // Open puts the path together without going to the network, so it succeeds and the failure
        // shows up in Write.
        ASSERT_EQ(DBApplicationProjectOpen(h.project, "\\\\server\\share", "C1", 3), 0);
        EXPECT_EQ(DBApplicationProjectWrite(h.project, "PLC1", 1, 0, 1, &entry), DBERR_WRITE);
    }
}

TEST(ApplicationProjectHandle, ResolveFailuresReachTheHost) {
    TempFolder temp;
    Handle h;
    ASSERT_EQ(DBApplicationProjectOpen(h.project, temp.path().c_str(), "B1", 2), 0);
    std::string data = "d";
    STGROVEDATA entry{1, data.data()};
    int32_t count = kCount;
    // Type 1 is known and has four files, so the count is set before subtype 5 is refused. Type 5
    // below is not a Birch type, so there is no count to give, and kCount shows it was left alone.
    EXPECT_EQ(DBApplicationProjectRead(h.project, nullptr, 1, 5, &count, nullptr),
              DBERR_BAD_SUB_TYPE);
    EXPECT_EQ(count, 4) << "the count is set";
    count = kCount;
    EXPECT_EQ(DBApplicationProjectRead(h.project, "X", 5, 0, &count, nullptr), DBERR_BAD_DATA_TYPE);
    EXPECT_EQ(count, kCount) << "the count is left as it was";
    EXPECT_EQ(DBApplicationProjectWrite(h.project, "X", 5, 0, 1, &entry), DBERR_BAD_DATA_TYPE);
    EXPECT_EQ(DBApplicationProjectWrite(h.project, "D1.TXS", 4, 0, 1, &entry), DBERR_BAD_FILE_NAME);
    // A name too long is found only once the names are made.
    EXPECT_EQ(DBApplicationProjectRead(h.project, "ABCDEFGHI", 4, 0, &count, nullptr), DBERR_NONE);
    // With an entry to fill, the names have to be made, and ABCDEFGHI is one byte over the 8
    // allowed for the base. The same request without entries passed just above, so a good count
    // does not prove a good name.
    EXPECT_EQ(DBApplicationProjectRead(h.project, "ABCDEFGHI", 4, 0, &count, &entry),
              DBERR_NAME_TOO_LONG);
    EXPECT_EQ(DBApplicationProjectWrite(h.project, "ABCDEFGHI", 4, 0, 1, &entry),
              DBERR_NAME_TOO_LONG);
    // None of the refused writes got as far as making the project folder.
    EXPECT_FALSE(PathExists(temp.Join("B1")));
}

std::string Comment(const std::string& text) {
    // Makes a file of 64 bytes with the text at offset 4 and zeros elsewhere. The listing takes
    // its 32-byte comment from offset 4, so the text comes back padded with zeros. Keep the text
    // within 32 bytes, or the listing shows just a part of it.
    std::string file(64, '\0');
    file.replace(4, text.size(), text);
    return file;
}

struct Listed {
    std::string name;
    uint16_t type;
    uint8_t subType;
    std::string comment;  // 32 bytes
};

// Records are compared by position, so the order of the listing is checked too. Every file made
// for these tests has 64 bytes, which is why the size is a constant here.
void ExpectListing(const std::vector<STFILEINFO>& records, const std::vector<Listed>& want) {
    // This has to be an ASSERT: with fewer records than wanted, the loop would read past the end
    // of the vector.
    ASSERT_EQ(records.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(want[i].name);
        EXPECT_EQ(std::string(records[i].fileName), want[i].name);
        // EXPECT_EQ takes its arguments by reference; the braces hand it a copy of the field
        // instead.
        EXPECT_EQ(uint16_t{records[i].fileType}, want[i].type);
        EXPECT_EQ(uint8_t{records[i].subType}, want[i].subType);
        EXPECT_EQ(int32_t{records[i].fileSize}, 64);
        // All 32 bytes are compared, not a string up to its first zero, so padding with zeros and
        // padding with spaces count as different.
        EXPECT_EQ(std::string(records[i].comment, 32), want[i].comment);
    }
}

// The text must not be longer than 32 bytes, as the subtraction is unsigned. The longest one used,
// Resource/POU/Body/MAIN-SFC.mfp, has 30 and gets two zeros.
std::string Padded(const std::string& text) { return text + std::string(32 - text.size(), '\0'); }
// Spaces, not zeros, stand for a comment that is not available, which sets it apart from a comment
// read from a file.
const std::string kBlank(32, ' ');

TEST(ApplicationProjectHandle, ListsTheFilesOfEachTool) {
    TempFolder temp;
    // Several names are there to be left out: the companions NETSETUP.BIN and MDETAIL.BIN, the
    // unknown extension DAT, a name without a dot and one with two.
    for (const char* name : {"MLADDERS.BIN", "NETSETUP.BIN", "MDETAIL.BIN", "X.bdn", "X.BMT",
                             "X.DAT", "NODOT", ".X.BDN", "tagtext.bin"}) {
        WriteFile(temp.Join(std::string("B1/") + name), Comment(name));
    }
    // NOTES.TXT can be read and written by name as type 10, but a Cedar listing leaves it out, as
    // it does the companion PLC1.CQR and the name with two dots.
    for (const char* name : {"PLC1.cpr", "PLC1.CQR", "A.B.CPR", "MEM.CDM", "NOTES.TXT"}) {
        WriteFile(temp.Join(std::string("C1/") + name), Comment(name));
    }
    // ROOT.mpm lies outside Resource and must not appear. In Body, MAIN-SFC.mfp is listed but
    // X.mfp and X.mfg are not, so there the whole name counts and not just the extension.
    const char* mapleFiles[] = {
        "ROOT.mpm",
        "Resource/P.mpm",
        "Resource/README.TXT",
        "Resource/POU/Body/MAIN.mpr",
        "Resource/POU/Body/MAIN-SFC.mfp",
        "Resource/POU/Body/X.mfp",
        "Resource/POU/Body/X.mfg",
        "Resource/Others/COMMENT.mcm",
        "Resource/Others/D.mdm",
        "Resource/Others/SUB1.mpr",
    };
    for (const char* name : mapleFiles) {
        WriteFile(temp.Join(std::string("M1/") + name), Comment(name));
    }
    {
        SCOPED_TRACE("Birch: fixed names and typed extensions, no comments");
        Handle h;
        ASSERT_EQ(DBApplicationProjectOpen(h.project, temp.path().c_str(), "B1", 2), 0);
        // The order ignores case: by plain byte values X.BMT would come before X.bdn, and
        // tagtext.bin would be last. The files do contain a text at offset 4, but Birch records
        // show blanks.
        ExpectListing(List(h.project), {{"MLADDERS.BIN", 1, 1, kBlank},
                                        {"tagtext.bin", 3, 5, kBlank},
                                        {"X.bdn", 4, 0, kBlank},
                                        {"X.BMT", 10, 0, kBlank}});
    }
    {
        SCOPED_TRACE("Cedar: extensions, comments from the files");
        Handle h;
        ASSERT_EQ(DBApplicationProjectOpen(h.project, temp.path().c_str(), "C1", 3), 0);
        ExpectListing(List(h.project), {{"MEM.CDM", 4, 0, Padded("MEM.CDM")},
                                        {"PLC1.cpr", 1, 0, Padded("PLC1.cpr")}});
    }
    {
        SCOPED_TRACE("Maple: the three resource folders in order");
        Handle h;
        ASSERT_EQ(DBApplicationProjectOpen(h.project, temp.path().c_str(), "M1", 1), 0);
        // Resource comes first, then POU/Body, then Others, with the names sorted inside each
        // folder. MAIN-SFC.mfp precedes MAIN.mpr because '-' sorts before '.'.
        const std::vector<Listed> want = {
            {"P.mpm", 2, 0, Padded("Resource/P.mpm")},
            {"README.TXT", 10, 0, Padded("Resource/README.TXT")},
            {"MAIN-SFC.mfp", 13, 0, Padded("Resource/POU/Body/MAIN-SFC.mfp")},
            {"MAIN.mpr", 1, 1, Padded("Resource/POU/Body/MAIN.mpr")},
            {"COMMENT.mcm", 3, 11, Padded("Resource/Others/COMMENT.mcm")},
            {"D.mdm", 4, 0, Padded("Resource/Others/D.mdm")},
            {"SUB1.mpr", 1, 2, Padded("Resource/Others/SUB1.mpr")},
        };
        ExpectListing(List(h.project), want);

        // The count on entry is the room: later folders get what is left.
        std::vector<STFILEINFO> records(7);
        // The fill shows which records were touched: a type field that was not written reads
        // 0x5A5A.
        std::memset(records.data(), 0x5A, records.size() * sizeof(STFILEINFO));
        int32_t count = 3;
        ASSERT_EQ(DBApplicationProjectFileListRead(h.project, &count, records.data()), 0);
        EXPECT_EQ(count, 3);
        // Resource takes two of the three places, so one is left for Body, and its first name gets
        // it. Others gets none, and the count returned is 3, not the 7 that exist.
        EXPECT_STREQ(records[2].fileName, "MAIN-SFC.mfp");
        EXPECT_EQ(uint16_t{records[3].fileType}, 0x5A5A);

        // A file that cannot be opened is listed with a blank comment.
        HeldByOtherProcess holder(temp.Join("M1/Resource/Others/D.mdm"));
        ASSERT_TRUE(holder.held());
        std::vector<STFILEINFO> held = List(h.project);
        // The held file keeps its place in the listing. Index 5 is D.mdm, after two files from
        // Resource, two from Body and COMMENT.mcm.
        ASSERT_EQ(held.size(), 7u);
        EXPECT_EQ(std::string(held[5].comment, 32), kBlank);
    }
    {
        SCOPED_TRACE("Maple with missing resource folders");
        // This makes Resource and Others but no POU/Body. A folder that is missing adds no records
        // and does not end the listing, so D.mdm is still found.
        MakeFolders(temp.Join("M2/Resource/Others"));
        WriteFile(temp.Join("M2/Resource/Others/D.mdm"), Comment("only"));
        Handle h;
        ASSERT_EQ(DBApplicationProjectOpen(h.project, temp.path().c_str(), "M2", 1), 0);
        ExpectListing(List(h.project), {{"D.mdm", 4, 0, Padded("only")}});
    }
}

// Tool files past 2 GiB: the record's field holds the most it can, the
// listing with sizes tells each whole, in every folder of a Maple project.
TEST(ApplicationProjectHandle, ListReadTellsWholeSizesBesideTheRecords) {
    constexpr uint64_t kGiB = uint64_t{1} << 30;
    TempFolder temp;
    struct File {
        const char* path;
        uint64_t size;
    } files[] = {
        {"M1/Resource/P.mpm", 3 * kGiB},
        {"M1/Resource/POU/Body/MAIN.mpr", 100},
        {"M1/Resource/Others/D.mdm", 8 * kGiB},
    };
    for (const File& f : files) {
        std::string why;
        // The large files are sparse, so they need not take up their full size on disk. Where such
        // a file cannot be made, the test is skipped with the reason, since that says nothing
        // about the listing.
        if (!qdprojectdb::testing::MakeSparseFile(temp.Join(f.path), f.size, "", &why)) {
            GTEST_SKIP() << why;
        }
    }
    Handle h;
    // Nothing is open yet, but the missing count pointer is reported first. With a count pointer,
    // the next call gets DBERR_NOT_FOUND.
    ASSERT_EQ(QDApplicationProjectListRead(h.project, nullptr, nullptr, nullptr),
              DBERR_BUFFER_SIZE);
    int32_t count = 0;
    EXPECT_EQ(QDApplicationProjectListRead(h.project, nullptr, nullptr, &count), DBERR_NOT_FOUND);
    ASSERT_EQ(DBApplicationProjectOpen(h.project, temp.path().c_str(), "M1", 1), 0);
    ASSERT_EQ(QDApplicationProjectListRead(h.project, nullptr, nullptr, &count), 0);
    ASSERT_EQ(count, 3);
    std::vector<STFILEINFO> records(3);
    // One more slot than there are records, filled with 7: the last one must still be 7
    // afterwards, so no size is written past the count.
    std::vector<uint64_t> sizes(4, 7);
    count = 3;
    ASSERT_EQ(QDApplicationProjectListRead(h.project, records.data(), sizes.data(), &count), 0);
    ASSERT_EQ(count, 3);
    EXPECT_EQ(sizes, (std::vector<uint64_t>{3 * kGiB, 100, 8 * kGiB, 7}));
    // 3 GiB is 3221225472, more than the 2147483647 a signed 32-bit field can hold, so the record
    // is capped there. The 8 GiB file tells a cap from a cut-off: its low 32 bits are zero, and a
    // cut-off size would read 0.
    EXPECT_EQ(+records[0].fileSize, INT32_MAX);
    EXPECT_EQ(+records[1].fileSize, 100);
    EXPECT_EQ(+records[2].fileSize, INT32_MAX);
    const std::vector<STFILEINFO> listed = List(h.project);
    ASSERT_EQ(listed.size(), 3u);
    // The older listing function must give the same records, byte for byte. Both arrays start out
    // zeroed, so bytes that neither call writes match as well.
    EXPECT_EQ(std::memcmp(listed.data(), records.data(), 3 * sizeof(STFILEINFO)), 0);
}

}  // namespace
