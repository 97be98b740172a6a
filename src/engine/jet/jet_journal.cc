/*
 * Undoes a commit that was cut short, from a journal of page images taken before it changed the
 * database. JournalHeader and AppendJournalRecord build the journal's bytes, and ReadJournal has
 * them checked and parsed back. RecoverHotJournal writes the images back under the writer's and
 * the exclusive lock and discards the journal after that, so that a failed attempt can be
 * repeated. OpenJetForReading changes neither file: under the shared lock it lays the images over
 * the database as it is read.
 */
#include "engine/jet/jet_journal.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <utility>

#include "engine/engine.h"
#include "engine/jet/jet_file.h"
#include "engine/jet/jet_lock.h"
#include "engine/jet/read_only_file.h"
#include "platform/env.h"
#include "platform/path.h"
#include "platform/result.h"

namespace qdprojectdb::engine::jet {
namespace {

constexpr char kMagic[8] = {'Q', 'D', 'J', 'E', 'T', 'J', 'N', 'L'};
constexpr uint32_t kFormat = 1;
constexpr size_t kCheckedHeaderBytes = 32;
// The largest journal read: more images than any transaction may change.
constexpr uint64_t kMaxJournalBytes = uint64_t{1} << 30;

[[noreturn]] void ThrowEngine(int32_t code, std::string what) {
    throw EngineException(EngineException::kNoLibraryError, code, std::move(what));
}

void Put32(uint8_t* p, uint32_t value) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(value >> (8 * i));
}

// The common reflected CRC-32, one table step per byte. Update inverts the value on entry and on
// exit, so a finished checksum can be passed back in: Update(Update(0, a), b) equals the checksum
// of a followed by b.
class Crc32 {
public:
    Crc32() {
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            table_[i] = c;
        }
    }
    uint32_t Update(uint32_t crc, const uint8_t* data, size_t n) const {
        crc = ~crc;
        for (size_t i = 0; i < n; ++i) crc = table_[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
        return ~crc;
    }

private:
    std::array<uint32_t, 256> table_;
};

uint32_t Checksum(const uint8_t* data, size_t n, uint32_t crc = 0) {
    static const Crc32 crc32;
    return crc32.Update(crc, data, n);
}

// The salt is summed first but is not stored in the record, so the same page and image under
// another salt fail the test. The sum covers the page number and the image, 4 + pageSize bytes.
uint32_t RecordChecksum(uint32_t salt, const uint8_t* record, size_t pageSize) {
    uint8_t seed[4];
    Put32(seed, salt);
    return Checksum(record, 4 + pageSize, Checksum(seed, sizeof seed));
}

bool ReadWhole(platform::File& file, std::vector<uint8_t>* bytes) {
    uint64_t length = 0;
    if (!file.GetLength(&length).ok() || length > kMaxJournalBytes) return false;
    bytes->resize(static_cast<size_t>(length));
    size_t got = 0;
    return file.ReadAt(0, bytes->data(), bytes->size(), &got).ok() && got == bytes->size();
}

// Whether the journal of the database at path exists. False with *known
// false when that cannot be told.
bool JournalExists(platform::Env& env, const std::string& databasePath, bool* known) {
    uint32_t attributes = 0;
    // ENOENT alone proves absence. After another error, such as a denied folder, *known is false
    // and callers do not go on as if no journal existed.
    const platform::Status asked = env.GetAttributes(JournalPathOf(databasePath), &attributes);
    *known = asked.ok() || asked.systemError() == ENOENT;
    return asked.ok();
}

// The file as it was before the commit its journal records: reads of the
// journaled pages come from the journal, the length is the old one, and
// nothing is ever written. Holds the reader's shared lock while it lives.
class JournaledFile final : public ReadOnlyFile {
public:
    JournaledFile(std::unique_ptr<platform::File> base, std::unique_ptr<Journal> journal,
                  std::shared_ptr<DatabaseLock> lock)
        : base_(std::move(base)), journal_(std::move(journal)), lock_(std::move(lock)) {}
    ~JournaledFile() override { lock_->UnlockShared(); }

