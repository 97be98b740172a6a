// How qdproj shows listing records (STFILEINFO): a table for people and JSON
// for scripts, both from the same decoded fields. Pure functions over bytes,
// so that the formats are tested without running the tool.
#ifndef QDPROJ_LISTING_FORMAT_H_
#define QDPROJ_LISTING_FORMAT_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "qdprojectdb/qdprojectdb.h"

#include "text_escape.h"

namespace qdproj {

// Whose type codes a listing holds: the project store's, or one tool's. The
// codes mostly mean the same everywhere; 9 and 13 differ by tool. A project
// listing keeps the file attributes in subType, a tool listing the sub-type.
enum class Listing { kProject, kMaple, kBirch, kCedar };

// The library's word of the code in that listing (QDFileTypeWord):
// "parameter" for 2, "other" for 10; "unknown" for a code it does not name.
const char* FileTypeWord(uint16_t type, Listing listing);

// A FAT date and time as "YYYY-MM-DD HH:MM:SS", field by field as stored
// (QDFatStampFields; a zero date shows as 1980-00-00).
std::string FatDateTime(uint16_t date, uint16_t time);

// The attribute bits as letters, in the order R (0x01), H (0x02), S (0x04),
// D (0x10), A (0x20); "-" when none of them is set.
std::string AttributeLetters(uint8_t attributes);

// "1 file", "3 files".
std::string Counted(uint64_t count, const char* one, const char* many);

// The name up to its NUL, at most the 13 bytes of the field.
std::string_view RecordName(const STFILEINFO& record);
// The 32 comment bytes without their trailing blanks and NULs.
std::string_view RecordComment(const STFILEINFO& record);
// All 32 comment bytes, as stored.
std::string_view RecordCommentBytes(const STFILEINFO& record);

// What a listing gives beside its records, one entry per record where given.
struct ListingDetails {
    std::vector<uint64_t> sizes;  // each file's size whole, in place of the 32-bit fileSize
    std::vector<int32_t> kinds;   // QD_ENTRY_... of the entry the record names
};

// The table: a heading, one line per record, and a last line with the count.
// A record whose entry is no regular file (a FIFO or device node, which
// listings give as files of size 0) shows "-" as its size and what it is in
// place of the comment, and the last line counts them.
std::string ListingTable(const std::vector<STFILEINFO>& records, Listing listing,
                         const ListingDetails& details = {});
// A JSON array of one object per record, one record to a line, with the
// name's bytes in hex (nameBytes) and, where kinds are given, the entry's
// kind ("entry": "file", "other", ...).
std::string ListingJson(const std::vector<STFILEINFO>& records, Listing listing,
                        const ListingDetails& details = {});

// The word of a QD_ENTRY_... kind for JSON: "file", "folder", "link", "other".
const char* EntryKindWord(int32_t kind);

}  // namespace qdproj

#endif  // QDPROJ_LISTING_FORMAT_H_
