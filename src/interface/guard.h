// The exception guard at the edge of the library: no C++ exception leaves an
// exported function or exported member.
#ifndef QDPROJECTDB_INTERFACE_GUARD_H_
#define QDPROJECTDB_INTERFACE_GUARD_H_

#include <cstdint>
#include <new>

#include "platform/failure.h"
#include "qdprojectdb/qdprojectdb.h"

namespace qdprojectdb {

// Runs body and returns its result code. The thread's last failure is
// cleared on entry and after a success, so it only ever explains the result
// of the call that just returned. Allocation failures become
// DBERR_NO_MEMORY; so does anything else thrown, since the only other
// exceptions our callees can raise come from the standard library's
// containers (length errors), which are allocation failures in effect.
template <typename Body>
int32_t Guard(Body&& body) noexcept {
    platform::ClearLastFailure();
    int32_t code = DBERR_NO_MEMORY;
    try {
        code = static_cast<int32_t>(body());
    } catch (...) {
        code = DBERR_NO_MEMORY;
    }
    if (code == DBERR_NONE) platform::ClearLastFailure();
    return code;
}

}  // namespace qdprojectdb

#endif  // QDPROJECTDB_INTERFACE_GUARD_H_
