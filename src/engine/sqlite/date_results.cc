// Result columns that SQLite declares no type for but whose values all come
// from Date columns: MIN(d), MAX(d), COALESCE(d, e), IFNULL(d, e), min(d, e),
// the Jet dialect's First(d) and Last(d), and its functions that make dates
// (DateAdd, DateSerial, Now, ...), and their nestings, in parentheses or
// not, named by an alias or not. They keep the Date type, so a host reads
// dates, not day numbers.
//
// SQLite tells the declared type of a result column only when it is a column
// itself. So the column references inside such an expression are asked for:
// the statement is prepared once more with them appended to its result list,
// where each of them has the declared type of the column it names (aliases,
// joins and subqueries resolve as in the statement itself). Anything else
// (another function, an operator, a constant, a compound select, a star) is
// left as it is.
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <sqlite3.h>

#include "engine/engine.h"
#include "engine/sqlite/sqlite_support.h"
#include "platform/ascii.h"

namespace qdprojectdb::engine::sqlite {
namespace {

struct Token {
    enum Kind { kWord, kQuoted, kString, kNumber, kMark } kind;
    size_t begin;
    size_t end;
};

bool WordByte(char c) {
    return platform::IsAsciiLetterOrDigit(c) || c == '_' || c == '$' ||
           static_cast<unsigned char>(c) >= 0x80;
}

// The tokens of sql, comments and blanks left out; false for text that does
// not end its quotes or comments.
bool Tokenize(std::string_view sql, std::vector<Token>* tokens) {
    size_t at = 0;
    while (at < sql.size()) {
        const char c = sql[at];
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
            ++at;
        } else if (sql.compare(at, 2, "--") == 0) {
            at = sql.find('\n', at);
            if (at == std::string_view::npos) at = sql.size();
        } else if (sql.compare(at, 2, "/*") == 0) {
            const size_t close = sql.find("*/", at + 2);
            at = close == std::string_view::npos ? sql.size() : close + 2;
        } else if (c == '\'' || c == '"' || c == '`' || c == '[') {
            const char closing = c == '[' ? ']' : c;
            size_t end = at + 1;
            while (true) {
                end = sql.find(closing, end);
                if (end == std::string_view::npos) return false;
                // A doubled quote stands for itself (not in brackets).
                if (closing != ']' && end + 1 < sql.size() && sql[end + 1] == closing) {
                    end += 2;
                    continue;
                }
                break;
            }
            tokens->push_back({c == '\'' ? Token::kString : Token::kQuoted, at, end + 1});
            at = end + 1;
        } else if (WordByte(c)) {
            size_t end = at;
            while (end < sql.size() && WordByte(sql[end])) ++end;
            tokens->push_back({c >= '0' && c <= '9' ? Token::kNumber : Token::kWord, at, end});
            at = end;
        } else {
            tokens->push_back({Token::kMark, at, at + 1});
            ++at;
        }
    }
    return true;
}

bool SameWord(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           sqlite3_strnicmp(a.data(), b.data(), static_cast<int>(a.size())) == 0;
}

class ResultList {
public:
    ResultList(std::string_view sql, std::vector<Token> tokens)
        : sql_(sql), tokens_(std::move(tokens)) {}

    std::string_view Text(size_t i) const {
        return sql_.substr(tokens_[i].begin, tokens_[i].end - tokens_[i].begin);
    }
    bool Is(size_t i, std::string_view word) const {
        return i < tokens_.size() && tokens_[i].kind == Token::kWord && SameWord(Text(i), word);
    }
    bool IsMark(size_t i, char mark) const {
        return i < tokens_.size() && tokens_[i].kind == Token::kMark &&
               sql_[tokens_[i].begin] == mark;
    }
    bool IsName(size_t i) const {
        return i < tokens_.size() &&
               (tokens_[i].kind == Token::kWord || tokens_[i].kind == Token::kQuoted);
    }

    // Finds the result list of the statement's (only) select: the items
    // between SELECT and the first word at depth 0 that ends it. False for
    // any other statement, and for a compound select.
    bool Find() {
        size_t at = 0;
        if (Is(at, "WITH")) {
            while (at < tokens_.size() && !(depth_ == 0 && Is(at, "SELECT"))) Step(&at);
        }
        if (!Is(at, "SELECT")) return false;
        ++at;
        if (Is(at, "DISTINCT") || Is(at, "ALL")) ++at;
        size_t itemStart = at;
        depth_ = 0;
        for (; at < tokens_.size(); Step(&at)) {
            if (depth_ != 0) continue;
            if (IsMark(at, ',')) {
                items_.push_back({itemStart, at});
                itemStart = at + 1;
            } else if (IsMark(at, ';') || EndsList(at)) {
                break;
            }
        }
        items_.push_back({itemStart, at});
        listEnd_ = at < tokens_.size() ? tokens_[at].begin : sql_.size();
        for (; at < tokens_.size(); Step(&at)) {
            if (depth_ == 0 && (Is(at, "UNION") || Is(at, "INTERSECT") || Is(at, "EXCEPT"))) {
                return false;
            }
        }
        return true;
    }

    size_t ItemCount() const { return items_.size(); }
    size_t ListEnd() const { return listEnd_; }

    // The column references of item i, when it is an expression whose
    // values all come from them.
    bool Leaves(size_t item, std::vector<std::string_view>* leaves) const {
        size_t at = items_[item].first;
        const size_t end = items_[item].second;
        if (!Passes(&at, end, leaves)) return false;
        // Then nothing, or its alias.
        if (at < end && Is(at, "AS")) ++at;
        if (at < end && IsName(at)) ++at;
        return at == end;
    }

private:
    // The token at *at, keeping the depth of parentheses.
    void Step(size_t* at) {
        if (IsMark(*at, '(')) ++depth_;
        if (IsMark(*at, ')') && depth_ > 0) --depth_;
        ++*at;
    }

