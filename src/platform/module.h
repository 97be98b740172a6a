// Each system's loading of shared libraries, behind Env::LoadModule and
// Env::FindSymbol (posix_module.cc, windows_module.cc).
#ifndef QDPROJECTDB_PLATFORM_MODULE_H_
#define QDPROJECTDB_PLATFORM_MODULE_H_

#include <string_view>

namespace qdprojectdb::platform {

// dlopen or LoadLibraryA; the path is made native first where the system
// needs it.
void* LoadModule(std::string_view path);
// dlsym or GetProcAddress.
void* FindSymbol(void* module, const char* name);

}  // namespace qdprojectdb::platform

#endif  // QDPROJECTDB_PLATFORM_MODULE_H_
