// Placeholder registry: empty, not writable. Replaced by the real one.
#include "platform/posix_parts.h"
#include "platform/registry.h"

namespace qdprojectdb::platform {
namespace posix {
bool OpenRegistryKey(std::string_view, std::unique_ptr<RegistryKey>*) { return false; }
}  // namespace posix
void RegistryUseFile(std::string_view) {}
std::string RegistryFile() { return QD_REGISTRY_FILE; }
int32_t RegistrySetValue(std::string_view, std::string_view, std::string_view) { return 1; }
int32_t RegistryGetValue(std::string_view, std::string_view, std::string*) { return 2; }
int32_t RegistryDeleteValue(std::string_view, std::string_view) { return 2; }
int32_t RegistryDeleteKey(std::string_view) { return 2; }
}  // namespace qdprojectdb::platform
