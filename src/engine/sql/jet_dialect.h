// The SQL that hosts write in the Jet dialect, translated into SQLite's: a
// tokenizer and a small rewriter over its tokens. SQLite's own SQL passes
// through unchanged where the two dialects agree; where they clash the
// rewriter takes Jet's meaning (README, section SQL, lists the clashes).
// The functions that the translation calls (jet_left, jet_concat, ...) are
// registered on every SQL connection by sqlite/jet_functions.cc.
#ifndef QDPROJECTDB_ENGINE_SQL_JET_DIALECT_H_
#define QDPROJECTDB_ENGINE_SQL_JET_DIALECT_H_

#include <string>
#include <string_view>
#include <vector>

#include "engine/engine.h"

namespace qdprojectdb::engine::sql {

struct Translation {
    std::string sql;  // SQLite's dialect
    // The names of a PARAMETERS declaration in order (upper case): the
    // host's values are given in this order.
    std::vector<std::string> parameters;
    // Each declared name is the parameter of its place (?1 the first), a
    // name used twice one value; highestUsed is the place of the last one
    // the text uses (0 for none), the statement's count of parameters.
    size_t highestUsed = 0;
};

// Translates one or more statements. Throws EngineException (kEngineError)
// naming the word or character for what it does not translate: an
// unterminated string, bracket or date, a date it cannot read, and the Jet
// statements that have no counterpart (TRANSFORM, PIVOT, SELECT ... INTO,
// IN 'other database', WITH OWNERACCESS OPTION).
Translation TranslateJetSql(std::string_view sql);

// The host's values as the translated statement takes them: as given
// without a declaration, else one per declared name in the declaration's
// order (kEngineRange for another number), those after the last one used
// left out.
ParameterValues BoundValues(const Translation& translation, const FieldValue* values, size_t count);

// Whether a recordset source is SQL to translate rather than a table's name:
// query text (IsQueryText), or text that begins with a Jet statement word
// (PARAMETERS, TRANSFORM) and goes on after it.
bool IsJetStatementText(std::string_view source);

// Days since 1899-12-30 (the engine's dates) of the text between the '#' of
// a Jet date literal: m/d/yyyy or yyyy-mm-dd, either optionally with a time
// h:mm[:ss] [AM|PM], or a time alone. False for any other text.
bool ParseJetDate(std::string_view text, double* days);

}  // namespace qdprojectdb::engine::sql

#endif  // QDPROJECTDB_ENGINE_SQL_JET_DIALECT_H_
