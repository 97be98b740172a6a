/*
 * Turns one SQL statement in Jet's dialect into text SQLite accepts, and reads Jet's date
 * notation. TranslateJetSql cuts the statement into a flat token list, and its passes then edit
 * that list in place: parameters, names and calls first, then DELETE and LIKE, then operators, TOP
 * and result names, before the tokens are joined again. A flag gathered over the whole statement
 * says whether it is plainly Jet's, which settles what "..." and LIKE patterns mean. Each token
 * keeps the host's own spelling beside its current text, so changed result columns can still be
 * named as written. The Translation also carries the declared parameter names, which BoundValues
 * needs to check and trim the host's values before the statement runs.
 */
#include "engine/sql/jet_dialect.h"

#include <cctype>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "engine/civil_dates.h"
#include "engine/engine.h"

namespace qdprojectdb::engine::sql {
namespace {

// Ends the translation by throwing, so callers go on as if the tested condition held; a refused
// statement yields no partial result.
[[noreturn]] void Refuse(const std::string& what) {
    throw EngineException(EngineException::kNoLibraryError, kEngineError, what);
}

// A pass may change a token's kind: a word that names a declared parameter becomes kParameter, and
// an operator turned into a call becomes the kComma between its arguments.
enum class Kind {
    kWord,        // a name or keyword, as written
    kIdentifier,  // a quoted name, text already in SQLite's double quotes
    kString,      // a '...' literal, text as SQLite takes it
    // Also a #...# date, which Tokenize has already turned into its count of days.
    kNumber,
    kParameter,  // ?, ?N, :name, @name, $name
    kOpen,       // "(" or a call's "name("
    kClose,
    kComma,
    kEnd,  // ;
    // Also whole fragments that a pass adds, such as a LIMIT or AS clause, and the empty token
    // that holds trailing blanks.
    kOperator,
};

// The passes edit text and leave the host's spelling in written, which NameTranslatedResults reads
// later. Clearing text takes a token out of the output without shifting the indexes that a pass
// still holds.
struct Token {
    Kind kind;
    std::string text;
    std::string lead;     // blanks and comments before it, kept as written
    std::string written;  // the text as the host wrote it; empty for one added
};

// Bytes from 0x80 up count as letters, so a UTF-8 name stays one word. The parameter is unsigned
// because std::isalpha is undefined for negative values.
bool IsWordStart(unsigned char c) { return std::isalpha(c) || c == '_' || c >= 0x80; }
bool IsWordChar(unsigned char c) { return std::isalnum(c) || c == '_' || c == '$' || c >= 0x80; }

std::string Upper(std::string_view text) {
    std::string upper(text);
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return upper;
}

// The word passed in must be upper case. A quoted name has another kind and never matches, so a
// field written [Top] is not taken for the keyword TOP.
bool IsWord(const Token& token, const char* word) {
    return token.kind == Kind::kWord && Upper(token.text) == word;
}

// An inner quote is doubled: a"b becomes "a""b". Code that later strips the outer quotes with
// substr leaves the doubling in, which is harmless where both sides of a comparison are stripped
// the same way.
std::string DoubleQuoted(std::string_view name) {
    std::string quoted = "\"";
    for (char c : name) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + "\"";
}

std::string SingleQuoted(std::string_view text) {
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("''") : std::string(1, c);
    return quoted + "'";
}

// Seventeen significant digits bring a double back exactly when the text is read again.
std::string NumberText(double value) {
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", value);
    std::string result = text;
    // Without a point or exponent SQLite would read an integer, and dividing by another integer
    // would drop the fraction. 36526 becomes "36526.0".
    if (result.find_first_of(".eE") == std::string::npos) result += ".0";
    return result;
}

// --- dates ---------------------------------------------------------------------

bool ValidDay(int y, int m, int d) {
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (y < 100 || y > 9999 || m < 1 || m > 12 || d < 1) return false;
    // 2000 is a leap year through the 400 rule, 1900 is not, so 1900-02-29 is refused.
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return d <= kDays[m - 1] + (m == 2 && leap ? 1 : 0);
}

// Reads up to maxDigits digits at text[*at]; false when there is none.
bool Digits(std::string_view text, size_t* at, int maxDigits, int* value) {
    int count = 0;
    *value = 0;
    // Stops at maxDigits even when more digits follow. The caller's test of the next character
    // then refuses the text: in "123/4/2024" the middle part is fine, but "1/234/2024" leaves '4'
    // where the separator must stand.
    while (*at < text.size() && std::isdigit(static_cast<unsigned char>(text[*at])) &&
           count < maxDigits) {
        *value = *value * 10 + (text[*at] - '0');
        ++*at;
        ++count;
    }
    return count > 0;
}

void SkipBlanks(std::string_view text, size_t* at) {
    while (*at < text.size() && text[*at] == ' ') ++*at;
}

// h:mm[:ss] [AM|PM] at text[*at], to the end of text.
bool ParseTime(std::string_view text, size_t at, double* fraction) {
    int h = 0, m = 0, s = 0;
    // At most two hour digits are read here, although ParseJetDate has looked at up to four.
    // "123:45" therefore stops at '3' instead of ':' and fails.
    if (!Digits(text, &at, 2, &h) || at >= text.size() || text[at] != ':') return false;
    ++at;
    if (!Digits(text, &at, 2, &m)) return false;
    if (at < text.size() && text[at] == ':') {
        ++at;
        if (!Digits(text, &at, 2, &s)) return false;
    }
    SkipBlanks(text, &at);
    // Whatever follows the time must be exactly AM or PM in any case, so stray text makes the
    // whole literal invalid.
    if (at < text.size()) {
        const std::string rest = Upper(text.substr(at));
        if (rest != "AM" && rest != "PM") return false;
        if (h < 1 || h > 12) return false;
        // The remainder handles noon and midnight: 12 AM gives 0, 12 PM gives 0 + 12 = 12, and 3
        // PM gives 15.
        h = h % 12 + (rest == "PM" ? 12 : 0);
    }
    if (h > 23 || m > 59 || s > 59) return false;
    *fraction = (h * 3600 + m * 60 + s) / 86400.0;
    return true;
}

}  // namespace

// Accepts y-m-d when the first part has four digits, otherwise m/d/y, with '/' or '-' in both
// forms, an optional time, or a time alone. The result is in days with the time as a fraction. On
// false, *days has not been written.
bool ParseJetDate(std::string_view text, double* days) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    size_t at = 0;
    int first = 0;
    if (!Digits(text, &at, 4, &first)) return false;
    // A colon after the first number means there is no date. The time is parsed again from the
    // start of the text and gives a value from 0 up to, but not including, 1.
    if (at < text.size() && text[at] == ':') return ParseTime(text, 0, days);
    if (at >= text.size() || (text[at] != '/' && text[at] != '-')) return false;
    // Kept so that the second separator must be the same: "1/2-2024" is refused.
    const char separator = text[at];
    // Four digits were read, so the year comes first. "2024/3/15" and "3/15/2024" give the same
    // day.
    const bool iso = at == 4;
    ++at;
    int second = 0, third = 0;
    if (!Digits(text, &at, 2, &second) || at >= text.size() || text[at] != separator) return false;
    ++at;
    // Remembers where the third number starts, because its digit count matters and not just its
    // value: "1/2/29" is 2029 and "1/2/30" is 1930, while "1/2/0029" stays year 29 and ValidDay
    // refuses it.
    const size_t thirdFrom = at;
    if (!Digits(text, &at, 4, &third)) return false;
    int y = iso ? first : third, m = iso ? second : first, d = iso ? third : second;
    if (!iso && at - thirdFrom == 2) y += y < 30 ? 2000 : 1900;  // as Jet reads two digits
    if (!ValidDay(y, m, d)) return false;
    double whole = static_cast<double>(DaysFromCivil(y, m, d) + kDaysTo1970);
    // Stays 0 for a date without a time. With one, the sign of whole decides how it is applied:
    // 1899-12-29 06:00 has whole -1 and fraction 0.25, which gives -1.25.
    double fraction = 0;
    if (at < text.size()) {
        // The ends were trimmed above, so a blank or T here must lead to a time; a date followed
        // by anything else is refused.
        if (text[at] != ' ' && text[at] != 'T') return false;
        ++at;
        SkipBlanks(text, &at);
        if (!ParseTime(text, at, &fraction)) return false;
    }
    // Before 1899-12-30 the time still counts forward from midnight.
    *days = whole < 0 ? whole - fraction : whole + fraction;
    return true;
}

