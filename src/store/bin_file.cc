#include "store/bin_file.h"

#include <cerrno>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/codepage.h"
#include "platform/failure.h"
#include "platform/path.h"
#include "store/data_names.h"
#include "store/layout.h"

namespace qdprojectdb::store {
namespace {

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

// Whether a failed call found nothing at its path.
bool Missing(const platform::Status& status) { return status.systemError() == ENOENT; }

// folder\name below a folder whose first given bytes are given.
platform::Path Below(const std::string& joined, const platform::Path& folder) {
    return platform::Path(joined, folder.given());
}

// Whether folder lists an entry named like the project database. False when
// the folder cannot be listed.
bool HoldsProjectDatabase(platform::Env& env, platform::Path folder) {
    std::unique_ptr<platform::FolderListing> listing;
    const std::string pattern = QDDatabaseBinFile::JoinPath(folder.text(), "*");
    if (!env.ListFolder(Below(pattern, folder), &listing)) return false;
    std::string name;
    while (listing->NextName(&name)) {
        if (IsDotName(name)) continue;
        if (platform::CompareNoCaseAscii(name, kProjectDatabase) == 0) return true;
    }
    return false;
}

// Copies the files of one folder whose names carry a dot, overwriting; the
// one named skipped is left for later. A missing folder gives 0 (nothing to
// copy); one that cannot be listed, and the first failed copy, DBERR_COPY.
Result CopyFolderFiles(platform::Env& env, platform::Path from, platform::Path to,
                       std::string_view skipped = {}) {
    std::unique_ptr<platform::FolderListing> listing;
    const std::string pattern = QDDatabaseBinFile::JoinPath(from.text(), "*");
    if (platform::Status listed = env.ListFolder(Below(pattern, from), &listing); !listed) {
        return Missing(listed) ? DBERR_NONE : DBERR_COPY;
    }
    std::vector<std::string> names;
    std::string name;
    while (listing->NextName(&name)) {
        if (IsDotName(name) || name.find('.') == std::string::npos) continue;
        if (!skipped.empty() && platform::CompareNoCaseAscii(name, skipped) == 0) continue;
        names.push_back(name);
    }
    listing.reset();
    return env.CopyFiles(from, to, names) ? DBERR_NONE : DBERR_COPY;
}

// What emptying a folder found.
enum class Emptied {
    kListed,    // the folder was listed; *r says how its removals went
    kMissing,   // there is no such folder: nothing to remove
    kUnlisted,  // it exists but cannot be listed
};

// Removes the entries of folder one by one (symbolic links as entries, and
// the temporary files of replacements) but those that keep(name) spares.
// Stores in *r the result of each removal, so a folder without entries leaves
// *r as it was; stops at the first failure.
template <typename Keep>
Emptied RemoveEntries(platform::Env& env, platform::Path folder, Result* r, Keep keep) {
    std::unique_ptr<platform::FolderListing> listing;
    const std::string pattern = QDDatabaseBinFile::JoinPath(folder.text(), "*");
    if (platform::Status listed = env.ListFolder(Below(pattern, folder), &listing); !listed) {
        return Missing(listed) ? Emptied::kMissing : Emptied::kUnlisted;
    }
    std::string name;  // names only: the removal itself finds out what each entry is
    while (listing->NextAnyName(&name)) {
        if (IsDotName(name) && !platform::IsReplacementName(name)) continue;
        if (keep(name)) continue;
        const std::string path = QDDatabaseBinFile::JoinPath(folder.text(), name);
        *r = QDDatabaseBinFile::Remove(Below(path, folder), env);
        if (!r->ok()) break;
    }
    return Emptied::kListed;
}

Emptied RemoveEntries(platform::Env& env, platform::Path folder, Result* r) {
    return RemoveEntries(env, folder, r, [](std::string_view) { return false; });
}

// Removes an emptied folder; one already missing counts as removed.
bool RemoveFolder(platform::Env& env, platform::Path folder) {
    platform::Status removed = env.RemoveFolder(folder);
    return removed || Missing(removed);
}

// Whether folder holds one of the entries that make a project.
bool IsProjectFolder(platform::Env& env, const std::string& folder) {
    for (std::string_view marker : {kProjectInfo, kProjectDatabase, kResourceFolder}) {
        uint32_t attributes = 0;
        const std::string path = BelowProject(folder, marker);
        if (env.GetAttributes(platform::Path(path, folder.size()), &attributes)) return true;
    }
    return false;
}

}  // namespace

QDDatabaseBinFile::QDDatabaseBinFile(platform::Env& env) : env_(env) {}

QDDatabaseBinFile::~QDDatabaseBinFile() = default;  // the file closes itself

Result QDDatabaseBinFile::Open(platform::Path path) {
    return OpenExisting(path, platform::OpenMode::kExisting);
}

Result QDDatabaseBinFile::OpenToRead(platform::Path path) {
    return OpenExisting(path, platform::OpenMode::kExistingToRead);
}

Result QDDatabaseBinFile::OpenExisting(platform::Path path, platform::OpenMode mode) {
    (void)Close();  // a wrapper holds one file; a file still open is let go first
    if (!env_.NewFile(path, mode, &file_).ok()) {
        file_.reset();
        return DBERR_FILE_OPEN;
    }
    return DBERR_NONE;
}

Result QDDatabaseBinFile::Create(platform::Path path) {
    return OpenMaking(path, platform::OpenMode::kCreate);
}

Result QDDatabaseBinFile::Replace(platform::Path path, bool makeFolders) {
    return OpenMaking(path, platform::OpenMode::kReplace, makeFolders);
}

Result QDDatabaseBinFile::OpenMaking(platform::Path path, platform::OpenMode mode,
                                     bool makeFolders) {
    (void)Close();  // a wrapper holds one file; a file still open is let go first
    size_t last = FindLastSeparator(path.text());
    if (last == std::string_view::npos) return DBERR_BAD_FILE_NAME;
    // A separator in front names the root, which is a folder part too.
    platform::Path folder = path.Prefix(last == 0 ? 1 : last);
    // A file that opens had every folder along its path already, so the
    // chain is walked only when the first open fails.
    if (env_.NewFile(path, mode, &file_).ok()) return DBERR_NONE;
    file_.reset();
    if (!makeFolders) return DBERR_FILE_CREATE;
    if (Result result = CreateFolderChain(folder, env_); !result.ok()) return result;
    if (!env_.NewFile(path, mode, &file_).ok()) {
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
    if (Result written = file_->Write(buffer, static_cast<size_t>(count)); !written.ok()) {
        return UnlessDiskFull(written, DBERR_WRITE);
    }
    return DBERR_NONE;
}

Result QDDatabaseBinFile::Seek(int64_t offset) {
    if (!file_ || !file_->Seek(offset).ok()) return DBERR_FILE_SEEK;
    return DBERR_NONE;
}

int64_t QDDatabaseBinFile::GetLength() {
    uint64_t length = 0;
    if (!file_ || !file_->GetLength(&length).ok() || length > static_cast<uint64_t>(INT64_MAX)) {
        return -9;
    }
    return static_cast<int64_t>(length);
}

Result QDDatabaseBinFile::SetLength(uint64_t length) {
    if (!file_) return DBERR_WRITE;
    Result set = file_->SetLength(length);
    return set.ok() ? Result(DBERR_NONE) : UnlessDiskFull(set, DBERR_WRITE);
}

Result QDDatabaseBinFile::Flush() {
    if (!platform::WriteThrough()) return DBERR_NONE;
    if (!file_) return DBERR_WRITE;
    Result synced = file_->Sync();
    return synced.ok() ? Result(DBERR_NONE) : UnlessDiskFull(synced, DBERR_WRITE);
}

Result QDDatabaseBinFile::GetFreeBytesBeside(platform::Path folder, uint64_t* freeBytes) {
    if (!file_ || freeBytes == nullptr || !env_.GetFreeBytesBeside(folder, *file_, freeBytes)) {
        return DBERR_WRITE;
    }
    return DBERR_NONE;
}

Result QDDatabaseBinFile::Close() {
    if (!file_) return DBERR_NONE;
    Result result = file_->Close();
    file_.reset();
    return result.ok() ? Result(DBERR_NONE) : UnlessDiskFull(result, DBERR_FILE_CLOSE);
}

Result QDDatabaseBinFile::CopyProjectTree(std::string_view source, std::string_view destination,
                                          int32_t mode) {
    const platform::Path from(source);
    const platform::Path to(destination);
    std::string prefix(destination);
    if (prefix.empty() || !platform::IsSeparatorAt(prefix, prefix.size() - 1)) {
        AppendSeparator(&prefix);
    }

    if (!HoldsProjectDatabase(env_, from)) return DBERR_FILE_NOT_FOUND;
    // A destination that cannot be listed holds no project database.
    if (mode != 2 && HoldsProjectDatabase(env_, to)) return DBERR_ALREADY_EXISTS;
    if (mode == 0) return DBERR_COPY;

    // Create on a path ending in a separator makes its folders and then fails
    // to open the folder as a file; a folder that could not be made shows up
    // as a failed copy below.
    QDDatabaseBinFile folderMaker(env_);
    for (std::string_view folder : kLayoutFolders) {
        std::string path = prefix + std::string(folder);
        if (!folder.empty()) AppendSeparator(&path);
        if (!MakeFolders(folderMaker, platform::Path(path, destination.size()))) return DBERR_COPY;
    }

    // Project.inf goes last: until it is there, the copy is no project.
    for (std::string_view folder :
         {kBodyFolder, kOthersFolder, kResourceFolder, std::string_view()}) {
        const std::string fromFolder = BelowProject(source, folder);
        const std::string toFolder = BelowProject(destination, folder);
        if (Result result = CopyFolderFiles(env_, platform::Path(fromFolder, source.size()),
                                            platform::Path(toFolder, destination.size()),
                                            folder.empty() ? kProjectInfo : std::string_view());
            !result.ok()) {
            return result;
        }
    }
    const std::string info = BelowProject(source, kProjectInfo);
    const std::string infoCopy = BelowProject(destination, kProjectInfo);
    const platform::Path infoCopyPath(infoCopy, destination.size());
    uint32_t attributes = 0;
    if (!env_.GetAttributes(platform::Path(info, source.size()), &attributes)) return DBERR_NONE;
    const bool infoThere = env_.GetAttributes(infoCopyPath, &attributes).ok();
    if (platform::Status copied =
            env_.CopySingleFile(platform::Path(info, source.size()), infoCopyPath, false);
        !copied) {
        // A copy that failed once its file was in place (the folder's flush
        // under write-through) takes it away again: a copy that failed is no
        // project.
        if (!infoThere && env_.GetAttributes(infoCopyPath, &attributes).ok()) {
            (void)env_.RemoveFile(infoCopyPath);
        }
        platform::NoteFailure(copied.text());  // the cause is the copy's
        return DBERR_COPY;
    }
    return DBERR_NONE;
}

Result QDDatabaseBinFile::RemoveProjectTree(std::string_view projectFolder) {
    const std::string project(projectFolder);
    if (!IsProjectFolder(env_, project)) {
        (void)platform::Status::Failed("delete", platform::ToNativePath(project),
                                       "holds no project");
        return DBERR_NOT_FOUND;
    }
    const auto below = [&project](const std::string& path) {
        return platform::Path(path, project.size());
    };
    Result r = DBERR_NONE;

    // Body, then POU once Body is gone.
    const std::string body = BelowProject(project, kBodyFolder);
    const std::string pou = BelowProject(project, kPouFolder);
    switch (RemoveEntries(env_, below(body), &r)) {
        case Emptied::kUnlisted:
            r = DBERR_NOT_FOUND;
            break;
        case Emptied::kListed:
            if (r.ok() && !RemoveFolder(env_, below(body))) r = DBERR_REMOVE;
            [[fallthrough]];
        case Emptied::kMissing:
            if (r.ok() && !RemoveFolder(env_, below(pou))) r = DBERR_REMOVE;
            break;
    }

    // Others, then Resource: a folder that cannot be listed or emptied is
    // kept and the next stage follows; one emptied but not removed ends it.
    for (std::string_view layoutFolder : {kOthersFolder, kResourceFolder}) {
        const std::string folder = BelowProject(project, layoutFolder);
        const Emptied emptied = RemoveEntries(env_, below(folder), &r);
        if (emptied == Emptied::kMissing) continue;
        if (emptied == Emptied::kUnlisted) {
            r = DBERR_NOT_FOUND;
            continue;
        }
        if (!r.ok()) continue;
        if (!RemoveFolder(env_, below(folder))) return DBERR_REMOVE;
    }

    // The markers last, Project.inf the very last: a project folder that
    // still holds anything else still counts as one.
    const NameCompare names(env_);
    const auto isMarker = [&names](std::string_view name) {
        return names.Same(name, kProjectInfo) || names.Same(name, kProjectDatabase);
    };
    if (RemoveEntries(env_, below(project), &r, isMarker) == Emptied::kUnlisted) {
        return DBERR_NOT_FOUND;
    }
    if (!r.ok()) return r;
    for (std::string_view marker : {kProjectDatabase, kProjectInfo}) {
        const std::string path = BelowProject(project, marker);
        platform::Status removed = env_.RemoveFile(below(path));
        if (!removed && !Missing(removed)) return DBERR_REMOVE;
    }
    if (!env_.RemoveFolder(project)) r = DBERR_REMOVE;
    // Once the project's entry is gone from the folder that held it, nothing
    // below is reachable; a removal cut short before that finishes when run
    // again, so the entries removed on the way need no flush of their own.
    if (r.ok() && !FlushFolder(FolderOf(project), env_)) r = DBERR_REMOVE;
    return r;
}

Result QDDatabaseBinFile::Remove(platform::Path path, platform::Env& env) {
    return env.RemoveFile(path) ? DBERR_NONE : DBERR_REMOVE;
}

Result QDDatabaseBinFile::CreateFolderChain(platform::Path path, platform::Env& env) {
    // The prefixes of the walk: each one that ends in a separator, root first,
    // then the whole path (a path ending in a separator has its last folder
    // twice, which changes nothing).
    std::vector<size_t> ends;
    for (size_t separator = FindSeparator(path.text(), 0); separator != std::string_view::npos;
         separator = FindSeparator(path.text(), separator + 1)) {
        ends.push_back(separator + 1);
    }
    ends.push_back(path.text().size());

    // Every prefix of an existing folder exists, so asking from the deepest
    // prefix up gives the walk's outcome with one question for a folder that
    // is already there. The first existing prefix must be a folder.
    size_t missing = ends.size();
    while (missing > 0) {
        uint32_t attributes = 0;
        if (!env.GetAttributes(path.Prefix(ends[missing - 1]), &attributes)) {
            --missing;
            continue;
        }
        if ((attributes & platform::kAttributeDirectory) == 0) return DBERR_FOLDER_CREATE;
        break;
    }
    for (size_t i = missing; i < ends.size(); ++i) {
        if (i > 0 && ends[i] == ends[i - 1]) continue;  // made one step before
        if (!env.CreateFolder(path.Prefix(ends[i]))) return DBERR_FOLDER_CREATE;
    }
    if (!platform::WriteThrough() || missing == ends.size()) return DBERR_NONE;
    // Each folder made holds the next one's entry, and the first one's entry
    // lies in the folder that was there before (the working folder when no
    // element of a relative path was).
    for (size_t i = ends.size(); i-- > missing;) {
        if (i > missing && ends[i] == ends[i - 1]) continue;
        if (!env.SyncFolder(path.Prefix(ends[i]))) return DBERR_WRITE;
    }
    const platform::Path existing = missing > 0 ? path.Prefix(ends[missing - 1]) : ".";
    return env.SyncFolder(existing) ? DBERR_NONE : DBERR_WRITE;
}

std::string QDDatabaseBinFile::JoinPath(std::string_view folder, std::string_view name) {
    std::string joined;
    joined.reserve(folder.size() + 1 + name.size());
    joined.append(folder);
    AppendSeparator(&joined);
    joined.append(name);
    return joined;
}

void QDDatabaseBinFile::AppendSeparator(std::string* folder) {
    folder->push_back('\\');
#if !defined(_WIN32)
    if (platform::IsTrailByteAt(*folder, folder->size() - 1)) folder->back() = '/';
#endif
}

bool MakeFolders(QDDatabaseBinFile& maker, platform::Path path) {
    return maker.Create(path) != DBERR_WRITE;
}

bool FlushFolder(platform::Path folder, platform::Env& env) {
    return !platform::WriteThrough() || env.SyncFolder(folder).ok();
}

platform::Path FolderOf(platform::Path path) {
    const size_t last = FindLastSeparator(path.text());
    if (last == std::string_view::npos) return platform::Path(".");
    return path.Prefix(last == 0 ? 1 : last);
}

Result UnlessDiskFull(Result failed, Result otherwise) {
    return failed.code() == DBERR_DISK_FULL ? failed : otherwise;
}

Result DiskFull(std::string_view folder) {
    (void)platform::Status::Failed("write", platform::ToNativePath(folder),
                                   "not enough free space");
    return DBERR_DISK_FULL;
}

Result GetDriveFreeBytes(platform::Path folder, uint64_t* freeBytes, platform::Env& env) {
    // Windows asks about the drive root; on POSIX the whole folder goes to the
    // layer, which finds its volume.
    if (freeBytes == nullptr || !env.GetFreeBytes(folder, freeBytes)) return DBERR_WRITE;
    return DBERR_NONE;
}

}  // namespace qdprojectdb::store
