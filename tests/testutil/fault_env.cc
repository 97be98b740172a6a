/*
 * Wraps another environment so that a test can make one chosen call fail, or that call and those
 * after it. Calls go through Fail(), which counts them and decides whether this one fails; if not,
 * the call passes to base_. PathForSqlite alone is passed on uncounted. Files and folder listings
 * are handed out inside wrappers that refer back to the environment, so their calls draw on the
 * same counter and the environment must outlive them. The live counts go up when a wrapper is
 * made, and the wrapper reports back when it is destroyed.
 */
#include "testutil/fault_env.h"

#include <functional>
#include <string>
#include <string_view>
#include <utility>

namespace qdprojectdb::testing {
namespace {

// Because the counter is shared, the number of a failing call is its place among the calls on all
// open files, listings and the environment itself, not its place within this file.
class FaultFile final : public platform::File {
public:
    FaultFile(FaultEnv& env, std::unique_ptr<platform::File> base)
        : env_(env), base_(std::move(base)) {}
    // Runs whether or not Close was called, and before base_ is destroyed, so the environment
    // tracks wrapper objects rather than open handles.
    ~FaultFile() override { env_.FileGone(); }

    platform::Status Read(void* buffer, size_t n, size_t* bytesRead) override {
        // Returns before the base is reached: the buffer, *bytesRead and the file's position stay
        // as they were.
        if (env_.Fail()) return DBERR_FILE_READ;
        return base_->Read(buffer, n, bytesRead);
    }
    platform::Status Write(const void* buffer, size_t n) override {
        // An injected write failure writes nothing at all; a partly written buffer is not
        // simulated.
        if (env_.Fail()) return DBERR_WRITE;
        return base_->Write(buffer, n);
    }
    platform::Status Seek(int64_t offset) override {
        if (env_.Fail()) return DBERR_FILE_SEEK;
        return base_->Seek(offset);
    }
    platform::Status GetLength(uint64_t* length) override {
        if (env_.Fail()) return DBERR_FILE_READ;
        return base_->GetLength(length);
    }
    platform::Status SetLength(uint64_t length) override {
        if (env_.Fail()) return DBERR_WRITE;
        return base_->SetLength(length);
    }
    platform::Status Sync() override {
        if (env_.Fail()) return DBERR_WRITE;
        return base_->Sync();
    }
    platform::Status ReadAt(uint64_t offset, void* buffer, size_t n, size_t* bytesRead) override {
        if (env_.Fail()) return DBERR_FILE_READ;
        return base_->ReadAt(offset, buffer, n, bytesRead);
    }
    platform::Status Close() override {
        // A failed close still closes, as the interface promises.
        platform::Status result = base_->Close();
        // Asked after the base has closed, so an injected failure leaks no handle. It replaces
        // whatever result the base gave, and the call is counted even where the base's own close
        // failed.
        if (env_.Fail()) return DBERR_FILE_CLOSE;
        return result;
    }

private:
    FaultEnv& env_;
    std::unique_ptr<platform::File> base_;
};

// These steps return only a bool, so an injected failure reaches the caller as false, and the note
// left by Fail() is what tells it apart.
class FaultListing final : public platform::FolderListing {
public:
    FaultListing(FaultEnv& env, std::unique_ptr<platform::FolderListing> base)
        : env_(env), base_(std::move(base)) {}
    ~FaultListing() override { env_.ListingGone(); }

