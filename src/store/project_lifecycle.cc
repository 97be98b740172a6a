#include "store/project_lifecycle.h"

#include <memory>
#include <string>

#include "platform/path.h"
#include "store/bin_file.h"
#include "store/data_names.h"
#include "store/layout.h"
#include "store/project_open.h"

namespace qdprojectdb::store {
namespace {

// A data path analysed for copy and delete: what it stands for.
struct Target {
    int32_t form = SIL_FORM_LIST;
    bool wholeProject = false;
    std::string_view kindFolder;  // folder of the kind, when one file is meant
    std::string_view name;        // the file, when one file is meant
};

Result AnalyseTarget(std::string_view dataPath, QDStringSIL& lexer, Target* target,
                     platform::Env& env) {
    const std::string terminated(dataPath);
    (void)lexer.Create(terminated.c_str());  // a refused text analyses as empty
    int32_t count = 0;
    std::string* tokens = nullptr;
    if (int32_t result = lexer.LexicalAnalyze(&target->form, &count, &tokens); result != 0) {
        return result;
    }
    if (target->form == SIL_FORM_SINGLE) {
        target->wholeProject = true;
    } else if (target->form == SIL_FORM_LIST) {
        const NameCompare names(env);
        target->wholeProject = names.Same(tokens[0], kProjectKind);
        target->kindFolder = KindFolder(tokens[0], names);
        target->name = tokens[2];
    }
    return DBERR_NONE;
}

bool Exists(platform::Env& env, platform::Path path) {
    uint32_t attributes = 0;
    return env.GetAttributes(path, &attributes).ok();
}

bool IsFolder(platform::Env& env, platform::Path path) {
    uint32_t attributes = 0;
    return env.GetAttributes(path, &attributes).ok() &&
           (attributes & platform::kAttributeDirectory) != 0;
}

// The project database of a new project: a copy of the template when there is
// one, else a new empty database.
Result MakeProjectDatabase(QDDatabaseProject& project, platform::Path databasePath,
                           platform::Env& env) {
    auto database = std::make_unique<QDDatabase>(env);
    project.creationDatabase = database.get();
    const std::string templatePath = database->GetDllPath() + std::string(kProjectDatabase);
    Result result = DBERR_NONE;
    // The copy replaces the destination whole: one that fails leaves nothing.
    // It flushes itself under write-through.
    bool copied = env.CopySingleFile(templatePath, databasePath, false).ok();
    if (!copied) {
        const std::string path(databasePath.text());
        result = database->CreateDatabase(path.c_str(), "");
    }
    database.reset();  // closes what the object opened
    project.creationDatabase = nullptr;
    // The engine flushes the pages it commits, not necessarily the length of
    // the file it made: flushed once it let the file go.
    if (result.ok() && !copied && platform::WriteThrough()) {
        QDDatabaseBinFile made(env);
        if (!made.Open(databasePath).ok() || !made.Flush().ok()) return DBERR_FILE_CREATE;
        (void)made.Close();  // flushed: nothing left to lose
    }
    return result;
}

}  // namespace

Result CreateProject(QDDatabaseProject& project, std::string_view folder, std::string_view name,
                     platform::Env& env) {
    std::string projectFolder;
    if (Result result = ProjectPathToMake(project, folder, name, &projectFolder); !result.ok()) {
        return result;
    }
    // The folder as the project path ends it, separator included.
    const std::string parent = projectFolder.substr(0, projectFolder.size() - name.size());

    uint64_t freeBytes = 0;
    if (!GetDriveFreeBytes(parent, &freeBytes, env).ok()) {
        project.projectName.clear();
        return DBERR_FILE_CREATE;
    }
    if (freeBytes < kCreateFreeBytes) {
        project.projectName.clear();
        return DiskFull(parent);
    }
    // Creating over an existing project would empty its marker file and
    // replace its database: refuse it before anything is touched. A marker
    // that someone holds open could not be made anew either.
    const std::string infoPath = BelowProject(projectFolder, kProjectInfo);
    const std::string databasePath = BelowProject(projectFolder, kProjectDatabase);
    const auto below = [&projectFolder](const std::string& path) {
        return platform::Path(path, projectFolder.size());
    };
    // A folder of the marker's name is no project: creation fails at the
    // marker, once the folders are made.
    if (Exists(env, below(infoPath)) && !IsFolder(env, below(infoPath))) {
        QDDatabaseBinFile probe(env);
        if (!probe.Open(below(infoPath)).ok()) {
            project.projectPath = projectFolder;
            return DBERR_FILE_CREATE;
        }
        (void)probe.Close();  // only asked whether it opens
        return DBERR_ALREADY_EXISTS;
    }
    if (Exists(env, below(databasePath))) return DBERR_ALREADY_EXISTS;

    // Under write-through whatever is made is flushed, the folder that names
    // it after it; what cannot be flushed fails the creation.
    QDDatabaseBinFile folders(env);
    bool flushed = MakeFolders(folders, parent);  // then fails on the empty name
    project.projectPath = projectFolder;
    for (std::string_view layoutFolder : kLayoutFolders) {
        // Create on a path ending in a separator makes the folder chain.
        std::string path = BelowProject(projectFolder, layoutFolder);
        QDDatabaseBinFile::AppendSeparator(&path);
        flushed = flushed && MakeFolders(folders, below(path));
    }
    if (!flushed) {
        project.projectName.clear();
        return DBERR_FILE_CREATE;
    }

    QDDatabaseBinFile info(env);
    if (!info.Create(below(infoPath)).ok() || !info.Flush().ok()) {
        project.projectName.clear();
        return DBERR_FILE_CREATE;
    }
    (void)info.Close();  // an empty file: nothing was written that could be lost

    if (!MakeProjectDatabase(project, below(databasePath), env).ok()) {
        project.projectName.clear();
        return DBERR_NOT_FOUND;
    }
    if (!FlushFolder(below(projectFolder), env)) {
        project.projectName.clear();
        return DBERR_FILE_CREATE;
    }
    project.projectName = std::string(name);
    project.projectFilePath = databasePath;
    return DBERR_NONE;
}

Result CopyProject(QDDatabaseProject& project, std::string_view sourceFolder,
                   std::string_view sourceName, std::string_view dataPath,
                   std::string_view destinationFolder, std::string_view destinationName,
                   int32_t mode, platform::Env& env) {
    QDStringSIL lexer(env);
    Target target;
    if (Result result = AnalyseTarget(dataPath, lexer, &target, env); !result.ok()) return result;
    // The copy counts no separator here, unlike the project path rule.
    if (sourceFolder.size() + sourceName.size() > kMaxProjectPath) return DBERR_PATH_TOO_LONG;
    project.copySourcePath = QDDatabaseBinFile::JoinPath(sourceFolder, sourceName);
    if (destinationFolder.size() + destinationName.size() > kMaxProjectPath) {
        return DBERR_PATH_TOO_LONG;
    }
    project.copyDestinationPath = QDDatabaseBinFile::JoinPath(destinationFolder, destinationName);
    // Like the project path rule: a name the system reads as another would
    // copy from or into a second folder of the same project.
    if (platform::AnyElementEndsInTrimmedCharacter(sourceName) ||
        platform::AnyElementEndsInTrimmedCharacter(destinationName)) {
        return DBERR_BAD_FILE_NAME;
    }

    if (target.form == SIL_FORM_SQL) return DBERR_NONE;
    QDDatabaseBinFile file(env);
    if (target.wholeProject) {
        return file.CopyProjectTree(project.copySourcePath, project.copyDestinationPath, mode);
    }

    // Nothing below either project folder is followed.
    const size_t sourceGiven = project.copySourcePath.size();
    const size_t destinationGiven = project.copyDestinationPath.size();
    project.copySourcePath = BelowProject(project.copySourcePath, target.kindFolder);
    project.copyDestinationPath = BelowProject(project.copyDestinationPath, target.kindFolder);
    if (Result result = CheckNameStaysInFolder(target.name); !result.ok()) return result;
    const std::string sourceText = QDDatabaseBinFile::JoinPath(project.copySourcePath, target.name);
    const std::string destinationText =
        QDDatabaseBinFile::JoinPath(project.copyDestinationPath, target.name);
    const platform::Path source(sourceText, sourceGiven);
    const platform::Path destination(destinationText, destinationGiven);

    if (!file.Open(source).ok()) return DBERR_FILE_NOT_FOUND;
    (void)file.Close();  // only asked whether it opens
    if (mode == 2) return env.CopySingleFile(source, destination, false) ? DBERR_NONE : DBERR_COPY;
    if (file.Open(destination).ok()) {
        (void)file.Close();
        return DBERR_ALREADY_EXISTS;
    }
    if (mode == 1) return env.CopySingleFile(source, destination, true) ? DBERR_NONE : DBERR_COPY;
    return DBERR_NOT_FOUND;
}

Result DeleteProject(std::string_view folder, std::string_view name, platform::Env& env) {
    std::string projectFolder;
    if (Result result = MakeProjectPath(folder, name, &projectFolder); !result.ok()) {
        return result;
    }
    if (projectFolder.empty()) return DBERR_NOT_FOUND;  // names no folder at all
    // Without a name the folder that holds the projects would be the project.
    if (name.empty()) return DBERR_BAD_FILE_NAME;
    QDDatabaseBinFile file(env);
    return file.RemoveProjectTree(projectFolder);
}

Result DeleteData(QDDatabaseProject& project, std::string_view dataPath, platform::Env& env) {
    QDStringSIL lexer(env);
    Target target;
    if (Result result = AnalyseTarget(dataPath, lexer, &target, env); !result.ok()) return result;
    project.workPath = project.projectPath;
    if (target.form == SIL_FORM_SQL) return DBERR_NONE;
    // Without an open project there is no folder whose files may be removed.
    if (project.projectName.empty()) return DBERR_NOT_FOUND;

    QDDatabaseBinFile file(env);
    if (target.wholeProject) return file.RemoveProjectTree(project.workPath);
    project.workPath = BelowProject(project.workPath, target.kindFolder);
    if (Result result = CheckNameStaysInFolder(target.name); !result.ok()) return result;
    const std::string path = QDDatabaseBinFile::JoinPath(project.workPath, target.name);
    const platform::Path removed = InProjectFolder(project, path);
    if (Result result = QDDatabaseBinFile::Remove(removed, env); !result.ok()) return result;
    return FlushFolder(FolderOf(removed), env) ? DBERR_NONE : DBERR_REMOVE;
}

}  // namespace qdprojectdb::store
