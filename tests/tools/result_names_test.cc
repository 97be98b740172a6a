// The name table of qdproj against the public header: every code there has
// its own name here, so a code added to the header cannot be left out.
#include "result_names.h"

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qdprojectdb/qdprojectdb.h"

namespace qdproj {
namespace {

struct HeaderCode {
    std::string name;
    int32_t code;
};

// The result codes that the public header defines: "#define NAME ((int32_t)VALUE)"
// for the DBERR_ and SIL_ families, the lexer's forms left out.
std::vector<HeaderCode> HeaderCodes() {
    std::ifstream in(QD_PUBLIC_HEADER);
    std::vector<HeaderCode> codes;
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string define, name, value;
        words >> define >> name >> value;
        if (define != "#define" || value.rfind("((int32_t)", 0) != 0) continue;
        if (name.rfind("DBERR_", 0) != 0 && name.rfind("SIL_", 0) != 0) continue;
        if (name.rfind("SIL_FORM_", 0) == 0) continue;
        codes.push_back({name, static_cast<int32_t>(std::stoul(value.substr(10), nullptr, 0))});
    }
    return codes;
}

TEST(ResultNames, EveryCodeOfTheHeaderHasItsName) {
    const std::vector<HeaderCode> codes = HeaderCodes();
    EXPECT_GE(codes.size(), 38u);  // the header was read: 35 DBERR_ codes and 3 SIL_ results
    for (const HeaderCode& c : codes) {
        SCOPED_TRACE(c.name);
        if (c.name.rfind("DBERR_", 0) == 0) {
            EXPECT_STREQ(ResultName(c.code, ResultSource::kProject), c.name.c_str());
            EXPECT_STREQ(ResultName(c.code, ResultSource::kRegistry), c.name.c_str());
        } else {
            EXPECT_STREQ(ResultName(c.code, ResultSource::kLexer), c.name.c_str());
        }
    }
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
        {5, ResultSource::kRegistry, "ERROR_ACCESS_DENIED (0x00000005)"},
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