    bool Next(platform::FolderEntry* entry) override {
        if (env_.Fail()) return false;
        return base_->Next(entry);
    }
    bool NextName(std::string* name) override {
        if (env_.Fail()) return false;
        return base_->NextName(name);
    }
    bool NextAnyName(std::string* name) override {
        if (env_.Fail()) return false;
        return base_->NextAnyName(name);
    }
    bool NextAnyEntry(std::string* name, platform::EntryKind* kind, uint64_t* size) override {
        if (env_.Fail()) return false;
        return base_->NextAnyEntry(name, kind, size);
    }
    // The step and the read of the head count as two calls; a failed read
    // leaves no head bytes, as a file that cannot be read.
    bool NextWithHead(const std::function<bool(std::string_view)>& wanted, size_t headSize,
                      platform::FolderEntry* entry, char* head, size_t* headBytes) override {
        if (env_.Fail()) return false;
        if (!base_->NextWithHead(wanted, headSize, entry, head, headBytes)) return false;
        // With four calls counted so far, failAt_ 5 fails the step above and the base does not
        // advance; failAt_ 6 still delivers the entry, but with *headBytes 0. A step the base
        // itself refuses counts once, not twice.
        if (env_.Fail()) *headBytes = 0;
        return true;
    }

private:
    FaultEnv& env_;
    std::unique_ptr<platform::FolderListing> base_;
};

}  // namespace

// Has side effects, so it is asked exactly once for each thing that can fail. With failAt_ 3,
// calls 1 and 2 pass and 3 fails; in Mode::kOnce call 4 passes again, otherwise every later call
// fails too. With failAt_ 0 nothing fails but the calls are still counted.
bool FaultEnv::Fail() {
    ++calls_;
    bool fail = failAt_ > 0 && (mode_ == Mode::kOnce ? calls_ == failAt_ : calls_ >= failAt_);
    if (fail) {
        injected_ = true;
        platform::NoteFailure("injected failure");
    }
    return fail;
}

// For calls whose status names the operation and path; opening a file returns a bare code instead.
platform::Status FaultEnv::Injected(std::string_view operation, std::string_view path) {
    return platform::Status::Failed(operation, path, "injected failure");
}

platform::Status FaultEnv::NewFile(platform::Path path, platform::OpenMode mode,
                                   std::unique_ptr<platform::File>* file) {
    // Cleared before anything can fail, so the caller never keeps an earlier file after an error.
    file->reset();
    if (Fail()) {
        // The code depends on the mode: the two modes for existing files report a failed open, the
        // rest a failed creation.
        const bool existing = mode == platform::OpenMode::kExisting ||
                              mode == platform::OpenMode::kExistingToRead;
        return existing ? DBERR_FILE_OPEN : DBERR_FILE_CREATE;
    }
    std::unique_ptr<platform::File> opened;
    platform::Status result = base_.NewFile(path, mode, &opened);
    if (!result.ok()) return result;
    // Raised only once the base has opened the file, since only then is there a FaultFile whose
    // destructor calls FileGone().
    ++liveFiles_;
    *file = std::make_unique<FaultFile>(*this, std::move(opened));
    return DBERR_NONE;
}

platform::Status FaultEnv::OpenForReading(std::string_view path,
                                          std::unique_ptr<platform::File>* file) {
    file->reset();
    if (Fail()) return DBERR_FILE_OPEN;
    std::unique_ptr<platform::File> opened;
    platform::Status result = base_.OpenForReading(path, &opened);
    if (!result.ok()) return result;
    ++liveFiles_;
    *file = std::make_unique<FaultFile>(*this, std::move(opened));
    return DBERR_NONE;
}

// Reports a failed open even when create is true, unlike NewFile.
platform::Status FaultEnv::OpenShared(std::string_view path, bool create,
                                      std::unique_ptr<platform::File>* file) {
    file->reset();
    if (Fail()) return DBERR_FILE_OPEN;
    std::unique_ptr<platform::File> opened;
    platform::Status result = base_.OpenShared(path, create, &opened);
    if (!result.ok()) return result;
    ++liveFiles_;
    *file = std::make_unique<FaultFile>(*this, std::move(opened));
    return DBERR_NONE;
}

platform::Status FaultEnv::GetAttributes(platform::Path path, uint32_t* attributes) {
    if (Fail()) return Injected("describe", path.text());
    return base_.GetAttributes(path, attributes);
}
platform::Status FaultEnv::CreateFolder(platform::Path path) {
    if (Fail()) return Injected("create folder", path.text());
    return base_.CreateFolder(path);
}
platform::Status FaultEnv::SyncFolder(platform::Path path) {
    if (Fail()) return Injected("flush folder", path.text());
    return base_.SyncFolder(path);
}
platform::Status FaultEnv::RemoveFolder(platform::Path path) {
    if (Fail()) return Injected("remove folder", path.text());
    return base_.RemoveFolder(path);
}
platform::Status FaultEnv::RemoveFile(platform::Path path) {
    if (Fail()) return Injected("remove", path.text());
    return base_.RemoveFile(path);
}
platform::Status FaultEnv::CopySingleFile(platform::Path source, platform::Path destination,
                                    bool failIfExists) {
    if (Fail()) return Injected("copy", source.text());
    return base_.CopySingleFile(source, destination, failIfExists);
}
// Counts as one call however many names are given, and an injected failure copies none of them.
platform::Status FaultEnv::CopyFiles(platform::Path from, platform::Path to,
                                     const std::vector<std::string>& names) {
    if (Fail()) return Injected("copy", from.text());
    return base_.CopyFiles(from, to, names);
}

platform::Status FaultEnv::ListFolder(platform::Path pattern,
                                      std::unique_ptr<platform::FolderListing>* listing) {
    listing->reset();
    if (Fail()) return Injected("list", pattern.text());
    std::unique_ptr<platform::FolderListing> opened;
    if (platform::Status listed = base_.ListFolder(pattern, &opened); !listed) return listed;
    ++liveListings_;
    *listing = std::make_unique<FaultListing>(*this, std::move(opened));
    return platform::Status();
}

platform::Status FaultEnv::GetFreeBytes(platform::Path path, uint64_t* freeBytes) {
    if (Fail()) return Injected("free space", path.text());
    return base_.GetFreeBytes(path, freeBytes);
}
platform::Status FaultEnv::CheckRegularFile(std::string_view operation,
                                            std::string_view nativePath) {
    if (Fail()) return Injected(operation, nativePath);
    return base_.CheckRegularFile(operation, nativePath);
}
platform::Status FaultEnv::CreateEmptyFile(std::string_view operation,
                                           std::string_view nativePath) {
    if (Fail()) return Injected(operation, nativePath);
    return base_.CreateEmptyFile(operation, nativePath);
}
// Has no result to report through, so an injected failure simply leaves the file in place.
void FaultEnv::RemoveFileIfThere(std::string_view nativePath) {
    if (!Fail()) base_.RemoveFileIfThere(nativePath);
}
// Not counted, so calling it does not shift which later call fails.
std::string FaultEnv::PathForSqlite(std::string_view nativePath) {
    return base_.PathForSqlite(nativePath);
}

// On an injected failure *out is left as it was, not cleared. The key handed back is the base's
// own, without a wrapper, so calls made on it are not counted here.
bool FaultEnv::OpenRegistryKey(std::string_view key, std::unique_ptr<platform::RegistryKey>* out) {
    return !Fail() && base_.OpenRegistryKey(key, out);
}

// The codes of the settings store's calls for a file that cannot be read or
// written.
constexpr int32_t kRegistryReadFault = 30;
constexpr int32_t kRegistryWriteFault = 29;

// Choosing the file fails with the read code; setting and deleting below use the write code.
int32_t FaultEnv::UseRegistryFile(std::string_view path) {
    return Fail() ? kRegistryReadFault : base_.UseRegistryFile(path);
}
int32_t FaultEnv::GetRegistryValue(std::string_view key, std::string_view name,
                                   std::string* value) {
    return Fail() ? kRegistryReadFault : base_.GetRegistryValue(key, name, value);
}
int32_t FaultEnv::SetRegistryValue(std::string_view key, std::string_view name,
                                   std::string_view value) {
    return Fail() ? kRegistryWriteFault : base_.SetRegistryValue(key, name, value);
}
int32_t FaultEnv::DeleteRegistryValue(std::string_view key, std::string_view name) {
    return Fail() ? kRegistryWriteFault : base_.DeleteRegistryValue(key, name);
}
int32_t FaultEnv::DeleteRegistryKey(std::string_view key) {
    return Fail() ? kRegistryWriteFault : base_.DeleteRegistryKey(key);
}
void* FaultEnv::LoadModule(std::string_view path) {
    return Fail() ? nullptr : base_.LoadModule(path);
}
// Counted apart from LoadModule: with failAt_ 2 on a fresh counter, the module loads and the first
// symbol lookup gives null.
void* FaultEnv::FindSymbol(void* module, const char* name) {
    return Fail() ? nullptr : base_.FindSymbol(module, name);
}

}  // namespace qdprojectdb::testing