namespace {

// --- tokens ----------------------------------------------------------------------

std::vector<Token> Tokenize(std::string_view sql, bool* jetMarked) {
    std::vector<Token> tokens;
    std::vector<size_t> begins;  // where each token begins in sql
    // Blanks and comments collect here until the next token takes them, which lets the output keep
    // the host's layout and comments.
    std::string lead;
    size_t at = 0, begin = 0;
    // Every token goes through here so that tokens and begins stay the same length; the loop sets
    // begin before it looks at each character.
    auto take = [&](Kind kind, std::string text) {
        tokens.push_back(Token{kind, std::move(text), std::move(lead), {}});
        begins.push_back(begin);
        lead.clear();
    };
    while (at < sql.size()) {
        begin = at;
        const unsigned char c = static_cast<unsigned char>(sql[at]);
        if (std::isspace(c)) {
            lead += sql[at++];
        } else if (c == '-' && at + 1 < sql.size() && sql[at + 1] == '-') {
            const size_t end = sql.find('\n', at);
            const size_t stop = end == std::string_view::npos ? sql.size() : end;
            lead += sql.substr(at, stop - at);
            at = stop;
        } else if (c == '/' && at + 1 < sql.size() && sql[at + 1] == '*') {
            const size_t end = sql.find("*/", at + 2);
            if (end == std::string_view::npos) Refuse("a comment /* is not closed");
            lead += sql.substr(at, end + 2 - at);
            at = end + 2;
        } else if (c == '\'' || c == '"' || c == '`') {
            std::string inner;
            size_t i = at + 1;
            // A doubled quote stands for one character of the content and does not close the text:
            // 'it''s' gives it's in inner, and SingleQuoted doubles the quote again.
            for (;; ++i) {
                if (i >= sql.size()) {
                    Refuse(std::string("a text or name begun with ") + static_cast<char>(c) +
                           " is not closed");
                }
                if (static_cast<unsigned char>(sql[i]) == c) {
                    if (i + 1 < sql.size() && static_cast<unsigned char>(sql[i + 1]) == c) {
                        inner += sql[i++];
                        continue;
                    }
                    break;
                }
                inner += sql[i];
            }
            at = i + 1;
            if (c == '\'') {
                // Quoted again from the unescaped content, so the token's text is a complete
                // literal that StringValue can undo.
                take(Kind::kString, SingleQuoted(inner));
            } else {
                // "..." is marked until the dialect is known (see below).
                take(c == '"' ? Kind::kString : Kind::kIdentifier,
                     c == '"' ? "\x01" + inner : DoubleQuoted(inner));
            }
        } else if (c == '[') {
            const size_t end = sql.find(']', at + 1);
            if (end == std::string_view::npos) Refuse("a name begun with [ is not closed");
            const std::string_view name = sql.substr(at + 1, end - at - 1);
            if (name.empty()) Refuse("a name in [] is empty");
            // Backticks give the same kind, but only the brackets count as a sign of Jet's
            // dialect.
            take(Kind::kIdentifier, DoubleQuoted(name));
            *jetMarked = true;
            at = end + 1;
        } else if (c == '#') {
            const size_t end = sql.find('#', at + 1);
            if (end == std::string_view::npos) Refuse("a date begun with # is not closed");
            double days = 0;
            const std::string_view text = sql.substr(at + 1, end - at - 1);
            // Parsed at once, so later passes see an ordinary number. Only the first 40 characters
            // of a bad date go into the message.
            if (!ParseJetDate(text, &days)) {
                Refuse("#" + std::string(text.substr(0, 40)) + "# is not a date");
            }
            take(Kind::kNumber, NumberText(days));
            *jetMarked = true;
            at = end + 1;
        } else if (std::isdigit(c) || (c == '.' && at + 1 < sql.size() &&
                                       std::isdigit(static_cast<unsigned char>(sql[at + 1])))) {
            // Takes letters along with digits so that 1e5 and 0x1F stay whole. A sign belongs to
            // the number only after an e or E, so 1e-5 is one token, while 0x1e-5 is 0x1e minus 5.
            size_t i = at;
            while (i < sql.size() &&
                   (std::isalnum(static_cast<unsigned char>(sql[i])) || sql[i] == '.' ||
                    ((sql[i] == '+' || sql[i] == '-') && (sql[i - 1] == 'e' || sql[i - 1] == 'E') &&
                     sql.substr(at, 2) != "0x"))) {
                ++i;
            }
            take(Kind::kNumber, std::string(sql.substr(at, i - at)));
            at = i;
        } else if (IsWordStart(c)) {
            size_t i = at;
            while (i < sql.size() && IsWordChar(static_cast<unsigned char>(sql[i]))) ++i;
            take(Kind::kWord, std::string(sql.substr(at, i - at)));
            at = i;
        } else if (c == '?' || ((c == ':' || c == '@' || c == '$') && at + 1 < sql.size() &&
                                IsWordStart(static_cast<unsigned char>(sql[at + 1])))) {
            // Reads the number of ?2 or the name of :name in the same way; a bare ? ends at once
            // and keeps the text "?", which TranslateJetSql later looks for.
            size_t i = at + 1;
            while (i < sql.size() && IsWordChar(static_cast<unsigned char>(sql[i]))) ++i;
            take(Kind::kParameter, std::string(sql.substr(at, i - at)));
            at = i;
        } else if (c == '(') {
            take(Kind::kOpen, "(");
            ++at;
        } else if (c == ')') {
            take(Kind::kClose, ")");
            ++at;
        } else if (c == ',') {
            take(Kind::kComma, ",");
            ++at;
        } else if (c == ';') {
            take(Kind::kEnd, ";");
            ++at;
        } else {
            static const char* const kTwo[] = {
                "<>", "<=", ">=", "==", "!=", "||", "<<", ">>", "->"};
            // Starts with the single character and widens to two or three where a longer operator
            // fits, so <= is not split into < and =.
            std::string op(1, static_cast<char>(c));
            for (const char* two : kTwo) {
                if (sql.substr(at, 2) == two) op = two;
            }
            if (op == "->" && sql.substr(at, 3) == "->>") op = "->>";
            // The backslash is let through although SQLite has no such operator, because
            // WrapOperators later turns it into a call. Characters outside this list, such as { or
            // a lone :, are refused.
            if (op.size() == 1 && std::string_view("+-*/%=<>&|~^.\\!").find(static_cast<char>(c)) ==
                                      std::string_view::npos) {
                Refuse(std::string("the character ") + static_cast<char>(c) +
                       " has no meaning in SQL here");
            }
            take(Kind::kOperator, op);
            at += op.size();
        }
    }
    if (!lead.empty()) take(Kind::kEnd, "");  // keeps trailing comments
    for (size_t i = 0; i < tokens.size(); ++i) {
        const size_t end = i + 1 < tokens.size() ? begins[i + 1] - tokens[i + 1].lead.size()
                                                 : sql.size() - lead.size();
        tokens[i].written = std::string(sql.substr(begins[i], end - begins[i]));
    }
    if (!tokens.empty() && tokens.back().kind == Kind::kEnd && tokens.back().text.empty()) {
        tokens.back().kind = Kind::kOperator;  // an empty text, never a statement's end
    }
    return tokens;
}

// --- the rewriter -------------------------------------------------------------

// Words that end an operand: an expression never runs through them.
bool IsKeyword(const Token& token) {
    // NULL, TRUE and FALSE are absent on purpose of the operand scan: they count as operands, so
    // an operator may stand beside them. A word added here stops serving as an operand and as an
    // alias without AS.
    static const char* const kKeywords[] = {
        "SELECT",    "FROM",      "WHERE",  "AND",    "OR",    "NOT",     "IS",
        "IN",        "BETWEEN",   "LIKE",   "ALIKE",  "GLOB",  "MATCH",   "REGEXP",
        "AS",        "ON",        "JOIN",   "INNER",  "LEFT",  "RIGHT",   "OUTER",
        "CROSS",     "NATURAL",   "GROUP",  "BY",     "ORDER", "HAVING",  "UNION",
        "ALL",       "DISTINCT",  "LIMIT",  "OFFSET", "CASE",  "WHEN",    "THEN",
        "ELSE",      "END",       "SET",    "VALUES", "INTO",  "INSERT",  "UPDATE",
        "DELETE",    "ASC",       "DESC",   "XOR",    "EQV",   "IMP",     "MOD",
        "ESCAPE",    "COLLATE",   "EXISTS", "WITH",   "TOP",   "PERCENT", "DISTINCTROW",
        "EXCEPT",    "INTERSECT", "USING",  "WINDOW", "OVER",  "FILTER",  "RETURNING",
        "PARAMETERS"};
    if (token.kind != Kind::kWord) return false;
    const std::string upper = Upper(token.text);
    for (const char* keyword : kKeywords) {
        if (upper == keyword) return true;
    }
    return false;
}

// Tells whether a token can be an operand by itself. A group in parentheses is not one token, so
// LeftOperand and RightOperand track those by depth.
bool IsAtom(const Token& token) {
    if (token.text.empty()) return false;  // a word the rewriter took out
    switch (token.kind) {
        case Kind::kIdentifier:
        case Kind::kString:
        case Kind::kNumber:
        case Kind::kParameter:
            return true;
        case Kind::kWord:
            return !IsKeyword(token);
        default:
            return false;
    }
}

// The binding of a binary operator, Jet's order: ^ 10, * / 8, \ 7, Mod 6,
// + - 5, & 4, comparisons 3; 0 for what is no arithmetic operator.
int Precedence(const Token& token) {
    // Words such as AND, OR and NOT get 0, so every operand scan stops at them.
    if (token.kind == Kind::kWord) return IsWord(token, "MOD") ? 6 : 0;
    if (token.kind != Kind::kOperator) return 0;
    const std::string& op = token.text;
    if (op == "^") return 10;
    if (op == "*" || op == "/" || op == "%") return 8;
    if (op == "\\") return 7;
    if (op == "+" || op == "-") return 5;
    if (op == "&" || op == "||" || op == "|" || op == "<<" || op == ">>") return 4;
    // Binds tighter than ^, so in t.a ^ 2 the left operand is t.a and not just a.
    if (op == "." || op == "->" || op == "->>") return 11;
    if (op == "~") return 9;
    // The empty token for trailing blanks is an operator too and lands here, which ends an operand
    // before it.
    return 3;  // = <> < > <= >= == !=
}

// Holds the token list and finds operands in it by binding strength, without building a tree.
// Indexes are the only links between tokens, so an insertion or removal makes any index behind it
// stale.
class Rewriter {
public:
    explicit Rewriter(std::vector<Token> tokens) : t_(std::move(tokens)) {}

