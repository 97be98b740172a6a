// HKEY_LOCAL_MACHINE as one text file.
//
// File format, one line each (a trailing CR is dropped, so a file saved with
// CRLF line ends reads the same):
//
//   [SOFTWARE\ORVANTEC\QuorvexLink\CurrentVersion]   opens a key
//   InstallPath=/opt/quorvexlink\                    a value of that key
//
// Everything from the first '=' on a value line is the value; nothing is
// trimmed, so write no spaces around '='. Blank lines, lines that begin with
// ';' and value lines before the first key are ignored. A key that appears
// twice is one key; of a value that appears twice the later one counts. A
// write rewrites the whole file in this form (comments are not kept).
//
// Escaping: '%' followed by two hex digits stands for that byte. Writers
// escape '%' and every control byte (newline and carriage return among them)
// everywhere, and also '[', ']' in keys and '=', '[', ']', ';' in names, so
// no key, name or value can end its line or pass for another line. A '%'
// that is not followed by two hex digits reads as itself, so hand-written
// values like "100%" survive. Backslashes are ordinary bytes.
//
// Keys and value names compare without regard to ASCII case; a write keeps
// the spelling already in the file. A key exists when it holds values or has
// a sub-key ("SOFTWARE" exists when "SOFTWARE\A" does), as in the registry.
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/codepage.h"
#include "platform/failure.h"
#include "platform/path.h"
#include "platform/posix_parts.h"
#include "platform/registry.h"

namespace qdprojectdb::platform {
namespace {

// Codes as the platform's registry calls report them.
constexpr int32_t kErrorNone = 0;
constexpr int32_t kErrorNotFound = 2;      // key or value missing
constexpr int32_t kErrorAccessDenied = 5;  // the file or its folder may not be used
constexpr int32_t kErrorDiskFull = 112;    // no room for the new file
constexpr int32_t kErrorWriteFault = 29;   // any other failure to write
constexpr int32_t kErrorReadFault = 30;    // any other failure to read

int32_t CodeOfErrno(int error, int32_t otherwise) {
    switch (error) {
        case EACCES:
        case EPERM:
        case EROFS:
            return kErrorAccessDenied;
        case ENOSPC:
        case EDQUOT:
            return kErrorDiskFull;
        default:
            return otherwise;
    }
}

// The code for a failed system call on the registry file, with its cause
// (the file and the system's reason) kept as the thread's last failure.
int32_t Failed(const std::string& path, int error, int32_t otherwise) {
    (void)Status::FromErrno("registry", path, error);  // noted as it is made
    return CodeOfErrno(error, otherwise);
}

// The file choice is process-wide. Writers take turns through the lock file
// (WriterLock), in this process and every other.
std::mutex fileMutex;
std::string chosenFile;  // empty: the build's default

std::string CurrentFile() {
    std::lock_guard<std::mutex> lock(fileMutex);
    return chosenFile.empty() ? std::string(QD_REGISTRY_FILE) : chosenFile;
}

// The file as the system takes it: hosts may name it with either separator.
std::string NativeFile() { return ToNativePath(CurrentFile()); }

bool SameName(std::string_view a, std::string_view b) { return CompareNoCaseAscii(a, b) == 0; }

// Whether key is below parent ("A\B\C" is below "a\b").
bool IsBelow(std::string_view key, std::string_view parent) {
    return key.size() > parent.size() && key[parent.size()] == '\\' &&
           SameName(key.substr(0, parent.size()), parent);
}

struct Value {
    std::string name;
    std::string data;
};

struct Key {
    std::string name;
    std::vector<Value> values;

    Value* Find(std::string_view valueName) {
        for (Value& v : values) {
            if (SameName(v.name, valueName)) return &v;
        }
        return nullptr;
    }
};

struct Store {
    std::vector<Key> keys;

