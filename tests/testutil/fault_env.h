// An Env that wraps another and fails its Nth call, once or from then on, to
// show that every failure returns a code, leaks no handle and leaves the disk
// readable. Calls of the files and listings it hands out count too.
#ifndef QDPROJECTDB_TESTS_TESTUTIL_FAULT_ENV_H_
#define QDPROJECTDB_TESTS_TESTUTIL_FAULT_ENV_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/env.h"

namespace qdprojectdb::testing {

class FaultEnv final : public platform::Env {
public:
    enum class Mode {
        kOnce,        // only call n fails
        kFromThenOn,  // call n and every later call fail
    };

    explicit FaultEnv(platform::Env& base = platform::Env::Default()) : base_(base) {}

    // Fails call n (1-based) as the mode says and restarts the count; 0 fails
    // nothing.
    void FailCall(int n, Mode mode = Mode::kFromThenOn) {
        failAt_ = n;
        mode_ = mode;
        calls_ = 0;
        injected_ = false;
    }
    int calls() const { return calls_; }
    bool injected() const { return injected_; }  // whether some call was made to fail
    int liveFiles() const { return liveFiles_; }
    int liveListings() const { return liveListings_; }

    // Counts one call; true when it is to fail (the failure is noted as the
    // thread's last, as a real one would be).
    bool Fail();
    // The Status of an injected failure of operation on path.
    static platform::Status Injected(std::string_view operation, std::string_view path);
    void FileGone() { --liveFiles_; }
    void ListingGone() { --liveListings_; }

    platform::Status NewFile(platform::Path path, platform::OpenMode mode,
                             std::unique_ptr<platform::File>* file) override;
    platform::Status OpenForReading(std::string_view path,
                                    std::unique_ptr<platform::File>* file) override;
    platform::Status OpenShared(std::string_view path, bool create,
                                std::unique_ptr<platform::File>* file) override;
    platform::Status GetAttributes(platform::Path path, uint32_t* attributes) override;
    platform::Status CreateFolder(platform::Path path) override;
    platform::Status SyncFolder(platform::Path path) override;
    platform::Status RemoveFolder(platform::Path path) override;
    platform::Status RemoveFile(platform::Path path) override;
    platform::Status CopySingleFile(platform::Path source, platform::Path destination,
                              bool failIfExists) override;
    platform::Status CopyFiles(platform::Path from, platform::Path to,
                               const std::vector<std::string>& names) override;
    platform::Status ListFolder(platform::Path pattern,
                                std::unique_ptr<platform::FolderListing>* listing) override;
    platform::Status GetFreeBytes(platform::Path path, uint64_t* freeBytes) override;
    platform::Status CheckRegularFile(std::string_view operation,
                                      std::string_view nativePath) override;
    platform::Status CreateEmptyFile(std::string_view operation,
                                     std::string_view nativePath) override;
    void RemoveFileIfThere(std::string_view nativePath) override;
    // A conversion of text that cannot fail: never counted.
    std::string PathForSqlite(std::string_view nativePath) override;
    bool OpenRegistryKey(std::string_view key,
                         std::unique_ptr<platform::RegistryKey>* out) override;
    int32_t UseRegistryFile(std::string_view path) override;
    int32_t GetRegistryValue(std::string_view key, std::string_view name,
                             std::string* value) override;
    int32_t SetRegistryValue(std::string_view key, std::string_view name,
                             std::string_view value) override;
    int32_t DeleteRegistryValue(std::string_view key, std::string_view name) override;
    int32_t DeleteRegistryKey(std::string_view key) override;
    void* LoadModule(std::string_view path) override;
    void* FindSymbol(void* module, const char* name) override;

private:
    platform::Env& base_;
    int failAt_ = 0;
    Mode mode_ = Mode::kFromThenOn;
    int calls_ = 0;
    bool injected_ = false;
    int liveFiles_ = 0;
    int liveListings_ = 0;
};

}  // namespace qdprojectdb::testing

#endif  // QDPROJECTDB_TESTS_TESTUTIL_FAULT_ENV_H_
