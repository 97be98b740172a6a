// Placeholder POSIX environment: every operation fails. Replaced by the real
// implementation.
#include "platform/env.h"
#include "platform/posix_parts.h"

namespace qdprojectdb::platform {
namespace {

class PosixEnv final : public Env {
public:
    Result NewFile(std::string_view, OpenMode mode, std::unique_ptr<File>*) override {
        return mode == OpenMode::kExisting ? DBERR_FILE_OPEN : DBERR_FILE_CREATE;
    }
    bool GetAttributes(std::string_view, uint32_t*) override { return false; }
    bool CreateFolder(std::string_view) override { return false; }
    bool RemoveFolder(std::string_view) override { return false; }
    bool RemoveFile(std::string_view) override { return false; }
    bool CopyFile(std::string_view, std::string_view, bool) override { return false; }
    bool ListFolder(std::string_view, std::unique_ptr<FolderListing>*) override { return false; }
    bool GetFreeBytes(std::string_view, uint64_t*) override { return false; }
    bool OpenRegistryKey(std::string_view key, std::unique_ptr<RegistryKey>* out) override {
        return posix::OpenRegistryKey(key, out);
    }
    void* LoadModule(std::string_view path) override { return posix::LoadModule(path); }
    void* FindSymbol(void* module, const char* name) override {
        return posix::FindSymbol(module, name);
    }
};

}  // namespace

Env& Env::Default() {
    static PosixEnv* env = new PosixEnv;  // never destroyed: usable during exit
    return *env;
}

}  // namespace qdprojectdb::platform
