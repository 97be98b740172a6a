#include <string>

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

}  // namespace
