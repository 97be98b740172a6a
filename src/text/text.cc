#include "text/text.h"

#include <atomic>
#include <cstring>
#include <new>
#include <string>

#include "platform/codepage.h"

namespace qdprojectdb::text {
namespace {

// The code-page library's comparison: two terminated texts, 0 when equal
// without regard to case.
using CompareNoCaseGbx = int (*)(const char*, const char*);

constexpr char kProductKey[] = "SOFTWARE\\ORVANTEC\\Quorvexlink\\CurrentVersion";
constexpr char kInstallPathValue[] = "InstallPath";
constexpr char kLibraryFile[] = "Utility\\RUDE18030.dll";  // the value ends with a separator
constexpr char kCompareEntry[] = "CompareNoCaseGbx";
constexpr uint32_t kInstallPathCapacity = 256;

// Process-wide, set at most once each and never released. Atomics so that
// two threads' first comparisons do not race; a second load of the same file
// yields the same module, so either store is right.
std::atomic<void*> codePageLibrary{nullptr};
std::atomic<CompareNoCaseGbx> compareEntry{nullptr};

// A terminated copy of a text for the entry point. The names compared are
// short, so they go in a buffer on the stack; longer ones on the heap.
class Terminated {
public:
    explicit Terminated(std::string_view text) {
        if (text.size() < sizeof small_) {
            text.copy(small_, text.size());
            small_[text.size()] = '\0';
            text_ = small_;
        } else {
            large_.assign(text);
            text_ = large_.c_str();
        }
    }
    Terminated(const Terminated&) = delete;
    Terminated& operator=(const Terminated&) = delete;

    const char* get() const { return text_; }

private:
    char small_[128];
    std::string large_;
    const char* text_;
};

}  // namespace

int TextCompareNoCase(std::string_view a, std::string_view b, platform::Env& env) {
    if (platform::MultibyteCodePage() != platform::kCodePageGb18030 || !LoadCodePageLibrary(env)) {
        return platform::CompareNoCaseMultibyte(a, b);
    }
    CompareNoCaseGbx compare = compareEntry.load(std::memory_order_acquire);
    if (compare == nullptr) {
        void* symbol =
            env.FindSymbol(codePageLibrary.load(std::memory_order_acquire), kCompareEntry);
        if (symbol == nullptr) return platform::CompareNoCaseMultibyte(a, b);
        compare = reinterpret_cast<CompareNoCaseGbx>(symbol);
        compareEntry.store(compare, std::memory_order_release);
    }
    const Terminated first(a);
    const Terminated second(b);
    return compare(first.get(), second.get());
}

bool LoadCodePageLibrary(platform::Env& env) {
    if (codePageLibrary.load(std::memory_order_acquire) != nullptr) return true;
    std::unique_ptr<platform::RegistryKey> key;
    if (!env.OpenRegistryKey(kProductKey, &key)) return false;
    char buffer[kInstallPathCapacity] = {};
    uint32_t size = kInstallPathCapacity;
    const bool read = key->QueryValue(kInstallPathValue, buffer, &size);
    key.reset();  // closes the key, read or not
    if (!read) return false;
    // The text read ends at its terminator; a value stored without one ends
    // at the end of the buffer rather than past it.
    std::string path(buffer, strnlen(buffer, kInstallPathCapacity));
    path += kLibraryFile;
    void* module = env.LoadModule(path);
    if (module == nullptr) return false;
    codePageLibrary.store(module, std::memory_order_release);
    return true;
}

// A text that cannot be converted gives an empty wide string, in every code
// page (under 54936 that falls out of the zero-filled buffer).
WideText::WideText(const char* text) {
    if (text == nullptr) return;
    try {
        std::u16string wide;
        if (!platform::MultibyteToWide(platform::MultibyteCodePage(), text, &wide)) {
            wide.clear();
        }
        auto held = std::make_unique<char16_t[]>(wide.size() + 1);  // zero-filled
        wide.copy(held.get(), wide.size());
        text_ = std::move(held);
    } catch (const std::bad_alloc&) {
        text_.reset();  // short of memory: an empty holder
    }
}

size_t WideText::Length() const {
    size_t n = 0;
    if (text_) {
        while (text_[n] != 0) ++n;
    }
    return n;
}

void ResetCodePageLibraryForTesting() {
    codePageLibrary.store(nullptr, std::memory_order_release);
    compareEntry.store(nullptr, std::memory_order_release);
}

}  // namespace qdprojectdb::text
