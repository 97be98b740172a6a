// Loading shared libraries with dlopen.
#include <dlfcn.h>

#include <string>

#include "platform/module.h"
#include "platform/path.h"

namespace qdprojectdb::platform {

// RTLD_NOW reports a library with unresolved symbols here rather than at the
// first call into it; RTLD_LOCAL keeps its symbols out of everyone else's
// lookups. Modules are never closed: callers keep their addresses for the
// life of the process.
void* LoadModule(std::string_view path) {
    // dlopen("") would hand out the main program; a NUL inside the path would
    // name a different file.
    if (path.empty() || path.find('\0') != std::string_view::npos) return nullptr;
    const std::string native = ToNativePath(path);
    return ::dlopen(native.c_str(), RTLD_NOW | RTLD_LOCAL);
}

void* FindSymbol(void* module, const char* name) {
    // A null handle would be RTLD_DEFAULT, a search of every loaded library.
    if (module == nullptr || name == nullptr) return nullptr;
    return ::dlsym(module, name);
}

}  // namespace qdprojectdb::platform
