// Result names for qdproj's messages, from the library's own table.
#include "result_names.h"

#include <cinttypes>
#include <cstdio>

#include "qdprojectdb/qdprojectdb.h"

namespace qdproj {
namespace {

int32_t Calls(ResultSource source) {
    switch (source) {
        case ResultSource::kLexer:
            return QD_RESULTS_LEXER;
        case ResultSource::kProject:
            return QD_RESULTS_DATA;
        case ResultSource::kRegistry:
            return QD_RESULTS_REGISTRY;
    }
    return QD_RESULTS_DATA;
}

}  // namespace

const char* ResultName(int32_t code, ResultSource source) {
    const char* name = nullptr;
    if (QDResultName(code, Calls(source), &name, nullptr) != DBERR_NONE) return nullptr;
    return name;
}

std::string DescribeResult(int32_t code, ResultSource source) {
    const char* name = ResultName(code, source);
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%08" PRIx32, static_cast<uint32_t>(code));
    return std::string(name != nullptr ? name : "unknown result") + " (" + hex + ")";
}

}  // namespace qdproj
