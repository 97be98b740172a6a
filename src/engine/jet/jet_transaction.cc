/*
 * Buffers one change of a Jet file in a map from page number to page image and puts it on disk in
 * a single commit. Begin takes the writer's lock, undoes a leftover journal and measures the file.
 * Read looks in the map before the file, while Write and Append touch only the map. Commit saves
 * the old images in a journal, takes the exclusive lock, writes the map out and cuts the journal.
 * Commit, Rollback and the destructor all finish through End, which gives the writer's lock back.
 */
#include "engine/jet/jet_transaction.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <string_view>
#include <utility>

#include "engine/engine.h"
#include "engine/jet/jet_file.h"
#include "engine/jet/jet_journal.h"
#include "engine/jet/jet_lock.h"
#include "platform/env.h"
#include "platform/failure.h"
#include "platform/path.h"

namespace qdprojectdb::engine::jet {
namespace {

[[noreturn]] void ThrowEngine(int32_t code, std::string what) {
    throw EngineException(EngineException::kNoLibraryError, code, std::move(what));
}

// A salt that differs from the last journal's in the same file.
uint32_t NewSalt() {
    // One counter serves the whole process, so two salts made in the same clock tick still differ.
    // The multiplier is odd, so its products repeat only after the counter itself wraps.
    static std::atomic<uint32_t> counter{0};
    const auto now =
        static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    return static_cast<uint32_t>(now ^ (now >> 32)) + 0x9E3779B9u * ++counter;
}

}  // namespace

// path_ is read through the member lock_, because the parameter has been moved from by then. This
// needs lock_ to be declared before path_.
JetTransaction::JetTransaction(platform::Env& env, std::shared_ptr<const JetFile> file,
                               std::shared_ptr<DatabaseLock> lock)
    : env_(env), file_(std::move(file)), lock_(std::move(lock)), path_(lock_->databasePath()) {}

std::unique_ptr<JetTransaction> JetTransaction::Begin(platform::Env& env,
                                                      std::shared_ptr<const JetFile> file,
                                                      std::shared_ptr<DatabaseLock> lock) {
    const std::string path = lock->databasePath();
    if (file->encoded()) {
        ThrowEngine(kEngineReadOnly,
                    path + " is not changed: its pages are stored encoded, which is not written");
    }
    RefuseWhileForeignLockHeld(env, path);
    std::unique_ptr<JetTransaction> change(new JetTransaction(env, std::move(file), lock));
    // If this throws, active_ is still false, so the destructor does not release a lock that was
    // never taken.
    lock->LockWriter();
    change->active_ = true;  // from here the destructor lets the writer's lock go
    // This must come before the length is read, since undoing a half-made change can alter the
    // length, and under the writer's lock, so that no other writer's live journal is taken for a
    // leftover.
    RecoverHotJournal(env, *lock);
    if (!env.OpenShared(path, false, &change->database_).ok() ||
        !change->database_->GetLength(&change->oldLength_).ok()) {
        ThrowEngine(kEngineCantOpen,
                    path + " cannot be opened for writing (" + platform::LastFailureText() + ")");
    }
    const size_t pageSize = change->file_->pageSize();
    // With 4096-byte pages, 40960 bytes are 10 pages, while 41000 leave a remainder of 40 and are
    // refused. The upper bound keeps the cast below from losing bits.
    if (change->oldLength_ % pageSize != 0 || change->oldLength_ / pageSize >= UINT32_MAX) {
        ThrowEngine(kEngineReadOnly, path + " is not changed: its length (" +
                                         Decimal(change->oldLength_) +
                                         " bytes) is no whole number of pages");
    }
    change->oldPageCount_ = static_cast<uint32_t>(change->oldLength_ / pageSize);
    change->pageCount_ = change->oldPageCount_;
    return change;
}

std::vector<uint32_t> JetTransaction::OverwrittenPages() const {
    std::vector<uint32_t> pages;
    for (const auto& entry : changed_) {
        // Page numbers start at 0, so with 10 old pages, changes to 3, 9 and 10 yield 3 and 9;
        // page 10 was appended.
        if (entry.first < oldPageCount_) pages.push_back(entry.first);
    }
    return pages;
}

JetTransaction::~JetTransaction() {
    if (active_) End();
}

void JetTransaction::Read(uint32_t page, uint8_t* buffer) {
    const size_t pageSize = file_->pageSize();
    if (page >= pageCount_) {
        ThrowDamage(page, "page " + Decimal(page) + " lies past the end of the file (" +
                              Decimal(pageCount_) + " pages)");
    }
    // The pending image wins over the file. Appended pages are found here too, as they exist
    // nowhere else before the commit.
    if (const auto found = changed_.find(page); found != changed_.end()) {
        std::memcpy(buffer, found->second.data(), pageSize);
        return;
    }
    size_t got = 0;
    // After End database_ is null, so active_ has to be tested before the read.
    if (!active_ ||
        !database_->ReadAt(static_cast<uint64_t>(page) * pageSize, buffer, pageSize, &got).ok() ||
        got != pageSize) {
        ThrowDamage(page, "the page cannot be read");
    }
}

// Returns the pending image of a page, adding a zeroed one on first use. Callers overwrite the
// whole page, so the old content is not loaded.
std::vector<uint8_t>& JetTransaction::PageToChange(uint32_t page) {
    if (!active_) ThrowEngine(kEngineMisuse, path_ + ": a change after its end");
    auto found = changed_.find(page);
    if (found != changed_.end()) return found->second;
    const size_t pageSize = file_->pageSize();
    // Only a page new to the change counts against the limit; rewriting a pending page still works
    // when the limit is reached.
    if ((changed_.size() + 1) * pageSize > kMaxTransactionBytes) {
        ThrowEngine(kEngineTooBig, path_ + ": one change may hold at most " +
                                       Decimal(kMaxTransactionBytes / pageSize) + " pages");
    }
    return changed_.emplace(page, std::vector<uint8_t>(pageSize)).first->second;
}

void JetTransaction::Write(uint32_t page, const uint8_t* buffer) {
    if (page >= pageCount_) {
        ThrowEngine(kEngineMisuse, path_ + ": page " + Decimal(page) +
                                       " is written but lies past the end of the file");
    }
    std::memcpy(PageToChange(page).data(), buffer, file_->pageSize());
}

uint32_t JetTransaction::Append(const uint8_t* buffer) {
    // Keeps the count below UINT32_MAX, the bound that Begin also sets.
    if (pageCount_ == UINT32_MAX - 1) ThrowEngine(kEngineTooBig, path_ + ": the file is full");
    std::memcpy(PageToChange(pageCount_).data(), buffer, file_->pageSize());
    // The count grows only after the image is stored, so a throw above leaves it matching the map.
    return pageCount_++;
}

// Copies every pending page, so later writes do not alter the mark, at a cost that grows with the
// size of the change.
std::shared_ptr<const JetTransaction::Pages> JetTransaction::Mark() const {
    // Not make_shared: its type tag would be among the library's symbols.
    return std::shared_ptr<const Pages>(new Pages{changed_, pageCount_});
}

void JetTransaction::RestoreTo(const Pages& pages) {
    // Map and count go back together: a page appended after the mark must leave both, or Commit
    // would still write it.
    changed_ = pages.changed;
    pageCount_ = pages.pageCount;
}

void JetTransaction::Rollback() {
    if (active_) End();
}

// Callers check active_ first, so the writer's lock is released once. Both files are closed before
// that lock goes.
void JetTransaction::End() {
    changed_.clear();
    // A journal still open here is closed without being cut. After a failed PutBack that leaves
    // the old images on disk for recovery.
    if (journal_ != nullptr) (void)journal_->Close();
    journal_.reset();
    if (database_ != nullptr) (void)database_->Close();
    database_.reset();
    lock_->UnlockWriter();
    active_ = false;
}

// The image of pages[i] starts at i * pageSize in images. An early return leaves the journal
// uncut, so the undo can still be done later.
bool JetTransaction::PutBack(const std::vector<uint32_t>& pages,
                             const std::vector<uint8_t>& images) {
    const size_t pageSize = file_->pageSize();
    for (size_t i = 0; i < pages.size(); ++i) {
        if (!WriteAt(*database_, static_cast<uint64_t>(pages[i]) * pageSize, &images[i * pageSize],
                     pageSize)) {
            return false;
        }
    }
    // Drops whatever part of the appended pages had reached the file.
    if (!database_->SetLength(oldLength_).ok()) return false;
    // The old pages must be on disk before the journal goes, or a power cut could leave a mixed
    // file with nothing to undo it.
    if (platform::WriteThrough() && !database_->Sync().ok()) return false;
    return DiscardJournal(env_, path_, std::move(journal_));
}

void JetTransaction::Commit() {
    if (!active_) ThrowEngine(kEngineMisuse, path_ + ": a commit after the change ended");
    journalBytes_ = 0;
    fileBytes_ = 0;
    // Without pending pages, neither a journal nor the exclusive lock is needed.
    if (changed_.empty()) {
        End();
        return;
    }
    // Anything but busy ends the change, the file as it was.
    struct Ender {
        JetTransaction& change;
        bool keep = false;
        // Runs on success as well, which is how a finished commit gives up the writer's lock. The
        // exclusive lock's guard is declared later and so lets go first.
        ~Ender() {
            if (!keep && change.active_) change.End();
        }
    } ender{*this};
    const auto fail = [&](const char* what) {
        ThrowEngine(kEngineIoError, path_ + ": the change is not made: " + what + " (" +
                                        platform::LastFailureText() + ")");
    };
    RefuseWhileForeignLockHeld(env_, path_);
    const size_t pageSize = file_->pageSize();
    const bool writeThrough = platform::WriteThrough();

    // 1. The journal: the pages as they are wherever the change overwrites.
    std::vector<uint32_t> pages;
    for (const auto& entry : changed_) {
        // Appended pages need no old image, since restoring the old length removes them.
        if (entry.first < oldPageCount_) pages.push_back(entry.first);
    }
    // The images also stay in memory, so that PutBack need not read the journal.
    std::vector<uint8_t> images(pages.size() * pageSize);
    for (size_t i = 0; i < pages.size(); ++i) {
        size_t got = 0;
        if (!database_
                 ->ReadAt(static_cast<uint64_t>(pages[i]) * pageSize, &images[i * pageSize],
                          pageSize, &got)
                 .ok() ||
            got != pageSize) {
            fail("a page cannot be read");
        }
    }
    const uint32_t salt = NewSalt();
    if (!env_.OpenShared(JournalPathOf(path_), true, &journal_).ok()) {
        fail("the journal cannot be made");
    }
    {
        std::vector<uint8_t> bytes = JournalHeader(static_cast<uint32_t>(pageSize), oldLength_,
                                                   static_cast<uint32_t>(pages.size()), salt);
        bool written = journal_->SetLength(0).ok();
        uint64_t offset = 0;
        // Records go out in batches of about a megabyte.
        for (size_t i = 0; written && i <= pages.size(); ++i) {
            // The pass at i == pages.size() adds no record and only flushes the rest. A change
            // that only appends thus writes a journal of just the header.
            if (i < pages.size()) {
                AppendJournalRecord(salt, pages[i], &images[i * pageSize], pageSize, &bytes);
            }
            if (bytes.size() >= (size_t{1} << 20) || (i == pages.size() && !bytes.empty())) {
                written = WriteAt(*journal_, offset, bytes.data(), bytes.size());
                offset += bytes.size();
                bytes.clear();
            }
        }
        journalBytes_ = offset;
        if (written && writeThrough) {
            // The folder is flushed too, so that the new journal's name survives a power cut as
            // well as its content.
            written = journal_->Sync().ok() && env_.SyncFolder(platform::FolderOf(path_)).ok();
        }
        if (!written) {
            // Nothing in the file is touched yet.
            (void)DiscardJournal(env_, path_, std::move(journal_));
            fail("the journal cannot be written");
        }
    }

    // 2. The moment the pages go in: no reader may read meanwhile.
    try {
        lock_->LockExclusive();
    } catch (const EngineException&) {
        (void)DiscardJournal(env_, path_, std::move(journal_));
        // The pending pages and the writer's lock stay, so a later Commit starts over with a new
        // journal.
        ender.keep = true;
        throw;
    }
    struct Exclusive {
        DatabaseLock& lock;
        ~Exclusive() { lock.UnlockExclusive(); }
    } exclusive{*lock_};

    // 3. The pages, then 4. the journal cut: the change counts.
    bool done = true;
    // The map is ordered by page number, so appended pages extend the file in sequence.
    for (const auto& entry : changed_) {
        if (!WriteAt(*database_, static_cast<uint64_t>(entry.first) * pageSize, entry.second.data(),
                     pageSize)) {
            done = false;
            break;
        }
        fileBytes_ += pageSize;
    }
    done = done && (!writeThrough || database_->Sync().ok());
    // The short circuit keeps the journal whole unless every page was written and, under
    // write-through, flushed. Cutting it sooner would lose the only lasting copy of the old pages.
    done = done && journal_->SetLength(0).ok() && (!writeThrough || journal_->Sync().ok());
    if (!done) {
        // The exclusive guard is still in scope, so no reader sees the pages while they are put
        // back.
        const bool putBack = PutBack(pages, images);
        ThrowEngine(kEngineIoError,
                    path_ + ": the change is not made: the file cannot be written (" +
                        platform::LastFailureText() + ")" +
                        (putBack ? "" : "; it is undone when the file is next opened"));
    }
    (void)journal_->Close();
    journal_.reset();
    (void)env_.RemoveFile(JournalPathOf(path_));
}

}  // namespace qdprojectdb::engine::jet
