// The data path lexer. A data path is at most 511 bytes, split at '!' into at
// most 100 tokens of at most 255 bytes each; a text whose first word is
// SELECT is an SQL statement, which the callers ignore.
//
// Everything works in the object's fixed buffers and in fixed buffers on the
// stack; the token strings are the only allocations.
#include <cstring>

#include "qdprojectdb/qdprojectdb.hpp"

#include "store/data_names.h"

namespace {

constexpr int32_t kWordSize = 80;  // the first word of an SQL check: 79 bytes at most
constexpr char kSeparator = '!';

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The members below are thin wrappers of these: members of an exported class
// are reached through the symbol table and never inlined, and the helpers
// also hand each other the lengths they know.

// Moves *position over blanks.
void SkipBlanks(const char* text, int32_t* position) {
    while (IsBlank(text[*position])) ++*position;
}

// The bytes from start to the delimiter or the end of the text, counted up to
// maximum.
int32_t RunLength(const char* start, char delimiter, int32_t maximum) {
    int32_t length = 0;
    while (length < maximum && start[length] != '\0' && start[length] != delimiter) ++length;
    return length;
}

// Copies into output, which holds maximum bytes, up to the delimiter or the
// end of the text; *position is left on the byte that stopped the copy. A run
// of maximum bytes or more leaves no room for the NUL: output is emptied
// (the bytes after its first stay written) and 1 returned, *position left
// where the copy stopped. *length is the length of output.
int32_t CopyUntil(const char* text, int32_t* position, char delimiter, int32_t maximum,
                  char* output, int32_t* length) {
    *length = 0;
    if (maximum <= 0) {
        output[0] = '\0';
        return 1;
    }
    const char* start = text + *position;
    const int32_t copied = RunLength(start, delimiter, maximum);
    std::memcpy(output, start, static_cast<size_t>(copied));
    *position += copied;
    if (copied == maximum) {
        output[0] = '\0';
        return 1;
    }
    output[copied] = '\0';
    *length = copied;
    return 0;
}

// Cuts the blanks off the end of string, which holds length bytes. Returns
// the index of the last byte left; -1, with the string unchanged, when it is
// empty or all blanks.
int32_t TrimRear(char* string, int32_t length) {
    int32_t last = length - 1;
    while (last >= 0 && IsBlank(string[last])) --last;
    if (last >= 0) string[last + 1] = '\0';
    return last;
}

// 0 with the next token in output, 1 when there is none (an empty token ends
// the list), 2 when it does not fit in maximum bytes. *length is the token's.
int32_t NextToken(const char* text, int32_t* position, int32_t maximum, char* output,
                  int32_t* length) {
    SkipBlanks(text, position);
    if (CopyUntil(text, position, kSeparator, maximum, output, length) != 0) return 2;
    *length = TrimRear(output, *length) + 1;
    if (text[*position] != '\0') ++*position;  // over the separator
    return output[0] == '\0' ? 1 : 0;
}

// The first word is what runs from the first non-blank byte to the next space
// or the end. When that is longer than a word may be, a second look takes it
// up to the next tab instead, so "SELECT\t<long remainder>" still counts.
bool IsSql(const char* text, qdprojectdb::platform::Env& env) {
    int32_t start = 0;
    SkipBlanks(text, &start);
    int32_t length = RunLength(text + start, ' ', kWordSize);
    if (length == kWordSize) {
        length = RunLength(text + start, '\t', kWordSize);
        if (length == kWordSize) return false;
    }
    while (length > 0 && IsBlank(text[start + length - 1])) --length;
    return qdprojectdb::store::NameCompare(env).Same(std::string_view(text + start, length),
                                                     "SELECT");
}

}  // namespace

QDStringSIL::QDStringSIL() : QDStringSIL(qdprojectdb::platform::Env::Default()) {}

QDStringSIL::QDStringSIL(qdprojectdb::platform::Env& env)
    : text{}, position(0), tokenCount(0), env_(&env) {}

// Memberwise: all of text (bytes after its NUL included), position, every
// token string and the count, so a copy analyses and reads back alike.
QDStringSIL::QDStringSIL(const QDStringSIL& other) = default;
QDStringSIL& QDStringSIL::operator=(const QDStringSIL& other) = default;
QDStringSIL::~QDStringSIL() = default;

int32_t QDStringSIL::Create(const char* source) {
    position = 0;
    tokenCount = 0;
    // The token strings stay: entries beyond the next count keep what an
    // earlier analysis put there.
    if (source == nullptr) {
        text[0] = '\0';
        return SIL_OK;
    }
    // The text fits when its NUL lies within the first 512 bytes; look no
    // further than that.
    const void* end = std::memchr(source, '\0', kTextSize - 1);
    if (end == nullptr) {
        text[0] = '\0';
        return SIL_TOO_LONG;
    }
    std::memcpy(text, source, static_cast<const char*>(end) - source + 1);
    return SIL_OK;
}

int32_t QDStringSIL::LexicalAnalyze(int32_t* form, int32_t* count, std::string** tokenArray) {
    // Storing a token may allocate; a host calling us directly gets a code
    // for that, as from every other exported member.
    try {
        position = 0;
        if (IsSql(text, *env_)) {
            if (form != nullptr) *form = SIL_FORM_SQL;
            return SIL_OK;
        }
        tokenCount = 0;
        char token[kTokenSize];
        int32_t length = 0;
        int32_t status;
        while ((status = NextToken(text, &position, kTokenSize, token, &length)) == 0) {
            if (tokenCount == kMaxTokens) return SIL_TOO_MANY_TOKENS;
            tokens[tokenCount].assign(token, static_cast<size_t>(length));
            ++tokenCount;
        }
        if (status == 2) return SIL_TOO_LONG;
        if (count != nullptr) *count = tokenCount;
        if (tokenArray != nullptr) *tokenArray = tokens;
        if (form != nullptr) *form = tokenCount == 1 ? SIL_FORM_SINGLE : SIL_FORM_LIST;
        return SIL_OK;
    } catch (...) {
        return DBERR_NO_MEMORY;
    }
}

int32_t QDStringSIL::CheckSQL() {
    position = 0;
    return IsSql(text, *env_) ? 1 : 0;
}

int32_t QDStringSIL::FrontBlankOff() {
    SkipBlanks(text, &position);
    return position;
}

char QDStringSIL::GetChar() { return text[position]; }

int32_t QDStringSIL::GetString(char delimiter, int32_t maximum, char* output) {
    int32_t length = 0;
    return CopyUntil(text, &position, delimiter, maximum, output, &length);
}

int32_t QDStringSIL::GetToken(int32_t maximum, char* output) {
    int32_t length = 0;
    return NextToken(text, &position, maximum, output, &length);
}

int32_t QDStringSIL::RearBlankOff(char* string) {
    if (string == nullptr) return -1;
    return TrimRear(string, static_cast<int32_t>(std::strlen(string)));
}
