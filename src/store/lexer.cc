// Placeholder data path lexer. Replaced by the real one.
#include "qdprojectdb/qdprojectdb.hpp"

QDStringSIL::QDStringSIL() : text{}, position(0), tokenCount(0) {}
QDStringSIL::QDStringSIL(const QDStringSIL& other) = default;
QDStringSIL& QDStringSIL::operator=(const QDStringSIL& other) = default;
QDStringSIL::~QDStringSIL() = default;
int32_t QDStringSIL::Create(const char*) { return SIL_OK; }
int32_t QDStringSIL::LexicalAnalyze(int32_t* form, int32_t* count, std::string** tokenArray) {
    if (form) *form = SIL_FORM_LIST;
    if (count) *count = 0;
    if (tokenArray) *tokenArray = tokens;
    return SIL_OK;
}
int32_t QDStringSIL::CheckSQL() { return 0; }
int32_t QDStringSIL::FrontBlankOff() { return position; }
char QDStringSIL::GetChar() { return text[position]; }
int32_t QDStringSIL::GetString(char, int32_t, char*) { return 1; }
int32_t QDStringSIL::GetToken(int32_t, char*) { return 1; }
int32_t QDStringSIL::RearBlankOff(char*) { return -1; }