    // Hands out the list itself for editing. TranslateJetSql works on this reference while calling
    // the scans below, so both see the same tokens.
    std::vector<Token>& tokens() { return t_; }

    // Whether the '-' or '+' at i stands before its operand alone.
    bool IsUnary(size_t i) const {
        // After an operand or a ")" the sign is binary, as in a - b; after an operator, a comma,
        // an opening or a keyword it belongs to what follows, as in a * -b.
        if (i == 0) return true;
        const Token& before = t_[i - 1];
        return !(IsAtom(before) || before.kind == Kind::kClose);
    }

    // Where the left operand of the operator at i (binding p) begins: back
    // over operands and operators binding tighter than p, two operands
    // never side by side but for a call's name before its "(".
    size_t LeftOperand(size_t i, int p) const {
        // In a = b + c & d, the scan from & (binding 4) takes c, passes + (5), takes b and stops
        // at = (3), so the operand is b + c.
        size_t j = i;
        int depth = 0;
        bool operand = false;  // the token on the right of j-1 is one
        while (j > 0) {
            const Token& token = t_[j - 1];
            if (token.kind == Kind::kClose) {
                // Two operands in a row mean that the nearer one is complete and the farther
                // belongs to something else.
                if (depth == 0 && operand) break;
                ++depth;
            } else if (token.kind == Kind::kOpen) {
                // An opening with no close seen on the way belongs to the group around the
                // operator, so the operand starts just inside it.
                if (depth == 0) break;
                if (--depth == 0) {
                    --j;
                    operand = true;
                    // A call's name before its "(" ("name(" holds its own).
                    if (token.text == "(" && j > 0 && IsAtom(t_[j - 1])) --j;
                    continue;
                }
            } else if (depth == 0) {
                if (IsAtom(token)) {
                    if (operand) break;
                    operand = true;
                } else {
                    // A sign before its operand does not end the scan, although + and - bind
                    // loosely as binary operators.
                    const bool sign = token.kind == Kind::kOperator &&
                                      (token.text == "-" || token.text == "+") && IsUnary(j - 1);
                    if (!sign && Precedence(token) <= p) break;
                    if (!sign) operand = false;
                }
            }
            --j;
        }
        return j;
    }

