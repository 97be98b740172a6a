#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qdprojectdb/qdprojectdb.h"
#include "qdprojectdb/qdprojectdb.hpp"

namespace {

// The exported layout is the one the library works by: the handle's kinds in
// their order, and every index outside a table answered as such.
TEST(LayoutExports, KindsFoldersAndMarkersAreTheLibrarys) {
    const QDDatabaseProject project;
    ASSERT_EQ(QDLayoutKindCount(), QDDatabaseProject::kKindCount);
    for (int32_t i = 0; i < QDLayoutKindCount(); ++i) {
        const char* name = nullptr;
        const char* folder = nullptr;
        const char* pattern = nullptr;
        ASSERT_EQ(QDLayoutKind(i, &name, &folder, &pattern), DBERR_NONE) << i;
        EXPECT_EQ(name, project.kindNames[i]) << i;
        bool known = false;
        for (int32_t f = 0; const char* layoutFolder = QDLayoutFolder(f); ++f) {
            known = known || std::string(layoutFolder) == folder;
        }
        EXPECT_TRUE(known) << name << " lives in " << folder;
        EXPECT_EQ(*pattern == '\0', i == 0) << name;  // only "Project" lists other folders
    }
    const char* name = "untouched";
    EXPECT_EQ(QDLayoutKind(-1, &name, nullptr, nullptr), DBERR_NOT_FOUND);
    EXPECT_EQ(QDLayoutKind(QDLayoutKindCount(), nullptr, nullptr, nullptr), DBERR_NOT_FOUND);
    EXPECT_STREQ(name, "untouched");

    EXPECT_STREQ(QDLayoutFolder(0), "");
    EXPECT_STREQ(QDLayoutFolder(3), "Resource\\POU\\Body");
    EXPECT_EQ(QDLayoutFolder(5), nullptr);
    EXPECT_EQ(QDLayoutFolder(-1), nullptr);
    EXPECT_STREQ(QDLayoutMarker(0), "Project.inf");
    EXPECT_STREQ(QDLayoutMarker(1), "ProjectDB.mdb");
    EXPECT_EQ(QDLayoutMarker(2), nullptr);
}

TEST(LayoutExports, ToolFolders) {
    EXPECT_STREQ(QDLayoutToolFolder(DB_APP_MAPLE, 0), "Resource");
    EXPECT_STREQ(QDLayoutToolFolder(DB_APP_MAPLE, 2), "Resource\\Others");
    EXPECT_EQ(QDLayoutToolFolder(DB_APP_MAPLE, 3), nullptr);
    EXPECT_STREQ(QDLayoutToolFolder(DB_APP_BIRCH, 0), "");
    EXPECT_EQ(QDLayoutToolFolder(DB_APP_CEDAR, 1), nullptr);
    EXPECT_EQ(QDLayoutToolFolder(0, 0), nullptr);
    EXPECT_STREQ(QDLayoutToolFolderOfType(DB_APP_MAPLE, 13), "Resource\\POU\\Body");
    EXPECT_STREQ(QDLayoutToolFolderOfType(DB_APP_MAPLE, 2), "Resource");
    EXPECT_STREQ(QDLayoutToolFolderOfType(DB_APP_MAPLE, 3), "Resource\\Others");
    EXPECT_STREQ(QDLayoutToolFolderOfType(DB_APP_CEDAR, 1), "");
    EXPECT_EQ(QDLayoutToolFolderOfType(4, 1), nullptr);
}

// Codes 9 and 13 are named by their listing alone; a code the listing does
// not name has no word.
TEST(ListingExports, TypeWordsByListing) {
    struct Case {
        uint16_t type;
        int32_t listing;
        const char* word;
    };
    const Case cases[] = {
        {0, 0, "none"},
        {2, DB_APP_BIRCH, "parameter"},
        {10, DB_APP_MAPLE, "other"},
        {12, 0, "trace"},
        {9, 0, "MXF file"},
        {9, DB_APP_CEDAR, "CQF file"},
        {9, DB_APP_MAPLE, nullptr},
        {13, DB_APP_MAPLE, "SFC program"},
        {13, DB_APP_BIRCH, "block program"},
        {13, 0, nullptr},
        {13, DB_APP_CEDAR, nullptr},
        {14, 0, nullptr},
        {9, 4, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + " in listing " + std::to_string(c.listing));
        const char* word = QDFileTypeWord(c.type, c.listing);
        EXPECT_STREQ(word, c.word);  // equal text, or both null
    }
}

// Every bit lands in its field, unchecked: the highest values of each field
// and a zero date that is no date.
TEST(ListingExports, FatStampFieldsAsStored) {
    struct Case {
        uint16_t date;
        uint16_t time;
        QDFATSTAMP want;
    };
    const Case cases[] = {
        {0x5a21, 0x7bd3, {2025, 1, 1, 15, 30, 38}},
        {0xffff, 0xffff, {2107, 15, 31, 31, 63, 62}},
        {0, 0, {1980, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        QDFATSTAMP got{-1, -1, -1, -1, -1, -1};
        QDFatStampFields(c.date, c.time, &got);
        EXPECT_EQ(
            (std::vector<int32_t>{got.year, got.month, got.day, got.hour, got.minute, got.second}),
            (std::vector<int32_t>{c.want.year, c.want.month, c.want.day, c.want.hour, c.want.minute,
                                  c.want.second}))
            << c.date << " " << c.time;
    }
    QDFatStampFields(0, 0, nullptr);  // nothing to fill
}

}  // namespace
