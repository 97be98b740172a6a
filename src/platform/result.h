// The 32-bit result code that every internal operation returns.
#ifndef QDPROJECTDB_PLATFORM_RESULT_H_
#define QDPROJECTDB_PLATFORM_RESULT_H_

#include <cstdint>

#include "qdprojectdb/qdprojectdb.h"

namespace qdprojectdb {

// A result code (DBERR_...), with [[nodiscard]] so that no failure is dropped
// by accident. Converts to and from int32_t so that exported functions can
// return it as it stands.
class [[nodiscard]] Result {
public:
    constexpr Result(int32_t code = DBERR_NONE) : code_(code) {}  // NOLINT: implicit on purpose
    constexpr int32_t code() const { return code_; }
    constexpr bool ok() const { return code_ == DBERR_NONE; }
    constexpr operator int32_t() const { return code_; }  // NOLINT: implicit on purpose

private:
    int32_t code_;
};

}  // namespace qdprojectdb

#endif  // QDPROJECTDB_PLATFORM_RESULT_H_
