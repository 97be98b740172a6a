// The rollback journal of a Jet file, ".NAME.qdjournal" beside it: what a
// commit is about to overwrite, made durable before the file is touched, so
// that a commit cut short anywhere is undone by whoever comes next.
//
// Layout (little-endian):
//   header, 64 bytes: "QDJETJNL", format 1 (4 bytes), page size (4), the
//     file's length before the commit (8), the number of images N (4), a
//     salt (4), the CRC-32 of the 32 bytes before it (4), zeros;
//   N records: page number (4), the page as it was (page size bytes), the
//     CRC-32 of the salt, the page number and the page (4).
// A journal is valid when its header checks and all N records are there and
// check (the salt keeps records of an earlier journal in the same file from
// passing). Only a valid journal can stand beside a file that a commit began
// to touch: the commit flushes it first. An invalid one is therefore the
// remains of a commit that changed nothing, and is discarded. A commit ends
// by cutting its journal to 0 bytes (the moment it counts), then removing it.
#ifndef QDPROJECTDB_ENGINE_JET_JET_JOURNAL_H_
#define QDPROJECTDB_ENGINE_JET_JET_JOURNAL_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/result.h"

namespace qdprojectdb::platform {
class Env;
class File;
}  // namespace qdprojectdb::platform

namespace qdprojectdb::engine::jet {

class DatabaseLock;

constexpr size_t kJournalHeaderSize = 64;

// A valid journal, read whole.
struct Journal {
    uint32_t pageSize = 0;
    uint64_t fileLength = 0;      // the file's length before the commit
    std::vector<uint32_t> pages;  // ascending
    std::vector<uint8_t> images;  // pages.size() pages, in the order of pages

    // The image of page, or null when the journal holds none.
    const uint8_t* ImageOf(uint32_t page) const;
};

// The journal's header and one record, as written.
std::vector<uint8_t> JournalHeader(uint32_t pageSize, uint64_t fileLength, uint32_t count,
                                   uint32_t salt);
void AppendJournalRecord(uint32_t salt, uint32_t page, const uint8_t* image, size_t pageSize,
                         std::vector<uint8_t>* out);
// Parses a journal's bytes; false when they are not a valid journal.
bool ParseJournal(const std::vector<uint8_t>& bytes, Journal* journal);
// What stands beside a database.
enum class JournalState {
    kNone,        // no journal
    kValid,       // a valid journal, read
    kInvalid,     // the remains of a commit that never touched the file
    kUnreadable,  // one that cannot be read (or cannot be told)
};
// Reads the journal of the database at path.
JournalState ReadJournal(platform::Env& env, const std::string& databasePath, Journal* journal);

// Writes the journal's images back into file and gives it its old length,
// flushed under write-through. False when a write fails (the journal then
// still stands, valid).
bool ApplyJournal(platform::File& file, const Journal& journal);

// Writes n bytes at offset of file; false when the seek or the write fails.
bool WriteAt(platform::File& file, uint64_t offset, const uint8_t* data, size_t n);
// Makes the journal of the database invalid (0 bytes, flushed under
// write-through), then removes it; the removal may fail harmlessly. False
// when it could not be made invalid. journal may be an open handle of it;
// null opens one.
bool DiscardJournal(platform::Env& env, const std::string& databasePath,
                    std::unique_ptr<platform::File> journal = nullptr);

// Rolls the database of lock back from a hot journal beside it: one whose
// writer is gone (the writer's lock is held by the caller, or can be had now).
// A journal that is not valid is discarded; one whose writer is alive is
// left to it. Throws the busy engine error when readers keep the file open,
// and the I/O error when it cannot be written (the journal then stays).
void RecoverHotJournal(platform::Env& env, DatabaseLock& lock);

// Opens the Jet file at path for reading as every reader must: holding the
// shared lock of lock (a lock of its own when null) for as long as the file
// is open, and seeing a valid journal beside it applied, in memory only, so
// that a commit cut short reads as the file before it. Throws the busy error
// while a commit writes past the wait. Failure: DBERR_FILE_OPEN.
Result OpenJetForReading(platform::Env& env, const std::string& path,
                         std::shared_ptr<DatabaseLock> lock, std::unique_ptr<platform::File>* file);

}  // namespace qdprojectdb::engine::jet

#endif  // QDPROJECTDB_ENGINE_JET_JET_JOURNAL_H_