    Key* Find(std::string_view keyName) {
        for (Key& k : keys) {
            if (SameName(k.name, keyName)) return &k;
        }
        return nullptr;
    }
    Key& FindOrAdd(std::string_view keyName) {
        if (Key* k = Find(keyName)) return *k;
        keys.push_back(Key{std::string(keyName), {}});
        return keys.back();
    }
    bool Exists(std::string_view keyName) const {
        for (const Key& k : keys) {
            if (SameName(k.name, keyName) || IsBelow(k.name, keyName)) return true;
        }
        return false;
    }
};

// What Escape must protect beside '%' and control bytes.
constexpr std::string_view kKeySpecials = "[]";
constexpr std::string_view kNameSpecials = "=[];";
constexpr std::string_view kValueSpecials = "";

void AppendEscaped(std::string_view text, std::string_view specials, std::string* out) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (char c : text) {
        auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F || c == '%' || specials.find(c) != std::string_view::npos) {
            *out += '%';
            *out += kHex[byte >> 4];
            *out += kHex[byte & 0x0F];
        } else {
            *out += c;
        }
    }
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

std::string Unescape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 &&
            HexValue(text[i + 2]) >= 0) {
            out += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

Store Parse(std::string_view content) {
    Store store;
    Key* current = nullptr;
    while (!content.empty()) {
        size_t end = content.find('\n');
        std::string_view line = content.substr(0, end);
        content = end == std::string_view::npos ? std::string_view() : content.substr(end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty() || line.front() == ';') continue;
        if (line.front() == '[') {
            if (line.back() != ']' || line.size() < 2) {
                current = nullptr;  // a broken key line: its values go nowhere
                continue;
            }
            current = &store.FindOrAdd(Unescape(line.substr(1, line.size() - 2)));
            continue;
        }
        size_t equals = line.find('=');
        if (current == nullptr || equals == std::string_view::npos) continue;
        std::string name = Unescape(line.substr(0, equals));
        std::string data = Unescape(line.substr(equals + 1));
        if (Value* v = current->Find(name)) {
            v->data = std::move(data);
        } else {
            current->values.push_back(Value{std::move(name), std::move(data)});
        }
    }
    return store;
}

std::string Format(const Store& store) {
    std::string out;
    for (const Key& k : store.keys) {
        if (!out.empty()) out += '\n';
        out += '[';
        AppendEscaped(k.name, kKeySpecials, &out);
        out += "]\n";
        for (const Value& v : k.values) {
            AppendEscaped(v.name, kNameSpecials, &out);
            out += '=';
            AppendEscaped(v.data, kValueSpecials, &out);
            out += '\n';
        }
    }
    return out;
}

// Owns one descriptor.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        if (fd_ >= 0) (void)::close(fd_);  // nothing to report from a destructor
    }

    int get() const { return fd_; }
    // Closes now and reports whether the close succeeded.
    bool Close() {
        int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }

private:
    int fd_;
};

// Reads the whole file; a missing file reads as empty. kErrorNone or a code.
int32_t ReadWhole(const std::string& path, std::string* content) {
    content->clear();
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR) return kErrorNone;
        return Failed(path, errno, kErrorReadFault);
    }
    Descriptor file(fd);
    char buffer[8192];
    while (true) {
        ssize_t n = ::read(file.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return Failed(path, errno, kErrorReadFault);
        if (n == 0) return kErrorNone;
        content->append(buffer, static_cast<size_t>(n));
    }
}

int32_t Load(const std::string& path, Store* store) {
    std::string content;
    int32_t error = ReadWhole(path, &content);
    if (error != kErrorNone) return error;
    *store = Parse(content);
    return kErrorNone;
}

// Makes folder and its missing parents; false with errno set.
bool MakeFolders(const std::string& folder) {
    if (folder.empty()) return true;
    struct stat info;
    if (::stat(folder.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode)) return true;
        errno = ENOTDIR;  // the cause the caller reports
        return false;
    }
    size_t slash = folder.find_last_of('/');
    if (slash != std::string::npos && slash > 0 && !MakeFolders(folder.substr(0, slash))) {
        return false;
    }
    return ::mkdir(folder.c_str(), 0755) == 0 || errno == EEXIST;
}

