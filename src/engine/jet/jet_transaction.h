// One change of a Jet file, all or nothing: the PageStore that the writer's
// page layer works through. Changed and appended pages stay in memory until
// Commit (at most kMaxTransactionBytes of them); reads see them. Commit:
//   1. writes the journal (jet_journal.h): the page as it is of every page
//      below the old end that the change overwrites, and the old length;
//      under write-through the journal and its folder are flushed;
//   2. takes the exclusive lock, waiting for the readers to leave;
//   3. writes the pages (appended ones extend the file), flushed under
//      write-through;
//   4. cuts the journal to 0 bytes (flushed under write-through): the
//      moment the change counts; then removes it.
// A failure in 3 or 4 writes the old pages back and cuts the journal; where
// even that fails, the journal stays valid and the next writer or reader
// undoes the change. A killed process leaves the old or the new file;
// with write-through so does a power cut.
#ifndef QDPROJECTDB_ENGINE_JET_JET_TRANSACTION_H_
#define QDPROJECTDB_ENGINE_JET_JET_TRANSACTION_H_

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/jet/page_store.h"

namespace qdprojectdb::platform {
class Env;
class File;
}  // namespace qdprojectdb::platform

namespace qdprojectdb::engine::jet {

class DatabaseLock;

// The most page bytes one change may hold (changed and appended pages):
// 32768 pages of Jet 4, 65536 of Jet 3. A commit holds as much again of
// the pages it overwrites, for the journal and for putting them back.
constexpr size_t kMaxTransactionBytes = size_t{128} << 20;

class JetTransaction final : public PageStore {
public:
    // Begins a change of the file that file was opened from, at lock's path:
    // refuses encoded pages and a length that is no whole number of pages
    // (engine code 8), refuses while the original engine's lock file is held
    // (busy), takes the writer's lock (busy after its wait), and undoes a
    // change that a gone writer left half done before anything is read.
    static std::unique_ptr<JetTransaction> Begin(platform::Env& env,
                                                 std::shared_ptr<const JetFile> file,
                                                 std::shared_ptr<DatabaseLock> lock);
    ~JetTransaction() override;  // drops what was not committed

    const JetFile& file() const override { return *file_; }
    uint32_t pageCount() const override { return pageCount_; }
    void Read(uint32_t page, uint8_t* buffer) override;
    void Write(uint32_t page, const uint8_t* buffer) override;
    uint32_t Append(const uint8_t* buffer) override;

    // Puts every change into the file, as the comment above says, and ends
    // the change. Busy (readers kept the file open past the wait): nothing is
    // touched and the change goes on, to be committed again or rolled back.
    // Any other failure throws the engine's I/O error with the file as it
    // was, and ends the change.
    void Commit();
    // Drops every change and ends it.
    void Rollback();
    bool active() const { return active_; }

    // The change's pages as they stand: what a statement inside a longer
    // change reads, and goes back to when it fails.
    struct Pages {
        std::map<uint32_t, std::vector<uint8_t>> changed;
        uint32_t pageCount = 0;
    };
    std::shared_ptr<const Pages> Mark() const;
    // REQUIRES: active(); pages came from Mark() of this change.
    void RestoreTo(const Pages& pages);

    // For measurements: the pages changed or appended, and the bytes the
    // last commit wrote into the journal and into the file.
    size_t changedPages() const { return changed_.size(); }
    // The pages below the old end that a commit overwrites, ascending: what
    // a view that must keep reading the file as it was needs kept.
    std::vector<uint32_t> OverwrittenPages() const;
    uint64_t journalBytesWritten() const { return journalBytes_; }
    uint64_t fileBytesWritten() const { return fileBytes_; }

private:
    JetTransaction(platform::Env& env, std::shared_ptr<const JetFile> file,
                   std::shared_ptr<DatabaseLock> lock);
    std::vector<uint8_t>& PageToChange(uint32_t page);
    // Writes the old pages back and makes the journal invalid; false when
    // that fails (the journal then stays valid).
    bool PutBack(const std::vector<uint32_t>& pages, const std::vector<uint8_t>& images);
    void End();

    platform::Env& env_;
    std::shared_ptr<const JetFile> file_;
    std::shared_ptr<DatabaseLock> lock_;
    std::string path_;
    std::unique_ptr<platform::File> database_;  // opened shared, for this change
    std::unique_ptr<platform::File> journal_;   // during a commit
    uint64_t oldLength_ = 0;
    uint32_t oldPageCount_ = 0;
    uint32_t pageCount_ = 0;
    std::map<uint32_t, std::vector<uint8_t>> changed_;
    bool active_ = false;
    uint64_t journalBytes_ = 0;
    uint64_t fileBytes_ = 0;
};

}  // namespace qdprojectdb::engine::jet

#endif  // QDPROJECTDB_ENGINE_JET_JET_TRANSACTION_H_
