#include "store/project_open.h"

#include "platform/codepage.h"
#include "platform/path.h"
#include "store/bin_file.h"
#include "store/layout.h"
#include "text/text.h"

namespace qdprojectdb::store {

bool NeedsSeparator(std::string_view folder) {
    if (folder.empty()) return false;
    if (platform::MultibyteCodePage() == platform::kCodePageGb18030) {
        // A GB18030 character may end in 0x5C; only a whole wide '\' counts.
        // Folders are NUL-free by construction; the string copy terminates it.
        std::string terminated(folder);
        text::WideText wide(terminated.c_str());
        if (size_t length = wide.Length(); length != 0) {
            char16_t last = wide.Get()[length - 1];
            return !(last < 0x80 && platform::IsPathSeparator(static_cast<char>(last)));
        }
        // Bytes that form no GB18030 text convert to nothing. The byte rule
        // below decides for them, so that the name never runs on from the
        // folder's last element into a sibling's name.
    }
    size_t last = folder.size() - 1;
    if (!platform::IsPathSeparator(folder[last])) return true;
    // A '\' after a lead byte is the second half of a double-byte character.
    return folder[last] == '\\' && last >= 1 &&
           platform::IsLeadByte(static_cast<unsigned char>(folder[last - 1]));
}

Result MakeProjectPath(std::string_view folder, std::string_view name, std::string* projectFolder) {
    bool separator = NeedsSeparator(folder);
    if (folder.size() + (separator ? 1 : 0) + name.size() > kMaxProjectPath) {
        return DBERR_PATH_TOO_LONG;
    }
    if (platform::AnyElementEndsInTrimmedCharacter(name)) return DBERR_BAD_FILE_NAME;
    std::string path(folder);
    if (separator) QDDatabaseBinFile::AppendSeparator(&path);
    path += name;
    *projectFolder = std::move(path);
    return DBERR_NONE;
}

platform::Path InProjectFolder(const QDDatabaseProject& project, std::string_view path) {
    const std::string& folder = project.projectPath;
    if (folder.empty() || path.substr(0, folder.size()) != folder) return platform::Path(path);
    return platform::Path(path, folder.size());
}

Result ProjectPathToMake(const QDDatabaseProject& project, std::string_view folder,
                         std::string_view name, std::string* projectFolder) {
    if (!project.projectName.empty()) return DBERR_ALREADY_OPEN;
    if (Result result = MakeProjectPath(folder, name, projectFolder); !result.ok()) return result;
    return name.empty() ? DBERR_BAD_FILE_NAME : DBERR_NONE;
}

Result OpenProject(QDDatabaseProject& project, std::string_view folder, std::string_view name,
                   platform::Env& env) {
    std::string projectFolder;
    if (Result result = ProjectPathToMake(project, folder, name, &projectFolder); !result.ok()) {
        return result;
    }
    project.projectPath = projectFolder;
    std::string infoFile = BelowProject(projectFolder, kProjectInfo);

    QDDatabaseBinFile probe(env);
    if (!probe.Open(platform::Path(infoFile, projectFolder.size())).ok()) {
        project.projectName.clear();
        return DBERR_FILE_OPEN;
    }
    (void)probe.Close();  // the probe only asks whether the file opens
    project.projectName = std::string(name);
    project.projectFilePath = std::move(infoFile);
    return DBERR_NONE;
}

void CloseProject(QDDatabaseProject& project) {
    project.projectPath.clear();
    project.projectName.clear();
    project.projectFilePath.clear();
    project.workPath.clear();
}

}  // namespace qdprojectdb::store