// Removes the temporary file unless the rename took it.
class TemporaryFile {
public:
    explicit TemporaryFile(std::string path) : path_(std::move(path)) {}
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    ~TemporaryFile() {
        if (!path_.empty()) (void)::unlink(path_.c_str());  // best effort on a failed write
    }
    void Release() { path_.clear(); }

private:
    std::string path_;
};

// The folder of a native file path ("" for a bare name).
std::string FolderOf(const std::string& path) {
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return std::string();
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// Replaces the file with the store: a temporary file beside it, flushed to
// disk, then renamed over it, so readers see the old file or the new one and
// never half of either.
int32_t Save(const std::string& path, const Store& store) {
    const std::string content = Format(store);
    const std::string folder = FolderOf(path);

    std::string temporary = path + ".XXXXXX";
    int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) return Failed(path, errno, kErrorWriteFault);
    Descriptor file(fd);
    TemporaryFile cleanup(temporary);

    // mkostemp makes the file private; the registry is for every user to read
    // (keep the mode an existing file has).
    struct stat info;
    mode_t mode = ::stat(path.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0644;
    if (::fchmod(file.get(), mode) != 0) return Failed(path, errno, kErrorWriteFault);

    size_t written = 0;
    while (written < content.size()) {
        ssize_t n = ::write(file.get(), content.data() + written, content.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return Failed(path, errno, kErrorWriteFault);
        written += static_cast<size_t>(n);
    }
    if (::fsync(file.get()) != 0) return Failed(path, errno, kErrorWriteFault);
    if (!file.Close()) return Failed(path, errno, kErrorWriteFault);
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        return Failed(path, errno, kErrorWriteFault);
    }
    cleanup.Release();

    // Make the rename itself durable; the new file is in place either way.
    int dirFd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        Descriptor dir(dirFd);
        (void)::fsync(dir.get());  // some file systems refuse fsync on a folder
    }
    return kErrorNone;
}

// An exclusive flock on the lock file beside the registry file (its name
// followed by ".lock"), held for one read, change and replace, so that
// writers in every process take turns and none replaces the file with a
// store read before another's change. Readers need no lock: the file is only
// ever replaced whole. The lock file stays: removing it would let a writer
// that still holds the old one and a writer that made a new one go at once.
class WriterLock {
public:
    WriterLock() = default;
    WriterLock(const WriterLock&) = delete;
    WriterLock& operator=(const WriterLock&) = delete;

    // Waits for the lock; kErrorNone or a code, with the cause noted.
    int32_t Take(const std::string& registryPath) {
        const std::string path = registryPath + ".lock";
        int fd;
        do {
            fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
        } while (fd < 0 && errno == EINTR);
        if (fd < 0 && errno == EACCES) {
            // Another user's lock file: a lock needs no write access. When
            // there is none to open, the refusal to make it is the cause.
            do {
                fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
            } while (fd < 0 && errno == EINTR);
            if (fd < 0 && errno == ENOENT) errno = EACCES;
        }
        if (fd < 0) return Failed(path, errno, kErrorWriteFault);
        file_ = std::make_unique<Descriptor>(fd);
        int locked;
        do {
            locked = ::flock(fd, LOCK_EX);
        } while (locked != 0 && errno == EINTR);
        if (locked != 0) return Failed(path, errno, kErrorWriteFault);
        return kErrorNone;
    }

private:
    std::unique_ptr<Descriptor> file_;  // closing it releases the lock
};

