// What every system's environment shares: the result code of each file
// operation, the attributes and FAT stamps of listed entries, and the name
// matching and ordering of listings. Only src/platform includes this header;
// the per-system files supply the system's answers (mode bits, local time,
// directory entries) and leave the rules to these calls.
#ifndef QDPROJECTDB_PLATFORM_ENV_RULES_H_
#define QDPROJECTDB_PLATFORM_ENV_RULES_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/codepage.h"
#include "platform/env.h"
#include "platform/failure.h"
#include "platform/result.h"

namespace qdprojectdb::platform {

// The file operations whose failures become result codes.
enum class Op { kOpen, kCreate, kRead, kWrite, kSeek, kLength, kSetLength, kSync, kClose };

// The one place where a failed operation becomes a result code. Callers act
// on which operation failed, not on why: a missing file, a held one and a
// refused one all mean the file cannot be had, so each operation has one code
// whatever the cause; the cause goes to the thread's last failure.
Result ResultOf(Op op);
// The operation's name in a failure's text ("open", "set length", ...).
const char* NameOf(Op op);
// The failure of op on path (a system error number, as Status::FromErrno
// takes it), noted as the thread's last failure, with its result code: op's,
// except that a write, set length, flush or close that found the volume full
// is DBERR_DISK_FULL, which callers pass on so that a host learns that space,
// not the file, failed.
Status FailedWith(Op op, std::string_view path, int systemError);
// The failure of a step of op (a path looked up, a kind refused), with the
// result code op's failure takes for it as FailedWith chooses one.
Status FailedAs(Op op, Status failure);

// The kAttribute... bits of an entry: folder 0x10; a file gets archive 0x20,
// plus read-only 0x01 when its owner cannot write it; a name that begins
// with a dot is hidden 0x02 too.
uint32_t AttributesOf(bool folder, bool ownerWritable, std::string_view name);

// A moment in local time, broken down as the system's conversion gives it.
struct LocalTime {
    int year;    // e.g. 2021
    int month;   // 1-12
    int day;     // 1-31
    int hour;    // 0-23
    int minute;  // 0-59
    int second;  // 0-60 (a leap second)
};

// The FAT date and time of a local time (two-second steps, years from 1980).
// FAT dates run from 1980 to 2107; times outside are pinned to the nearest
// end, so every entry gets a valid stamp. Null (a time the system could not
// convert) is 1980-01-01 00:00.
void ToFatDateTime(const LocalTime* local, uint16_t* fatDate, uint16_t* fatTime);

// ASCII upper case of the single-byte characters of text; both bytes of a
// double-byte character stay as they are (a trail byte is no letter).
void FoldName(std::string_view text, const LeadByteTable& lead, std::string* folded);

// The folder a listing's pattern path lists (the working folder when it
// names none) and the name pattern after its last separator; a failure of
// "list" when the name pattern holds a NUL byte.
Status SplitListing(Path pattern, Path* folder, std::string_view* namePattern);

// The name pattern of a listing: '*' any run of bytes, '?' one byte, compared
// without regard to ASCII case; "*.*" matches every name, dot or not.
class NamePattern {
public:
    NamePattern(std::string_view pattern, const LeadByteTable& lead);
    // Whether name matches; folded is left holding the folded name.
    bool Matches(std::string_view name, std::string* folded) const;

private:
    const LeadByteTable& lead_;
    bool everything_;
    std::string folded_;
};

// Wildcard match of folded text against a folded pattern. Iterative with one
// backtrack point, so no pattern costs more than length times length.
bool WildcardMatch(std::string_view pattern, std::string_view text);

// The names of one folder listing in one buffer, each after a byte that
// tells the system's kind of the entry (as its listing gave it): gathered in
// the folder's order, put into listing order once, then handed out in turn.
// Listing order: bytes compared after folding ASCII letters to upper case
// (raw bytes decide ties), "." and ".." first, as the platform whose listings
// the library mirrors hands them out.
class ListedNames {
public:
    // The most bytes the names take, a kind byte and a NUL each included:
    // they are addressed with 32-bit offsets.
    static constexpr size_t kMaxBytes = 0xFFFFFFFFu;

    // Adds a name with its folded form (as NamePattern folds it) and its kind
    // byte; false, adding nothing, when the names would pass kMaxBytes.
    bool Add(std::string_view name, std::string_view folded, unsigned char kind);
    // Puts the names into listing order; after the last Add.
    void Sort(const LeadByteTable& lead);
    // The next name in listing order and its kind byte; false when none is
    // left.
    bool Next(const char** name, unsigned char* kind);

private:
    // A name's place in listing order: its first eight folded bytes,
    // big-endian (a shorter name is padded with zeros, which sort low), and
    // where the name starts in names_.
    struct SortItem {
        uint64_t key;
        uint32_t start;
    };

    std::string names_;
    std::vector<SortItem> items_;   // while gathering and sorting
    std::vector<uint32_t> starts_;  // offsets into names_, in listing order
    size_t next_ = 0;
};

}  // namespace qdprojectdb::platform

#endif  // QDPROJECTDB_PLATFORM_ENV_RULES_H_
