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

// Bytes for a terminal: printable ASCII and well-formed UTF-8 characters as
// they stand, a backslash doubled, every other byte (controls, and bytes of
// other code pages) as \xNN.
std::string Printable(std::string_view bytes);

// A path or message for a terminal: the bytes as they stand, so that a path
// stays usable (its backslashes and the characters of any code page
// included), control characters as \xNN so that each stays on its line.
std::string ForTerminal(std::string_view bytes);

// Bytes as a JSON string literal, quotes included. Printable ASCII and
// well-formed UTF-8 stand as they are; every other byte becomes \u00NN, so
// that any bytes give valid JSON (where the exact bytes matter, they travel
// beside it in hex).
std::string JsonString(std::string_view bytes);

// "1 file", "3 files".
std::string Counted(uint64_t count, const char* one, const char* many);

// Lower-case hex of the bytes, two digits each.
std::string Hex(std::string_view bytes);

// The name up to its NUL, at most the 13 bytes of the field.
std::string_view RecordName(const STFILEINFO& record);
// The 32 comment bytes without their trailing blanks and NULs.
std::string_view RecordComment(const STFILEINFO& record);
// All 32 comment bytes, as stored.
std::string_view RecordCommentBytes(const STFILEINFO& record);

// The table: a heading, one line per record, and a last line with the count.
// With sizes (one per record), each file's size comes from them, whole, in
// place of the record's 32-bit fileSize.
std::string ListingTable(const std::vector<STFILEINFO>& records, Listing listing,
                         const std::vector<uint64_t>& sizes = {});
// A JSON array of one object per record, one record to a line; sizes as the
// table's.
std::string ListingJson(const std::vector<STFILEINFO>& records, Listing listing,
                        const std::vector<uint64_t>& sizes = {});

}  // namespace qdproj

#endif  // QDPROJ_LISTING_FORMAT_H_
