// An Env that hands every call to another one; tests derive from it and
// override the one call they want to change (free space, say).
#ifndef QDPROJECTDB_TESTS_TESTUTIL_FORWARDING_ENV_H_
#define QDPROJECTDB_TESTS_TESTUTIL_FORWARDING_ENV_H_

#include <memory>
#include <string_view>

#include "platform/env.h"

namespace qdprojectdb::testing {

class ForwardingEnv : public platform::Env {
public:
    explicit ForwardingEnv(platform::Env& target = platform::Env::Default()) : target_(target) {}

    Result NewFile(std::string_view path, platform::OpenMode mode,
                   std::unique_ptr<platform::File>* file) override {
        return target_.NewFile(path, mode, file);
    }
    Result OpenForReading(std::string_view path, std::unique_ptr<platform::File>* file) override {
        return target_.OpenForReading(path, file);
    }
    bool IsRegularFile(std::string_view path) override { return target_.IsRegularFile(path); }
    bool GetAttributes(std::string_view path, uint32_t* attributes) override {
        return target_.GetAttributes(path, attributes);
    }
    bool CreateFolder(std::string_view path) override { return target_.CreateFolder(path); }
    bool RemoveFolder(std::string_view path) override { return target_.RemoveFolder(path); }
    bool RemoveFile(std::string_view path) override { return target_.RemoveFile(path); }
    bool CopyFile(std::string_view source, std::string_view destination,
                  bool failIfExists) override {
        return target_.CopyFile(source, destination, failIfExists);
    }
    bool ListFolder(std::string_view pattern,
                    std::unique_ptr<platform::FolderListing>* listing) override {
        return target_.ListFolder(pattern, listing);
    }
    bool GetFreeBytes(std::string_view path, uint64_t* freeBytes) override {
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
    bool GetFreeBytes(std::string_view, uint64_t* freeBytes) override {
        if (queryWorks_) *freeBytes = freeBytes_;
        return queryWorks_;
    }

private:
    uint64_t freeBytes_;
    bool queryWorks_;
};

}  // namespace qdprojectdb::testing

#endif  // QDPROJECTDB_TESTS_TESTUTIL_FORWARDING_ENV_H_