    // One past where the right operand of the operator at i ends, in the
    // same way forward.
    size_t RightOperand(size_t i, int p) const {
        // In a Mod b * c + d, the scan from Mod (binding 6) takes b, passes * (8), takes c and
        // stops at + (5), which leaves jet_mod(a, b * c) + d.
        size_t k = i + 1;
        int depth = 0;
        bool operand = false;  // the token before k ends one
        while (k < t_.size()) {
            const Token& token = t_[k];
            if (token.kind == Kind::kOpen) {
                ++depth;
            } else if (token.kind == Kind::kClose) {
                if (depth == 0) break;
                if (--depth == 0) operand = true;
            } else if (depth == 0) {
                if (IsAtom(token)) {
                    if (operand) break;  // "x Mod 2 m": m names the result
                    operand = true;
                } else {
                    // Without this test the minus in 2 ^ -1 would end the operand before it began,
                    // as binding 5 is looser than 10.
                    const bool sign = token.kind == Kind::kOperator &&
                                      (token.text == "-" || token.text == "+") && IsUnary(k);
                    if (!sign && Precedence(token) <= p) break;
                    operand = false;
                }
            }
            ++k;
        }
        return k;
    }

    // Rewrites "a OP b" into "function(a, b)" for every OP of binding p,
    // left to right.
    void WrapOperators(int p, const char* function) {
        for (size_t i = 0; i < t_.size(); ++i) {
            const Token& op = t_[i];
            // Of the operators with binding 4 only & is rewritten; || and the bit operators keep
            // their SQLite form but still bound the operands.
            if (Precedence(op) != p || (p == 4 && op.text != "&")) continue;
            // Copied because the insertions below make the reference op invalid.
            const std::string spelled = op.text;
            const size_t from = LeftOperand(i, p);
            const size_t to = RightOperand(i, p);
            if (from == i || to == i + 1) Refuse("the operator " + spelled + " lacks an operand");
            // The closing token goes in first, since it lies behind both i and from and leaves
            // those two indexes valid. Inserting at from first would shift them.
            t_.insert(t_.begin() + static_cast<std::ptrdiff_t>(to),
                      Token{Kind::kClose, ")", "", ""});
            // Reuses the operator's place and keeps its lead and written text, so that a & b is
            // still named "a & b" as a result.
            t_[i] = Token{Kind::kComma, ",", t_[i].lead, t_[i].written};
            // The opening takes over the blanks before the left operand, so the call starts where
            // the operand did.
            Token open{Kind::kOpen, std::string(function) + "(", t_[from].lead, ""};
            t_[from].lead.clear();
            t_.insert(t_.begin() + static_cast<std::ptrdiff_t>(from), std::move(open));
            // For a & b & c the first round gives jet_concat(a , b) & c. The scan goes on inside
            // that call, then meets the second & and takes the whole call as its left operand,
            // which gives jet_concat(jet_concat(a , b) , c).
            i = from;  // the whole is one operand now; go on after it
        }
    }

    // One past the close of the group that opens at i.
    size_t GroupEnd(size_t i) const {
        int depth = 0;
        for (size_t k = i; k < t_.size(); ++k) {
            if (t_[k].kind == Kind::kOpen) ++depth;
            if (t_[k].kind == Kind::kClose && --depth == 0) return k + 1;
        }
        // An unclosed group runs to the end of the list.
        return t_.size();
    }

    // The number of arguments of the call whose "(" is at i.
    int ArgumentCount(size_t i) const {
        const size_t end = GroupEnd(i);
        // The two tokens "(" and ")" alone mean no arguments; anything between them counts as at
        // least one.
        if (end == i + 2 || end > t_.size()) return 0;
        int count = 1, depth = 0;
        for (size_t k = i + 1; k + 1 < end; ++k) {
            if (t_[k].kind == Kind::kOpen) ++depth;
            if (t_[k].kind == Kind::kClose) --depth;
            // Commas inside nested groups belong to inner calls: f(a, g(b, c)) has two arguments.
            if (t_[k].kind == Kind::kComma && depth == 0) ++count;
        }
        return count;
    }

