// Listing and counting the data files of a kind, and the comments in data
// file headers (file types by extension are store/layout.h's).
#ifndef QDPROJECTDB_STORE_LISTING_H_
#define QDPROJECTDB_STORE_LISTING_H_

#include <cstdint>
#include <string_view>

#include "qdprojectdb/qdprojectdb.hpp"

#include "platform/env.h"
#include "platform/result.h"
#include "store/data_names.h"
#include "store/layout.h"

namespace qdprojectdb::store {

constexpr int32_t kListingRecordSize = 57;  // sizeof(STFILEINFO), packed

// Lists the data files of kind in workPath as 57-byte records (for the kind
// "Project", the files of the three resource folders). Without a buffer,
// *size becomes the bytes the listing needs. With one, *size on entry is its
// capacity: records beyond it are not written, and *size becomes 57 times the
// records written. Folders that cannot be listed add nothing. Returns 0, or
// DBERR_BUFFER_SIZE when size is null.
Result ReadList(QDDatabaseProject& project, std::string_view kind, int32_t* size, char* buffer,
                platform::Env& env);

// ReadList's records, counted in records: with records, *count on entry is
// the capacity and becomes the records written; without, the number of files.
// Beside each record, sizes (when given, as many as records) gets its file's
// size whole, also where fileSize could not hold it. DBERR_BUFFER_SIZE when
// count is null or negative.
Result ListWithSizes(QDDatabaseProject& project, std::string_view kind, STFILEINFO* records,
                     uint64_t* sizes, int32_t* count, platform::Env& env);

// How many files ReadList would list; *size must be at least 4 and becomes 4.
// DBERR_BUFFER_SIZE for a smaller size or no count buffer.
Result ReadCount(QDDatabaseProject& project, std::string_view kind, int32_t* size, int32_t* count,
                 platform::Env& env);

// The 32 comment bytes of the data file workPath\name, copied unchanged into
// comment[0..31] with a NUL at comment[32]; bytes the file cannot give stay
// blank. Never fails.
void ReadFileComment(const QDDatabaseProject& project, std::string_view name, char* comment,
                     platform::Env& env);

// Fills a listing record from a folder entry, except its comment: name
// zero-padded, the low 8 attribute bits or the given sub-type, FAT time and
// date, the size (2147483647, the largest the field holds, for a larger
// file).
void FillRecord(const platform::FolderEntry& entry, uint16_t fileType, uint8_t subType,
                STFILEINFO* record);

}  // namespace qdprojectdb::store

#endif  // QDPROJECTDB_STORE_LISTING_H_
