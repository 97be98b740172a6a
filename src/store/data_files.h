// Data files: one file per data item, a 64-byte header and the body.
//
// File layout (offsets in bytes):
//   0   64 bytes   header (_STFILEHEADER): 4 host bytes, a 32-byte comment at
//                  offset 4, 28 host bytes; the library interprets only the
//                  comment and stores the rest as it is given
//   64  n bytes    body, as the host gave it
//
// Every routine finds its file in the handle's workPath, checks kind, then
// size (header routines), then name, then free space, and only then opens the
// file; each closes what it opened on every path. Readers follow the size
// protocol: without a buffer they report the size; with one, *size is its
// capacity on entry and the bytes delivered on return.
#ifndef QDPROJECTDB_STORE_DATA_FILES_H_
#define QDPROJECTDB_STORE_DATA_FILES_H_

#include <cstdint>
#include <string_view>

#include "platform/env.h"
#include "platform/result.h"
#include "qdprojectdb/qdprojectdb.hpp"

namespace qdprojectdb::store {

constexpr int32_t kHeaderSize = 64;
constexpr int32_t kCommentOffset = 4;
constexpr int32_t kCommentSize = 32;

// The header that a body write puts in front of a new file, whose host gave
// none: zeros, with a comment of 32 blanks (what a comment reader shows for a
// file without one). A later header write replaces it whole.
void MakeDefaultHeader(uint8_t (&header)[kHeaderSize]);

// The 64 header bytes. Without a buffer *size becomes 64 (the file's length is
// not looked at). DBERR_BAD_DATA_PATH, DBERR_BUFFER_SIZE (buffer given, size
// below 64), DBERR_NAME_TOO_LONG, DBERR_BAD_FILE_NAME, DBERR_FILE_NOT_FOUND,
// DBERR_FILE_TOO_SHORT (buffer given, file below 64 bytes), DBERR_FILE_READ.
Result ReadHeader(QDDatabaseProject& project, std::string_view kind, std::string_view name,
                  int32_t* size, STFILEHEADER* header, platform::Env& env);
// The body. Without a buffer, *size becomes the body length (0 with
// DBERR_FILE_TOO_SHORT for a file below 64 bytes). DBERR_BUFFER_SIZE when the
// capacity is below the body length, and, the size left as it was, for a
// body that a 32-bit size cannot express (ReadPartAt reads any size).
Result ReadBody(QDDatabaseProject& project, std::string_view kind, std::string_view name,
                int32_t* size, void* buffer, platform::Env& env);
// The whole file, header included; sizes as ReadBody's.
Result ReadAll(QDDatabaseProject& project, std::string_view kind, std::string_view name,
               int32_t* size, void* buffer, platform::Env& env);

// The part of a data file that a reader delivers.
enum class DataPart { kHeader, kBody, kAll };

// A piece of a data file's part, for files of any size: up to *size bytes
// from offset (counted from the part's start). *partSize, when given, becomes
// the part's length in 64 bits (64 for a header). Without a buffer nothing is
// read and size is not looked at; with one, *size is the most to read on
// entry and the bytes read on return (0 at or past the end). Checks as the
// readers make them; DBERR_BUFFER_SIZE for a buffer without a size or with a
// negative one, DBERR_FILE_TOO_SHORT for the header or body of a file below
// 64 bytes.
Result ReadPartAt(QDDatabaseProject& project, DataPart part, std::string_view kind,
                  std::string_view name, uint64_t offset, void* buffer, int32_t* size,
                  uint64_t* partSize, platform::Env& env);

// Replaces bytes 0 to 63 of the file (creating it, 64 bytes long, when it
// cannot be opened); the rest stays. Written in place, the bytes are flushed
// under write-through. DBERR_BUFFER_SIZE for a size below 64 or no header,
// DBERR_WRITE when free space cannot be learnt or the write fails,
// DBERR_DISK_FULL below 64 free bytes for a new file or when the volume
// fills, DBERR_FILE_CREATE.
Result WriteHeader(QDDatabaseProject& project, std::string_view kind, std::string_view name,
                   int32_t size, const STFILEHEADER* header, platform::Env& env);
// Replaces the body, keeping the header of an existing file and cutting off a
// longer old body; a new file gets MakeDefaultHeader. The new file is written
// beside the old one, so the whole of it must fit in the free space:
// DBERR_DISK_FULL for a negative size, for fewer free bytes than size + 64
// (before anything is written) and for a volume that fills during the write;
// the file is left as it was.
Result WriteBody(QDDatabaseProject& project, std::string_view kind, std::string_view name,
                 int32_t size, const void* buffer, platform::Env& env);
// Replaces the whole file with the buffer, which carries header and body;
// DBERR_DISK_FULL as for WriteBody, for fewer free bytes than size.
Result WriteAll(QDDatabaseProject& project, std::string_view kind, std::string_view name,
                int32_t size, const void* buffer, platform::Env& env);

}  // namespace qdprojectdb::store

#endif  // QDPROJECTDB_STORE_DATA_FILES_H_
