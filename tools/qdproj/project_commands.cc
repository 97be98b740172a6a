// Commands that work on a project through a handle: open.
#include <cstdio>

#include "qdprojectdb/qdprojectdb.h"
#include "qdprojectdb/qdprojectdb.hpp"

#include "commands.h"

namespace qdproj {

int RunOpen(const Invocation& call) {
    const std::string& folder = call.args[0];
    const std::string& name = call.args[1];
    ProjectHandle project(ObjectNew());
    if (!project) return ReportFailure("ObjectNew", DBERR_NO_MEMORY, ResultSource::kProject);

    int32_t result = DBProjectOpen(project.get(), folder.c_str(), name.c_str());
    if (result == DBERR_NONE) {
        std::printf("DBProjectOpen: %s\n", DescribeResult(result, ResultSource::kProject).c_str());
    }
    // A failed open keeps the path it tried, unless the path itself was refused.
    if (!project->projectPath.empty()) {
        std::printf("project path: %s\n", project->projectPath.c_str());
    }
    if (result != DBERR_NONE) return ReportFailure("DBProjectOpen", result, ResultSource::kProject);

    result = DBProjectClose(project.get());
    if (result != DBERR_NONE) {
        return ReportFailure("DBProjectClose", result, ResultSource::kProject);
    }
    return kExitOk;
}

}  // namespace qdproj
