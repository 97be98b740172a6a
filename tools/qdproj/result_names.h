// The names of the library's result codes, for messages, as the library's
// QDResultName gives them.
#ifndef QDPROJ_RESULT_NAMES_H_
#define QDPROJ_RESULT_NAMES_H_

#include <cstdint>
#include <string>

namespace qdproj {

// Which call a code came from: the small values mean different things to the
// lexer, the data operations and the registry calls.
enum class ResultSource {
    kLexer,     // QDStringSIL: SIL_OK and its two failures
    kProject,   // DB... functions: DBERR_ codes, and the lexer's 1 and 2 passed on
    kRegistry,  // QDRegistry... calls: DBERR_ codes, and the registry's 2 and 234
};

// The code's name for that source, or nullptr when the code has none there.
const char* ResultName(int32_t code, ResultSource source);

// "DBERR_FILE_OPEN (0x03010002)"; "unknown result (0x...)" when unnamed.
std::string DescribeResult(int32_t code, ResultSource source);

}  // namespace qdproj

#endif  // QDPROJ_RESULT_NAMES_H_