    platform::Status GetLength(uint64_t* length) override {
        if (journal_ == nullptr) return base_->GetLength(length);
        *length = journal_->fileLength;
        return DBERR_NONE;
    }
    platform::Status Close() override { return base_->Close(); }

    platform::Status ReadAt(uint64_t offset, void* buffer, size_t n, size_t* bytesRead) override {
        if (journal_ == nullptr) return base_->ReadAt(offset, buffer, n, bytesRead);
        return ReadOverlaid(
            *base_, journal_->fileLength, journal_->pageSize,
            [this](uint32_t page) { return journal_->ImageOf(page); }, offset, buffer, n,
            bytesRead);
    }

private:
    std::unique_ptr<platform::File> base_;
    std::unique_ptr<Journal> journal_;  // null: the file is read as it is
    std::shared_ptr<DatabaseLock> lock_;
};

// Holds the writer's lock while it lives, when it took it.
class WriterHold {
public:
    // Notes before anything is locked whether this lock object already holds the writer's lock. If
    // it does, Get succeeds at once and the destructor leaves the lock to its owner.
    explicit WriterHold(DatabaseLock& lock) : lock_(lock), took_(!lock.holdsWriter()) {}
    WriterHold(const WriterHold&) = delete;
    WriterHold& operator=(const WriterHold&) = delete;
    ~WriterHold() {
        if (took_ && held_) lock_.UnlockWriter();
    }
    // Whether the writer's lock is held now (false: a live writer has it).
    bool Get() {
        held_ = !took_ || lock_.TryLockWriter();
        return held_;
    }

private:
    DatabaseLock& lock_;
    bool took_;
    bool held_ = false;
};

}  // namespace

bool WriteAt(platform::File& file, uint64_t offset, const uint8_t* data, size_t n) {
    return file.Seek(static_cast<int64_t>(offset)).ok() && file.Write(data, n).ok();
}

// Needs pages in ascending order, which ParseJournal enforces. For pages 3, 7, 9 of 4096 bytes,
// page 7 is found at position 1 and its image at byte 4096 of images; the pointer holds as long as
// images is left alone.
const uint8_t* Journal::ImageOf(uint32_t page) const {
    const auto found = std::lower_bound(pages.begin(), pages.end(), page);
    if (found == pages.end() || *found != page) return nullptr;
    return images.data() + static_cast<size_t>(found - pages.begin()) * pageSize;
}

// Little-endian fields: magic at 0, format 8, page size 12, file length 16 to 23, count 24, salt
// 28, and at 32 the checksum of the 32 bytes before it. What follows up to kJournalHeaderSize is 0
// and is not summed.
std::vector<uint8_t> JournalHeader(uint32_t pageSize, uint64_t fileLength, uint32_t count,
                                   uint32_t salt) {
    std::vector<uint8_t> header(kJournalHeaderSize, 0);
    std::memcpy(header.data(), kMagic, sizeof kMagic);
    Put32(&header[8], kFormat);
    Put32(&header[12], pageSize);
    Put32(&header[16], static_cast<uint32_t>(fileLength));
    Put32(&header[20], static_cast<uint32_t>(fileLength >> 32));
    Put32(&header[24], count);
    Put32(&header[28], salt);
    Put32(&header[kCheckedHeaderBytes], Checksum(header.data(), kCheckedHeaderBytes));
    return header;
}

// A record is the page number, the image and the checksum: 4 + 4096 + 4 = 4104 bytes for a
// 4096-byte page. The image must not lie inside *out, because growing the vector may move its
// bytes before they are copied.
void AppendJournalRecord(uint32_t salt, uint32_t page, const uint8_t* image, size_t pageSize,
                         std::vector<uint8_t>* out) {
    const size_t start = out->size();
    out->resize(start + 8 + pageSize);
    uint8_t* record = out->data() + start;
    Put32(record, page);
    std::memcpy(record + 4, image, pageSize);
    Put32(record + 4 + pageSize, RecordChecksum(salt, record, pageSize));
}

