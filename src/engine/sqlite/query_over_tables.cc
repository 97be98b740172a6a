// Stand-in for the SQL module over the tables of a driver without a query
// engine of its own, until that module is built: every query is refused.
#include "engine/engine.h"

namespace qdprojectdb::driver {

std::unique_ptr<SnapshotCursor> QueryOverTables(std::shared_ptr<TableSource> source,
                                                std::string_view sql) {
    (void)source;
    (void)sql;
    throw engine::EngineException(engine::EngineException::kNoLibraryError, kEngineError,
                                  "SQL on this database is not available");
}

}  // namespace qdprojectdb::driver
