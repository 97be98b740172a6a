// Loading DLLs with LoadLibraryA.
#include <string>

#include "platform/module.h"
#include "platform/windows_parts.h"

namespace qdprojectdb::platform {

// Modules are never freed: callers keep their addresses for the life of the
// process. SEM_FAILCRITICALERRORS keeps a missing or broken DLL from
// raising a dialog box; the load just fails.
void* LoadModule(std::string_view path) {
    // LoadLibraryA("") fails anyway; a NUL inside the path would name a
    // different file.
    if (path.empty() || path.find('\0') != std::string_view::npos) return nullptr;
    const std::string terminated(path);
    const UINT previous = ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    HMODULE module = ::LoadLibraryA(terminated.c_str());
    (void)::SetErrorMode(previous);
    return reinterpret_cast<void*>(module);
}

void* FindSymbol(void* module, const char* name) {
    if (module == nullptr || name == nullptr) return nullptr;
    return reinterpret_cast<void*>(::GetProcAddress(static_cast<HMODULE>(module), name));
}

}  // namespace qdprojectdb::platform
