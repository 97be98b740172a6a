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
                platform::Env& env);

// A piece of the item that a Header, Body or All path (or one token) names,
// for items of any size, as ReadPartAt reads it. DBERR_BAD_DATA_PATH for
// List, Count, a query and any other operation; DBERR_BUFFER_SIZE for a
// buffer without a size, workPath untouched.
Result ReadDataAt(QDDatabaseProject& project, std::string_view dataPath, uint64_t offset,
                  void* buffer, int32_t* size, uint64_t* itemSize, platform::Env& env);

// The listing of kind!List with every file's size in 64 bits, as
// ListWithSizes gives it, after pointing workPath at the kind's folder.
// DBERR_BUFFER_SIZE, workPath untouched, for a missing or negative count.
Result ListData(QDDatabaseProject& project, std::string_view kind, STFILEINFO* records,
                uint64_t* sizes, int32_t* count, platform::Env& env);

// Header, Body or All, as ReadData.
Result WriteData(QDDatabaseProject& project, std::string_view dataPath, int32_t size,
                 const void* buffer, platform::Env& env);

}  // namespace qdprojectdb::store

#endif  // QDPROJECTDB_STORE_DISPATCH_H_