    // Joins the tokens in [from, to). Without withLead only the first token's blanks are dropped,
    // which suits a piece that is pasted into other text.
    std::string Render(size_t from, size_t to, bool withLead) const {
        std::string text;
        for (size_t k = from; k < to && k < t_.size(); ++k) {
            if (withLead || k != from) text += t_[k].lead;
            text += t_[k].text;
        }
        return text;
    }

private:
    std::vector<Token> t_;
};

// The Jet functions of the translation: name, and the argument counts that
// are Jet's call of it (a call with another count is SQLite's function of
// the same name, or an error). The translation calls jet_<name>.
struct JetFunction {
    const char* name;
    int minArgs;
    int maxArgs;
};
// Names are in lower case because FindFunction compares lowered text. The ranges separate the two
// dialects: Date() is Jet's with no argument, while date('now') has one and stays SQLite's.
constexpr JetFunction kJetFunctions[] = {
    {"nz", 1, 2},       {"isnull", 1, 1},   {"len", 1, 1},        {"left", 2, 2},
    {"right", 2, 2},    {"mid", 2, 3},      {"ucase", 1, 1},      {"lcase", 1, 1},
    {"trim", 1, 1},     {"ltrim", 1, 1},    {"rtrim", 1, 1},      {"instr", 2, 4},
    {"replace", 3, 6},  {"space", 1, 1},    {"string", 2, 2},     {"val", 1, 1},
    {"str", 1, 1},      {"cstr", 1, 1},     {"cint", 1, 1},       {"clng", 1, 1},
    {"cdbl", 1, 1},     {"csng", 1, 1},     {"ccur", 1, 1},       {"cdate", 1, 1},
    {"cbool", 1, 1},    {"int", 1, 1},      {"fix", 1, 1},        {"round", 1, 2},
    {"sgn", 1, 1},      {"now", 0, 0},      {"date", 0, 0},       {"time", 0, 0},
    {"year", 1, 1},     {"month", 1, 1},    {"day", 1, 1},        {"hour", 1, 1},
    {"minute", 1, 1},   {"second", 1, 1},   {"weekday", 1, 2},    {"dateadd", 3, 3},
    {"datediff", 3, 4}, {"datepart", 2, 3}, {"dateserial", 3, 3}, {"timeserial", 3, 3},
    {"format", 1, 2},   {"iif", 3, 3},      {"first", 1, 1},      {"last", 1, 1},
    {"stdev", 1, 1},    {"stdevp", 1, 1},   {"var", 1, 1},        {"varp", 1, 1},
    {"asc", 1, 1},      {"chr", 1, 1},      {"datevalue", 1, 1},  {"timevalue", 1, 1},
};

// Matches without regard to case and returns an entry of the static table, or null for a function
// that is passed on as it is.
const JetFunction* FindFunction(const std::string& name) {
    std::string lower = name;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const JetFunction& function : kJetFunctions) {
        if (lower == function.name) return &function;
    }
    return nullptr;
}

// Jet's wildcards of an ANSI pattern: % and _ become * and ?, and Jet's own
// wildcard characters are taken literally.
std::string JetPatternOfAnsi(std::string_view ansi) {
    // For example, a_%# becomes a?*[#]: the wildcards change their spelling and the plain # is put
    // in brackets so that it matches itself.
    std::string jet;
    for (char c : ansi) {
        if (c == '%') {
            jet += '*';
        } else if (c == '_') {
            jet += '?';
        } else if (c == '*' || c == '?' || c == '#' || c == '[') {
            jet += std::string("[") + c + "]";
        } else {
            jet += c;
        }
    }
    return jet;
}

// The text of a '...' token.
std::string StringValue(const std::string& literal) {
    std::string value;
    for (size_t i = 1; i + 1 < literal.size(); ++i) {
        value += literal[i];
        // The content holds quotes only in pairs, so after copying one the second is skipped:
        // 'it''s' gives it's.
        if (literal[i] == '\'') ++i;
    }
    return value;
}

// Whether the result column of tokens [from, to) names itself: "x AS n"
// or "x n".
bool HasAlias(const std::vector<Token>& t, size_t from, size_t to) {
    // Only an AS outside parentheses names the column; the one inside CAST(a AS INTEGER) lies at
    // depth 1 and is passed over.
    int depth = 0;
    for (size_t k = from; k < to; ++k) {
        if (t[k].kind == Kind::kOpen) ++depth;
        if (t[k].kind == Kind::kClose) --depth;
        if (depth == 0 && IsWord(t[k], "AS")) return true;
    }
    if (to - from < 2) return false;
    const Token& last = t[to - 1];
    const Token& before = t[to - 2];
    // The token before must end an operand. In t.a the name follows a "." operator, so a is not
    // taken for an alias.
    return (last.kind == Kind::kIdentifier || (last.kind == Kind::kWord && !IsKeyword(last))) &&
           (IsAtom(before) || before.kind == Kind::kClose);
}

// A result column that the translation changed (a Jet function, a date, a
// truth value) is named by what the host wrote, as SQLite names an
// expression by its text, not by the translation's text.
void NameTranslatedResults(std::vector<Token>* tokens) {
    std::vector<Token>& t = *tokens;
    // Runs from the last SELECT to the first, because each added alias shifts only what lies
    // behind it and the SELECTs still to be visited keep their indexes. A nested SELECT is thus
    // done before the one around it.
    for (size_t s = t.size(); s-- > 0;) {
        if (!IsWord(t[s], "SELECT")) continue;
        std::vector<std::pair<size_t, size_t>> items;
        size_t itemFrom = s + 1;
        int depth = 0;
        size_t k = s + 1;
        for (; k < t.size(); ++k) {
            const Token& token = t[k];
            if (token.kind == Kind::kOpen) ++depth;
            // A close without its opening ends the subquery that this SELECT belongs to.
            if (token.kind == Kind::kClose && --depth < 0) break;
            if (depth != 0) continue;
            if (token.kind == Kind::kComma) {
                items.emplace_back(itemFrom, k);
                itemFrom = k + 1;
            }
            // The end of the list: a statement's end, the clause after it,
            // or the LIMIT that TOP became.
            bool ends = token.kind == Kind::kEnd || token.text.compare(0, 7, " LIMIT ") == 0;
            // These words count only at depth 0, so a FROM inside a nested query does not end the
            // outer list.
            for (const char* word : {"FROM", "WHERE", "GROUP", "HAVING", "ORDER", "LIMIT", "UNION",
                                     "EXCEPT", "INTERSECT", "WINDOW", "INTO"}) {
                ends = ends || IsWord(token, word);
            }
            if (ends) break;
        }
        items.emplace_back(itemFrom, k);
        // Backwards for the same reason: an alias inserted behind one column must not move the
        // columns before it.
        for (size_t n = items.size(); n-- > 0;) {
            size_t from = items[n].first;
            const size_t to = items[n].second;
            while (from < to && (t[from].text.empty() || IsWord(t[from], "DISTINCT") ||
                                 IsWord(t[from], "ALL"))) {
                ++from;
            }
            if (from >= to || HasAlias(t, from, to)) continue;
            bool changed = false;
            std::string written;
            for (size_t j = from; j < to; ++j) {
                const Token& token = t[j];
                // Looks for traces of a rewrite: a jet_ call in the text, or a date or truth value
                // in the host's spelling. SELECT Len(a) has become jet_len(a) and gets AS
                // "Len(a)"; a plain a + 1 is left alone.
                changed = changed ||
                          (token.kind == Kind::kOpen && token.text.size() > 4 &&
                           token.text.compare(0, 4, "jet_") == 0) ||
                          (!token.written.empty() && token.written[0] == '#') ||
                          IsWord(Token{Kind::kWord, token.written, "", ""}, "TRUE") ||
                          IsWord(Token{Kind::kWord, token.written, "", ""}, "FALSE");
                if (j != from) written += token.lead;
                written += token.written;
            }
            if (!changed) continue;
            // Added with an empty written text, so the alias does not show up in the name of an
            // outer column that contains this subquery.
            t.insert(t.begin() + static_cast<std::ptrdiff_t>(to),
                     Token{Kind::kOperator, " AS " + DoubleQuoted(written), "", ""});
        }
    }
}

