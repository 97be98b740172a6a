// The exception guard at the edge of the library: no C++ exception leaves an
// exported function or exported member.
#ifndef QDPROJECTDB_INTERFACE_GUARD_H_
#define QDPROJECTDB_INTERFACE_GUARD_H_

#include <cstdint>
#include <new>

#include "qdprojectdb/qdprojectdb.h"

namespace qdprojectdb {

// Runs body and returns its result code. Allocation failures become
// DBERR_NO_MEMORY; so does anything else thrown, since the only other
// exceptions our callees can raise come from the standard library's
// containers (length errors), which are allocation failures in effect.
template <typename Body>
int32_t Guard(Body&& body) noexcept {
    try {
        return static_cast<int32_t>(body());
    } catch (const std::bad_alloc&) {
        return DBERR_NO_MEMORY;
    } catch (...) {
        return DBERR_NO_MEMORY;
    }
}

}  // namespace qdprojectdb

#endif  // QDPROJECTDB_INTERFACE_GUARD_H_
