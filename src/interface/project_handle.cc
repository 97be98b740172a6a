// The project handle: construction, copies, and the exported members, each
// run in the exception guard and handed to the subsystem that does the work.
#include <iterator>
#include <memory>
#include <string_view>

#include "qdprojectdb/qdprojectdb.hpp"

#include "appproject/application_project.h"
#include "appproject/birch_project.h"
#include "appproject/cedar_project.h"
#include "appproject/maple_project.h"
#include "database/guard.h"
#include "store/data_files.h"
#include "store/dispatch.h"
#include "store/layout.h"
#include "store/listing.h"
#include "store/project_lifecycle.h"
#include "store/project_open.h"

namespace {

// Lets the members accept null for any string argument: the subsystems receive empty text instead.
// The view borrows the host's characters, which must stay in place until the call returns.
std::string_view Text(const char* text) { return text != nullptr ? text : ""; }

// Returned, without touching the disk, by the application project operations
// while the handle holds none, or holds one whose Open failed.
constexpr int32_t kNoApplicationProject = DBERR_NOT_FOUND;

// The tool of each kind of DBApplicationProjectOpen; null for another kind.
std::unique_ptr<QDDatabaseApplicationProject> NewApplicationProject(
    int32_t kind, qdprojectdb::platform::Env& env) {
    switch (kind) {
        case DB_APP_MAPLE:
            return std::make_unique<QDDatabaseMapleProject>(env);
        case DB_APP_BIRCH:
            return std::make_unique<QDDatabaseBirchProject>(env);
        case DB_APP_CEDAR:
            return std::make_unique<QDDatabaseCedarProject>(env);
        default:
            return nullptr;
    }
}

// An application project whose Open failed has no path to work in.
bool HoldsOpenApplicationProject(const QDDatabaseProject& project) {
    // The pointer alone does not prove an open project, because DBApplicationProjectOpen keeps the
    // object after a failed Open. The null test must come first, as the path is read through the
    // pointer.
    return project.applicationProject != nullptr &&
           !project.applicationProject->ApplicationPath().empty();
}

}  // namespace

using qdprojectdb::Result;
using qdprojectdb::database::Guard;
namespace store = qdprojectdb::store;

QDDatabaseProject::QDDatabaseProject() : QDDatabaseProject(qdprojectdb::platform::Env::Default()) {}

QDDatabaseProject::QDDatabaseProject(qdprojectdb::platform::Env& env)
    : creationDatabase(nullptr), applicationProject(nullptr), env_(&env) {
    static_assert(std::size(store::kDataKinds) == kKindCount);
    for (int i = 0; i < kKindCount; ++i) kindNames[i] = std::string(store::kDataKinds[i].name);
}

QDDatabaseProject::QDDatabaseProject(const QDDatabaseProject& other) = default;
QDDatabaseProject& QDDatabaseProject::operator=(const QDDatabaseProject& other) = default;
QDDatabaseProject::~QDDatabaseProject() = default;

int32_t QDDatabaseProject::DBProjectCreate(const char* folder, const char* name) {
    return Guard([&] { return store::CreateProject(*this, Text(folder), Text(name), *env_); });
}

int32_t QDDatabaseProject::DBProjectOpen(const char* folder, const char* name) {
    return Guard([&] { return store::OpenProject(*this, Text(folder), Text(name), *env_); });
}

int32_t QDDatabaseProject::DBProjectClose() {
    // CloseProject's outcome is not part of the result: the host gets DBERR_NONE unless something
    // is thrown.
    return Guard([&] {
        store::CloseProject(*this);
        return DBERR_NONE;
    });
}

int32_t QDDatabaseProject::DBProjectCopy(const char* sourceFolder, const char* sourceName,
                                         const char* dataPath, const char* destinationFolder,
                                         const char* destinationName, int32_t copyMode) {
    return Guard([&] {
        return store::CopyProject(*this, Text(sourceFolder), Text(sourceName), Text(dataPath),
                                  Text(destinationFolder), Text(destinationName), copyMode, *env_);
    });
}

int32_t QDDatabaseProject::DBProjectDelete(const char* folder, const char* name) {
    return Guard([&] { return store::DeleteProject(Text(folder), Text(name), *env_); });
}

int32_t QDDatabaseProject::DBProjectDelete(const char* dataPath) {
    return Guard([&] { return store::DeleteData(*this, Text(dataPath), *env_); });
}

int32_t QDDatabaseProject::DBProjectRead(const char* dataPath, int32_t* size, void* buffer) {
    return Guard([&] { return store::ReadData(*this, Text(dataPath), size, buffer, *env_); });
}

int32_t QDDatabaseProject::DBProjectWrite(const char* dataPath, int32_t size, void* buffer) {
    return Guard([&] { return store::WriteData(*this, Text(dataPath), size, buffer, *env_); });
}

int32_t QDDatabaseProject::DBApplicationProjectOpen(const char* folder, const char* name,
                                                    int32_t kind) {
    return Guard([&] {
        if (applicationProject != nullptr) return Result(DBERR_ALREADY_OPEN);
        std::unique_ptr<QDDatabaseApplicationProject> created = NewApplicationProject(kind, *env_);
        if (!created) return Result(DBERR_BAD_PROJECT_KIND);
        // The object stays with the handle also when its Open fails; only
        // DBApplicationProjectClose lets it go.
        applicationProject = created.release();
        return applicationProject->Open(Text(folder), Text(name));
    });
}

