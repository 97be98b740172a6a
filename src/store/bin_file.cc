#include "store/bin_file.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/codepage.h"
#include "platform/path.h"
#include "store/data_names.h"

namespace qdprojectdb::store {
namespace {

constexpr std::string_view kProjectDatabase = "ProjectDB.mdb";

// The first separator of path at or after from, or npos.
size_t FindSeparator(std::string_view path, size_t from) {
    for (size_t i = from; i < path.size(); ++i) {
        if (platform::IsSeparatorAt(path, i)) return i;
    }
    return std::string_view::npos;
}

// The last separator of path, or npos.
size_t FindLastSeparator(std::string_view path) {
    size_t last = std::string_view::npos;
    for (size_t i = FindSeparator(path, 0); i != std::string_view::npos;
         i = FindSeparator(path, i + 1)) {
        last = i;
    }
    return last;
}

bool IsDotName(std::string_view name) { return !name.empty() && name[0] == '.'; }

// Whether folder lists an entry named like the project database. False when
// the folder cannot be listed.
bool HoldsProjectDatabase(platform::Env& env, std::string_view folder) {
    std::unique_ptr<platform::FolderListing> listing;
    if (!env.ListFolder(QDDatabaseBinFile::JoinPath(folder, "*"), &listing)) return false;
    std::string name;
    while (listing->NextName(&name)) {
        if (IsDotName(name)) continue;
        if (platform::CompareNoCaseAscii(name, kProjectDatabase) == 0) return true;
    }
    return false;
}

// Copies the files of one folder whose names carry a dot, overwriting. A
// folder that cannot be listed gives 0; the first failed copy DBERR_COPY.
Result CopyFolderFiles(platform::Env& env, std::string_view from, std::string_view to) {
    std::unique_ptr<platform::FolderListing> listing;
    if (!env.ListFolder(QDDatabaseBinFile::JoinPath(from, "*"), &listing)) return DBERR_NONE;
    std::string name;
    while (listing->NextName(&name)) {
        if (IsDotName(name) || name.find('.') == std::string::npos) continue;
        if (!env.CopyFile(QDDatabaseBinFile::JoinPath(from, name),
                          QDDatabaseBinFile::JoinPath(to, name), false)) {
            return DBERR_COPY;
        }
    }
    return DBERR_NONE;
}

// Removes the entries of folder one by one. Stores in *r the result of each
// removal, so a folder without entries leaves *r as it was; stops at the first
// failure. False when the folder cannot be listed (*r untouched).
bool RemoveEntries(platform::Env& env, std::string_view folder, Result* r) {
    std::unique_ptr<platform::FolderListing> listing;
    if (!env.ListFolder(QDDatabaseBinFile::JoinPath(folder, "*"), &listing)) return false;
    std::string name;  // names only: the removal itself finds out what each entry is
    while (listing->NextName(&name)) {
        if (IsDotName(name)) continue;
        *r = QDDatabaseBinFile::Remove(QDDatabaseBinFile::JoinPath(folder, name), env);
        if (!r->ok()) break;
    }
    return true;
}

}  // namespace

QDDatabaseBinFile::QDDatabaseBinFile(platform::Env& env) : env_(env) {}

QDDatabaseBinFile::~QDDatabaseBinFile() = default;  // the file closes itself

Result QDDatabaseBinFile::Open(std::string_view path) {
    (void)Close();  // a wrapper holds one file; a file still open is let go first
    if (!env_.NewFile(path, platform::OpenMode::kExisting, &file_).ok()) {
        file_.reset();
        return DBERR_FILE_OPEN;
    }
    return DBERR_NONE;
}

Result QDDatabaseBinFile::Create(std::string_view path) {
    (void)Close();  // a wrapper holds one file; a file still open is let go first
    size_t last = FindLastSeparator(path);
    if (last == std::string_view::npos) return DBERR_BAD_FILE_NAME;
    // A separator in front names the root, which is a folder part too.
    std::string_view folder = path.substr(0, last == 0 ? 1 : last);
    // A file that opens had every folder along its path already, so the
    // chain is walked only when the first open fails.
    if (env_.NewFile(path, platform::OpenMode::kCreate, &file_).ok()) return DBERR_NONE;
    if (Result result = CreateFolderChain(folder, env_); !result.ok()) return result;
    if (!env_.NewFile(path, platform::OpenMode::kCreate, &file_).ok()) {
        file_.reset();
        return DBERR_FILE_CREATE;
    }
    return DBERR_NONE;
}

void QDDatabaseBinFile::Adopt(std::unique_ptr<platform::File> file) {
    (void)Close();  // a wrapper holds one file; a file still open is let go first
    file_ = std::move(file);
}

Result QDDatabaseBinFile::Read(void* buffer, int32_t* count) {
    // A negative count would read the size of memory into the buffer.
    if (!file_ || count == nullptr || *count < 0 || (buffer == nullptr && *count > 0)) {
        return DBERR_FILE_READ;
    }
    size_t bytesRead = 0;
    if (!file_->Read(buffer, static_cast<size_t>(*count), &bytesRead).ok()) {
        return DBERR_FILE_READ;
    }
    *count = static_cast<int32_t>(bytesRead);
    return DBERR_NONE;
}

Result QDDatabaseBinFile::Write(const void* buffer, int32_t count) {
    // A negative count would write the bytes behind the buffer.
    if (!file_ || count < 0 || (buffer == nullptr && count > 0)) return DBERR_WRITE;
    if (!file_->Write(buffer, static_cast<size_t>(count)).ok()) return DBERR_WRITE;
    return DBERR_NONE;
}

Result QDDatabaseBinFile::Seek(int32_t offset) {
    if (!file_ || !file_->Seek(static_cast<int64_t>(offset)).ok()) return DBERR_FILE_SEEK;
    return DBERR_NONE;
}

int32_t QDDatabaseBinFile::GetLength() {
    uint64_t length = 0;
    if (!file_ || !file_->GetLength(&length).ok()) return -9;
    return static_cast<int32_t>(static_cast<uint32_t>(length));
}

Result QDDatabaseBinFile::SetLength(uint32_t length) {
    if (!file_) return DBERR_WRITE;
    return file_->SetLength(length).ok() ? DBERR_NONE : DBERR_WRITE;
}

Result QDDatabaseBinFile::GetFreeBytesBeside(std::string_view folder, uint64_t* freeBytes) {
    if (!file_ || freeBytes == nullptr || !env_.GetFreeBytesBeside(folder, *file_, freeBytes)) {
        return DBERR_WRITE;
    }
    return DBERR_NONE;
}

Result QDDatabaseBinFile::Close() {
    if (!file_) return DBERR_NONE;
    Result result = file_->Close();
    file_.reset();
    return result.ok() ? DBERR_NONE : DBERR_FILE_CLOSE;
}

Result QDDatabaseBinFile::CopyProjectTree(std::string_view source, std::string_view destination,
                                          int32_t mode) {
    std::string prefix(destination);
    if (prefix.empty() || !platform::IsSeparatorAt(prefix, prefix.size() - 1)) prefix += '\\';

    if (!HoldsProjectDatabase(env_, source)) return DBERR_FILE_NOT_FOUND;
    // A destination that cannot be listed holds no project database.
    if (mode != 2 && HoldsProjectDatabase(env_, destination)) return DBERR_ALREADY_EXISTS;
    if (mode == 0) return DBERR_COPY;

    // Create on a path ending in a separator makes its folders and then fails
    // to open the folder as a file; a folder that could not be made shows up
    // as a failed copy below.
    QDDatabaseBinFile folderMaker(env_);
    for (const char* folder : kProjectLayoutFolders) (void)folderMaker.Create(prefix + folder);

    for (std::string_view suffix :
         {"\\Resource\\POU\\Body", "\\Resource\\Others", "\\Resource", ""}) {
        std::string from = std::string(source) + std::string(suffix);
        std::string to = std::string(destination) + std::string(suffix);
        if (Result result = CopyFolderFiles(env_, from, to); !result.ok()) return result;
    }
    return DBERR_NONE;
}

Result QDDatabaseBinFile::RemoveProjectTree(std::string_view projectFolder) {
    const std::string project(projectFolder);
    Result r = DBERR_NONE;

    // Body, then POU once Body is gone.
    const std::string body = project + "\\Resource\\POU\\Body";
    if (!RemoveEntries(env_, body, &r)) {
        r = DBERR_NOT_FOUND;
    } else if (r.ok()) {
        if (!env_.RemoveFolder(body)) {
            r = DBERR_REMOVE;
        } else if (!env_.RemoveFolder(project + "\\Resource\\POU")) {
            r = DBERR_REMOVE;
        }
    }

    // Others, then Resource: a folder that cannot be listed or emptied is
    // kept and the next stage follows; one emptied but not removed ends it.
    for (const char* suffix : {"\\Resource\\Others", "\\Resource"}) {
        const std::string folder = project + suffix;
        if (!RemoveEntries(env_, folder, &r)) {
            r = DBERR_NOT_FOUND;
            continue;
        }
        if (!r.ok()) continue;
        if (!env_.RemoveFolder(folder)) return DBERR_REMOVE;
    }

    if (!RemoveEntries(env_, project, &r)) return DBERR_NOT_FOUND;
    if (r.ok() && !env_.RemoveFolder(project)) r = DBERR_REMOVE;
    return r;
}

Result QDDatabaseBinFile::Remove(std::string_view path, platform::Env& env) {
    return env.RemoveFile(path) ? DBERR_NONE : DBERR_REMOVE;
}

Result QDDatabaseBinFile::CreateFolderChain(std::string_view path, platform::Env& env) {
    // The prefixes of the walk: each one that ends in a separator, root first,
    // then the whole path (a path ending in a separator has its last folder
    // twice, which changes nothing).
    std::vector<size_t> ends;
    for (size_t separator = FindSeparator(path, 0); separator != std::string_view::npos;
         separator = FindSeparator(path, separator + 1)) {
        ends.push_back(separator + 1);
    }
    ends.push_back(path.size());

    // Every prefix of an existing folder exists, so asking from the deepest
    // prefix up gives the walk's outcome with one question for a folder that
    // is already there. The first existing prefix must be a folder.
    size_t missing = ends.size();
    while (missing > 0) {
        uint32_t attributes = 0;
        if (!env.GetAttributes(path.substr(0, ends[missing - 1]), &attributes)) {
            --missing;
            continue;
        }
        if ((attributes & platform::kAttributeDirectory) == 0) return DBERR_FOLDER_CREATE;
        break;
    }
    for (size_t i = missing; i < ends.size(); ++i) {
        if (i > 0 && ends[i] == ends[i - 1]) continue;  // made one step before
        if (!env.CreateFolder(path.substr(0, ends[i]))) return DBERR_FOLDER_CREATE;
    }
    return DBERR_NONE;
}

std::string QDDatabaseBinFile::JoinPath(std::string_view folder, std::string_view name) {
    std::string joined;
    joined.reserve(folder.size() + 1 + name.size());
    joined.append(folder);
    joined += '\\';
    joined.append(name);
    return joined;
}

Result GetDriveFreeBytes(std::string_view folder, uint64_t* freeBytes, platform::Env& env) {
    // Windows asks about the drive root; on POSIX the whole folder goes to the
    // layer, which finds its volume.
    if (freeBytes == nullptr || !env.GetFreeBytes(folder, freeBytes)) return DBERR_WRITE;
    return DBERR_NONE;
}

}  // namespace qdprojectdb::store