std::string RenderTokens(const std::vector<Token>& t, size_t from, size_t to) {
    std::string text;
    for (size_t k = from; k < to; ++k) text += (k == from ? "" : t[k].lead) + t[k].text;
    return text;
}

// The keys of ORDER BY (tokens [keysFrom, keysTo)) as expressions that stand
// without the result list [itemsFrom, itemsTo): a result's number or alias
// becomes its expression.
std::string OrderKeys(const std::vector<Token>& t, size_t itemsFrom, size_t itemsTo,
                      size_t keysFrom, size_t keysTo) {
    struct Item {
        size_t from, to;    // the expression
        std::string alias;  // upper case; empty for none
    };
    std::vector<Item> items;
    int depth = 0;
    size_t start = itemsFrom;
    // Runs one step past the last token on purpose: the pass with k == itemsTo stores the final
    // item, which has no comma after it.
    for (size_t k = itemsFrom; k <= itemsTo; ++k) {
        if (k < itemsTo && t[k].kind == Kind::kOpen) ++depth;
        if (k < itemsTo && t[k].kind == Kind::kClose) --depth;
        if (k < itemsTo && (depth != 0 || t[k].kind != Kind::kComma)) continue;
        Item item{start, k, ""};
        if (HasAlias(t, start, k)) {
            const Token& name = t[k - 1];
            item.alias =
                Upper(name.kind == Kind::kIdentifier ? name.text.substr(1, name.text.size() - 2)
                                                     : name.text);
            // Cuts the name, and an AS before it, off the item so that only the expression is
            // left.
            item.to = k - 1;
            if (item.to > start && IsWord(t[item.to - 1], "AS")) --item.to;
        }
        items.push_back(item);
        start = k + 1;
    }
    std::string keys;
    depth = 0;
    start = keysFrom;
    for (size_t k = keysFrom; k <= keysTo; ++k) {
        if (k < keysTo && t[k].kind == Kind::kOpen) ++depth;
        if (k < keysTo && t[k].kind == Kind::kClose) --depth;
        if (k < keysTo && (depth != 0 || t[k].kind != Kind::kComma)) continue;
        size_t keyTo = k;
        std::string order;
        if (keyTo > start && (IsWord(t[keyTo - 1], "ASC") || IsWord(t[keyTo - 1], "DESC"))) {
            order = " " + t[--keyTo].text;
        }
        std::string key = RenderTokens(t, start, keyTo);
        // Only a key of a single token can be a column number or an alias; anything longer is an
        // expression already.
        if (keyTo == start + 1) {
            const Token& only = t[start];
            std::string name = only.kind == Kind::kIdentifier
                                   ? only.text.substr(1, only.text.size() - 2)
                                   : only.text;
            for (size_t n = 0; n < items.size(); ++n) {
                const bool ordinal = only.kind == Kind::kNumber &&
                                     name == DecimalText(static_cast<long long>(n + 1));
                const bool alias = only.kind != Kind::kNumber && !items[n].alias.empty() &&
                                   Upper(name) == items[n].alias;
                // For the list a, b + 1 AS s, the keys s DESC, 1 become b + 1 DESC, a.
                if (ordinal || alias) key = RenderTokens(t, items[n].from, items[n].to);
            }
        }
        keys += (keys.empty() ? "" : ", ") + key + order;
        start = k + 1;
    }
    return keys;
}

// Runs on the fresh tokens, before any pass changes them, and gives a clear message for Jet forms
// that have no translation. Only bare words match, so a field written [Pivot] is accepted.
void RefuseUntranslated(const std::vector<Token>& t) {
    int depth = 0;
    bool inSelect = false;
    for (size_t i = 0; i < t.size(); ++i) {
        const Token& token = t[i];
        if (token.kind == Kind::kOpen) ++depth;
        if (token.kind == Kind::kClose) --depth;
        for (const char* word : {"TRANSFORM", "PIVOT", "OWNERACCESS"}) {
            if (IsWord(token, word)) {
                Refuse(std::string("the Jet word ") + word + " is not supported by this engine");
            }
        }
        // INTO is refused only between a SELECT and its FROM. In INSERT INTO t SELECT ... it comes
        // before the SELECT and passes.
        if (IsWord(token, "SELECT")) inSelect = true;
        if (IsWord(token, "FROM")) inSelect = false;
        if (inSelect && depth == 0 && IsWord(token, "INTO")) {
            Refuse(
                "SELECT ... INTO (a new table from a query) is not supported: create the table "
                "and use INSERT INTO ... SELECT");
        }
        // A list or subquery has "(" after IN, so a text directly behind it can only be the
        // database form.
        if (IsWord(token, "IN") && i + 1 < t.size() && t[i + 1].kind == Kind::kString) {
            Refuse("IN '" + StringValue(t[i + 1].text) +
                   "' (a table of another database) is not supported");
        }
    }
}

}  // namespace

// Checks the host's values against the PARAMETERS names, since value p belongs to the p-th
// declared name. Without declarations the values pass through with their count unchanged.
ParameterValues BoundValues(const Translation& translation, const FieldValue* values,
                            size_t count) {
    if (translation.parameters.empty()) return ParameterValues{values, count};
    // The host must give a value for every declared name, used or not. With three names declared
    // and only the second used, three values are required and the first two are passed on.
    if (count != translation.parameters.size()) {
        throw EngineException(
            EngineException::kNoLibraryError, kEngineRange,
            "PARAMETERS declares " +
                DecimalText(static_cast<long long>(translation.parameters.size())) +
                " parameters; " + DecimalText(static_cast<long long>(count)) +
                " values were given");
    }
    // Declared names after the last one used have no place in the statement.
    return ParameterValues{values, translation.highestUsed};
}

// Adds to IsQueryText the two opening words that only Jet's statements have. TRANSFORM counts as a
// statement here although TranslateJetSql refuses it, which gives the host a message that names
// the word.
bool IsJetStatementText(std::string_view source) {
    if (IsQueryText(source)) return true;
    size_t at = 0;
    while (at < source.size() && std::isspace(static_cast<unsigned char>(source[at]))) ++at;
    size_t end = at;
    while (end < source.size() && std::isalpha(static_cast<unsigned char>(source[end]))) ++end;
    const std::string word = Upper(source.substr(at, end - at));
    if (word != "PARAMETERS" && word != "TRANSFORM") return false;
    while (end < source.size() && std::isspace(static_cast<unsigned char>(source[end]))) ++end;
    // The word alone is no statement; something must follow it.
    return end < source.size();
}