    bool EndsList(size_t at) const {
        for (const char* word : {"FROM", "WHERE", "GROUP", "HAVING", "WINDOW", "ORDER", "LIMIT",
                                 "UNION", "INTERSECT", "EXCEPT"}) {
            if (Is(at, word)) return true;
        }
        return false;
    }

    // The Jet dialect's functions whose values are dates (jet_functions.cc).
    bool GivesDates(size_t at) const {
        for (const char* name : {"jet_now", "jet_date", "jet_time", "jet_dateadd", "jet_dateserial",
                                 "jet_timeserial", "jet_cdate", "jet_datevalue", "jet_timevalue"}) {
            if (Is(at, name)) return true;
        }
        return false;
    }

    // name, table.name or schema.table.name at *at.
    bool Reference(size_t* at, size_t end) const {
        if (*at >= end || !IsName(*at)) return false;
        ++*at;
        for (int dots = 0; dots < 2 && *at + 1 < end && IsMark(*at, '.') && IsName(*at + 1);
             ++dots) {
            *at += 2;
        }
        return true;
    }

    // An expression that passes on values of its column references alone,
    // from *at; its references are added to leaves.
    bool Passes(size_t* at, size_t end, std::vector<std::string_view>* leaves) const {
        if (*at >= end) return false;
        if (IsMark(*at, '(')) {
            ++*at;
            if (!Passes(at, end, leaves) || !IsMark(*at, ')')) return false;
            ++*at;
            return true;
        }
        if (GivesDates(*at) && IsMark(*at + 1, '(')) {
            // A date of its own making, whatever its arguments are.
            int depth = 0;
            ++*at;
            do {
                if (IsMark(*at, '(')) ++depth;
                if (IsMark(*at, ')')) --depth;
                ++*at;
            } while (*at < end && depth > 0);
            return depth == 0;
        }
        const bool passing = Is(*at, "MIN") || Is(*at, "MAX") || Is(*at, "COALESCE") ||
                             Is(*at, "IFNULL") || Is(*at, "jet_first") || Is(*at, "jet_last");
        if (passing && IsMark(*at + 1, '(')) {
            *at += 2;
            if (Is(*at, "DISTINCT")) ++*at;
            while (true) {
                if (!Passes(at, end, leaves)) return false;
                if (IsMark(*at, ')')) break;
                if (!IsMark(*at, ',')) return false;
                ++*at;
            }
            ++*at;
            return true;
        }
        const size_t begin = *at;
        if (!Reference(at, end)) return false;
        leaves->push_back(
            sql_.substr(tokens_[begin].begin, tokens_[*at - 1].end - tokens_[begin].begin));
        return true;
    }

    std::string_view sql_;
    std::vector<Token> tokens_;
    std::vector<std::pair<size_t, size_t>> items_;  // token ranges
    size_t listEnd_ = 0;                            // where the list ends in sql_
    int depth_ = 0;
};

}  // namespace

void MarkDateResults(sqlite3* db, sqlite3_stmt* statement, std::vector<FieldInfo>* fields) {
    const char* text = sqlite3_sql(statement);
    if (text == nullptr) return;
    const std::string_view sql(text);
    std::vector<Token> tokens;
    if (!Tokenize(sql, &tokens)) return;
    ResultList list(sql, std::move(tokens));
    if (!list.Find() || list.ItemCount() != fields->size()) return;

    const FieldShape date = ShapeOfDeclaredType("DATETIME");
    const auto markDate = [&date](FieldInfo* field) {
        field->type = date.type;
        field->size = date.size;
        field->attributes = date.attributes;
    };
    // Each candidate's references, appended in order after the result list.
    std::string probe(sql.substr(0, list.ListEnd()));
    std::vector<std::vector<int>> leavesOf(fields->size());
    int appended = 0;
    for (size_t i = 0; i < fields->size(); ++i) {
        if (sqlite3_column_decltype(statement, static_cast<int>(i)) != nullptr) continue;
        std::vector<std::string_view> leaves;
        if (!list.Leaves(i, &leaves)) continue;
        if (leaves.empty()) markDate(&(*fields)[i]);  // made by date functions alone
        for (std::string_view leaf : leaves) {
            probe += ", ";
            probe += leaf;
            leavesOf[i].push_back(static_cast<int>(fields->size()) + appended++);
        }
    }
    if (appended == 0) return;
    probe += ' ';
    probe += sql.substr(list.ListEnd());

    sqlite3_stmt* prepared = nullptr;
    if (sqlite3_prepare_v2(db, probe.c_str(), static_cast<int>(probe.size()), &prepared, nullptr) !=
        SQLITE_OK) {
        (void)sqlite3_finalize(prepared);
        return;  // not a shape this reads after all: the types stay
    }
    const Statement owned(prepared);
    if (sqlite3_column_count(prepared) != static_cast<int>(fields->size()) + appended) return;
    for (size_t i = 0; i < fields->size(); ++i) {
        if (leavesOf[i].empty()) continue;
        bool allDates = true;
        for (int column : leavesOf[i]) {
            const char* declared = sqlite3_column_decltype(prepared, column);
            allDates =
                allDates && declared != nullptr && ShapeOfDeclaredType(declared).type == kTypeDate;
        }
        if (allDates) markDate(&(*fields)[i]);
    }
}

}  // namespace qdprojectdb::engine::sqlite