int32_t QDDatabaseProject::DBApplicationProjectClose() {
    return Guard([&] {
        // Closing with nothing held counts as success, so a second close in a row returns
        // DBERR_NONE.
        if (applicationProject == nullptr) return Result(DBERR_NONE);
        // Ownership moves to a local and the member is cleared before Close runs. Whether Close
        // succeeds, returns an error or throws, the object is deleted on the way out and the
        // handle is free for the next open.
        std::unique_ptr<QDDatabaseApplicationProject> owned(applicationProject);
        applicationProject = nullptr;
        return owned->Close();
    });
}

int32_t QDDatabaseProject::DBApplicationProjectFileListRead(int32_t* count, STFILEINFO* records) {
    return Guard([&] {
        // Tested before the pointer is used; the application project's own calls run only after an
        // Open that left it a path.
        if (!HoldsOpenApplicationProject(*this)) return Result(kNoApplicationProject);
        return applicationProject->FileListRead(count, records);
    });
}

// The same listing with every size whole: an export of its own beside the
// member it mirrors, sharing its check.
extern "C" QDPROJECTDB_API int32_t QDPROJECTDB_CALL QDApplicationProjectListRead(
    QDDatabaseProject* project, STFILEINFO* records, uint64_t* sizes, int32_t* count) {
    if (project == nullptr) return DBERR_NOT_FOUND;
    return Guard([&] {
        if (count == nullptr || *count < 0) return Result(DBERR_BUFFER_SIZE);
        if (!HoldsOpenApplicationProject(*project)) return Result(kNoApplicationProject);
        return project->applicationProject->FileListRead(count, records, sizes);
    });
}

int32_t QDDatabaseProject::DBApplicationProjectRead(const char* dataName, uint16_t type,
                                                    uint8_t subType, int32_t* count,
                                                    STGROVEDATA* entries) {
    return Guard([&] {
        if (!HoldsOpenApplicationProject(*this)) return Result(kNoApplicationProject);
        return applicationProject->Read(Text(dataName), type, subType, count, entries);
    });
}

int32_t QDDatabaseProject::DBApplicationProjectWrite(const char* dataName, uint16_t type,
                                                     uint8_t subType, int32_t count,
                                                     STGROVEDATA* entries) {
    return Guard([&] {
        if (!HoldsOpenApplicationProject(*this)) return Result(kNoApplicationProject);
        return applicationProject->Write(Text(dataName), type, subType, count, entries);
    });
}

int32_t QDDatabaseProject::GetFileType(const char* fileName, uint16_t* type) {
    if (type == nullptr) return DBERR_BUFFER_SIZE;
    *type = store::FileTypeOf(Text(fileName), store::NameCompare(*env_));
    return DBERR_NONE;
}

int32_t QDDatabaseProject::ReadFileComment(const char* name, char* comment) {
    if (comment == nullptr) return DBERR_BUFFER_SIZE;
    return Guard([&] {
        store::ReadFileComment(*this, Text(name), comment, *env_);
        return DBERR_NONE;
    });
}

int32_t QDDatabaseProject::ReadHeader(const char* kind, const char* name, int32_t* size,
                                      STFILEHEADER* header) {
    return Guard(
        [&] { return store::ReadHeader(*this, Text(kind), Text(name), size, header, *env_); });
}

int32_t QDDatabaseProject::ReadBody(const char* kind, const char* name, int32_t* size,
                                    void* buffer) {
    return Guard(
        [&] { return store::ReadBody(*this, Text(kind), Text(name), size, buffer, *env_); });
}

int32_t QDDatabaseProject::ReadAll(const char* kind, const char* name, int32_t* size,
                                   void* buffer) {
    return Guard(
        [&] { return store::ReadAll(*this, Text(kind), Text(name), size, buffer, *env_); });
}

int32_t QDDatabaseProject::ReadList(const char* kind, int32_t* size, char* buffer) {
    return Guard([&] { return store::ReadList(*this, Text(kind), size, buffer, *env_); });
}

int32_t QDDatabaseProject::ReadCount(const char* kind, int32_t* size, int32_t* count) {
    return Guard([&] { return store::ReadCount(*this, Text(kind), size, count, *env_); });
}

int32_t QDDatabaseProject::WriteHeader(const char* kind, const char* name, int32_t size,
                                       STFILEHEADER* header) {
    return Guard(
        [&] { return store::WriteHeader(*this, Text(kind), Text(name), size, header, *env_); });
}

int32_t QDDatabaseProject::WriteBody(const char* kind, const char* name, int32_t size,
                                     void* buffer) {
    return Guard(
        [&] { return store::WriteBody(*this, Text(kind), Text(name), size, buffer, *env_); });
}

int32_t QDDatabaseProject::WriteAll(const char* kind, const char* name, int32_t size,
                                    void* buffer) {
    return Guard(
        [&] { return store::WriteAll(*this, Text(kind), Text(name), size, buffer, *env_); });
}
