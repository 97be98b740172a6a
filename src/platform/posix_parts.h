// Pieces of the POSIX environment kept in their own files; PosixEnv forwards
// to them. Only src/platform includes this header.
#ifndef QDPROJECTDB_PLATFORM_POSIX_PARTS_H_
#define QDPROJECTDB_PLATFORM_POSIX_PARTS_H_

#include <memory>
#include <string_view>

#include "platform/env.h"

namespace qdprojectdb::platform::posix {

// HKEY_LOCAL_MACHINE from the registry file (posix_registry.cc).
bool OpenRegistryKey(std::string_view key, std::unique_ptr<RegistryKey>* out);

// Whether paths below a given folder are resolved with openat2 where the
// kernel has it (the default) or an element at a time with O_NOFOLLOW, as on
// a kernel without it; for tests of the path that does without
// (posix_env.cc).
void AllowOpenat2(bool allowed);

// dlopen/dlsym (posix_module.cc). The path is converted to a native one.
void* LoadModule(std::string_view path);
void* FindSymbol(void* module, const char* name);

}  // namespace qdprojectdb::platform::posix

#endif  // QDPROJECTDB_PLATFORM_POSIX_PARTS_H_
