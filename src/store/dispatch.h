// Reading and writing data items by data path: "Kind!Operation!Name", or one
// token for a whole file in the project folder. Each call analyses its path
// with the lexer of its thread, points workPath at the kind's folder and
// hands the call to the data file or listing routine of the operation.
#ifndef QDPROJECTDB_STORE_DISPATCH_H_
#define QDPROJECTDB_STORE_DISPATCH_H_

#include <cstdint>
#include <string_view>

#include "qdprojectdb/qdprojectdb.hpp"

#include "platform/env.h"
#include "platform/result.h"

namespace qdprojectdb::store {

// Header, Body, All, List or Count. The lexer's failures 1 and 2 come back
// unchanged with workPath untouched; an SQL statement does nothing and
// returns 0; DBERR_BAD_DATA_PATH for another operation. A null size is
// refused with DBERR_BUFFER_SIZE, workPath untouched, where a routine would
// write a size: the lexer's failures and a query come back as they are.
Result ReadData(QDDatabaseProject& project, std::string_view dataPath, int32_t* size, void* buffer,
                platform::Env& env = platform::Env::Default());

// Header, Body or All, as ReadData.
Result WriteData(QDDatabaseProject& project, std::string_view dataPath, int32_t size,
                 const void* buffer, platform::Env& env = platform::Env::Default());

}  // namespace qdprojectdb::store

#endif  // QDPROJECTDB_STORE_DISPATCH_H_