// Loads the store, lets change edit it and saves it when change returns
// kErrorNone, all under the writers' lock. A file that cannot be read is
// never replaced.
template <typename Change>
int32_t Modify(Change&& change) {
    const std::string path = NativeFile();
    if (!MakeFolders(FolderOf(path))) return Failed(path, errno, kErrorWriteFault);
    WriterLock lock;
    if (int32_t error = lock.Take(path); error != kErrorNone) return error;
    Store store;
    if (int32_t error = Load(path, &store); error != kErrorNone) return error;
    if (int32_t error = change(store); error != kErrorNone) return error;
    return Save(path, store);
}

// The values of one key as they were when it was opened.
class FileRegistryKey final : public RegistryKey {
public:
    explicit FileRegistryKey(std::vector<Value> values) : values_(std::move(values)) {}

    // A null buffer asks for the size only, as RegQueryValueExA allows. When
    // the value does not fit, *size becomes the size it needs.
    bool QueryValue(std::string_view name, char* buffer, uint32_t* size) override {
        if (size == nullptr) return false;
        for (const Value& v : values_) {
            if (!SameName(v.name, name)) continue;
            if (v.data.size() >= UINT32_MAX) return false;
            const auto needed = static_cast<uint32_t>(v.data.size() + 1);
            if (buffer == nullptr) {
                *size = needed;
                return true;
            }
            if (*size < needed) {
                *size = needed;
                return false;
            }
            std::memcpy(buffer, v.data.data(), v.data.size());
            buffer[v.data.size()] = '\0';
            *size = needed;
            return true;
        }
        return false;
    }

private:
    std::vector<Value> values_;
};

}  // namespace

namespace posix {

bool OpenRegistryKey(std::string_view key, std::unique_ptr<RegistryKey>* out) {
    Store store;
    if (Load(NativeFile(), &store) != kErrorNone || !store.Exists(key)) return false;
    Key* found = store.Find(key);
    *out = std::make_unique<FileRegistryKey>(found != nullptr ? std::move(found->values)
                                                              : std::vector<Value>());
    return true;
}

}  // namespace posix

void RegistryUseFile(std::string_view path) {
    std::lock_guard<std::mutex> lock(fileMutex);
    chosenFile.assign(path);
}

std::string RegistryFile() { return CurrentFile(); }

int32_t RegistrySetValue(std::string_view key, std::string_view name, std::string_view value) {
    return Modify([&](Store& store) {
        Key& k = store.FindOrAdd(key);
        if (Value* v = k.Find(name)) {
            v->data.assign(value);
        } else {
            k.values.push_back(Value{std::string(name), std::string(value)});
        }
        return kErrorNone;
    });
}

int32_t RegistryGetValue(std::string_view key, std::string_view name, std::string* value) {
    Store store;
    if (int32_t error = Load(NativeFile(), &store); error != kErrorNone) return error;
    Key* k = store.Find(key);
    Value* v = k != nullptr ? k->Find(name) : nullptr;
    if (v == nullptr) return kErrorNotFound;
    *value = std::move(v->data);
    return kErrorNone;
}

int32_t RegistryDeleteValue(std::string_view key, std::string_view name) {
    return Modify([&](Store& store) {
        Key* k = store.Find(key);
        if (k == nullptr) return kErrorNotFound;
        for (auto it = k->values.begin(); it != k->values.end(); ++it) {
            if (SameName(it->name, name)) {
                k->values.erase(it);
                return kErrorNone;
            }
        }
        return kErrorNotFound;
    });
}

// Removes the key with every sub-key below it: a sub-key left behind would
// keep the key in existence.
int32_t RegistryDeleteKey(std::string_view key) {
    return Modify([&](Store& store) {
        if (!store.Exists(key)) return kErrorNotFound;
        std::vector<Key> kept;
        for (Key& k : store.keys) {
            if (!SameName(k.name, key) && !IsBelow(k.name, key)) kept.push_back(std::move(k));
        }
        store.keys = std::move(kept);
        return kErrorNone;
    });
}

}  // namespace qdprojectdb::platform
