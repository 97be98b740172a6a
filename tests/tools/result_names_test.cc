// The name table of qdproj against the public header: every code there has
// its own name here, so a code added to the header cannot be left out.
#include "result_names.h"

#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "qdprojectdb/qdprojectdb.h"

namespace qdproj {
namespace {

std::string PublicHeader() {
    std::ifstream in(QD_PUBLIC_HEADER);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(ResultNames, EveryCodeOfTheHeaderHasItsName) {
    const std::string header = PublicHeader();
    const std::regex define(R"(#define\s+((DBERR|SIL)_\w+)\s+\(\(int32_t\)(0x[0-9a-fA-F]+|\d+)\))");
    int codes = 0;
    for (std::sregex_iterator it(header.begin(), header.end(), define), end; it != end; ++it) {
        const std::string name = (*it)[1];
        if (name.rfind("SIL_FORM_", 0) == 0) continue;  // forms, not results
        const auto code = static_cast<int32_t>(std::stoul((*it)[3], nullptr, 0));
        SCOPED_TRACE(name);
        ++codes;
        if (name.rfind("DBERR_", 0) == 0) {
            EXPECT_STREQ(ResultName(code, ResultSource::kProject), name.c_str());
            EXPECT_STREQ(ResultName(code, ResultSource::kRegistry), name.c_str());
        } else {
            EXPECT_STREQ(ResultName(code, ResultSource::kLexer), name.c_str());
        }
    }
    EXPECT_GE(codes, 38);  // the header was read: 35 DBERR_ codes and 3 SIL_ results
}

TEST(ResultNames, SmallCodesAreNamedForTheirSource) {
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
        {0, ResultSource::kLexer, "SIL_OK (0x00000000)"},
        {0, ResultSource::kProject, "DBERR_NONE (0x00000000)"},
        {-1, ResultSource::kProject, "unknown result (0xffffffff)"},
        {DBERR_DB_ENGINE, ResultSource::kProject, "DBERR_DB_ENGINE (0x03ff0112)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.want);
        EXPECT_EQ(DescribeResult(c.code, c.source), c.want);
    }
}

}  // namespace
}  // namespace qdproj
