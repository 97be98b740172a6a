// HKEY_LOCAL_MACHINE on Windows: the system's registry (RegOpenKeyExA,
// RegQueryValueExA, and for installers RegCreateKeyExA, RegSetValueExA,
// RegDeleteValueA, RegDeleteTreeA, RegDeleteKeyExA), or, once a host chose a
// file with QDRegistryUseFile, the registry file that POSIX uses, read and
// replaced here with the Win32 file calls (format and changes:
// registry_file.cc).
//
// Every key is opened, made and removed in the registry's 32-bit view
// (KEY_WOW64_32KEY), where a 32-bit installation writes the product's keys
// (WOW6432Node under SOFTWARE): the 64-bit DLL finds what the 32-bit one and
// its installers wrote, and the other way round. A 32-bit system has one view
// and ignores the flag.
#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/failure.h"
#include "platform/registry.h"
#include "platform/registry_file.h"
#include "platform/windows_parts.h"

namespace qdprojectdb::platform {
namespace registry_file {
namespace {

// The registry file's codes are the system's own error numbers; anything
// else becomes otherwise. The cause is noted as the thread's last failure.
int32_t Failed(const std::string& path, DWORD error, int32_t otherwise) {
    (void)windows::Failure("registry", path, error);
    switch (error) {
        case ERROR_ACCESS_DENIED:
        case ERROR_WRITE_PROTECT:
        case ERROR_SHARING_VIOLATION:
            return kErrorAccessDenied;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return kErrorDiskFull;
        case ERROR_PATH_NOT_FOUND:
        case ERROR_DIRECTORY:
            return kErrorPathNotFound;
        default:
            return otherwise;
    }
}

// Reads the whole file; a missing file reads as empty. Opened so that a
// writer may replace it meanwhile.
int32_t ReadWhole(const std::string& path, std::string* content) {
    content->clear();
    windows::ScopedHandle file(::CreateFileA(path.c_str(), GENERIC_READ,
                                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                             nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                                             nullptr));
    if (!file.valid()) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return kErrorNone;
        // A folder is refused as access denied; say what it is, as POSIX does.
        const DWORD attributes = ::GetFileAttributesA(path.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            (void)Status::FromErrno("registry", path, EISDIR);
            return kErrorReadFault;
        }
        return Failed(path, error, kErrorReadFault);
    }
    char buffer[8192];
    for (;;) {
        DWORD got = 0;
        if (!::ReadFile(file.get(), buffer, sizeof buffer, &got, nullptr)) {
            return Failed(path, ::GetLastError(), kErrorReadFault);
        }
        if (got == 0) return kErrorNone;
        content->append(buffer, got);
    }
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// The folder of a file path ("" for a bare name).
std::string FolderOf(const std::string& path) {
    for (size_t i = path.size(); i > 0; --i) {
        if (IsSeparator(path[i - 1])) return path.substr(0, i - 1);
    }
    return std::string();
}

// Replaces the file with the store: a temporary file beside it, flushed to
// disk, then moved over it, so readers see the old file or the new one.
int32_t Save(const std::string& path, const Store& store) {
    const std::string content = Format(store);
    const std::string temporary =
        path + ".tmp" + std::to_string(static_cast<unsigned long>(::GetCurrentProcessId()));
    windows::ScopedHandle file(::CreateFileA(temporary.c_str(), GENERIC_WRITE, 0, nullptr,
                                             CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) return Failed(path, ::GetLastError(), kErrorWriteFault);
    DWORD written = 0;
    if (!::WriteFile(file.get(), content.data(), static_cast<DWORD>(content.size()), &written,
                     nullptr) ||
        written != content.size() || !::FlushFileBuffers(file.get())) {
        const DWORD error = written != content.size() && ::GetLastError() == ERROR_SUCCESS
                                ? ERROR_DISK_FULL
                                : ::GetLastError();
        file.Reset();
        (void)::DeleteFileA(temporary.c_str());
        return Failed(path, error, kErrorWriteFault);
    }
    HANDLE handle = file.Release();
    if (!::CloseHandle(handle) ||
        !::MoveFileExA(temporary.c_str(), path.c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        const DWORD error = ::GetLastError();
        (void)::DeleteFileA(temporary.c_str());
        return Failed(path, error, kErrorWriteFault);
    }
    return kErrorNone;
}

}  // namespace

int32_t Load(const std::string& path, Store* store) {
    std::string content;
    if (int32_t error = ReadWhole(path, &content); error != kErrorNone) return error;
    *store = Parse(content);
    return kErrorNone;
}

// The writers' lock is an exclusive LockFileEx on the lock file beside the
// registry file (its name followed by ".lock"), waited for, held for one
// read, change and replace, and released when its handle closes.
int32_t Modify(const std::string& path, const std::function<int32_t(Store*)>& change) {
    // A folder that has gone fails the lock file's open: kErrorPathNotFound.
    const std::string lockPath = path + ".lock";
    windows::ScopedHandle lock(::CreateFileA(lockPath.c_str(), GENERIC_READ | GENERIC_WRITE,
                                             FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                             OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!lock.valid()) return Failed(lockPath, ::GetLastError(), kErrorWriteFault);
    OVERLAPPED whole{};
    if (!::LockFileEx(lock.get(), LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &whole)) {
        return Failed(lockPath, ::GetLastError(), kErrorWriteFault);
    }
    Store store;
    int32_t result = Load(path, &store);
    if (result == kErrorNone) result = change(&store);
    if (result == kErrorNone) result = Save(path, store);
    OVERLAPPED again{};
    (void)::UnlockFileEx(lock.get(), 0, 1, 0, &again);
    return result;
}

// A drive alone ("C:") names the drive's current folder.
int32_t CheckFolderOf(const std::string& path) {
    const std::string folder = FolderOf(path);
    if (folder.empty() || (folder.size() == 2 && folder[1] == ':')) return kErrorNone;
    const DWORD attributes = ::GetFileAttributesA(folder.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = ::GetLastError();
        return Failed(folder, error == ERROR_FILE_NOT_FOUND ? ERROR_PATH_NOT_FOUND : error,
                      kErrorReadFault);
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        return Failed(folder, ERROR_DIRECTORY, kErrorPathNotFound);
    }
    return kErrorNone;
}

}  // namespace registry_file

namespace {

constexpr REGSAM kView = KEY_WOW64_32KEY;

// Owns one open registry key.
class ScopedKey {
public:
    ScopedKey() = default;
    ScopedKey(const ScopedKey&) = delete;
    ScopedKey& operator=(const ScopedKey&) = delete;
    ~ScopedKey() {
        if (key_ != nullptr) (void)::RegCloseKey(key_);
    }
    HKEY* out() { return &key_; }
    HKEY get() const { return key_; }

private:
    HKEY key_ = nullptr;
};

// A key of the system's HKEY_LOCAL_MACHINE, opened with KEY_QUERY_VALUE.
class SystemRegistryKey final : public RegistryKey {
public:
    explicit SystemRegistryKey(HKEY key) : key_(key) {}
    ~SystemRegistryKey() override { (void)::RegCloseKey(key_); }

    // A string stored without its terminator gets one, when it fits.
    bool QueryValue(std::string_view name, char* buffer, uint32_t* size) override {
        if (size == nullptr) return false;
        const std::string valueName(name);
        DWORD type = 0;
        DWORD bytes = buffer == nullptr ? 0 : *size;
        const LONG status = ::RegQueryValueExA(key_, valueName.c_str(), nullptr, &type,
                                               reinterpret_cast<BYTE*>(buffer), &bytes);
        if (status == ERROR_MORE_DATA || (status == ERROR_SUCCESS && buffer == nullptr)) {
            *size = bytes + 1;  // room for a terminator the value may lack
            return buffer == nullptr;
        }
        if (status != ERROR_SUCCESS) return false;
        if (bytes == 0 || buffer[bytes - 1] != '\0') {
            if (bytes >= *size) {
                *size = bytes + 1;
                return false;
            }
            buffer[bytes++] = '\0';
        }
        *size = bytes;
        return true;
    }

private:
    HKEY key_;
};

int32_t SystemGetValue(std::string_view key, std::string_view name, std::string* value) {
    const std::string keyName(key), valueName(name);
    ScopedKey opened;
    LONG status = ::RegOpenKeyExA(HKEY_LOCAL_MACHINE, keyName.c_str(), 0, KEY_QUERY_VALUE | kView,
                                  opened.out());
    if (status != ERROR_SUCCESS) return status;
    for (DWORD bytes = 256;;) {
        std::string data(bytes, '\0');
        DWORD type = 0;
        DWORD got = bytes;
        status = ::RegQueryValueExA(opened.get(), valueName.c_str(), nullptr, &type,
                                    reinterpret_cast<BYTE*>(data.data()), &got);
        if (status == ERROR_MORE_DATA) {
            bytes = got + 1;
            continue;
        }
        if (status != ERROR_SUCCESS) return status;
        data.resize(got);
        while (!data.empty() && data.back() == '\0') data.pop_back();
        *value = std::move(data);
        return ERROR_SUCCESS;
    }
}

}  // namespace

bool RegistryOpenKey(std::string_view key, std::unique_ptr<RegistryKey>* out) {
    if (registry_file::FileChosen()) return registry_file::FileOpenKey(key, out);
    const std::string keyName(key);
    HKEY opened = nullptr;
    if (::RegOpenKeyExA(HKEY_LOCAL_MACHINE, keyName.c_str(), 0, KEY_QUERY_VALUE | kView, &opened) !=
        ERROR_SUCCESS) {
        return false;
    }
    *out = std::make_unique<SystemRegistryKey>(opened);
    return true;
}

int32_t RegistrySetValue(std::string_view key, std::string_view name, std::string_view value) {
    if (registry_file::FileChosen()) return registry_file::FileSetValue(key, name, value);
    const std::string keyName(key), valueName(name), data(value);
    ScopedKey made;
    LONG status = ::RegCreateKeyExA(HKEY_LOCAL_MACHINE, keyName.c_str(), 0, nullptr, 0,
                                    KEY_SET_VALUE | kView, nullptr, made.out(), nullptr);
    if (status == ERROR_SUCCESS) {
        status = ::RegSetValueExA(made.get(), valueName.c_str(), 0, REG_SZ,
                                  reinterpret_cast<const BYTE*>(data.c_str()),
                                  static_cast<DWORD>(data.size() + 1));
    }
    if (status != ERROR_SUCCESS) {
        (void)windows::Failure("registry", "HKEY_LOCAL_MACHINE\\" + keyName,
                               static_cast<DWORD>(status));
    }
    return status;
}

int32_t RegistryGetValue(std::string_view key, std::string_view name, std::string* value) {
    if (registry_file::FileChosen()) return registry_file::FileGetValue(key, name, value);
    return SystemGetValue(key, name, value);
}

int32_t RegistryDeleteValue(std::string_view key, std::string_view name) {
    if (registry_file::FileChosen()) return registry_file::FileDeleteValue(key, name);
    const std::string keyName(key), valueName(name);
    ScopedKey opened;
    LONG status = ::RegOpenKeyExA(HKEY_LOCAL_MACHINE, keyName.c_str(), 0, KEY_SET_VALUE | kView,
                                  opened.out());
    if (status == ERROR_SUCCESS) status = ::RegDeleteValueA(opened.get(), valueName.c_str());
    return status;
}

// Removes the key with every sub-key below it (RegDeleteKeyExA removes only a
// key without sub-keys; RegDeleteTreeA works below a key opened in the view
// and so stays in it). The hive itself is never removed.
int32_t RegistryDeleteKey(std::string_view key) {
    if (registry_file::FileChosen()) return registry_file::FileDeleteKey(key);
    if (key.empty()) return ERROR_FILE_NOT_FOUND;
    const std::string keyName(key);
    {
        ScopedKey opened;
        LONG status = ::RegOpenKeyExA(HKEY_LOCAL_MACHINE, keyName.c_str(), 0,
                                      KEY_READ | KEY_WRITE | DELETE | kView, opened.out());
        if (status != ERROR_SUCCESS) return status;
        status = ::RegDeleteTreeA(opened.get(), nullptr);
        if (status != ERROR_SUCCESS) return status;
    }
    return ::RegDeleteKeyExA(HKEY_LOCAL_MACHINE, keyName.c_str(), kView, 0);
}

}  // namespace qdprojectdb::platform
