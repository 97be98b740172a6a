// qdproj's messages of result codes: the library's name for the calls that
// returned the code, and its value.
#include "result_names.h"

#include <string>

#include <gtest/gtest.h>

#include "qdprojectdb/qdprojectdb.h"

namespace qdproj {
namespace {

TEST(ResultNames, DescribedForTheirSource) {
    struct Case {
        int32_t code;
        ResultSource source;
        const char* want;
    };
    const Case cases[] = {
        {1, ResultSource::kProject, "SIL_TOO_LONG (0x00000001)"},
        {2, ResultSource::kProject, "SIL_TOO_MANY_TOKENS (0x00000002)"},
        {2, ResultSource::kRegistry, "ERROR_FILE_NOT_FOUND (0x00000002)"},
        {234, ResultSource::kRegistry, "ERROR_MORE_DATA (0x000000ea)"},
        {5, ResultSource::kRegistry, "ERROR_ACCESS_DENIED (0x00000005)"},
        {0, ResultSource::kLexer, "SIL_OK (0x00000000)"},
        {0, ResultSource::kProject, "DBERR_NONE (0x00000000)"},
        {-1, ResultSource::kProject, "unknown result (0xffffffff)"},
        {DBERR_DB_ENGINE, ResultSource::kProject, "DBERR_DB_ENGINE (0x03ff0112)"},
        {DBERR_DB_ENGINE, ResultSource::kRegistry, "DBERR_DB_ENGINE (0x03ff0112)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.want);
        EXPECT_EQ(DescribeResult(c.code, c.source), c.want);
    }
}

}  // namespace
}  // namespace qdproj
