// The functions that the Jet dialect's translation (sql/jet_dialect.h)
// calls, with Jet's results: jet_left, jet_dateadd, jet_concat (the &
// operator), the aggregates jet_first, jet_stdev and the rest, and like()
// with Jet's wildcards. Registered on a connection, never written into a
// file. Internal to src/engine/sqlite/.
#ifndef QDPROJECTDB_ENGINE_SQLITE_JET_FUNCTIONS_H_
#define QDPROJECTDB_ENGINE_SQLITE_JET_FUNCTIONS_H_

#include <sqlite3.h>

namespace qdprojectdb::engine::sqlite {

// Registers them on db; throws kEngineError when one cannot be registered.
void RegisterJetFunctions(sqlite3* db);

// Whether name is one of them (for the authorizer of queries).
bool IsJetFunction(const char* name);

}  // namespace qdprojectdb::engine::sqlite

#endif  // QDPROJECTDB_ENGINE_SQLITE_JET_FUNCTIONS_H_
