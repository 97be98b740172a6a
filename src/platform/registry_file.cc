#include "platform/registry_file.h"

#include <cstring>
#include <mutex>
#include <utility>

#include "platform/codepage.h"

namespace qdprojectdb::platform::registry_file {

// The file choice is process-wide. Writers take turns through the lock file
// (WriterLock), in this process and every other.
std::mutex fileMutex;
std::string chosenFile;  // empty: the build's default

// Gives a copy made under the lock, so a caller's path stays good when another thread chooses a
// different file.
std::string CurrentFile() {
    std::lock_guard<std::mutex> lock(fileMutex);
    return chosenFile.empty() ? std::string(QD_REGISTRY_FILE) : chosenFile;
}

bool FileChosen() {
    std::lock_guard<std::mutex> lock(fileMutex);
    return !chosenFile.empty();
}

bool SameName(std::string_view a, std::string_view b) { return CompareNoCaseAscii(a, b) == 0; }

bool IsBelow(std::string_view key, std::string_view parent) {
    // The size test keeps the index in range and means no key is below itself. The backslash test
    // stops "AB\C" from counting as below "A".
    return key.size() > parent.size() && key[parent.size()] == '\\' &&
           SameName(key.substr(0, parent.size()), parent);
}

Value* Key::Find(std::string_view valueName) {
    for (Value& v : values) {
        if (SameName(v.name, valueName)) return &v;
    }
    return nullptr;
}

Key* Store::Find(std::string_view keyName) {
    for (Key& k : keys) {
        if (SameName(k.name, keyName)) return &k;
    }
    return nullptr;
}

Key& Store::FindOrAdd(std::string_view keyName) {
    if (Key* k = Find(keyName)) return *k;
    // Adding can move the whole vector, so pointers and references to keys obtained earlier must
    // not be used afterwards.
    keys.push_back(Key{std::string(keyName), {}});
    return keys.back();
}

// Differs from Find: with only "A\B" in the store, "A" exists although Find gives null for it.
bool Store::Exists(std::string_view keyName) const {
    for (const Key& k : keys) {
        if (SameName(k.name, keyName) || IsBelow(k.name, keyName)) return true;
    }
    return false;
}

namespace {

// What Escape must protect beside '%' and control bytes.
constexpr std::string_view kKeySpecials = "[]";
// A name "a=b" is written as "a%3Db", so the first '=' on the line is still the separator.
constexpr std::string_view kNameSpecials = "=[];";
// Empty because Parse takes everything after the first '=' as data.
constexpr std::string_view kValueSpecials = "";

void AppendEscaped(std::string_view text, std::string_view specials, std::string* out) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (char c : text) {
        // As a signed char, a byte from 0x80 up would be negative and pass for a control byte;
        // unsigned, it is written as it is.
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
        // "%3D" gives 3 * 16 + 13 = 61, which is '='. A decoded byte is not looked at again, so
        // "%2541" becomes "%41". A '%' with fewer than two characters after it is copied.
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

}  // namespace

Store Parse(std::string_view content) {
    Store store;
    Key* current = nullptr;
    while (!content.empty()) {
        size_t end = content.find('\n');
        std::string_view line = content.substr(0, end);
        // The last line may lack a newline. npos + 1 would wrap to 0 and hand the same text back
        // forever, so the rest is emptied instead.
        content = end == std::string_view::npos ? std::string_view() : content.substr(end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty() || line.front() == ';') continue;
        if (line.front() == '[') {
            if (line.back() != ']' || line.size() < 2) {
                current = nullptr;  // a broken key line: its values go nowhere
                continue;
            }
            // FindOrAdd may move the keys, but current is replaced in the same step, so no stale
            // pointer is left.
            current = &store.FindOrAdd(Unescape(line.substr(1, line.size() - 2)));
            continue;
        }
        // The split comes before unescaping, so an escaped '=' in a name cannot be taken for the
        // separator.
        size_t equals = line.find('=');
        if (current == nullptr || equals == std::string_view::npos) continue;
        std::string name = Unescape(line.substr(0, equals));
        std::string data = Unescape(line.substr(equals + 1));
        if (Value* v = current->Find(name)) {
            // A repeated value keeps the place and spelling of its first line and takes the later
            // data.
            v->data = std::move(data);
        } else {
            current->values.push_back(Value{std::move(name), std::move(data)});
        }
    }
    return store;
}

// A key without values still gets its line, so it survives a rewrite. Parse skips the blank line
// put between keys.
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

namespace {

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
            // Keeps the + 1 below from wrapping to 0 in 32 bits.
            if (v.data.size() >= UINT32_MAX) return false;
            // Counts the closing NUL: data "abc" needs 4 bytes.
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

int32_t SetValue(Store* store, std::string_view key, std::string_view name,
                 std::string_view value) {
    // A missing key is created here, so setting a value does not report kErrorNotFound.
    Key& k = store->FindOrAdd(key);
    if (Value* v = k.Find(name)) {
        v->data.assign(value);
    } else {
        k.values.push_back(Value{std::string(name), std::string(value)});
    }
    return kErrorNone;
}

int32_t DeleteValue(Store* store, std::string_view key, std::string_view name) {
    Key* k = store->Find(key);
    if (k == nullptr) return kErrorNotFound;
    for (auto it = k->values.begin(); it != k->values.end(); ++it) {
        if (SameName(it->name, name)) {
            // The key stays even when this was its last value. erase invalidates the iterator, so
            // the loop must end here.
            k->values.erase(it);
            return kErrorNone;
        }
    }
    return kErrorNotFound;
}

int32_t DeleteKey(Store* store, std::string_view key) {
    // Exists rather than Find, so a key known only through its sub-keys can be deleted too.
    if (!store->Exists(key)) return kErrorNotFound;
    std::vector<Key> kept;
    for (Key& k : store->keys) {
        if (!SameName(k.name, key) && !IsBelow(k.name, key)) kept.push_back(std::move(k));
    }
    store->keys = std::move(kept);
    return kErrorNone;
}

std::unique_ptr<RegistryKey> OpenKey(Store* store, std::string_view key) {
    if (!store->Exists(key)) return nullptr;
    // Null here means the key has only sub-keys; it opens with no values. Otherwise the values are
    // moved out, which leaves that key in the store empty, so the store should not be written
    // afterwards.
    Key* found = store->Find(key);
    return std::make_unique<FileRegistryKey>(found != nullptr ? std::move(found->values)
                                                              : std::vector<Value>());
}

int32_t FileSetValue(std::string_view key, std::string_view name, std::string_view value) {
    return Modify(CurrentFile(), [&](Store* store) { return SetValue(store, key, name, value); });
}

int32_t FileGetValue(std::string_view key, std::string_view name, std::string* value) {
    Store store;
    if (int32_t error = Load(CurrentFile(), &store); error != kErrorNone) return error;
    Key* k = store.Find(key);
    Value* v = k != nullptr ? k->Find(name) : nullptr;
    // *value is left untouched when the key or value is missing.
    if (v == nullptr) return kErrorNotFound;
    *value = std::move(v->data);
    return kErrorNone;
}

int32_t FileDeleteValue(std::string_view key, std::string_view name) {
    // When nothing matches, kErrorNotFound comes back through Modify and the file is not replaced.
    return Modify(CurrentFile(), [&](Store* store) { return DeleteValue(store, key, name); });
}

int32_t FileDeleteKey(std::string_view key) {
    return Modify(CurrentFile(), [&](Store* store) { return DeleteKey(store, key); });
}

bool FileOpenKey(std::string_view key, std::unique_ptr<RegistryKey>* out) {
    Store store;
    // On a failed load *out keeps what it had; for a missing key it becomes null.
    if (Load(CurrentFile(), &store) != kErrorNone) return false;
    *out = OpenKey(&store, key);
    return *out != nullptr;
}

}  // namespace qdprojectdb::platform::registry_file

namespace qdprojectdb::platform {

int32_t RegistryUseFile(std::string_view path) {
    if (!path.empty()) {
        const int32_t error = registry_file::CheckFolderOf(std::string(path));
        if (error != registry_file::kErrorNone) return error;
    }
    std::lock_guard<std::mutex> lock(registry_file::fileMutex);
    registry_file::chosenFile.assign(path);
    return registry_file::kErrorNone;
}

std::string RegistryFile() { return registry_file::CurrentFile(); }

}  // namespace qdprojectdb::platform
