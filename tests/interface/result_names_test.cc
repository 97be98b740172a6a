// The library's table of result names against the public header: every code
// there has its own name, so a code added to the header cannot be left out,
// and the small codes are named as the calls that return them mean them.
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qdprojectdb/qdprojectdb.h"

#include "platform/failure.h"
#include "testutil/temp_folder.h"

namespace {

struct HeaderCode {
    std::string name;
    int32_t code;
};

// The result codes that the public header defines: "#define NAME ((int32_t)VALUE)"
// for the DBERR_ and SIL_ families, the lexer's forms left out.
std::vector<HeaderCode> HeaderCodes() {
    std::ifstream in(std::string(QD_SOURCE_DIR) + Sep("/include/qdprojectdb/qdprojectdb.h"));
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

// QDResultName's name; for a code it does not know "(none: RESULT)", and
// "(not emptied)" when it left the name or text other than empty.
std::string NameOf(int32_t code, int32_t calls) {
    const char* name = nullptr;
    const char* text = nullptr;
    const int32_t result = QDResultName(code, calls, &name, &text);
    if (name == nullptr || text == nullptr) return "(null)";
    if (result != DBERR_NONE) {
        if (*name != '\0' || *text != '\0') return "(not emptied)";
        return "(none: " + std::to_string(result) + ")";
    }
    if (*text == '\0') return "(no text)";
    return name;
}

TEST(ResultNames, EveryCodeOfTheHeaderHasItsNameAndText) {
    const std::vector<HeaderCode> codes = HeaderCodes();
    EXPECT_GE(codes.size(), 38u);  // the header was read: 35 DBERR_ codes and 3 SIL_ results
    for (const HeaderCode& c : codes) {
        SCOPED_TRACE(c.name);
        if (c.name.rfind("DBERR_", 0) == 0) {
            EXPECT_EQ(NameOf(c.code, QD_RESULTS_DATA), c.name);
            EXPECT_EQ(NameOf(c.code, QD_RESULTS_REGISTRY), c.name);
        } else {
            EXPECT_EQ(NameOf(c.code, QD_RESULTS_LEXER), c.name);
        }
    }
}

TEST(ResultNames, SmallCodesAreNamedForTheirCalls) {
    const std::string none = "(none: " + std::to_string(DBERR_NOT_FOUND) + ")";
    struct Case {
        int32_t code;
        int32_t calls;
        std::string want;
    };
    const Case cases[] = {
        {1, QD_RESULTS_DATA, "SIL_TOO_LONG"},
        {2, QD_RESULTS_DATA, "SIL_TOO_MANY_TOKENS"},
        {2, QD_RESULTS_REGISTRY, "ERROR_FILE_NOT_FOUND"},
        {5, QD_RESULTS_REGISTRY, "ERROR_ACCESS_DENIED"},
        {234, QD_RESULTS_REGISTRY, "ERROR_MORE_DATA"},
        {0, QD_RESULTS_LEXER, "SIL_OK"},
        {0, QD_RESULTS_DATA, "DBERR_NONE"},
        {DBERR_DB_ENGINE, QD_RESULTS_DATA, "DBERR_DB_ENGINE"},
        // Unknown codes, codes of other calls, and no family at all.
        {234, QD_RESULTS_DATA, none},
        {DBERR_FILE_OPEN, QD_RESULTS_LEXER, none},
        {-1, QD_RESULTS_DATA, none},
        {DBERR_FILE_OPEN, 3, none},
        {DBERR_FILE_OPEN, -1, none},
        {DBERR_FILE_OPEN, 40, none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.code) + " of " + std::to_string(c.calls));
        EXPECT_EQ(NameOf(c.code, c.calls), c.want);
    }
}

TEST(ResultNames, EitherPointerMayBeLeftOutAndTheLastFailureStays) {
    (void)qdprojectdb::platform::Status::Failed("open", "/srv/plc/P1/Project.inf", "held");
    const char* text = nullptr;
    EXPECT_EQ(QDResultName(DBERR_DISK_FULL, QD_RESULTS_DATA, nullptr, &text), DBERR_NONE);
    EXPECT_STREQ(text, "the drive has not room for the data");
    const char* name = nullptr;
    EXPECT_EQ(QDResultName(DBERR_DISK_FULL, QD_RESULTS_DATA, &name, nullptr), DBERR_NONE);
    EXPECT_STREQ(name, "DBERR_DISK_FULL");
    EXPECT_EQ(QDResultName(DBERR_DISK_FULL, QD_RESULTS_DATA, nullptr, nullptr), DBERR_NONE);
    EXPECT_EQ(QDResultName(7777, QD_RESULTS_DATA, nullptr, nullptr), DBERR_NOT_FOUND);

    int32_t size = 0;
    ASSERT_EQ(QDGetLastErrorText(nullptr, &size), DBERR_NONE);
    EXPECT_GT(size, 1);
    qdprojectdb::platform::ClearLastFailure();
}

}  // namespace