// Throws an EngineException for what cannot be translated. The order of the passes matters, as
// later ones rely on the token forms that earlier ones leave behind.
Translation TranslateJetSql(std::string_view sql) {
    bool jet = false;
    std::vector<Token> tokens = Tokenize(sql, &jet);
    // The whole statement is looked at before anything is rewritten, because a "..." may come
    // before the word that shows the dialect, as in SELECT "x" & a Mod 2.
    for (const Token& token : tokens) {
        for (const char* word : {"TOP", "DISTINCTROW", "PARAMETERS", "ALIKE", "MOD"}) {
            if (IsWord(token, word)) jet = true;
        }
        if (token.kind == Kind::kOperator && token.text == "\\") jet = true;
    }
    RefuseUntranslated(tokens);
    Translation result;

    // PARAMETERS name type, ...; : the names, then the declaration goes.
    std::vector<Token> kept;
    // Moves everything but the declarations into kept, so later indexes refer to a list without
    // them.
    for (size_t i = 0; i < tokens.size(); ++i) {
        if (!IsWord(tokens[i], "PARAMETERS")) {
            kept.push_back(std::move(tokens[i]));
            continue;
        }
        size_t k = i + 1;
        bool expectName = true;
        int depth = 0;
        for (; k < tokens.size() && tokens[k].kind != Kind::kEnd; ++k) {
            const Token& token = tokens[k];
            if (token.kind == Kind::kOpen) ++depth;
            if (token.kind == Kind::kClose) --depth;
            // The first token after PARAMETERS or a comma is the name; what follows up to the next
            // comma outside parentheses is its type and is skipped.
            if (expectName) {
                if (token.kind != Kind::kWord && token.kind != Kind::kIdentifier) {
                    Refuse("PARAMETERS declares a name, then its type");
                }
                std::string name = token.text;
                if (token.kind == Kind::kIdentifier) name = name.substr(1, name.size() - 2);
                result.parameters.push_back(Upper(name));
                expectName = false;
            } else if (token.kind == Kind::kComma && depth == 0) {
                expectName = true;
            }
        }
        if (k >= tokens.size()) Refuse("PARAMETERS declarations end with ;");
        // expectName is still true after a trailing comma or an empty declaration, and both are
        // refused.
        if (result.parameters.empty() || expectName) Refuse("PARAMETERS declares no name");
        i = k;  // the ';' goes too
        // Blanks and comments before the ';' are handed to the next token, which would otherwise
        // lose them.
        if (i + 1 < tokens.size()) tokens[i + 1].lead = tokens[i].lead + tokens[i + 1].lead;
    }
    Rewriter rewriter(std::move(kept));
    std::vector<Token>& t = rewriter.tokens();

    for (size_t i = 0; i < t.size(); ++i) {
        Token& token = t[i];
        // The "(" must follow the word directly. With a blank between, the word is treated as a
        // name, so no function is looked up for it.
        const bool calls = i + 1 < t.size() && t[i + 1].kind == Kind::kOpen &&
                           t[i + 1].text == "(" && t[i + 1].lead.empty();
        if (token.kind == Kind::kString && !token.text.empty() && token.text[0] == '\x01') {
            // "..." is text in Jet and a name in SQLite: Jet's in Jet's SQL.
            const std::string inner = token.text.substr(1);
            // The mark set by Tokenize is resolved here, and from now on the token is an ordinary
            // text or name.
            if (jet) {
                token.text = SingleQuoted(inner);
            } else {
                token.kind = Kind::kIdentifier;
                token.text = DoubleQuoted(inner);
            }
        } else if (token.kind == Kind::kIdentifier || (token.kind == Kind::kWord && !calls)) {
            std::string name = token.text;
            if (token.kind == Kind::kIdentifier) name = name.substr(1, name.size() - 2);
            const std::string upper = Upper(name);
            // Not after '.': t.[x] is a field even when x is a parameter's name.
            const bool qualified = i > 0 && t[i - 1].text == ".";
            for (size_t p = 0; p < result.parameters.size() && !qualified; ++p) {
                if (upper != result.parameters[p]) continue;
                // The kind changes as well as the text, so a declared parameter called True is not
                // turned into 1 below.
                token.kind = Kind::kParameter;
                token.text = "?" + DecimalText(static_cast<long long>(p + 1));
                // Keeps the largest number in use, which BoundValues takes as the count of values
                // to pass.
                if (p + 1 > result.highestUsed) result.highestUsed = p + 1;
            }
            if (token.kind == Kind::kWord && upper == "TRUE") {
                token.text = "1";  // the engine's Yes/No fields hold 1
            } else if (token.kind == Kind::kWord && upper == "FALSE") {
                token.text = "0";
            } else if (token.kind == Kind::kWord && upper == "DISTINCTROW") {
                token.text.clear();
            }
        } else if (token.kind == Kind::kWord && calls) {
            const JetFunction* function = FindFunction(token.text);
            const int count = rewriter.ArgumentCount(i + 1);
            // SQLite's format(pattern, ...) is printf: a '%' pattern first
            // says it is that one, never Jet's Format(value, pattern).
            const bool printf = function != nullptr && std::string(function->name) == "format" &&
                                i + 2 < t.size() && t[i + 2].kind == Kind::kString &&
                                t[i + 2].text.find('%') != std::string::npos;
            // A call with another number of arguments is left to SQLite. iif stays under its own
            // name, although the table lists it.
            if (function != nullptr && count >= function->minArgs && count <= function->maxArgs &&
                std::string(function->name) != "iif" && !printf) {
                // Name and opening merge into one token, the form that LeftOperand and
                // NameTranslatedResults expect of a translated call. The host's spelling of both
                // is joined in written.
                t[i + 1].text = "jet_" + std::string(function->name) + "(";
                t[i + 1].lead = token.lead;
                t[i + 1].written = token.written + t[i + 1].written;
                t.erase(t.begin() + static_cast<std::ptrdiff_t>(i));
                // The opening has moved into place i, so the index steps back and the loop's
                // increment lands on it. At i = 0 the unsigned index wraps round and returns to 0.
                --i;
            }
        }
    }

    // DELETE * FROM and DELETE t.* FROM: SQLite's DELETE names no fields.
    for (size_t i = 0; i + 1 < t.size(); ++i) {
        if (!IsWord(t[i], "DELETE")) continue;
        size_t k = i + 1;
        while (k < t.size() && !IsWord(t[k], "FROM") && t[k].kind != Kind::kEnd) ++k;
        // With FROM directly after DELETE there is nothing to take out.
        if (k < t.size() && IsWord(t[k], "FROM") && k > i + 1) {
            for (size_t j = i + 1; j < k; ++j) t[j].text.clear(), t[j].lead.clear();
        }
    }

    // LIKE keeps Jet's wildcards (jet_like, registered as SQLite's like); a
    // pattern written with SQLite's % and _ alone, in SQL that is not Jet's
    // otherwise, is SQLite's, a literal here and a value (a parameter, say)
    // when the statement runs. ALIKE takes ANSI wildcards.
    for (size_t i = 0; i + 1 < t.size(); ++i) {
        const bool alike = IsWord(t[i], "ALIKE");
        if (!alike && !IsWord(t[i], "LIKE")) continue;
        Token& pattern = t[i + 1];
        // SQLite has no ALIKE, so the difference moves into the pattern and the operator becomes
        // LIKE.
        if (alike) t[i].text = "LIKE";
        if (pattern.kind == Kind::kString) {
            const std::string value = StringValue(pattern.text);
            // In SQL without Jet marks, 'a%' becomes 'a*', but 'a%*' holds one of Jet's wildcards
            // and stays as it is.
            const bool ansi = alike || (!jet && value.find_first_of("%_") != std::string::npos &&
                                        value.find_first_of("*?#[") == std::string::npos);
            if (ansi) pattern.text = SingleQuoted(JetPatternOfAnsi(value));
        } else if (alike || !jet) {
            // The pattern's value is not known yet, so its whole expression is wrapped in a
            // function that converts it at run time. Binding 3 ends it at the next comparison or
            // keyword.
            const size_t end = rewriter.RightOperand(i, 3);
            t.insert(t.begin() + static_cast<std::ptrdiff_t>(end),
                     Token{Kind::kClose, ")", "", ""});
            t.insert(
                t.begin() + static_cast<std::ptrdiff_t>(i + 1),
                Token{Kind::kOpen, alike ? "jet_ansi_pattern(" : "jet_sqlite_pattern(", " ", ""});
        }
    }

    // Goes from the tightest binding to the loosest, so a later operator finds finished calls as
    // operands: a ^ b Mod c becomes jet_mod(jet_power(a , b) , c). These passes run whether or not
    // the statement is marked as Jet's.
    rewriter.WrapOperators(10, "jet_power");
    rewriter.WrapOperators(7, "jet_intdiv");
    rewriter.WrapOperators(6, "jet_mod");
    rewriter.WrapOperators(4, "jet_concat");

    // TOP repeats part of its SELECT in a subquery: plain '?' parameters
    // are numbered first so that the copy takes the same values.
    size_t plain = 0, others = 0;
    for (const Token& token : t) {
        if (token.kind == Kind::kParameter) ++(token.text == "?" ? plain : others);
    }
    // Mixing plain ? with numbered or named parameters rules out a copy, because SQLite numbers
    // each plain ? by its place in the text and the copy would shift the numbers.
    const bool mayRepeat = plain == 0 || others == 0;
    if (plain != 0 && others == 0) {
        long long number = 0;
        for (Token& token : t) {
            // Numbered from left to right, which is the order SQLite would have used, so the
            // host's binding does not change.
            if (token.kind == Kind::kParameter) token.text = "?" + DecimalText(++number);
        }
    }

    // SELECT TOP n [PERCENT]: a LIMIT at the end of that SELECT.
    for (size_t i = 0; i < t.size(); ++i) {
        if (!IsWord(t[i], "SELECT")) continue;
        size_t top = i + 1;
        const bool distinct = top < t.size() && IsWord(t[top], "DISTINCT");
        // Steps over one word between SELECT and TOP, which may also be a DISTINCTROW that was
        // emptied earlier.
        if (top < t.size() && (distinct || IsWord(t[top], "ALL") || t[top].text.empty())) ++top;
        if (top >= t.size() || !IsWord(t[top], "TOP")) continue;
        if (top + 1 >= t.size() || t[top + 1].kind != Kind::kNumber) {
            Refuse("TOP takes a number of rows");
        }
        const std::string count = t[top + 1].text;
        const bool percent = top + 2 < t.size() && IsWord(t[top + 2], "PERCENT");
        const size_t bodyFrom = top + (percent ? 3 : 2);
        // Finds the end of this SELECT and its own FROM and ORDER BY; those of nested queries lie
        // at a greater depth and are ignored.
        size_t end = bodyFrom, orderBy = 0, from = 0;
        int depth = 0;
        for (; end < t.size(); ++end) {
            const Token& token = t[end];
            if (token.kind == Kind::kOpen) ++depth;
            if (token.kind == Kind::kClose && --depth < 0) break;
            if (depth == 0 && (token.kind == Kind::kEnd || IsWord(token, "UNION") ||
                               IsWord(token, "EXCEPT") || IsWord(token, "INTERSECT"))) {
                break;
            }
            if (depth == 0 && IsWord(token, "ORDER")) orderBy = end;
            if (depth == 0 && from == 0 && IsWord(token, "FROM")) from = end;
        }
        if (percent && !mayRepeat) Refuse("TOP ... PERCENT takes ? parameters, or named ones");
        // The plain limit stays in force when there is no ORDER BY to tie on, with DISTINCT, or
        // when the parameters do not allow a copy.
        std::string limit = " LIMIT " + count;
        if (percent) {
            // The ORDER BY is left off, since it does not change how many rows there are. For 7
            // rows and 30 percent, p is 2.1, and 2 + (2.1 > 2) gives 3.
            const std::string body = rewriter.Render(bodyFrom, orderBy != 0 ? orderBy : end, false);
            // The share of the rows, rounded up.
            limit =
                " LIMIT (SELECT CAST(p AS INTEGER) + (p > CAST(p AS INTEGER)) FROM (SELECT "
                "COUNT(*) * " +
                count + " / 100.0 AS p FROM (SELECT " + body + ")))";
        } else if (orderBy != 0 && from != 0 && !distinct && mayRepeat) {
            // Jet's TOP n also gives the rows that tie with the n-th.
            limit = " LIMIT (SELECT COUNT(*) FROM (SELECT RANK() OVER (ORDER BY " +
                    OrderKeys(t, bodyFrom, from, orderBy + 2, end) + ") AS jet_rank " +
                    rewriter.Render(from, orderBy, false) + ") WHERE jet_rank <= " + count + ")";
        }
        // The text must begin with " LIMIT ", because NameTranslatedResults knows the end of a
        // result list by it. Inserting before the next two steps also means that t[bodyFrom]
        // exists when nothing follows the count.
        t.insert(t.begin() + static_cast<std::ptrdiff_t>(end),
                 Token{Kind::kOperator, limit, "", ""});
        for (size_t j = top; j < bodyFrom; ++j) t[j].text.clear(), t[j].lead.clear();
        t[bodyFrom].lead = " " + t[bodyFrom].lead;
    }
    // Comes last because OrderKeys would take an added AS token for part of the column's
    // expression.
    NameTranslatedResults(&t);
    result.sql = rewriter.Render(0, t.size(), true);
    return result;
}

}  // namespace qdprojectdb::engine::sql
