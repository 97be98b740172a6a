// Placeholder module loading. Replaced by the real one.
#include "platform/posix_parts.h"

namespace qdprojectdb::platform::posix {
void* LoadModule(std::string_view) { return nullptr; }
void* FindSymbol(void*, const char*) { return nullptr; }
}  // namespace qdprojectdb::platform::posix
