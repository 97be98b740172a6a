// The parts of the platform interface that do not depend on the system.
#include "platform/env.h"

#include <atomic>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <random>

#include "platform/file_type.h"
#include "platform/module.h"
#include "platform/registry.h"

namespace qdprojectdb::platform {
namespace {

// Relaxed order is enough because the flag carries only its own value: a thread that reads true
// may not yet see other writes of the thread that set it.
std::atomic<bool> writeThrough{false};

}  // namespace

void SetWriteThrough(bool on) { writeThrough.store(on, std::memory_order_relaxed); }

bool WriteThrough() { return writeThrough.load(std::memory_order_relaxed); }

namespace {

// ".XXXXXXXX" before the suffix.
constexpr size_t kTagSize = 9;

}  // namespace

// Attempts 0 to 3 give the same name in every process, so attempt 2 for "a" is
// ".a.00000002.qdtmp"; later attempts ignore the number and draw a tag.
std::string ReplacementNameOf(std::string_view name, uint32_t attempt) {
    uint32_t tag = attempt;
    if (attempt >= kReplacementSlots) {
        // Random beyond the slots, where something planted may lie under
        // each of them: splitmix64 steps over a per-process random start.
        static std::atomic<uint64_t> state{[] {
            // std::random_device may throw when it has no source; the clock then supplies the
            // start, so naming a file does not fail for that reason.
            try {
                std::random_device device;
                return (static_cast<uint64_t>(device()) << 32) ^ device();
            } catch (...) {
                return static_cast<uint64_t>(
                    std::chrono::steady_clock::now().time_since_epoch().count());
            }
        }()};
        // The atomic step hands each concurrent caller its own state value. Cutting the mixed
        // result to 32 bits can still repeat a tag, so a drawn name is not guaranteed unique.
        uint64_t z = state.fetch_add(0x9E3779B97F4A7C15u, std::memory_order_relaxed);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
        tag = static_cast<uint32_t>(z ^ (z >> 31));
        // Keeps drawn tags off the slot names: 0 to 3 become 4 to 7.
        if (tag < kReplacementSlots) tag += kReplacementSlots;
    }
    char digits[kTagSize + 1];
    std::snprintf(digits, sizeof digits, ".%08" PRIx32, tag);
    std::string temporary = ".";
    temporary.append(name).append(digits, kTagSize).append(kReplacementSuffix);
    return temporary;
}

bool IsReplacementName(std::string_view name) { return !ReplacedNameOf(name).empty(); }

// The result is a view into name's storage and must not outlive it.
std::string_view ReplacedNameOf(std::string_view name) {
    const size_t fixed = 1 + kTagSize + kReplacementSuffix.size();
    // The fixed parts take 1 + 9 + 6 = 16 bytes, so a match has at least 17 and the returned name
    // is never empty, which IsReplacementName relies on. The check also keeps the offsets below
    // from wrapping.
    if (name.size() <= fixed || name[0] != '.' ||
        name.substr(name.size() - kReplacementSuffix.size()) != kReplacementSuffix) {
        return {};
    }
    const std::string_view tag = name.substr(name.size() - fixed + 1, kTagSize);
    if (tag[0] != '.') return {};
    for (char c : tag.substr(1)) {
        // Lower case only, as PRIx32 prints it; a tag with "A" to "F" is rejected.
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return {};
    }
    return name.substr(1, name.size() - fixed);
}

Status Env::CheckRegularFile(std::string_view operation, std::string_view nativePath) {
    return file_type::CheckRegularFile(operation, nativePath);
}

Status Env::CreateEmptyFile(std::string_view operation, std::string_view nativePath) {
    return file_type::CreateEmptyFile(operation, nativePath);
}

void Env::RemoveFileIfThere(std::string_view nativePath) {
    file_type::RemoveFileIfThere(nativePath);
}

std::string Env::PathForSqlite(std::string_view nativePath) {
    return file_type::PathForSqlite(nativePath);
}

bool Env::OpenRegistryKey(std::string_view key, std::unique_ptr<RegistryKey>* out) {
    return RegistryOpenKey(key, out);
}

int32_t Env::UseRegistryFile(std::string_view path) { return RegistryUseFile(path); }

int32_t Env::GetRegistryValue(std::string_view key, std::string_view name, std::string* value) {
    return RegistryGetValue(key, name, value);
}

int32_t Env::SetRegistryValue(std::string_view key, std::string_view name, std::string_view value) {
    return RegistrySetValue(key, name, value);
}

int32_t Env::DeleteRegistryValue(std::string_view key, std::string_view name) {
    return RegistryDeleteValue(key, name);
}

int32_t Env::DeleteRegistryKey(std::string_view key) { return RegistryDeleteKey(key); }

// The qualifier is needed: a bare LoadModule would find this member first and call itself without
// end. The same holds for FindSymbol.
void* Env::LoadModule(std::string_view path) { return platform::LoadModule(path); }

void* Env::FindSymbol(void* module, const char* name) { return platform::FindSymbol(module, name); }

}  // namespace qdprojectdb::platform
