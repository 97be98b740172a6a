// Commands that work on whole projects through a handle: open, create, copy
// and delete; and the opening and closing that the data commands share.
#include <cstdio>
#include <string>

#include "qdprojectdb/qdprojectdb.h"
#include "qdprojectdb/qdprojectdb.hpp"

#include "commands.h"
#include "project_files.h"
#include "text_escape.h"

namespace qdproj {
namespace {

void PrintOutcome(const char* call, int32_t result) {
    if (Quiet()) return;
    std::printf("%s: %s\n", call, DescribeResult(result, ResultSource::kProject).c_str());
}

// A handle path that the library kept, printed when set, in the system's
// form: a failed call keeps the path it tried, unless the path itself was
// refused.
void PrintPath(const char* label, const std::string& path) {
    if (!path.empty()) std::printf("%s: %s\n", label, PrintablePath(NativePath(path)).c_str());
}

}  // namespace

// Replaces whatever the handle held before. The library signals failure here by a null pointer and
// not by a code, so DBERR_NO_MEMORY is supplied for the report. On kExitOk the handle is not null,
// and callers use it without another check.
int NewProjectHandle(ProjectHandle* project) {
    project->reset(ObjectNew());
    if (!*project) return ReportFailure("ObjectNew", DBERR_NO_MEMORY, ResultSource::kProject);
    return kExitOk;
}

// Reports its own failures, so a caller only passes the status on. When opening fails the handle
// still holds the new object, so a non-null handle does not prove an open project.
int OpenProjectHandle(const std::string& folder, const std::string& name, ProjectHandle* project) {
    if (int status = NewProjectHandle(project); status != kExitOk) return status;
    int32_t result = DBProjectOpen(project->get(), folder.c_str(), name.c_str());
    if (result != DBERR_NONE) return ReportFailure("DBProjectOpen", result, ResultSource::kProject);
    return kExitOk;
}

// Closes the project but leaves the object to its ProjectHandle. Commands return this status as
// their own, so a failed close makes the command fail even after its success line was printed.
int CloseProjectHandle(QDDatabaseProject* project) {
    int32_t result = DBProjectClose(project);
    if (result != DBERR_NONE)
        return ReportFailure("DBProjectClose", result, ResultSource::kProject);
    return kExitOk;
}

// Reads decimal digits, or hex digits after 0x or 0X, with no sign or blanks. *value is written
// only on success. Example: 0x1F gives 1, then 1 * 16 + 15 = 31.
bool ParseUnsigned(const std::string& text, uint32_t maximum, uint32_t* value) {
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    // A bare 0x is too short to count as hex, so it is read as decimal and refused at the x.
    const size_t start = hex ? 2 : 0;
    if (text.size() == start) return false;
    uint64_t number = 0;
    for (size_t i = start; i < text.size(); ++i) {
        const char c = text[i];
        unsigned digit = 0;
        if (c >= '0' && c <= '9') {
            digit = static_cast<unsigned>(c - '0');
        } else if (hex && c >= 'a' && c <= 'f') {
            digit = static_cast<unsigned>(c - 'a' + 10);
        } else if (hex && c >= 'A' && c <= 'F') {
            digit = static_cast<unsigned>(c - 'A' + 10);
        } else {
            return false;
        }
        number = number * (hex ? 16 : 10) + digit;
        // Checked after each digit, so number is at most 32 bits wide before the next
        // multiplication and the 64-bit sum cannot overflow, however long the text is.
        if (number > maximum) return false;
    }
    *value = static_cast<uint32_t>(number);
    return true;
}

int RunOpen(const Invocation& call) {
    ProjectHandle project;
    if (int status = NewProjectHandle(&project); status != kExitOk) return status;
    int32_t result = DBProjectOpen(project.get(), call.args[0].c_str(), call.args[1].c_str());
    if (result == DBERR_NONE) PrintOutcome("DBProjectOpen", result);
    if (result != DBERR_NONE || !Quiet()) PrintPath("project path", project->projectPath);
    if (result != DBERR_NONE) return ReportFailure("DBProjectOpen", result, ResultSource::kProject);
    return CloseProjectHandle(project.get());
}

int RunCreate(const Invocation& call) {
    ProjectHandle project;
    if (int status = NewProjectHandle(&project); status != kExitOk) return status;
    int32_t result = DBProjectCreate(project.get(), call.args[0].c_str(), call.args[1].c_str());
    if (result == DBERR_NONE) PrintOutcome("DBProjectCreate", result);
    if (result != DBERR_NONE || !Quiet()) PrintPath("project path", project->projectPath);
    if (result != DBERR_NONE) {
        return ReportFailure("DBProjectCreate", result, ResultSource::kProject);
    }
    if (!Quiet()) PrintPath("project database", project->projectFilePath);
    return CloseProjectHandle(project.get());  // a created project is left open
}

int RunCopy(const Invocation& call) {
    int32_t mode = 1;  // copy only what is not there yet
    if (const std::string* text = call.Value("--mode")) {
        uint32_t value = 0;
        if (!ParseUnsigned(*text, 2, &value) || text->size() != 1) {
            return ReportUsage(call.command, "--mode is 0, 1 or 2, not '" + *text + "'");
        }
        mode = static_cast<int32_t>(value);
    }
    ProjectHandle project;
    if (int status = NewProjectHandle(&project); status != kExitOk) return status;
    const std::vector<std::string>& a = call.args;
    int32_t result = DBProjectCopy(project.get(), a[0].c_str(), a[1].c_str(), a[2].c_str(),
                                   a[3].c_str(), a[4].c_str(), mode);
    if (result == DBERR_NONE) PrintOutcome("DBProjectCopy", result);
    if (result != DBERR_NONE || !Quiet()) {
        PrintPath("from", project->copySourcePath);
        PrintPath("to", project->copyDestinationPath);
    }
    if (result != DBERR_NONE) return ReportFailure("DBProjectCopy", result, ResultSource::kProject);
    return kExitOk;
}

int RunDelete(const Invocation& call) {
    const std::string& folder = call.args[0];
    const std::string& name = call.args[1];
    ProjectHandle project;
    // Two arguments delete the whole project by its folder and name, without opening it here
    // first. A third argument names data within the project, and for that the project has to be
    // opened.
    if (call.args.size() == 2) {
        if (int status = NewProjectHandle(&project); status != kExitOk) return status;
        int32_t result = DBProjectDelete(project.get(), folder.c_str(), name.c_str());
        if (result != DBERR_NONE) {
            return ReportFailure("DBProjectDelete", result, ResultSource::kProject);
        }
        PrintOutcome("DBProjectDelete", result);
        return kExitOk;
    }
    if (int status = OpenProjectHandle(folder, name, &project); status != kExitOk) return status;
    int32_t result = DBDataDelete(project.get(), call.args[2].c_str());
    if (result != DBERR_NONE) return ReportFailure("DBDataDelete", result, ResultSource::kProject);
    PrintOutcome("DBDataDelete", result);
    // Deleting the whole open project leaves the handle open on it: close it.
    return CloseProjectHandle(project.get());
}

}  // namespace qdproj
