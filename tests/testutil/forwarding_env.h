// An Env that hands every call to another one; tests derive from it and
// override the one call they want to change (free space, say).
#ifndef QDPROJECTDB_TESTS_TESTUTIL_FORWARDING_ENV_H_
#define QDPROJECTDB_TESTS_TESTUTIL_FORWARDING_ENV_H_

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/env.h"

namespace qdprojectdb::testing {

class ForwardingEnv : public platform::Env {
public:
    explicit ForwardingEnv(platform::Env& target = platform::Env::Default()) : target_(target) {}

    Result NewFile(platform::Path path, platform::OpenMode mode,
                   std::unique_ptr<platform::File>* file) override {
        return target_.NewFile(path, mode, file);
    }
    Result OpenForReading(std::string_view path, std::unique_ptr<platform::File>* file) override {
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
    platform::Status CopyFiles(platform::Path from, platform::Path to,
                               const std::vector<std::string>& names) override {
        return target_.CopyFiles(from, to, names);
    }
    platform::Status ListFolder(platform::Path pattern,
                                std::unique_ptr<platform::FolderListing>* listing) override {
        return target_.ListFolder(pattern, listing);
    }
    platform::Status GetFreeBytes(platform::Path path, uint64_t* freeBytes) override {
        return target_.GetFreeBytes(path, freeBytes);
    }
    bool OpenRegistryKey(std::string_view key,
                         std::unique_ptr<platform::RegistryKey>* out) override {
        return target_.OpenRegistryKey(key, out);
    }
    void* LoadModule(std::string_view path) override { return target_.LoadModule(path); }
    void* FindSymbol(void* module, const char* name) override {
        return target_.FindSymbol(module, name);
    }

private:
    platform::Env& target_;
};

// Reports a fixed number of free bytes, or a failed query.
class FreeSpaceEnv : public ForwardingEnv {
public:
    explicit FreeSpaceEnv(uint64_t freeBytes, bool queryWorks = true)
        : freeBytes_(freeBytes), queryWorks_(queryWorks) {}
    platform::Status GetFreeBytes(platform::Path path, uint64_t* freeBytes) override {
        if (!queryWorks_) return platform::Status::Failed("free space", path.text(), "refused");
        *freeBytes = freeBytes_;
        return platform::Status();
    }

private:
    uint64_t freeBytes_;
    bool queryWorks_;
};

}  // namespace qdprojectdb::testing

#endif  // QDPROJECTDB_TESTS_TESTUTIL_FORWARDING_ENV_H_
