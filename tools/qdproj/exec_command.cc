// qdproj exec: one statement that changes the rows of a database file,
// through the C table calls as any host makes it.
#include <cinttypes>
#include <cstdio>
#include <string>

#include "qdprojectdb/qdprojectdb.h"

#include "commands.h"

namespace qdproj {

int RunExec(const Invocation& call) {
    const std::string* password = call.Value("password");
    QDTableDatabase* database = nullptr;
    int32_t code = QDTableDatabaseOpenWritable(
        call.args[0].c_str(), password != nullptr ? password->c_str() : nullptr, &database);
    if (code != DBERR_NONE) {
        return ReportFailure("QDTableDatabaseOpenWritable", code, ResultSource::kProject);
    }
    int64_t changed = 0;
    code = QDTableExecute(database, call.args[1].c_str(), nullptr, nullptr, 0, &changed);
    int status = kExitOk;
    if (code != DBERR_NONE) status = ReportFailure("QDTableExecute", code, ResultSource::kProject);
    const int32_t closed = QDTableDatabaseClose(database);
    if (status == kExitOk && closed != DBERR_NONE) {
        return ReportFailure("QDTableDatabaseClose", closed, ResultSource::kProject);
    }
    if (status == kExitOk) {
        std::printf("%" PRId64 " %s changed\n", changed, changed == 1 ? "row" : "rows");
    }
    return status;
}

}  // namespace qdproj
