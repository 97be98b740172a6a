// The exception guard of every exported entry: no C++ exception leaves an
// exported function of the interface or an exported member of the database
// classes. It lives below both, with the database classes, the lower of the
// two layers that export.
#ifndef QDPROJECTDB_DATABASE_GUARD_H_
#define QDPROJECTDB_DATABASE_GUARD_H_

#include <cstdint>
#include <new>

#include "qdprojectdb/qdprojectdb.h"

#include "platform/failure.h"

namespace qdprojectdb::database {

// Runs body and returns its result code. The thread's last failure is
// cleared on entry and after a success, so it only ever explains the result
// of the call that just returned. The engine exceptions that a member
// expects are caught where it makes the call; what can still arrive here is
// an allocation failure, which becomes DBERR_NO_MEMORY, and so does anything
// else thrown, since the only other exceptions our callees can raise come
// from the standard library's containers (length errors), which are
// allocation failures in effect.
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

}  // namespace qdprojectdb::database

#endif  // QDPROJECTDB_DATABASE_GUARD_H_