bool ParseJournal(const std::vector<uint8_t>& bytes, Journal* journal) {
    if (bytes.size() < kJournalHeaderSize) return false;
    const uint8_t* header = bytes.data();
    if (std::memcmp(header, kMagic, sizeof kMagic) != 0 || Get32(header + 8) != kFormat ||
        Get32(header + kCheckedHeaderBytes) != Checksum(header, kCheckedHeaderBytes)) {
        return false;
    }
    const uint32_t pageSize = Get32(header + 12);
    if (pageSize != 2048 && pageSize != 4096) return false;
    const uint64_t fileLength = Get64(header + 16);
    const uint32_t count = Get32(header + 24);
    const uint32_t salt = Get32(header + 28);
    const size_t recordSize = 8 + static_cast<size_t>(pageSize);
    // Divides the bytes present instead of multiplying count, and so bounds the memory reserved
    // below by the journal's real size. With 10000 bytes after the header and 4104-byte records, a
    // count of 2 passes and 3 fails. Bytes beyond the last record are ignored.
    if (fileLength % pageSize != 0 || count > (bytes.size() - kJournalHeaderSize) / recordSize) {
        return false;
    }
    Journal parsed;
    parsed.pageSize = pageSize;
    parsed.fileLength = fileLength;
    parsed.pages.reserve(count);
    parsed.images.resize(static_cast<size_t>(count) * pageSize);
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* record = header + kJournalHeaderSize + static_cast<size_t>(i) * recordSize;
        const uint32_t page = Get32(record);
        if (Get32(record + 4 + pageSize) != RecordChecksum(salt, record, pageSize)) return false;
        // Ascending, and inside the old file: a commit writes them so.
        if ((!parsed.pages.empty() && page <= parsed.pages.back()) ||
            static_cast<uint64_t>(page) * pageSize >= fileLength) {
            // The product is taken in 64 bits: page 1048576 of 4096 bytes starts at 4294967296,
            // which 32 bits would turn into 0.
            return false;
        }
        parsed.pages.push_back(page);
        std::memcpy(&parsed.images[static_cast<size_t>(i) * pageSize], record + 4, pageSize);
    }
    *journal = std::move(parsed);
    return true;
}

JournalState ReadJournal(platform::Env& env, const std::string& databasePath, Journal* journal) {
    bool known = false;
    if (!JournalExists(env, databasePath, &known)) {
        return known ? JournalState::kNone : JournalState::kUnreadable;
    }
    std::unique_ptr<platform::File> file;
    if (!env.OpenForReading(JournalPathOf(databasePath), &file).ok()) {
        // Gone meanwhile (its commit ended) or not to be had.
        return JournalExists(env, databasePath, &known) || !known ? JournalState::kUnreadable
                                                                  : JournalState::kNone;
    }
    std::vector<uint8_t> bytes;
    // Not kInvalid, because RecoverHotJournal discards an invalid journal but stops with an error
    // at an unreadable one.
    if (!ReadWhole(*file, &bytes)) return JournalState::kUnreadable;
    return ParseJournal(bytes, journal) ? JournalState::kValid : JournalState::kInvalid;
}

// May be repeated after a failure: it writes the same bytes to the same places. SetLength then
// cuts off what the commit had added past the old end.
bool ApplyJournal(platform::File& file, const Journal& journal) {
    for (size_t i = 0; i < journal.pages.size(); ++i) {
        if (!WriteAt(file, static_cast<uint64_t>(journal.pages[i]) * journal.pageSize,
                     &journal.images[i * journal.pageSize], journal.pageSize)) {
            return false;
        }
    }
    if (!file.SetLength(journal.fileLength).ok()) return false;
    return !platform::WriteThrough() || file.Sync().ok();
}

