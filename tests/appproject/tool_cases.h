// Tables of name classifications and data item resolutions, shared by the
// suites of the three tools.
#ifndef QDPROJECTDB_TESTS_APPPROJECT_TOOL_CASES_H_
#define QDPROJECTDB_TESTS_APPPROJECT_TOOL_CASES_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "qdprojectdb/qdprojectdb.h"

#include "appproject/application_project.h"

namespace qdprojectdb::appproject {

// A count the tool must leave as it was.
constexpr int32_t kUntouched = -77;

struct ClassifyCase {
    const char* fileName;
    uint16_t type;
    uint8_t subType;
};

inline void CheckClassify(QDDatabaseApplicationProject& tool, const ClassifyCase& c) {
    SCOPED_TRACE(c.fileName);
    uint16_t type = 0xFFFF;
    uint8_t subType = 0xFF;
    EXPECT_EQ(tool.ClassifyFile(c.fileName, &type, &subType), DBERR_NONE);
    EXPECT_EQ(type, c.type);
    EXPECT_EQ(subType, c.subType);
}

struct ResolveCase {
    const char* name;
    const char* dataName;
    uint16_t type;
    uint8_t subType;
    int32_t want;
    int32_t wantCount;               // kUntouched: left as it was
    const char* folder;              // after the project path
    std::vector<std::string> files;  // with want 0 or DBERR_NAME_TOO_LONG
};

// Resolves the case twice, as Read does: first for the count alone, then with
// a name array. Names are built only in the second call, so a name that is
// too long is reported only there.
inline void CheckResolve(QDDatabaseApplicationProject& tool, const ResolveCase& c) {
    SCOPED_TRACE(c.name);
    // The handle hands a null data name on as empty text.
    const std::string_view dataName = c.dataName != nullptr ? c.dataName : "";
    std::string folder = "unset";
    int32_t count = kUntouched;
    const int32_t wantFirst = c.want == DBERR_NAME_TOO_LONG ? DBERR_NONE : c.want;
    EXPECT_EQ(tool.ResolveFiles(dataName, c.type, c.subType, &folder, &count, nullptr), wantFirst);
    EXPECT_EQ(count, c.wantCount);
    EXPECT_EQ(folder, "unset") << "the folder is written only with names";

    count = kUntouched;
    std::vector<std::string> names;
    EXPECT_EQ(tool.ResolveFiles(dataName, c.type, c.subType, &folder, &count, &names), c.want);
    EXPECT_EQ(count, c.wantCount);
    if (c.want == DBERR_NONE || c.want == DBERR_NAME_TOO_LONG) {
        EXPECT_EQ(folder, tool.ApplicationPath() + c.folder);
        EXPECT_EQ(names, c.files);
        EXPECT_EQ(static_cast<int32_t>(names.size()), count);
    }
}

}  // namespace qdprojectdb::appproject

#endif  // QDPROJECTDB_TESTS_APPPROJECT_TOOL_CASES_H_
