// An Env that hands every call to another one; tests derive from it and
// override the one call they want to change (free space, say).
#ifndef QDPROJECTDB_TESTS_TESTUTIL_FORWARDING_ENV_H_
#define QDPROJECTDB_TESTS_TESTUTIL_FORWARDING_ENV_H_

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/env.h"

namespace qdprojectdb::testing {

// Passes the Env calls defined here straight to a target Env, so that a test double needs code
// only for the call it changes. Arguments, out parameters and results go through untouched, and
// the sole state is the reference to the target. FreeSpaceEnv replaces the free space query and
// never asks the target for it. VolumeFullEnv lets the target open the file first, then wraps it,
// so the change shows later, when the caller writes. Both run over the default Env, since neither
// constructor takes a target.
class ForwardingEnv : public platform::Env {
public:
    explicit ForwardingEnv(platform::Env& target = platform::Env::Default()) : target_(target) {}

    platform::Status NewFile(platform::Path path, platform::OpenMode mode,
                             std::unique_ptr<platform::File>* file) override {
        return target_.NewFile(path, mode, file);
    }
    platform::Status OpenForReading(std::string_view path,
                                    std::unique_ptr<platform::File>* file) override {
        return target_.OpenForReading(path, file);
    }
    platform::Status GetAttributes(platform::Path path, uint32_t* attributes) override {
        return target_.GetAttributes(path, attributes);
    }
    platform::Status CreateFolder(platform::Path path) override {
        return target_.CreateFolder(path);
    }
    platform::Status SyncFolder(platform::Path path) override { return target_.SyncFolder(path); }
    platform::Status RemoveFolder(platform::Path path) override {
        return target_.RemoveFolder(path);
    }
    platform::Status RemoveFile(platform::Path path) override { return target_.RemoveFile(path); }
    platform::Status CopySingleFile(platform::Path source, platform::Path destination,
                                    bool failIfExists) override {
        return target_.CopySingleFile(source, destination, failIfExists);
    }
    // The target does the whole copy. If it calls its own CopySingleFile or NewFile on the way,
    // those calls do not come back to overrides in a derived class, so a test that wants to change
    // copying must override this method too.
    platform::Status CopyFiles(platform::Path from, platform::Path to,
                               const std::vector<std::string>& names) override {
        return target_.CopyFiles(from, to, names);
    }
    // The listing handed out is the target's own object, not a wrapper, so a derived class that
    // wants to change what a listing returns must wrap it here, as VolumeFullEnv::NewFile does
    // with files.
    platform::Status ListFolder(platform::Path pattern,
                                std::unique_ptr<platform::FolderListing>* listing) override {
        return target_.ListFolder(pattern, listing);
    }
    platform::Status GetFreeBytes(platform::Path path, uint64_t* freeBytes) override {
        return target_.GetFreeBytes(path, freeBytes);
    }
    platform::Status CheckRegularFile(std::string_view operation,
                                      std::string_view nativePath) override {
        return target_.CheckRegularFile(operation, nativePath);
    }
    platform::Status CreateEmptyFile(std::string_view operation,
                                     std::string_view nativePath) override {
        return target_.CreateEmptyFile(operation, nativePath);
    }
    void RemoveFileIfThere(std::string_view nativePath) override {
        target_.RemoveFileIfThere(nativePath);
    }
    std::string PathForSqlite(std::string_view nativePath) override {
        return target_.PathForSqlite(nativePath);
    }
    bool OpenRegistryKey(std::string_view key,
                         std::unique_ptr<platform::RegistryKey>* out) override {
        return target_.OpenRegistryKey(key, out);
    }
    int32_t UseRegistryFile(std::string_view path) override {
        return target_.UseRegistryFile(path);
    }
    int32_t GetRegistryValue(std::string_view key, std::string_view name,
                             std::string* value) override {
        return target_.GetRegistryValue(key, name, value);
    }
    int32_t SetRegistryValue(std::string_view key, std::string_view name,
                             std::string_view value) override {
        return target_.SetRegistryValue(key, name, value);
    }
    int32_t DeleteRegistryValue(std::string_view key, std::string_view name) override {
        return target_.DeleteRegistryValue(key, name);
    }
    int32_t DeleteRegistryKey(std::string_view key) override {
        return target_.DeleteRegistryKey(key);
    }
    void* LoadModule(std::string_view path) override { return target_.LoadModule(path); }
    // The module goes back to the same target that LoadModule got it from. A derived class that
    // makes up its own handles in LoadModule must override this as well.
    void* FindSymbol(void* module, const char* name) override {
        return target_.FindSymbol(module, name);
    }

private:
    // Held by reference and not owned: the target must outlive this object.
    platform::Env& target_;
};

// Reports a fixed number of free bytes, or a failed query.
class FreeSpaceEnv : public ForwardingEnv {
public:
    // The number is fixed for the life of the object; freeBytes is not used when queryWorks is
    // false.
    explicit FreeSpaceEnv(uint64_t freeBytes, bool queryWorks = true)
        : freeBytes_(freeBytes), queryWorks_(queryWorks) {}
    // The answer is the same for every path. A refused query returns before the assignment, so the
    // caller's *freeBytes keeps its old value.
    platform::Status GetFreeBytes(platform::Path path, uint64_t* freeBytes) override {
        if (!queryWorks_) return platform::Status::Failed("free space", path.text(), "refused");
        *freeBytes = freeBytes_;
        return platform::Status();
    }

private:
    uint64_t freeBytes_;
    bool queryWorks_;
};

// Hands out files whose every write finds the volume full, as when another
// program took the last free bytes after the free space was asked: the write
// changes nothing and fails as a full volume fails it (DBERR_DISK_FULL).
class VolumeFullEnv : public ForwardingEnv {
public:
    // Only files opened through this call are wrapped; OpenForReading still hands out the target's
    // files as they are.
    platform::Status NewFile(platform::Path path, platform::OpenMode mode,
                             std::unique_ptr<platform::File>* file) override {
        // The target opens into a local pointer first, so on failure the caller's *file is left
        // alone and the target's own Status is passed on.
        std::unique_ptr<platform::File> opened;
        if (platform::Status result = ForwardingEnv::NewFile(path, mode, &opened); !result.ok()) {
            return result;
        }
        *file = std::make_unique<FullFile>(std::move(opened), std::string(path.text()));
        return DBERR_NONE;
    }

private:
    // Owns the real file and sends it everything but writes. The path is kept as a string of its
    // own because Write needs it for the error text long after NewFile has returned.
    class FullFile final : public platform::File {
    public:
        FullFile(std::unique_ptr<platform::File> base, std::string path)
            : base_(std::move(base)), path_(std::move(path)) {}
        platform::Status Read(void* buffer, size_t n, size_t* bytesRead) override {
            return base_->Read(buffer, n, bytesRead);
        }
        // The data and size are ignored, so even a write of zero bytes fails. The real file never
        // sees the call, and its length and position stay as they were. The Status that Failed
        // returns is dropped: the call is made for the failure it notes, while the caller gets the
        // disk-full code.
        platform::Status Write(const void*, size_t) override {
            (void)platform::Status::Failed("write", path_, "No space left on device");
            return DBERR_DISK_FULL;
        }
        platform::Status Seek(int64_t offset) override { return base_->Seek(offset); }
        platform::Status GetLength(uint64_t* length) override { return base_->GetLength(length); }
        // Not made to fail: a file can still be lengthened or cut here although each Write to it
        // is refused.
        platform::Status SetLength(uint64_t length) override { return base_->SetLength(length); }
        platform::Status Sync() override { return base_->Sync(); }
        platform::Status Close() override { return base_->Close(); }

    private:
        std::unique_ptr<platform::File> base_;
        std::string path_;
    };
};

}  // namespace qdprojectdb::testing

#endif  // QDPROJECTDB_TESTS_TESTUTIL_FORWARDING_ENV_H_