bool DiscardJournal(platform::Env& env, const std::string& databasePath,
                    std::unique_ptr<platform::File> journal) {
    const std::string path = JournalPathOf(databasePath);
    if (journal == nullptr && !env.OpenShared(path, false, &journal).ok()) {
        // Missing: nothing to discard. Otherwise it cannot be made invalid.
        uint32_t attributes = 0;
        return !env.GetAttributes(path, &attributes).ok();
    }
    // Truncating is what counts: ParseJournal refuses an empty journal even if the removal below
    // fails, so that result is dropped.
    bool invalid =
        journal->SetLength(0).ok() && (!platform::WriteThrough() || journal->Sync().ok());
    (void)journal->Close();
    journal.reset();
    if (invalid) (void)env.RemoveFile(path);
    return invalid;
}

void RecoverHotJournal(platform::Env& env, DatabaseLock& lock) {
    const std::string& path = lock.databasePath();
    bool known = false;
    if (!JournalExists(env, path, &known) && known) return;
    WriterHold writer(lock);
    if (!writer.Get()) return;  // its writer is alive
    // Read under the writer's lock, so another writer's commit in progress is not taken for one
    // cut short.
    Journal journal;
    switch (ReadJournal(env, path, &journal)) {
        case JournalState::kNone:
            return;
        case JournalState::kInvalid:
            // The remains of a commit that never touched the file.
            (void)DiscardJournal(env, path);
            return;
        case JournalState::kUnreadable:
            ThrowEngine(kEngineIoError, path + ": whether a change was cut short cannot be told (" +
                                            platform::LastFailureText() + ")");
        case JournalState::kValid:
            break;
    }
    lock.LockExclusive();
    // Declared after writer, so the exclusive lock is let go before the writer's lock, also when
    // an error is thrown below.
    struct Exclusive {
        DatabaseLock& lock;
        ~Exclusive() { lock.UnlockExclusive(); }
    } exclusive{lock};
    std::unique_ptr<platform::File> file;
    // If this fails the journal is still in place, and a later call can try again.
    if (!env.OpenShared(path, false, &file).ok() || !ApplyJournal(*file, journal) ||
        !file->Close().ok()) {
        ThrowEngine(kEngineIoError, path + ": an interrupted change cannot be undone (" +
                                        platform::LastFailureText() + ")");
    }
    if (platform::WriteThrough()) (void)env.SyncFolder(platform::FolderOf(path));
    // A valid journal left behind would be applied again later, over whatever had been written
    // since.
    if (!DiscardJournal(env, path)) {
        ThrowEngine(kEngineIoError, path + ": the journal of an undone change cannot be removed (" +
                                        platform::LastFailureText() + ")");
    }
}

Result OpenJetForReading(platform::Env& env, const std::string& path,
                         std::shared_ptr<DatabaseLock> lock,
                         std::unique_ptr<platform::File>* file) {
    file->reset();
    if (lock == nullptr) lock = DatabaseLock::Open(env, path, false);
    // Taken before the journal is read: recovery puts pages back and discards their journal under
    // the exclusive lock, so journal and file are seen in one state.
    lock->LockShared();
    // From here the shared lock is the view's to let go.
    struct Shared {
        std::shared_ptr<DatabaseLock> lock;
        ~Shared() {
            if (lock != nullptr) lock->UnlockShared();
        }
    } shared{lock};
    auto journal = std::make_unique<Journal>();
    const JournalState state = ReadJournal(env, path, journal.get());
    if (state == JournalState::kUnreadable) return DBERR_FILE_OPEN;
    // A missing or invalid journal becomes null, and JournaledFile then reads the file directly.
    if (state != JournalState::kValid) journal.reset();
    std::unique_ptr<platform::File> base;
    if (platform::Status opened = env.OpenForReading(path, &base); !opened.ok()) return opened;
    // Disarms the guard, since the JournaledFile made next unlocks in its destructor; both doing
    // so would release the lock twice.
    shared.lock.reset();
    *file = std::make_unique<JournaledFile>(std::move(base), std::move(journal), std::move(lock));
    return DBERR_NONE;
}

}  // namespace qdprojectdb::engine::jet
