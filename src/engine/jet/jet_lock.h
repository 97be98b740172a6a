// Who may read and who may change a Jet file, across processes: the side
// files of our own beside the database (the writer's lock file and the
// rollback journal, both dot names that listings leave out), and the locks
// that the readers and the one writer hold.
//
// Three lock bytes, none of which is ever read or written:
//   the writer's byte, byte 0 of ".NAME.qdlock" (made by the first writer):
//     exclusive for the life of a change, so one writer at a time;
//   the pending byte, in the database file at 2^62: exclusive while a commit
//     waits for the readers to leave, so that no new reader comes in
//     meanwhile; readers hold it shared for a moment on their way in;
//   the readers' byte, at 2^62 + 1: shared by every reader for as long as
//     it reads; exclusive while a commit (or a recovery) writes pages.
// The readers' bytes lie in the database file itself, far past any content
// (Windows locks bind only the bytes they cover), so a reader makes no file
// and changes none. A reader therefore never sees a commit's pages half
// written; a commit waits (bounded) for the readers there are, then fails
// busy. The original engine's own lock file is only looked at, never made
// or changed.
#ifndef QDPROJECTDB_ENGINE_JET_JET_LOCK_H_
#define QDPROJECTDB_ENGINE_JET_JET_LOCK_H_

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace qdprojectdb::platform {
class Env;
class LockFile;
enum class LockOutcome;
}  // namespace qdprojectdb::platform

namespace qdprojectdb::engine::jet {

// The side files of the database at path: ".NAME.qdlock" and
// ".NAME.qdjournal" in the same folder.
std::string LockPathOf(std::string_view databasePath);
std::string JournalPathOf(std::string_view databasePath);
// The lock file that the original engine keeps beside the database:
// NAME.laccdb for a .accdb file, otherwise the name with its extension
// replaced by .ldb.
std::string ForeignLockPathOf(std::string_view databasePath);

// Throws the busy engine error when another program holds the original
// engine's lock file of the database (or it cannot be told whether one
// does): that program may be changing the file in ways we cannot see.
void RefuseWhileForeignLockHeld(platform::Env& env, const std::string& databasePath);

// How long each lock is waited for before the busy error.
struct LockWaits {
    std::chrono::milliseconds shared{2000};     // a reader, while a commit writes
    std::chrono::milliseconds writer{200};      // a second writer
    std::chrono::milliseconds exclusive{2000};  // a commit, while readers read
};

// One connection's hold on the lock file of one database, shared by its
// readers and its transactions; safe to use from several threads. Locks it
// holds are let go when it is destroyed.
class DatabaseLock {
public:
    DatabaseLock(const DatabaseLock&) = delete;
    DatabaseLock& operator=(const DatabaseLock&) = delete;
    ~DatabaseLock();

    // The lock of the database at path; a writer's (forWriting) also opens
    // the writer's lock file, made when missing. Throws the busy error with
    // the cause when the files cannot be opened for their locks.
    static std::shared_ptr<DatabaseLock> Open(platform::Env& env, const std::string& databasePath,
                                              bool forWriting, LockWaits waits = LockWaits());
    // The lock of a connection that may write: the writer's lock file is
    // opened (made) by the first change, so that a connection that only
    // reads leaves no file beside the database. env must outlive the lock.
    static std::shared_ptr<DatabaseLock> OpenWritingLater(platform::Env& env,
                                                          const std::string& databasePath);

    const std::string& databasePath() const { return databasePath_; }

    // Counted: the byte is held from the first LockShared to the last
    // UnlockShared. Waits while a commit writes, then throws busy. On a
    // volume that takes no locks it holds nothing (and no writer can commit).
    void LockShared();
    void UnlockShared();
    // The writer's lock, for the life of one change. Throws busy when another
    // writer keeps it past the wait, engine code 8 where the volume takes no
    // locks.
    void LockWriter();
    // False at once when another writer holds it.
    bool TryLockWriter();
    void UnlockWriter();
    bool holdsWriter() const;
    // For the moment a commit writes pages: needs the writer's lock; waits
    // for the readers to leave (new ones are kept out meanwhile), then throws
    // busy, holding what it held before.
    void LockExclusive();
    void UnlockExclusive();

private:
    DatabaseLock(std::string databasePath, std::unique_ptr<platform::LockFile> database,
                 std::unique_ptr<platform::LockFile> writerFile, LockWaits waits);
    // Tries take while the lock is held elsewhere, until wait has passed.
    template <typename Take>
    platform::LockOutcome Retry(std::chrono::milliseconds wait, Take&& take);
    [[noreturn]] void ThrowBusy(const char* why) const;
    // Engine code 8 for a volume that takes no locks.
    [[noreturn]] void ThrowUnlockable() const;
    // Opens the writer's lock file where OpenWritingLater put that off;
    // false with *why when it cannot be had. Called under mutex_.
    bool OpenWriterFile(std::string* why);

    std::string databasePath_;
    std::unique_ptr<platform::LockFile> database_;    // the pending and readers' bytes
    std::unique_ptr<platform::LockFile> writerFile_;  // null: not opened for writing
    platform::Env* laterEnv_ = nullptr;  // set: writerFile_ is opened when first needed
    LockWaits waits_;
    mutable std::mutex mutex_;
    int shared_ = 0;
    bool sharedHeld_ = false;  // false while shared_ > 0: the volume locks nothing
    bool writer_ = false;
    bool exclusive_ = false;
};

}  // namespace qdprojectdb::engine::jet

#endif  // QDPROJECTDB_ENGINE_JET_JET_LOCK_H_
