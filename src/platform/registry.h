// Each system's settings store that stands in for HKEY_LOCAL_MACHINE, behind
// Env's registry calls (the exported set-up calls and installers reach it
// through Env; the library's own reads go through Env::OpenRegistryKey).
//
// The store is one text file: a "[key]" line opens each key, "name=value"
// lines follow; keys and names compare without regard to case. It is read
// afresh at every key open and written atomically (temporary file, rename);
// each change reads, changes and replaces it under an exclusive lock on a
// lock file beside it (its name followed by ".lock"), so that changes made at
// once by several processes are all kept. A missing file is an empty store.
// A failure notes its cause as the thread's last failure.
#ifndef QDPROJECTDB_PLATFORM_REGISTRY_H_
#define QDPROJECTDB_PLATFORM_REGISTRY_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace qdprojectdb::platform {

class RegistryKey;

// The file that holds the store from now on; empty goes back to the default
// (the QD_REGISTRY_FILE setting of the build). 0; 3 (ERROR_PATH_NOT_FOUND)
// when the folder that would hold the file does not exist, or another code
// when it cannot be asked about, the file in use then left as it was. The
// library makes no folder for the store: a change whose folder has gone
// since fails with 3 as well.
// HKEY_LOCAL_MACHINE for reading values: the store, or on Windows the
// system's until a host chose a store.
bool RegistryOpenKey(std::string_view key, std::unique_ptr<RegistryKey>* out);
int32_t RegistryUseFile(std::string_view path);
// The file in use now.
std::string RegistryFile();

// 0, or non-zero when the file cannot be written.
int32_t RegistrySetValue(std::string_view key, std::string_view name, std::string_view value);
// 0, 2 when the key or value is missing, non-zero when the file cannot be read.
int32_t RegistryGetValue(std::string_view key, std::string_view name, std::string* value);
// 0, or 2 when it was not there.
int32_t RegistryDeleteValue(std::string_view key, std::string_view name);
int32_t RegistryDeleteKey(std::string_view key);

}  // namespace qdprojectdb::platform

#endif  // QDPROJECTDB_PLATFORM_REGISTRY_H_
