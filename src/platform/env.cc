// The parts of the platform interface that do not depend on the system.
#include "platform/env.h"

#include <atomic>

namespace qdprojectdb::platform {
namespace {

std::atomic<bool> writeThrough{false};

}  // namespace

void SetWriteThrough(bool on) { writeThrough.store(on, std::memory_order_relaxed); }

bool WriteThrough() { return writeThrough.load(std::memory_order_relaxed); }

bool IsReplacementName(std::string_view name) {
    return name.size() > 1 + kReplacementSuffix.size() && name[0] == '.' &&
           name.substr(name.size() - kReplacementSuffix.size()) == kReplacementSuffix;
}

std::string ReplacementNameOf(std::string_view name) {
    std::string temporary = ".";
    temporary.append(name).append(kReplacementSuffix);
    return temporary;
}

}  // namespace qdprojectdb::platform
