// What the exported calls beside the table calls share with them: the
// database of an open database handle, and the size protocol and refusals
// of table_exports.cc.
#ifndef QDPROJECTDB_INTERFACE_TABLE_HANDLES_H_
#define QDPROJECTDB_INTERFACE_TABLE_HANDLES_H_

#include <cstdint>
#include <functional>
#include <string_view>

#include "qdprojectdb/qdprojectdb.h"
#include "qdprojectdb/qdprojectdb.hpp"

namespace qdprojectdb::interface {

// Runs work on the database of handle, which stays busy for the call (as
// for every table call); the refusal's code when handle is no open
// database handle or is in use.
int32_t WithTableDatabase(QDTableDatabase* handle, std::string_view call,
                          const std::function<int32_t(engine::Database&)>& work);
// The size protocol of the table calls that fill a buffer with bytes.
int32_t DeliverTableBytes(std::string_view bytes, bool terminate, void* buffer, int32_t* size,
                          std::string_view call);
// Notes why call was refused and returns code.
int32_t RefuseTableCall(int32_t code, std::string_view call, std::string_view reason);

}  // namespace qdprojectdb::interface

#endif  // QDPROJECTDB_INTERFACE_TABLE_HANDLES_H_
