// The guard of the exported database members: the engine exceptions that a
// member expects are caught where it makes the call; what can still arrive
// here is an allocation failure, which becomes DBERR_NO_MEMORY. As at the
// exported functions, the thread's last failure is cleared on entry and after
// a success, so it explains the result that the member returns.
#ifndef QDPROJECTDB_DATABASE_NO_THROW_H_
#define QDPROJECTDB_DATABASE_NO_THROW_H_

#include <cstdint>
#include <new>

#include "qdprojectdb/qdprojectdb.h"

#include "platform/failure.h"

namespace qdprojectdb::database {

template <typename Body>
int32_t NoThrow(Body&& body) noexcept {
    platform::ClearLastFailure();
    try {
        const int32_t result = body();
        if (result == DBERR_NONE) platform::ClearLastFailure();
        return result;
    } catch (const std::bad_alloc&) {
        return DBERR_NO_MEMORY;
    } catch (...) {
        // Only the standard containers throw anything else (length errors),
        // which are allocation failures in effect.
        return DBERR_NO_MEMORY;
    }
}

}  // namespace qdprojectdb::database

#endif  // QDPROJECTDB_DATABASE_NO_THROW_H_
