/*
 * Supplies, as SQLite callbacks, the SQL functions that translated Jet statements call, and the
 * like functions behind SQLite's LIKE operator. A callback reads its arguments through shared
 * helpers (IsNull, Text, Number, DateArg), works on std::string, double or int64_t, and sets one
 * result or error on the context. Dates travel as plain doubles, taken apart by CivilOfDays and
 * put together by DaysOfCivil. Scalar callbacks keep nothing between calls; aggregates keep their
 * state in SQLite's aggregate context. The tables kScalars and kAggregates tie names to callbacks:
 * RegisterJetFunctions walks them for a connection, and IsJetFunction looks names up in them.
 */
#include "engine/sqlite/jet_functions.h"

#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "engine/civil_dates.h"
#include "engine/engine.h"
#include "engine/sql/jet_dialect.h"
#include "engine/sqlite/sqlite_support.h"

namespace qdprojectdb::engine::sqlite {
namespace {

using Args = sqlite3_value**;

bool IsNull(sqlite3_value* value) { return sqlite3_value_type(value) == SQLITE_NULL; }

// The length is asked for after the text, since sqlite3_value_text may convert the value to UTF-8
// and sqlite3_value_bytes then counts that form. Taking the length this way keeps NUL bytes inside
// the text. A Null gives an empty string, so a caller that must tell the two apart asks IsNull
// first.
std::string Text(sqlite3_value* value) {
    const unsigned char* text = sqlite3_value_text(value);
    return text != nullptr ? std::string(reinterpret_cast<const char*>(text),
                                         static_cast<size_t>(sqlite3_value_bytes(value)))
                           : std::string();
}

// SQLITE_TRANSIENT makes SQLite take its own copy, as the strings given here are often locals that
// end with the callback. The size is checked before the cast because sqlite3_result_text takes an
// int.
void ResultText(sqlite3_context* context, const std::string& text) {
    if (text.size() > static_cast<size_t>(INT32_MAX)) return sqlite3_result_error_toobig(context);
    sqlite3_result_text(context, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

// Jet's "Type mismatch" and the like, naming the function.
void Fail(sqlite3_context* context, const char* what) { sqlite3_result_error(context, what, -1); }

// A number of the value: numbers as they are, text that reads wholly as a
// number, or as a date; false for anything else.
bool Number(sqlite3_value* value, double* number) {
    switch (sqlite3_value_type(value)) {
        case SQLITE_INTEGER:
        case SQLITE_FLOAT:
            *number = sqlite3_value_double(value);
            return true;
        case SQLITE_TEXT: {
            // Only trailing blanks need cutting here; strtod skips leading ones itself.
            std::string text = Text(value);
            while (!text.empty() && text.back() == ' ') text.pop_back();
            char* end = nullptr;
            const double parsed = std::strtod(text.c_str(), &end);
            // Empty text must be ruled out on its own: strtod stops at once and *end is the
            // closing NUL, so it would pass as 0. The number has to reach the end of the text, so
            // "12 apples" is not taken as 12.
            if (!text.empty() && end != nullptr && *end == '\0') {
                *number = parsed;
                return true;
            }
            // Text that is no plain number is tried as a date, the form of a Jet literal first.
            // This is how a function that wants a number also accepts the text of a date, as its
            // day number.
            return sql::ParseJetDate(text, number) || ParseDateText(text, number);
        }
        // A Null ends here too, so a callback that answers Null for Null has to test for it before
        // it calls Number.
        default:
            return false;
    }
}

// --- text, by characters of UTF-8 ---------------------------------------------

size_t CharLength(unsigned char lead) {
    // The length comes from the lead byte alone: 0xC3 gives 2, 0xE2 gives 3, 0xF0 gives 4. The
    // bytes that follow are not looked at, so the argument has to be the first byte of a
    // character.
    return lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
}

// The byte offsets of each character, and the size at the end.
std::vector<size_t> CharStarts(const std::string& text) {
    std::vector<size_t> starts;
    for (size_t at = 0; at < text.size();) {
        starts.push_back(at);
        at += CharLength(static_cast<unsigned char>(text[at]));
    }
    // With this extra entry, character i is the bytes from starts[i] up to starts[i + 1], and the
    // number of characters is starts.size() - 1. For "añb" the result is 0, 1, 3, 4; for an empty
    // text it is 0 alone.
    starts.push_back(text.size());
    return starts;
}

// chars characters of text from the character at index from.
std::string Chars(const std::string& text, int64_t from, int64_t count) {
    const std::vector<size_t> starts = CharStarts(text);
    const int64_t total = static_cast<int64_t>(starts.size()) - 1;
    // The index counts from 0. A negative one is moved to 0 without shortening count, and one at
    // or past the end gives an empty text, not an error.
    if (from < 0) from = 0;
    if (from >= total || count <= 0) return {};
    // Comparing count with total - from avoids the sum from + count, which could overflow: Mid and
    // Replace pass INT64_MAX / 2 to mean "up to the end", and a statement may give a larger count
    // itself.
    const int64_t to = count > total - from ? total : from + count;
    return text.substr(starts[static_cast<size_t>(from)],
                       starts[static_cast<size_t>(to)] - starts[static_cast<size_t>(from)]);
}

// ASCII and Latin-1 letters folded to upper case (Jet's text comparison is
// without regard to case).
std::string Fold(const std::string& text, bool upper) {
    // The result has as many bytes as the text given, and Find relies on that when it uses an
    // offset in the folded text for the original. With upper false the letters go to lower case
    // instead. Other characters stay as they are.
    std::string folded = text;
    for (size_t i = 0; i < folded.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(folded[i]);
        if (c < 0x80) {
            folded[i] = static_cast<char>(upper ? std::toupper(c) : std::tolower(c));
        } else if (c == 0xC3 && i + 1 < folded.size()) {
            unsigned char next = static_cast<unsigned char>(folded[i + 1]);
            // U+00E0 to U+00FE are the bytes 0xC3 0xA0 to 0xC3 0xBE, and their capitals lie 0x20
            // lower, so é (0xA9) becomes É (0x89). 0xB7 and 0x97 are the division and
            // multiplication signs, which sit in these ranges without being letters.
            if (upper && next >= 0xA0 && next <= 0xBE && next != 0xB7) next -= 0x20;
            if (!upper && next >= 0x80 && next <= 0x9E && next != 0x97) next += 0x20;
            // Moves i onto the second byte as well, so the loop goes on at the next character.
            folded[++i] = static_cast<char>(next);
        }
    }
    return folded;
}

void Len(sqlite3_context* context, int, Args args) {
    if (IsNull(args[0])) return sqlite3_result_null(context);
    sqlite3_result_int64(context, static_cast<int64_t>(CharStarts(Text(args[0])).size() - 1));
}

void Left(sqlite3_context* context, int, Args args) {
    if (IsNull(args[0])) return sqlite3_result_null(context);
    // A Null length reads as 0 from sqlite3_value_int64 and so gives an empty text.
    const int64_t count = sqlite3_value_int64(args[1]);
    if (count < 0) return Fail(context, "Left: the length is negative");
    ResultText(context, Chars(Text(args[0]), 0, count));
}

void Right(sqlite3_context* context, int, Args args) {
    if (IsNull(args[0])) return sqlite3_result_null(context);
    const int64_t count = sqlite3_value_int64(args[1]);
    if (count < 0) return Fail(context, "Right: the length is negative");
    const std::string text = Text(args[0]);
    const int64_t total = static_cast<int64_t>(CharStarts(text).size()) - 1;
    // For "hello" and 3 this takes the characters from index 2. A count at or above the length
    // starts at 0 and gives the whole text.
    ResultText(context, Chars(text, total > count ? total - count : 0, count));
}

void Mid(sqlite3_context* context, int count, Args args) {
    if (IsNull(args[0])) return sqlite3_result_null(context);
    const int64_t start = sqlite3_value_int64(args[1]);
    // Without a third argument the length is larger than a text can be, and Chars cuts it to what
    // is there. The start counts from 1, hence the start - 1 below.
    const int64_t length = count > 2 ? sqlite3_value_int64(args[2]) : INT64_MAX / 2;
    if (start < 1 || length < 0) return Fail(context, "Mid: the start or length is out of range");
    ResultText(context, Chars(Text(args[0]), start - 1, length));
}

template <bool kUpper>
void ChangeCase(sqlite3_context* context, int, Args args) {
    if (IsNull(args[0])) return sqlite3_result_null(context);
    ResultText(context, Fold(Text(args[0]), kUpper));
}

template <bool kLeft, bool kRight>
void TrimSpaces(sqlite3_context* context, int, Args args) {
    if (IsNull(args[0])) return sqlite3_result_null(context);
    std::string text = Text(args[0]);
    // Only the blank character is cut, not tabs or line ends. The second loop stops at from, so a
    // text of blanks alone ends as an empty one.
    size_t from = 0, to = text.size();
    if (kLeft) {
        while (from < to && text[from] == ' ') ++from;
    }
    if (kRight) {
        while (to > from && text[to - 1] == ' ') --to;
    }
    ResultText(context, text.substr(from, to - from));
}

// The byte offset of find in text at or after from, without regard to case
// unless binary; npos when it is not there.
size_t Find(const std::string& text, const std::string& find, size_t from, bool binary) {
    if (binary) return text.find(find, from);
    // The offset found in the folded text holds for the original because Fold keeps the byte
    // count. An empty find is found at from itself.
    return Fold(text, true).find(Fold(find, true), from);
}

// InStr([start,] text, find [, compare]): the character position, 0 when
// not found; compare 0 is binary, else without regard to case.
void InStr(sqlite3_context* context, int count, Args args) {
    // With three or more arguments the start comes first and the text is at place 1; with two the
    // text is at place 0 and the search begins at character 1.
    const int first = count >= 3 ? 1 : 0;
    int64_t start = count >= 3 ? sqlite3_value_int64(args[0]) : 1;
    if (count >= 3 && IsNull(args[0])) return sqlite3_result_null(context);
    if (IsNull(args[first]) || IsNull(args[first + 1])) return sqlite3_result_null(context);
    if (start < 1) return Fail(context, "InStr: the start is out of range");
    const bool binary = count == 4 && sqlite3_value_int64(args[3]) == 0;
    const std::string text = Text(args[first]);
    const std::vector<size_t> starts = CharStarts(text);
    // A start past the last character means "not found" and is no error. An empty text therefore
    // gives 0 whatever is looked for.
    if (start > static_cast<int64_t>(starts.size()) - 1) {
        return sqlite3_result_int64(context, 0);
    }
    const size_t at =
        Find(text, Text(args[first + 1]), starts[static_cast<size_t>(start - 1)], binary);
    if (at == std::string::npos) return sqlite3_result_int64(context, 0);
    // Turns the byte offset into a character position by counting the starts before it. For "b" in
    // "añb" the offset is 3, the starts 0 and 1 lie before it, and the position is 3.
    int64_t position = 1;
    for (size_t i = 0; i + 1 < starts.size() && starts[i] < at; ++i) ++position;
    sqlite3_result_int64(context, position);
}

// Replace(text, find, with [, start [, count [, compare]]]): the text from
// start on (as Jet gives it), count replacements at most (-1: all).
void Replace(sqlite3_context* context, int count, Args args) {
    for (int i = 0; i < count; ++i) {
        if (IsNull(args[i])) return sqlite3_result_null(context);
    }
    const int64_t start = count > 3 ? sqlite3_value_int64(args[3]) : 1;
    int64_t most = count > 4 ? sqlite3_value_int64(args[4]) : -1;
    // Without a compare argument Replace is binary, whereas InStr above then disregards case.
    const bool binary = count <= 5 || sqlite3_value_int64(args[5]) == 0;
    if (start < 1 || most < -1) return Fail(context, "Replace: the start or count is out of range");
    // The characters before start are missing from the result, not just skipped by the search:
    // Replace("abcabc", "b", "x", 4) gives "axc".
    const std::string text = Chars(Text(args[0]), start - 1, INT64_MAX / 2);
    const std::string find = Text(args[1]), with = Text(args[2]);
    // An empty find would match at once without moving at forward, and the loop below would not
    // end for a count of -1.
    if (find.empty()) return ResultText(context, text);
    // The -1 reads the limit without changing it. Testing against it before each append stops a
    // growing result before memory is spent on text that SQLite would refuse.
    const size_t limit = static_cast<size_t>(
        sqlite3_limit(sqlite3_context_db_handle(context), SQLITE_LIMIT_LENGTH, -1));
    std::string result;
    size_t at = 0;
    // most counts down to 0; -1 is left alone, so the loop then runs until nothing more is found.
    // The search resumes behind the match in the source, so inserted text is not searched again:
    // Replace("aaaa", "aa", "a") gives "aa".
    while (most != 0) {
        const size_t found = Find(text, find, at, binary);
        if (found == std::string::npos) break;
        if (result.size() + (found - at) + with.size() > limit) {
            return sqlite3_result_error_toobig(context);
        }
        result += text.substr(at, found - at) + with;
        at = found + find.size();
        if (most > 0) --most;
    }
    ResultText(context, result + text.substr(at));
}

void Space(sqlite3_context* context, int, Args args) {
    const int64_t count = sqlite3_value_int64(args[0]);
    // A Null count reads as 0 and gives an empty text. The upper bound is tested before the string
    // is built, so a huge count allocates nothing.
    if (count < 0 ||
        count > sqlite3_limit(sqlite3_context_db_handle(context), SQLITE_LIMIT_LENGTH, -1)) {
        return Fail(context, "Space: the length is out of range");
    }
    ResultText(context, std::string(static_cast<size_t>(count), ' '));
}

void String(sqlite3_context* context, int, Args args) {
    if (IsNull(args[0]) || IsNull(args[1])) return sqlite3_result_null(context);
    const int64_t count = sqlite3_value_int64(args[0]);
    // The unit is the first character of a text, possibly several bytes long, or the character of
    // a code, of which the low seven bits are used: 321 gives 65, the letter A.
    std::string unit;
    if (sqlite3_value_type(args[1]) == SQLITE_TEXT) {
        unit = Chars(Text(args[1]), 0, 1);
    } else {
        unit = std::string(1, static_cast<char>(sqlite3_value_int64(args[1]) & 0x7f));
    }
    const int64_t limit =
        sqlite3_limit(sqlite3_context_db_handle(context), SQLITE_LIMIT_LENGTH, -1);
    // An empty text leaves the unit empty, and that has to be tested before the division by its
    // size. Dividing the limit, instead of multiplying count by the size, cannot overflow.
    if (count < 0 || unit.empty() || count > limit / static_cast<int64_t>(unit.size())) {
        return Fail(context, "String: the length is out of range");
    }
    std::string result;
    for (int64_t i = 0; i < count; ++i) result += unit;
    ResultText(context, result);
}

// --- numbers ------------------------------------------------------------------

double Banker(double value, int digits = 0) {
    // Scaling makes the last wanted digit the unit; the number is rounded there and scaled back.
    // 2.5 gives 2, 3.5 gives 4, and 0.125 with two digits becomes 12.5, then 12, then 0.12.
    const double scale = std::pow(10.0, digits);
    const double scaled = value * scale;
    if (!std::isfinite(scaled)) return value;  // beyond the digits a double has
    double rounded = std::nearbyint(scaled);   // the default mode: halves to even
    // Only an exact half needs the even rule. Other values go to the nearest whole number through
    // std::round, which does not depend on the rounding mode.
    if (std::fabs(scaled - std::trunc(scaled)) != 0.5) rounded = std::round(scaled);
    return rounded / scale;
}

// The text of a number as Jet's CStr gives it: up to 15 significant digits.
std::string NumberText(double value) {
    // Whole numbers below 1e15 are written as integers; 1e15 itself takes the general form and
    // becomes 1E+15.
    if (value == std::trunc(value) && std::fabs(value) < 1e15) {
        return DecimalText(static_cast<long long>(value));
    }
    char text[40];
    // Fifteen digits hide the rounding error of binary fractions: the sum of 0.1 and 0.2 is
    // written 0.3.
    std::snprintf(text, sizeof text, "%.15G", value);
    std::string result = text;
    const size_t e = result.find('E');
    if (e != std::string::npos) {
        std::string mantissa = result.substr(0, e), exponent = result.substr(e + 1);
        if (mantissa.find('.') != std::string::npos) {
            while (mantissa.back() == '0') mantissa.pop_back();
            if (mantissa.back() == '.') mantissa.pop_back();
        }
        // The exponent is put back with its sign and at least two digits, so 0.00001 is written
        // 1E-05 also where the C library prints three exponent digits.
        const bool negative = exponent[0] == '-';
        exponent = exponent.substr(exponent[0] == '-' || exponent[0] == '+' ? 1 : 0);
        while (exponent.size() > 2 && exponent[0] == '0') exponent.erase(0, 1);
        result = mantissa + "E" + (negative ? "-" : "+") + exponent;
    }
    return result;
}

void ResultNumber(sqlite3_context* context, double value) {
    // Whole results go back as INTEGER, so Int(3.7) is 3 and not 3.0. The bound lies below 2^53,
    // up to which a double holds each whole number exactly; larger values stay REAL.
    if (value == std::trunc(value) && std::fabs(value) < 9e15) {
        sqlite3_result_int64(context, static_cast<int64_t>(value));
    } else {
        sqlite3_result_double(context, value);
    }
}

// Makes a callback of a plain function of a double: Null gives Null, and a value that Number
// cannot read is an error. The operation is a template argument because the function pointer in
// kScalars has no room for extra data.
template <double (*kOp)(double)>
void NumberFunction(sqlite3_context* context, int, Args args) {
    if (IsNull(args[0])) return sqlite3_result_null(context);
    double value = 0;
    if (!Number(args[0], &value)) return Fail(context, "Type mismatch: not a number");
    ResultNumber(context, kOp(value));
}

// Floor and Trunc differ below zero: jet_int gives -2 for -1.5, jet_fix gives -1.
double Floor(double value) { return std::floor(value); }
double Trunc(double value) { return std::trunc(value); }
double Sign(double value) { return value > 0 ? 1 : value < 0 ? -1 : 0; }
// Keeps four decimals: 1.23456 becomes 1.2346.
double Currency(double value) { return Banker(value, 4); }

void Round(sqlite3_context* context, int count, Args args) {
    if (IsNull(args[0])) return sqlite3_result_null(context);
    double value = 0;
    if (!Number(args[0], &value)) return Fail(context, "Type mismatch: not a number");
    const int64_t digits = count > 1 ? sqlite3_value_int64(args[1]) : 0;
    if (digits < 0 || digits > 15) return Fail(context, "Round: the digits are out of range");
    const double rounded = Banker(value, static_cast<int>(digits));
    // Without digits the result is an INTEGER where ResultNumber can make it one. With digits it
    // is REAL even when it is whole: Round(2.999, 2) is 3.0.
    if (digits == 0) return ResultNumber(context, rounded);
    sqlite3_result_double(context, rounded);
}

template <int64_t kLow, int64_t kHigh>
void WholeNumber(sqlite3_context* context, int, Args args) {
    if (IsNull(args[0])) return sqlite3_result_null(context);
    double value = 0;
    if (!Number(args[0], &value)) return Fail(context, "Type mismatch: not a number");
    // Rounding comes before the range test because it can carry a value over the edge. With 32767
    // as the highest, 32767.4 passes as 32767, while 32767.5 goes to the even 32768 and overflows.
    const double rounded = Banker(value);
    if (rounded < static_cast<double>(kLow) || rounded > static_cast<double>(kHigh)) {
        return Fail(context, "Overflow");
    }
    sqlite3_result_int64(context, static_cast<int64_t>(rounded));
}

void CDbl(sqlite3_context* context, int, Args args) {
    if (IsNull(args[0])) return sqlite3_result_null(context);
    double value = 0;
    if (!Number(args[0], &value)) return Fail(context, "Type mismatch: not a number");
    sqlite3_result_double(context, value);
}

// Jet's truth is -1, the engine's Yes/No fields hold 1: the engine's.
void CBool(sqlite3_context* context, int, Args args) {
    if (IsNull(args[0])) return sqlite3_result_null(context);
    double value = 0;
    if (sqlite3_value_type(args[0]) == SQLITE_TEXT) {
        // The words are compared first because Number would refuse them. Other text, such as "0"
        // or "-1", still goes on to Number.
        const std::string text = Fold(Text(args[0]), true);
        if (text == "TRUE" || text == "YES" || text == "ON") return sqlite3_result_int(context, 1);
        if (text == "FALSE" || text == "NO" || text == "OFF") return sqlite3_result_int(context, 0);
    }
    if (!Number(args[0], &value)) return Fail(context, "Type mismatch: not a truth value");
    sqlite3_result_int(context, value != 0 ? 1 : 0);
}

// Val: the number that the text begins with, blanks ignored; 0 for none.
void Val(sqlite3_context* context, int, Args args) {
    if (IsNull(args[0])) return sqlite3_result_null(context);
    // Only text is parsed; a number comes back unchanged and keeps its type.
    if (sqlite3_value_type(args[0]) != SQLITE_TEXT) {
        return sqlite3_result_value(context, args[0]);
    }
    std::string digits;
    // Blanks are dropped inside the number too, so "1 6 15" reads as 1615.
    for (char c : Text(args[0])) {
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r') digits += c;
    }
    // "&H" begins a hexadecimal number: "&HFF" gives 255.
    if (digits.size() > 2 && digits[0] == '&' && (digits[1] == 'H' || digits[1] == 'h')) {
        return sqlite3_result_int64(context, std::strtoll(digits.c_str() + 2, nullptr, 16));
    }
    // end moves to the end of the longest prefix that is a decimal number. The prefix is cut by
    // hand because strtod would also accept forms such as "inf" and "0x10"; cut this way, both
    // give 0.
    size_t end = 0;
    if (end < digits.size() && (digits[end] == '-' || digits[end] == '+')) ++end;
    while (end < digits.size() && std::isdigit(static_cast<unsigned char>(digits[end]))) ++end;
    if (end < digits.size() && digits[end] == '.') {
        ++end;
        while (end < digits.size() && std::isdigit(static_cast<unsigned char>(digits[end]))) ++end;
    }
    if (end < digits.size() && (digits[end] == 'e' || digits[end] == 'E')) {
        // The e belongs to the number only when a digit follows it, with or without a sign
        // between: "12e3" is 12000, "12e" is 12.
        size_t exponent = end + 1;
        if (exponent < digits.size() && (digits[exponent] == '-' || digits[exponent] == '+')) {
            ++exponent;
        }
        if (exponent < digits.size() &&
            std::isdigit(static_cast<unsigned char>(digits[exponent]))) {
            end = exponent;
            while (end < digits.size() && std::isdigit(static_cast<unsigned char>(digits[end])))
                ++end;
        }
    }
    ResultNumber(context, std::strtod(digits.substr(0, end).c_str(), nullptr));
}

// Turns a value into text for CStr, Concat, LIKE and a Format without a pattern. Integers do not
// go through NumberText, which takes a double and would lose digits of large ones. A Null comes
// out as empty text, and Concat depends on that for its one-sided Null.
std::string ValueText(sqlite3_value* value) {
    switch (sqlite3_value_type(value)) {
        case SQLITE_INTEGER:
            return DecimalText(sqlite3_value_int64(value));
        case SQLITE_FLOAT:
            return NumberText(sqlite3_value_double(value));
        default:
            return Text(value);
    }
}

void CStr(sqlite3_context* context, int, Args args) {
    if (IsNull(args[0])) return sqlite3_result_null(context);
    ResultText(context, ValueText(args[0]));
}

// Str: a number's text, with a blank where a positive number has no sign.
void Str(sqlite3_context* context, int, Args args) {
    if (IsNull(args[0])) return sqlite3_result_null(context);
    double value = 0;
    if (!Number(args[0], &value)) return Fail(context, "Type mismatch: not a number");
    // Zero gets the blank as well: 0 gives " 0", while -2 gives "-2".
    ResultText(context, (value >= 0 ? " " : "") + NumberText(value));
}

void Nz(sqlite3_context* context, int count, Args args) {
    // The value is passed through with its type. The replacement is not examined, so it may be
    // Null itself.
    if (!IsNull(args[0])) return sqlite3_result_value(context, args[0]);
    if (count > 1) return sqlite3_result_value(context, args[1]);
    sqlite3_result_text(context, "", 0, SQLITE_STATIC);  // as a query gives it
}

void IsNullFunction(sqlite3_context* context, int, Args args) {
    sqlite3_result_int(context, IsNull(args[0]) ? 1 : 0);
}

// a & b: text of both, a Null as empty text; Null when both are.
void Concat(sqlite3_context* context, int, Args args) {
    if (IsNull(args[0]) && IsNull(args[1])) return sqlite3_result_null(context);
    ResultText(context, ValueText(args[0]) + ValueText(args[1]));
}

// a \ b and a Mod b: both rounded to whole numbers first, as Jet does.
template <bool kDivide>
void WholeArithmetic(sqlite3_context* context, int, Args args) {
    if (IsNull(args[0]) || IsNull(args[1])) return sqlite3_result_null(context);
    double a = 0, b = 0;
    if (!Number(args[0], &a) || !Number(args[1], &b)) {
        return Fail(context, "Type mismatch: not a number");
    }
    a = Banker(a);
    b = Banker(b);
    if (b == 0) return Fail(context, "Division by zero");
    // 9e18 lies just under the int64_t limit of about 9.22e18; a larger value must not reach the
    // casts below.
    if (std::fabs(a) > 9e18 || std::fabs(b) > 9e18) return Fail(context, "Overflow");
    const int64_t x = static_cast<int64_t>(a), y = static_cast<int64_t>(b);
    if (y == -1) return sqlite3_result_int64(context, kDivide ? -x : 0);
    sqlite3_result_int64(context, kDivide ? x / y : x % y);
}

void Power(sqlite3_context* context, int, Args args) {
    if (IsNull(args[0]) || IsNull(args[1])) return sqlite3_result_null(context);
    double a = 0, b = 0;
    if (!Number(args[0], &a) || !Number(args[1], &b)) {
        return Fail(context, "Type mismatch: not a number");
    }
    const double result = std::pow(a, b);
    // pow gives infinity for 0 ^ -1 and NaN for (-8) ^ 0.5; both become an error here and do not
    // reach SQLite as values.
    if (!std::isfinite(result)) return Fail(context, "Invalid procedure call: ^");
    ResultNumber(context, result);
}

void Asc(sqlite3_context* context, int, Args args) {
    if (IsNull(args[0])) return sqlite3_result_null(context);
    const std::string text = Text(args[0]);
    if (text.empty()) return Fail(context, "Asc: the text is empty");
    sqlite3_result_int(context, static_cast<unsigned char>(text[0]));
}

void Chr(sqlite3_context* context, int, Args args) {
    const int64_t code = sqlite3_value_int64(args[0]);
    // Codes up to 127 are one byte in UTF-8. A higher byte standing alone would not be valid text.
    if (code < 0 || code > 127) return Fail(context, "Chr: the code is out of range");
    ResultText(context, std::string(1, static_cast<char>(code)));
}

// --- dates: days since 1899-12-30, the time as the fraction ------------------

struct Civil {
    // A day number taken apart by CivilOfDays. seconds runs from midnight, 0 to 86399, for days
    // before 1899-12-30 too.
    int64_t year, month, day;
    int64_t seconds;  // of the day
};

// The engine's day number of a civil date.
int64_t DayNumber(int64_t y, int64_t m, int64_t d) { return DaysFromCivil(y, m, d) + kDaysTo1970; }

Civil CivilOfDays(double days) {
    // Before the epoch the fraction still counts forward from midnight.
    double whole = std::trunc(days);
    double fraction = std::fabs(days - whole);
    // The time is taken to the nearest second, because a time such as 1/86400 has no exact double.
    // 0.25 gives 21600, six o'clock.
    int64_t seconds = static_cast<int64_t>(std::llround(fraction * 86400.0));
    if (seconds >= 86400) {
        seconds -= 86400;
        whole += days < 0 ? -1 : 1;
    }
    // From here the days are counted in years that begin on 1 March, which puts the leap day last.
    // Day 25569 gives z = 719468, era 4, doe 135080, yoe 369, doy 306 and mp 10. That is d = 1 and
    // m = 1, and since m <= 2 the year 369 + 1600 is raised to 1970.
    int64_t z = static_cast<int64_t>(whole) - 25569 + 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    const int64_t d = doy - (153 * mp + 2) / 5 + 1;
    const int64_t m = mp + (mp < 10 ? 3 : -9);
    return Civil{yoe + era * 400 + (m <= 2), m, d, seconds};
}

// Before 1899-12-30 the time of day moves the number away from zero: 06:00 on 1899-12-29 is -1 -
// 0.25 = -1.25, while 06:00 on 1899-12-31 is 1.25. fraction has to be at least 0 and below 1.
double DaysOfCivil(int64_t y, int64_t m, int64_t d, double fraction) {
    const double whole = static_cast<double>(DayNumber(y, m, d));
    return whole < 0 ? whole - fraction : whole + fraction;
}

// Engine days on a line that runs forward through the day also before
// 1899-12-30 (the engine keeps the time of a negative date positive).
double LinearDays(double days) {
    // -1.25, which is 06:00 on 1899-12-29, becomes -1 + 0.25 = -0.75, a quarter of a day later
    // than -1. Sums and differences of times need this form; EngineDays leads back from it.
    if (days >= 0) return days;
    const double whole = std::trunc(days);
    return whole + std::fabs(days - whole);
}

// Undoes LinearDays: floor finds the day and the time since its midnight is subtracted from it.
// -0.75 gives day -1 and fraction 0.25, so -1.25.
double EngineDays(double linear) {
    if (linear >= 0) return linear;
    const double whole = std::floor(linear);
    const double fraction = linear - whole;
    return fraction == 0 ? whole : whole - fraction;
}

// On false the error is already set, so the caller just returns. The bounds are exclusive and
// leave the whole days -657434 (0100-01-01) to 2958465 (9999-12-31). A Null would be an error
// here, so callers test for it before.
bool DateArg(sqlite3_context* context, sqlite3_value* value, double* days) {
    if (Number(value, days) && *days > -657435.0 && *days < 2958466.0) return true;
    Fail(context, "Type mismatch: not a date");
    return false;
}

void ResultDate(sqlite3_context* context, double days) {
    // Because the test asks whether the value is inside and negates that, NaN is refused too.
    if (!(days > -657435.0 && days < 2958466.0)) return Fail(context, "Overflow: not a date");
    sqlite3_result_double(context, days);
}

double NowDays() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    {
        // std::localtime hands out one buffer of the process.
        static std::mutex localtimeMutex;
        // The copy below is made while the lock is held, since the next call of std::localtime
        // overwrites the buffer.
        std::lock_guard<std::mutex> lock(localtimeMutex);
        const std::tm* converted = std::localtime(&now);
        if (converted != nullptr) local = *converted;
    }
    // std::tm counts years from 1900 and months from 0, hence the two additions.
    return DaysOfCivil(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                       (local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec) / 86400.0);
}

void Now(sqlite3_context* context, int, Args) { sqlite3_result_double(context, NowDays()); }
void Today(sqlite3_context* context, int, Args) {
    sqlite3_result_double(context, std::floor(NowDays()));
}
void TimeNow(sqlite3_context* context, int, Args) {
    const double now = NowDays();
    sqlite3_result_double(context, now - std::floor(now));
}

enum class Part { kYear, kMonth, kDay, kHour, kMinute, kSecond };

// One template serves the callbacks of Year, Month, Day, Hour, Minute and Second. The part is
// fixed at compile time, so each instance has the plain signature that kScalars needs.
template <Part kPart>
void DatePartOf(sqlite3_context* context, int, Args args) {
    if (IsNull(args[0])) return sqlite3_result_null(context);
    double days = 0;
    if (!DateArg(context, args[0], &days)) return;
    const Civil civil = CivilOfDays(days);
    int64_t part = 0;
    switch (kPart) {
        case Part::kYear:
            part = civil.year;
            break;
        case Part::kMonth:
            part = civil.month;
            break;
        case Part::kDay:
            part = civil.day;
            break;
        case Part::kHour:
            part = civil.seconds / 3600;
            break;
        case Part::kMinute:
            part = civil.seconds / 60 % 60;
            break;
        case Part::kSecond:
            part = civil.seconds % 60;
            break;
    }
    sqlite3_result_int64(context, part);
}

// 1 for the first day of the week (Sunday unless firstDay says another).
int64_t WeekdayOf(double days, int64_t firstDay) {
    // trunc finds the calendar day on both sides of zero, since the engine's fraction points away
    // from zero.
    const int64_t whole = static_cast<int64_t>(std::trunc(days));
    // The added 7 and the second % 7 are there for days before 1, where C++ gives a negative
    // remainder. Day 0 gives 6 + 1 = 7, a Saturday.
    const int64_t sunday1 = ((whole - 1) % 7 + 7) % 7 + 1;  // 1899-12-31 was a Sunday
    // Shifts the count to the chosen first day. With firstDay 2, Monday, a Sunday gives (1 - 2 +
    // 7) % 7 + 1 = 7.
    return (sunday1 - firstDay + 7) % 7 + 1;
}

// Reads the optional argument at place at; a missing one and a Null stand for Sunday, just as 0
// does. On success the value lies in 1 to 7, which WeekdayOf builds on. On false the error is
// already set.
bool FirstDay(sqlite3_context* context, int count, Args args, int at, int64_t* firstDay) {
    *firstDay = count > at && !IsNull(args[at]) ? sqlite3_value_int64(args[at]) : 1;
    if (*firstDay == 0) *firstDay = 1;  // the system's: Sunday here
    if (*firstDay < 1 || *firstDay > 7) {
        Fail(context, "Invalid procedure call: the first day of the week");
        return false;
    }
    return true;
}

void Weekday(sqlite3_context* context, int count, Args args) {
    if (IsNull(args[0])) return sqlite3_result_null(context);
    double days = 0;
    int64_t firstDay = 1;
    if (!DateArg(context, args[0], &days) || !FirstDay(context, count, args, 1, &firstDay)) return;
    sqlite3_result_int64(context, WeekdayOf(days, firstDay));
}

// The interval of DateAdd, DateDiff and DatePart ("yyyy", "q", "m", "y",
// "d", "w", "ww", "h", "n", "s"); empty when it is none of them.
std::string Interval(sqlite3_context* context, sqlite3_value* value) {
    // The callers compare with lower-case names, so the folded text is what they get and "YYYY"
    // works as well. When the result is empty the error has been set here, and they only return.
    const std::string interval = Fold(Text(value), false);
    for (const char* known : {"yyyy", "q", "m", "y", "d", "w", "ww", "h", "n", "s"}) {
        if (interval == known) return interval;
    }
    Fail(context,
         "Invalid procedure call: the interval is none of yyyy, q, m, y, d, w, ww, h, n, s");
    return {};
}

// Counts months in one running number with January as 0 and splits it again, keeping the time of
// day. For 2023-01-31 plus 1 month the number is 2023 * 12 + 0 + 1 = 24277, which is month 2 of
// 2023, and day 31 is cut to 28.
double AddMonths(double days, int64_t months) {
    const Civil civil = CivilOfDays(days);
    int64_t total = civil.year * 12 + (civil.month - 1) + months;
    const int64_t year = total / 12, month = total % 12 + 1;
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    const int64_t last = kDays[month - 1] + (month == 2 && leap ? 1 : 0);
    return DaysOfCivil(year, month, civil.day < last ? civil.day : last, civil.seconds / 86400.0);
}

void DateAdd(sqlite3_context* context, int, Args args) {
    if (IsNull(args[0]) || IsNull(args[1]) || IsNull(args[2])) {
        return sqlite3_result_null(context);
    }
    const std::string interval = Interval(context, args[0]);
    double number = 0, days = 0;
    if (interval.empty()) return;
    if (!Number(args[1], &number)) return Fail(context, "Type mismatch: not a number");
    if (!DateArg(context, args[2], &days)) return;
    if (std::fabs(number) > 1e8) return Fail(context, "Overflow: not a date");
    // A fraction of an interval is dropped toward zero: 1.9 adds 1.
    const int64_t n = static_cast<int64_t>(std::trunc(number));
    // Years, quarters and months vary in length and so go through the calendar. The other
    // intervals have a fixed length in days and share the step below, which stays 1 for "d", "y"
    // and "w".
    if (interval == "yyyy") return ResultDate(context, AddMonths(days, n * 12));
    if (interval == "q") return ResultDate(context, AddMonths(days, n * 3));
    if (interval == "m") return ResultDate(context, AddMonths(days, n));
    double step = 1;
    if (interval == "ww") step = 7;
    if (interval == "h") step = 1.0 / 24;
    if (interval == "n") step = 1.0 / 1440;
    if (interval == "s") step = 1.0 / 86400;
    // The sum is made in the linear form, for otherwise hours added before 1899-12-30 would run
    // backwards. Six hours on -1.25 are -0.75 + 0.25 = -0.5, which EngineDays makes -1.5, noon of
    // the same day.
    ResultDate(context, EngineDays(LinearDays(days) + static_cast<double>(n) * step));
}

// DateDiff counts the boundaries of the interval between the two dates.
void DateDiff(sqlite3_context* context, int count, Args args) {
    if (IsNull(args[0]) || IsNull(args[1]) || IsNull(args[2])) {
        return sqlite3_result_null(context);
    }
    const std::string interval = Interval(context, args[0]);
    double from = 0, to = 0;
    int64_t firstDay = 1;
    if (interval.empty() || !DateArg(context, args[1], &from) || !DateArg(context, args[2], &to) ||
        !FirstDay(context, count, args, 3, &firstDay)) {
        return;
    }
    const Civil a = CivilOfDays(from), b = CivilOfDays(to);
    const double la = LinearDays(from), lb = LinearDays(to);
    int64_t result = 0;
    if (interval == "yyyy") {
        // Only the year numbers count, so from 31 December to 1 January is 1. Quarters and months
        // are compared in the same way, as running numbers.
        result = b.year - a.year;
    } else if (interval == "q") {
        result = (b.year * 4 + (b.month - 1) / 3) - (a.year * 4 + (a.month - 1) / 3);
    } else if (interval == "m") {
        result = (b.year * 12 + b.month) - (a.year * 12 + a.month);
    } else if (interval == "d" || interval == "y") {
        // In the linear form floor gives the calendar day before and after day 0 alike, so the
        // times of day do not matter.
        result = static_cast<int64_t>(std::floor(lb) - std::floor(la));
    } else if (interval == "w") {
        // Unlike "ww", this counts full spans of seven days and not the starts of weeks. The
        // division cuts toward zero, so six days give 0 in either direction.
        result = static_cast<int64_t>(std::floor(lb) - std::floor(la)) / 7;
    } else if (interval == "ww") {
        // Takes a day back to the first day of its week. From day 0, a Saturday, to day 1, a
        // Sunday, with weeks from Sunday, the starts are -6 and 1; they lie 7 days apart and the
        // result is 1.
        const auto weekStart = [firstDay](double linear) {
            const int64_t day = static_cast<int64_t>(std::floor(linear));
            return day - (WeekdayOf(static_cast<double>(day), firstDay) - 1);
        };
        result = (weekStart(lb) - weekStart(la)) / 7;
    } else {
        const double per = interval == "h" ? 24 : interval == "n" ? 1440 : 86400;
        const auto units = [per](double linear) {
            // The small addition is for a product that comes out a hair under a whole number, as a
            // full hour kept as a fraction of a day can; without it floor would drop a whole unit.
            return static_cast<int64_t>(std::floor(linear * per + 1e-7));
        };
        result = units(lb) - units(la);
    }
    sqlite3_result_int64(context, result);
}

void DatePart(sqlite3_context* context, int count, Args args) {
    if (IsNull(args[0]) || IsNull(args[1])) return sqlite3_result_null(context);
    const std::string interval = Interval(context, args[0]);
    double days = 0;
    int64_t firstDay = 1;
    if (interval.empty() || !DateArg(context, args[1], &days) ||
        !FirstDay(context, count, args, 2, &firstDay)) {
        return;
    }
    const Civil civil = CivilOfDays(days);
    const double dayOfYear = static_cast<double>(DayNumber(civil.year, civil.month, civil.day) -
                                                 DayNumber(civil.year, 1, 1) + 1);
    int64_t result = 0;
    // Interval lets through one of these names and no other text, so a single line below sets the
    // result.
    if (interval == "yyyy") result = civil.year;
    if (interval == "q") result = (civil.month - 1) / 3 + 1;
    if (interval == "m") result = civil.month;
    if (interval == "y") result = static_cast<int64_t>(dayOfYear);
    if (interval == "d") result = civil.day;
    if (interval == "w") result = WeekdayOf(days, firstDay);
    if (interval == "ww") {
        const double jan1 = static_cast<double>(DayNumber(civil.year, 1, 1));
        // Week 1 is the week that holds 1 January, however short it is. When that day is the
        // seventh of its week it gives (1 - 1 + 7 - 1) / 7 + 1 = 1, and 2 January gives (2 - 1 + 7
        // - 1) / 7 + 1 = 2.
        result = (static_cast<int64_t>(dayOfYear) - 1 + WeekdayOf(jan1, firstDay) - 1) / 7 + 1;
    }
    if (interval == "h") result = civil.seconds / 3600;
    if (interval == "n") result = civil.seconds / 60 % 60;
    if (interval == "s") result = civil.seconds % 60;
    sqlite3_result_int64(context, result);
}

void DateSerial(sqlite3_context* context, int, Args args) {
    for (int i = 0; i < 3; ++i) {
        if (IsNull(args[i])) return sqlite3_result_null(context);
    }
    int64_t year = sqlite3_value_int64(args[0]);
    const int64_t month = sqlite3_value_int64(args[1]), day = sqlite3_value_int64(args[2]);
    // Short years are completed: 0 to 29 become 2000 to 2029, and 30 to 99 become 1930 to 1999. A
    // year changed by the first line is past the range of the second.
    if (year >= 0 && year < 30) year += 2000;
    if (year >= 30 && year < 100) year += 1900;
    // The bounds on month and day are wide because values outside the calendar are allowed and
    // carried over below. They keep the arithmetic small; whether the day reached is a valid date
    // is left to ResultDate.
    if (std::llabs(month) > 120000 || std::llabs(day) > 4000000 || year < 0 || year > 10000) {
        return Fail(context, "Overflow: not a date");
    }
    const int64_t total = year * 12 + (month - 1);
    // Rounds down for a negative total too, so that m stays in 1 to 12. Month 0 of 2024 gives the
    // total 24287, hence y = 2023 and m = 12.
    const int64_t y = total >= 0 ? total / 12 : (total - 11) / 12;
    const int64_t m = total - y * 12 + 1;
    // The day is counted on from the first of the month, so day 0 is the last day of the month
    // before: 2024, 3, 0 gives 29 February 2024.
    ResultDate(context, static_cast<double>(DayNumber(y, m, 1) + day - 1));
}

void TimeSerial(sqlite3_context* context, int, Args args) {
    for (int i = 0; i < 3; ++i) {
        if (IsNull(args[i])) return sqlite3_result_null(context);
    }
    const int64_t h = sqlite3_value_int64(args[0]), m = sqlite3_value_int64(args[1]),
                  s = sqlite3_value_int64(args[2]);
    if (std::llabs(h) > 1000000 || std::llabs(m) > 60000000 || std::llabs(s) > 2000000000) {
        return Fail(context, "Overflow: not a time");
    }
    // Only the sum of the seconds matters, so a part may exceed its usual range: 0, 90, 0 is 5400
    // / 86400 = 0.0625, half past one. A negative sum falls on a day before 1899-12-30, and
    // EngineDays puts it in the engine's form.
    ResultDate(context, EngineDays(static_cast<double>(h * 3600 + m * 60 + s) / 86400.0));
}

void CDate(sqlite3_context* context, int, Args args) {
    if (IsNull(args[0])) return sqlite3_result_null(context);
    double days = 0;
    // The result is the day number as a REAL, also when the argument was text. If DateArg fails it
    // has already set the error.
    if (DateArg(context, args[0], &days)) sqlite3_result_double(context, days);
}

// --- Format -------------------------------------------------------------------

const char* const kMonths[] = {"January",   "February", "March",    "April",
                               "May",       "June",     "July",     "August",
                               "September", "October",  "November", "December"};
// Sunday has to stand first, because the index is WeekdayOf(days, 1) - 1.
const char* const kDays[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                             "Thursday", "Friday", "Saturday"};

// Pads to two digits, 5 to "05", and does not shorten a longer number.
std::string Two(int64_t value) {
    char text[24];
    std::snprintf(text, sizeof text, "%02lld", static_cast<long long>(value));
    return text;
}

// A date by a pattern of d, dd, ddd, dddd, m, mm, mmm, mmmm, yy, yyyy, h,
// hh, n, nn, s, ss and AM/PM; "m" after h is minutes, as Jet reads it.
std::string FormatDate(double days, const std::string& pattern) {
    const Civil c = CivilOfDays(days);
    const int64_t hour = c.seconds / 3600, minute = c.seconds / 60 % 60, second = c.seconds % 60;
    // The hours usually stand before the AM/PM mark, so its presence has to be known before the
    // pattern is walked.
    const bool twelve = Fold(pattern, true).find("AM/PM") != std::string::npos;
    std::string out;
    // Set by an h and consulted by the next m: in "m/d/yyyy h:mm" the first m is the month and the
    // second the minutes. Colons, blanks, n, s, AM/PM and quoted or escaped text leave it as it
    // is; d, m, y and other characters clear it.
    bool afterHour = false;
    for (size_t i = 0; i < pattern.size();) {
        const char ch = static_cast<char>(std::tolower(static_cast<unsigned char>(pattern[i])));
        // The length of a run of one letter, in either case, selects the form: for a 5th of March,
        // "d" gives 5, "dd" gives 05, "m" gives 3 and "mmm" gives Mar.
        size_t run = 1;
        while (i + run < pattern.size() &&
               std::tolower(static_cast<unsigned char>(pattern[i + run])) == ch) {
            ++run;
        }
        // This has to be tested before the switch, which would copy the A and read the M as a
        // month. The case of the first letter in the pattern decides the case of the output.
        if (Fold(pattern.substr(i, 5), true) == "AM/PM") {
            out += hour < 12 ? (std::isupper(static_cast<unsigned char>(pattern[i])) ? "AM" : "am")
                             : (std::isupper(static_cast<unsigned char>(pattern[i])) ? "PM" : "pm");
            i += 5;
            continue;
        }
        // Quoted text is copied without its quotes. If the closing quote is absent, everything up
        // to the end of the pattern is copied.
        if (pattern[i] == '"') {
            const size_t end = pattern.find('"', i + 1);
            out +=
                pattern.substr(i + 1, end == std::string::npos ? std::string::npos : end - i - 1);
            i = end == std::string::npos ? pattern.size() : end + 1;
            continue;
        }
        // The character after a backslash is copied and not read as a code. A backslash at the
        // very end falls to the default case and is printed itself.
        if (pattern[i] == '\\' && i + 1 < pattern.size()) {
            out += pattern[i + 1];
            i += 2;
            continue;
        }
        switch (ch) {
            case 'd':
                out += run == 1   ? DecimalText(c.day)
                       : run == 2 ? Two(c.day)
                       : run == 3 ? std::string(kDays[WeekdayOf(days, 1) - 1]).substr(0, 3)
                                  : std::string(kDays[WeekdayOf(days, 1) - 1]);
                afterHour = false;
                break;
            case 'm':
                // Three or more letters mean the month's name even right after an hour.
                if (afterHour && run <= 2) {
                    out += run == 1 ? DecimalText(minute) : Two(minute);
                } else {
                    out += run == 1   ? DecimalText(c.month)
                           : run == 2 ? Two(c.month)
                           : run == 3 ? std::string(kMonths[c.month - 1]).substr(0, 3)
                                      : std::string(kMonths[c.month - 1]);
                }
                afterHour = false;
                break;
            case 'y':
                out += run <= 2 ? Two(c.year % 100) : DecimalText(c.year);
                afterHour = false;
                break;
            case 'h': {
                // On the twelve-hour clock the hours 0 and 12 both show as 12, and 15 shows as 3.
                const int64_t shown = twelve ? (hour % 12 == 0 ? 12 : hour % 12) : hour;
                out += run == 1 ? DecimalText(shown) : Two(shown);
                afterHour = true;
                break;
            }
            case 'n':
                out += run == 1 ? DecimalText(minute) : Two(minute);
                break;
            case 's':
                out += run == 1 ? DecimalText(second) : Two(second);
                break;
            default:
                out += pattern.substr(i, run);
                if (ch != ':' && ch != ' ') afterHour = false;
        }
        i += run;
    }
    return out;
}

// Whole digits of a non-negative number with a thousands comma when asked.
std::string Grouped(const std::string& digits, bool group) {
    if (!group) return digits;
    std::string out;
    for (size_t i = 0; i < digits.size(); ++i) {
        // A comma goes where the number of digits still to come is a multiple of three: in
        // "1234567" before the 2 and before the 5.
        if (i != 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

// A number by a pattern of 0, #, a '.', a ',' and a '%'; literal text as
// it stands around them.
std::string FormatNumber(double value, const std::string& pattern) {
    // The pattern falls into the text before the first digit mark, the body, and the text after
    // the last one; without a digit mark no number is shown. 1234.5 by "$#,##0.00" has the body
    // "#,##0.00", is printed as 1234.50, grouped to 1,234.50, and comes out as $1,234.50.
    const size_t first = pattern.find_first_of("0#");
    if (first == std::string::npos) return pattern;
    const size_t last = pattern.find_last_of("0#");
    const std::string body = pattern.substr(first, last - first + 1);
    const bool percent = pattern.find('%') != std::string::npos;
    // The percent sign only scales the value here; it is printed with the text around the body.
    // 0.256 by "0.00%" gives 25.60%.
    if (percent) value *= 100;
    const size_t point = body.find('.');
    const std::string whole = body.substr(0, point);
    const std::string decimals = point == std::string::npos ? "" : body.substr(point + 1);
    const int places = static_cast<int>(decimals.size() < 30 ? decimals.size() : 30);
    int minWhole = 0;
    // Each 0 before the point asks for a digit, so "000" shows 7 as 007.
    for (char c : whole) minWhole += c == '0';
    std::vector<char> text(static_cast<size_t>(places) + 320);  // 1e308 has 309 digits
    // The sign is taken off here and put back at the end, so that padding and grouping see digits
    // alone.
    std::snprintf(text.data(), text.size(), "%.*f", places, Banker(std::fabs(value), places));
    std::string digits = text.data();
    std::string intPart = digits.substr(0, digits.find('.'));
    std::string fracPart = places > 0 ? digits.substr(digits.find('.') + 1) : "";
    // Going from the right, a # gives up its digit when that is a zero, until a 0 in the pattern
    // or another digit stops it. 1.5 by "0.0##" is printed as 1.500 and cut to 1.5.
    for (int i = places - 1; i >= 0 && decimals[static_cast<size_t>(i)] == '#' &&
                             !fracPart.empty() && fracPart.back() == '0';
         --i) {
        fracPart.pop_back();
    }
    // When no 0 stands before the point, a lone zero there is not shown: 0.5 by "#.00" gives .50.
    if (intPart == "0" && minWhole == 0) intPart.clear();
    while (static_cast<int>(intPart.size()) < minWhole) intPart = "0" + intPart;
    std::string number = Grouped(intPart, whole.find(',') != std::string::npos);
    // The point stays even when all decimals were dropped: 2 by "0.##" gives "2.".
    if (point != std::string::npos) number += "." + fracPart;
    // The minus sign depends on the digits that are left, so -0.001 by "0.00" gives 0.00 and not
    // -0.00.
    const bool negative = value < 0 && (intPart.find_first_not_of('0') != std::string::npos ||
                                        fracPart.find_first_not_of('0') != std::string::npos);
    return pattern.substr(0, first) + (negative ? "-" : "") + number + pattern.substr(last + 1);
}

void Format(sqlite3_context* context, int count, Args args) {
    if (IsNull(args[0])) return sqlite3_result_null(context);
    // A missing, Null or empty format gives the same text as CStr.
    if (count < 2 || IsNull(args[1]) || Text(args[1]).empty()) {
        return ResultText(context, ValueText(args[0]));
    }
    const std::string format = Text(args[1]);
    const std::string named = Fold(format, false);
    double value = 0;
    // Text that reads neither as a number nor as a date comes back unchanged, whatever the format
    // says.
    if (!Number(args[0], &value)) return ResultText(context, Text(args[0]));
    struct Named {
        const char* name;
        const char* pattern;
        bool date;
    };
    // The flag date selects FormatDate or FormatNumber for the pattern. Names have to be looked up
    // before the format is read as a pattern, because the letters d, n and s in "standard" would
    // otherwise be taken for parts of a date.
    static const Named kNamed[] = {
        {"long date", "dddd, mmmm d, yyyy", true},
        {"medium date", "dd-mmm-yy", true},
        {"short date", "m/d/yyyy", true},
        {"long time", "h:nn:ss AM/PM", true},
        {"medium time", "hh:nn AM/PM", true},
        {"short time", "hh:nn", true},
        {"fixed", "0.00", false},
        {"standard", "#,##0.00", false},
        {"percent", "0.00%", false},
        {"currency", "$#,##0.00", false},
    };
    for (const Named& known : kNamed) {
        if (named == known.name) {
            return ResultText(context, known.date ? FormatDate(value, known.pattern)
                                                  : FormatNumber(value, known.pattern));
        }
    }
    if (named == "general date") {
        const Civil c = CivilOfDays(value);
        std::string text;
        // The date is left out only on day 0 with a time, and the time only at midnight: 0.5 gives
        // 12:00:00 PM alone, and 0 gives 12/30/1899.
        if (std::trunc(value) != 0 || c.seconds == 0) text = FormatDate(value, "m/d/yyyy");
        if (c.seconds != 0) text += (text.empty() ? "" : " ") + FormatDate(value, "h:nn:ss AM/PM");
        return ResultText(context, text);
    }
    if (named == "general number") return ResultText(context, NumberText(value));
    if (named == "scientific") {
        char text[40];
        std::snprintf(text, sizeof text, "%.2E", value);
        return ResultText(context, text);
    }
    if (named == "yes/no" || named == "true/false" || named == "on/off") {
        const char* const words[][2] = {{"No", "Yes"}, {"False", "True"}, {"Off", "On"}};
        const int which = named == "yes/no" ? 0 : named == "true/false" ? 1 : 2;
        // Each number other than 0 picks the second word, -1 as well as 1.
        return ResultText(context, words[which][value != 0 ? 1 : 0]);
    }
    // A 0 or # makes it a number pattern; a format with neither is read as a date pattern, so 1.5
    // by "yyyy" gives 1899.
    if (format.find_first_of("0#") != std::string::npos) {
        return ResultText(context, FormatNumber(value, format));
    }
    ResultText(context, FormatDate(value, format));
}

// --- LIKE ---------------------------------------------------------------------

// Jet's wildcards: * any run, ? one character, # one digit, [a-z] [!a] one
// of a set or none of it; without regard to case. Iterative, with the
// position of the last * to go back to.
bool JetMatch(const std::string& text, const std::string& pattern) {
    const std::string t = Fold(text, true), p = Fold(pattern, true);
    // ti and pi are byte offsets that move by whole characters. starP is the place of the last *
    // met, npos for none, and starT the text position where its run now ends. One pair is enough:
    // once a later * is reached, the run of an earlier one need not be tried again.
    size_t ti = 0, pi = 0, starP = std::string::npos, starT = 0;
    while (ti < t.size()) {
        bool matched = false;
        size_t nextP = pi;
        const size_t charLen = CharLength(static_cast<unsigned char>(t[ti]));
        if (pi < p.size()) {
            const char pc = p[pi];
            if (pc == '*') {
                // At first the * takes nothing. Matching goes on behind it, and a failure comes
                // back through starP.
                starP = pi++;
                starT = ti;
                continue;
            }
            if (pc == '?') {
                matched = true;
                nextP = pi + 1;
            } else if (pc == '#') {
                matched = std::isdigit(static_cast<unsigned char>(t[ti])) != 0;
                nextP = pi + 1;
            } else if (pc == '[') {
                // The search for the closing bracket starts right behind the opening one, so "[]"
                // is an empty set. Without a closing bracket the [ stands for itself.
                const size_t close = p.find(']', pi + 1);
                if (close != std::string::npos) {
                    size_t k = pi + 1;
                    // The ! negates only when a member follows it; "[!]" is the set that holds
                    // just "!".
                    const bool negate = k < close && p[k] == '!' && close > k + 1;
                    if (negate) ++k;
                    bool in = false;
                    const std::string ch = t.substr(ti, charLen);
                    while (k < close) {
                        const size_t len = CharLength(static_cast<unsigned char>(p[k]));
                        const std::string low = p.substr(k, len);
                        // A - makes a range only with a member on both sides; in "[a-]" it stands
                        // for itself. Comparing the bytes of UTF-8 orders characters by code
                        // point, and since both sides are folded, "[a-z]" has become "[A-Z]" here.
                        if (k + len + 1 < close && p[k + len] == '-') {
                            const size_t hlen =
                                CharLength(static_cast<unsigned char>(p[k + len + 1]));
                            const std::string high = p.substr(k + len + 1, hlen);
                            if (low <= ch && ch <= high) in = true;
                            k += len + 1 + hlen;
                        } else {
                            if (low == ch) in = true;
                            k += len;
                        }
                    }
                    matched = negate ? !in : in;
                    if (close == pi + 1) matched = false;  // [] matches nothing
                    nextP = close + 1;
                } else {
                    matched = t[ti] == '[';
                    nextP = pi + 1;
                }
            } else {
                const size_t len = CharLength(static_cast<unsigned char>(pc));
                matched = t.compare(ti, charLen, p, pi, len) == 0;
                nextP = pi + len;
            }
        }
        if (matched) {
            ti += charLen;
            pi = nextP;
        } else if (starP != std::string::npos) {
            // After a mismatch, or when the pattern ends before the text, the last * takes one
            // more character and matching restarts behind it. "abcb" against "*b" fails at a,
            // matches the first b but has text left, fails at c, and then the last b ends both.
            pi = starP + 1;
            starT += CharLength(static_cast<unsigned char>(t[starT]));
            ti = starT;
        } else {
            return false;
        }
    }
    while (pi < p.size() && p[pi] == '*') ++pi;
    // With the text used up, the pattern has to be used up as well, apart from * at its end, which
    // may match nothing.
    return pi == p.size();
}

// A pattern longer than SQLite's bound of LIKE patterns is refused, as
// SQLite's own LIKE refuses it: matching takes time of text times pattern.
bool PatternTooLong(sqlite3_context* context, sqlite3_value* pattern) {
    if (sqlite3_value_bytes(pattern) <=
        sqlite3_limit(sqlite3_context_db_handle(context), SQLITE_LIMIT_LIKE_PATTERN_LENGTH, -1)) {
        return false;
    }
    Fail(context, "LIKE or GLOB pattern too complex");
    return true;
}

// like(pattern, text): X LIKE Y as SQLite calls it.
void Like(sqlite3_context* context, int, Args args) {
    if (IsNull(args[0]) || IsNull(args[1])) return sqlite3_result_null(context);
    if (PatternTooLong(context, args[0])) return;
    // SQLite gives the pattern first, while JetMatch takes the text first. Through ValueText
    // numbers are matched by their written form, so 12.5 is like "12*".
    sqlite3_result_int(context, JetMatch(ValueText(args[1]), ValueText(args[0])) ? 1 : 0);
}

// like(pattern, text, escape): SQLite's ESCAPE form keeps SQLite's
// wildcards % and _, the escape character taking the next one literally.
void LikeEscaped(sqlite3_context* context, int, Args args) {
    if (IsNull(args[0]) || IsNull(args[1]) || IsNull(args[2])) return sqlite3_result_null(context);
    if (PatternTooLong(context, args[0])) return;
    const std::string pattern = Text(args[0]), escape = Text(args[2]);
    // CharStarts has one entry more than there are characters, so 2 means a single character,
    // which may be several bytes long.
    if (CharStarts(escape).size() != 2) {
        return Fail(context, "ESCAPE expression must be a single character");
    }
    // The pattern is rewritten in Jet's wildcards, so that JetMatch serves this form too.
    // Characters that are special to Jet alone go into brackets and so stay literal: with a
    // backslash as escape, "50\%*" becomes "50%[*]".
    std::string jet;
    for (size_t i = 0; i < pattern.size(); ++i) {
        // The escape is tested before the wildcards, so that % or _ can itself be the escape
        // character. At the end of the pattern it has nothing to escape and is handled like any
        // other character below.
        if (pattern.compare(i, escape.size(), escape) == 0 && i + escape.size() < pattern.size()) {
            i += escape.size();
            const char next = pattern[i];
            jet += next == '*' || next == '?' || next == '#' || next == '['
                       ? std::string("[") + next + "]"
                       : std::string(1, next);
            continue;
        }
        const char c = pattern[i];
        jet += c == '%'                                       ? std::string("*")
               : c == '_'                                     ? std::string("?")
               : c == '*' || c == '?' || c == '#' || c == '[' ? std::string("[") + c + "]"
                                                              : std::string(1, c);
    }
    sqlite3_result_int(context, JetMatch(ValueText(args[1]), jet) ? 1 : 0);
}

// ALIKE's pattern: ANSI wildcards made Jet's.
// A pattern in Jet's wildcards for one in ANSI's (ALIKE).
std::string JetOfAnsi(std::string_view ansi) {
    std::string jet;
    for (char c : ansi) {
        // A bracketed character is a set of one to JetMatch, which keeps Jet's special characters
        // literal: "a%_#" becomes "a*?[#]".
        jet += c == '%'                                       ? std::string("*")
               : c == '_'                                     ? std::string("?")
               : c == '*' || c == '?' || c == '#' || c == '[' ? std::string("[") + c + "]"
                                                              : std::string(1, c);
    }
    return jet;
}

void AnsiPattern(sqlite3_context* context, int, Args args) {
    if (IsNull(args[0])) return sqlite3_result_null(context);
    ResultText(context, JetOfAnsi(ValueText(args[0])));
}

// The pattern a LIKE of SQL that is not Jet's otherwise takes from a value:
// written with SQLite's % and _ alone it is SQLite's, as a literal there is;
// anything else is Jet's.
void SqlitePattern(sqlite3_context* context, int, Args args) {
    if (IsNull(args[0])) return sqlite3_result_null(context);
    const std::string value = ValueText(args[0]);
    // Both conditions are needed. "a%" becomes "a*"; "100%*" holds a Jet wildcard, so it passes
    // unchanged and its % is a plain character; text without wildcards passes unchanged too.
    const bool ansi = value.find_first_of("%_") != std::string::npos &&
                      value.find_first_of("*?#[") == std::string::npos;
    ResultText(context, ansi ? JetOfAnsi(value) : value);
}

// --- aggregates -----------------------------------------------------------------

struct Kept {
    sqlite3_value* value;  // a copy, owned
};

template <bool kLast>
void KeepStep(sqlite3_context* context, int, Args args) {
    // SQLite creates this state zeroed at the first row of a group, so value is nullptr until a
    // row has been kept.
    auto* kept = static_cast<Kept*>(sqlite3_aggregate_context(context, sizeof(Kept)));
    if (kept == nullptr) return sqlite3_result_error_nomem(context);
    // First keeps the first row it is given, even a Null one: the copy of a Null is an object too,
    // not nullptr, so later rows do not replace it.
    if (kept->value != nullptr && !kLast) return;
    // Last lets go of the previous row's copy; on the first row this frees nullptr, which does
    // nothing. A copy is needed because the argument is only valid during this call.
    sqlite3_value_free(kept->value);
    kept->value = sqlite3_value_dup(args[0]);
    if (kept->value == nullptr && !IsNull(args[0])) sqlite3_result_error_nomem(context);
}

void KeepFinal(sqlite3_context* context) {
    // Size 0 asks for the state without creating it, so a group without rows gives nullptr here
    // and Null as the result. sqlite3_result_value makes its own copy, so the kept one can be
    // freed right after; SQLite releases the Kept itself but not what it points to.
    auto* kept = static_cast<Kept*>(sqlite3_aggregate_context(context, 0));
    if (kept == nullptr || kept->value == nullptr) return sqlite3_result_null(context);
    sqlite3_result_value(context, kept->value);
    sqlite3_value_free(kept->value);
    kept->value = nullptr;
}

// The running state of Var and StDev: how many numbers were seen, their mean, and the sum of their
// squared distances from it. SQLite's zeroed memory is the right start for all of them.
struct Spread {
    int64_t count;
    double mean, squares;  // Welford's running sums
};

void SpreadStep(sqlite3_context* context, int, Args args) {
    auto* spread = static_cast<Spread*>(sqlite3_aggregate_context(context, sizeof(Spread)));
    if (spread == nullptr) return sqlite3_result_error_nomem(context);
    double value = 0;
    // Nulls and values that do not read as numbers are passed over without an error and do not
    // count.
    if (IsNull(args[0]) || !Number(args[0], &value)) return;
    ++spread->count;
    // delta is taken from the old mean and the last factor from the new one, so these lines must
    // keep their order. For 2, 4, 6 the mean goes 2, 3, 4 and squares goes 0, 2, 8.
    const double delta = value - spread->mean;
    spread->mean += delta / static_cast<double>(spread->count);
    spread->squares += delta * (value - spread->mean);
}

// Var and StDev of a sample (kPopulation: of the whole); Null for too few.
template <bool kRoot, bool kPopulation>
void SpreadFinal(sqlite3_context* context) {
    auto* spread = static_cast<Spread*>(sqlite3_aggregate_context(context, 0));
    const int64_t least = kPopulation ? 1 : 2;
    // A sample needs two values because its divisor is count - 1. For 2, 4, 6 the sample variance
    // is 8 / 2 = 4 and its root 2, while the population's variance is 8 / 3.
    if (spread == nullptr || spread->count < least) return sqlite3_result_null(context);
    const double variance =
        spread->squares / static_cast<double>(spread->count - (kPopulation ? 0 : 1));
    sqlite3_result_double(context, kRoot ? std::sqrt(variance) : variance);
}

struct Scalar {
    const char* name;
    int args;  // -1: any of minArgs..maxArgs, registered one by one
    int minArgs, maxArgs;
    void (*function)(sqlite3_context*, int, sqlite3_value**);
    // False for the functions that read the clock. SQLite may compute a deterministic function
    // once for the same arguments and reuse the result, which would be wrong for those.
    bool deterministic;
};

// The two "like" entries take the place of SQLite's own functions, so the LIKE operator with and
// without ESCAPE runs through JetMatch. date_results.cc recognizes jet_now, jet_dateadd and the
// other functions that give dates by these names, so a rename has to be made there too.
constexpr Scalar kScalars[] = {
    {"jet_nz", -1, 1, 2, Nz, true},
    {"jet_isnull", 1, 1, 1, IsNullFunction, true},
    {"jet_len", 1, 1, 1, Len, true},
    {"jet_left", 2, 2, 2, Left, true},
    {"jet_right", 2, 2, 2, Right, true},
    {"jet_mid", -1, 2, 3, Mid, true},
    {"jet_ucase", 1, 1, 1, ChangeCase<true>, true},
    {"jet_lcase", 1, 1, 1, ChangeCase<false>, true},
    {"jet_trim", 1, 1, 1, TrimSpaces<true, true>, true},
    {"jet_ltrim", 1, 1, 1, TrimSpaces<true, false>, true},
    {"jet_rtrim", 1, 1, 1, TrimSpaces<false, true>, true},
    {"jet_instr", -1, 2, 4, InStr, true},
    {"jet_replace", -1, 3, 6, Replace, true},
    {"jet_space", 1, 1, 1, Space, true},
    {"jet_string", 2, 2, 2, String, true},
    {"jet_val", 1, 1, 1, Val, true},
    {"jet_str", 1, 1, 1, Str, true},
    {"jet_cstr", 1, 1, 1, CStr, true},
    {"jet_cint", 1, 1, 1, WholeNumber<-32768, 32767>, true},
    {"jet_clng", 1, 1, 1, WholeNumber<INT32_MIN, INT32_MAX>, true},
    {"jet_cdbl", 1, 1, 1, CDbl, true},
    {"jet_csng", 1, 1, 1, CDbl, true},
    {"jet_ccur", 1, 1, 1, NumberFunction<Currency>, true},
    {"jet_cdate", 1, 1, 1, CDate, true},
    {"jet_datevalue", 1, 1, 1, NumberFunction<Floor>, true},
    {"jet_timevalue", 1, 1, 1, CDate, true},
    {"jet_cbool", 1, 1, 1, CBool, true},
    {"jet_int", 1, 1, 1, NumberFunction<Floor>, true},
    {"jet_fix", 1, 1, 1, NumberFunction<Trunc>, true},
    {"jet_sgn", 1, 1, 1, NumberFunction<Sign>, true},
    {"jet_round", -1, 1, 2, Round, true},
    {"jet_now", 0, 0, 0, Now, false},
    {"jet_date", 0, 0, 0, Today, false},
    {"jet_time", 0, 0, 0, TimeNow, false},
    {"jet_year", 1, 1, 1, DatePartOf<Part::kYear>, true},
    {"jet_month", 1, 1, 1, DatePartOf<Part::kMonth>, true},
    {"jet_day", 1, 1, 1, DatePartOf<Part::kDay>, true},
    {"jet_hour", 1, 1, 1, DatePartOf<Part::kHour>, true},
    {"jet_minute", 1, 1, 1, DatePartOf<Part::kMinute>, true},
    {"jet_second", 1, 1, 1, DatePartOf<Part::kSecond>, true},
    {"jet_weekday", -1, 1, 2, Weekday, true},
    {"jet_dateadd", 3, 3, 3, DateAdd, true},
    {"jet_datediff", -1, 3, 4, DateDiff, true},
    {"jet_datepart", -1, 2, 3, DatePart, true},
    {"jet_dateserial", 3, 3, 3, DateSerial, true},
    {"jet_timeserial", 3, 3, 3, TimeSerial, true},
    {"jet_format", -1, 1, 2, Format, true},
    {"jet_asc", 1, 1, 1, Asc, true},
    {"jet_chr", 1, 1, 1, Chr, true},
    {"jet_concat", 2, 2, 2, Concat, true},
    {"jet_intdiv", 2, 2, 2, WholeArithmetic<true>, true},
    {"jet_mod", 2, 2, 2, WholeArithmetic<false>, true},
    {"jet_power", 2, 2, 2, Power, true},
    {"jet_ansi_pattern", 1, 1, 1, AnsiPattern, true},
    {"jet_sqlite_pattern", 1, 1, 1, SqlitePattern, true},
    {"like", 2, 2, 2, Like, true},
    {"like", 3, 3, 3, LikeEscaped, true},
};

// step runs for each row of a group and final once at its end. They share nothing but the
// aggregate context, so the two functions of an entry have to use the same struct for it.
struct Aggregate {
    const char* name;
    void (*step)(sqlite3_context*, int, sqlite3_value**);
    void (*final)(sqlite3_context*);
};

// Entries with the same step collect the same state and differ in how final reads it.
// date_results.cc knows jet_first and jet_last by name.
constexpr Aggregate kAggregates[] = {
    {"jet_first", KeepStep<false>, KeepFinal},
    {"jet_last", KeepStep<true>, KeepFinal},
    {"jet_stdev", SpreadStep, SpreadFinal<true, false>},
    {"jet_stdevp", SpreadStep, SpreadFinal<true, true>},
    {"jet_var", SpreadStep, SpreadFinal<false, false>},
    {"jet_varp", SpreadStep, SpreadFinal<false, true>},
};

}  // namespace

// Registers a scalar once for each argument count from minArgs to maxArgs, so SQLite itself
// refuses other counts and a callback may rely on count when it reads optional arguments. The
// first code that is not SQLITE_OK ends both loops and is the one passed to ThrowFrom.
void RegisterJetFunctions(sqlite3* db) {
    int code = SQLITE_OK;
    for (const Scalar& scalar : kScalars) {
        const int flags =
            SQLITE_UTF8 | SQLITE_INNOCUOUS | (scalar.deterministic ? SQLITE_DETERMINISTIC : 0);
        for (int count = scalar.minArgs; count <= scalar.maxArgs && code == SQLITE_OK; ++count) {
            code = sqlite3_create_function_v2(db, scalar.name, count, flags, nullptr,
                                              scalar.function, nullptr, nullptr, nullptr);
        }
    }
    for (const Aggregate& aggregate : kAggregates) {
        if (code != SQLITE_OK) break;
        code =
            sqlite3_create_function_v2(db, aggregate.name, 1, SQLITE_UTF8 | SQLITE_INNOCUOUS,
                                       nullptr, nullptr, aggregate.step, aggregate.final, nullptr);
    }
    if (code != SQLITE_OK) ThrowFrom(db, code, "cannot register the Jet functions");
}

// Compares without regard to case, as SQLite does with function names. Since both tables are
// searched whole, "like" counts as a Jet function here as well.
bool IsJetFunction(const char* name) {
    if (name == nullptr) return false;
    for (const Scalar& scalar : kScalars) {
        if (sqlite3_stricmp(name, scalar.name) == 0) return true;
    }
    for (const Aggregate& aggregate : kAggregates) {
        if (sqlite3_stricmp(name, aggregate.name) == 0) return true;
    }
    return false;
}

}  // namespace qdprojectdb::engine::sqlite
