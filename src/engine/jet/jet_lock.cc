/*
 * Names the files that lie beside a Jet database and takes the byte locks that keep its readers
 * and its one writer apart. A reader passes the pending byte and stays on the shared byte. A
 * change takes the writer's byte first, then for the moment it writes pages the pending byte, then
 * the shared byte exclusively. Each wait goes through one timed loop, and a wait that runs out
 * becomes an engine exception. The flags and the reader count of a DatabaseLock change only under
 * its mutex, which stays held during the waits.
 */
#include "engine/jet/jet_lock.h"

#include <thread>
#include <utility>

#include "engine/engine.h"
#include "platform/ascii.h"
#include "platform/env.h"
#include "platform/path.h"

namespace qdprojectdb::engine::jet {
namespace {

constexpr uint64_t kWriterByte = 0;
// 2^62 and the byte after it both fit a signed 64-bit file offset.
constexpr uint64_t kPendingByte = uint64_t{1} << 62;
constexpr uint64_t kSharedByte = kPendingByte + 1;

// The pause between two tries of a lock that is held.
constexpr std::chrono::milliseconds kPause{2};

[[noreturn]] void ThrowEngine(int32_t code, std::string what) {
    throw EngineException(EngineException::kNoLibraryError, code, std::move(what));
}

// path with its last element given a dot before it and suffix after it.
// The file name of a database path: what follows its last separator, '/'
// among them, which the system takes inside a host's path on Windows too
// (and which is never the trail byte of a double-byte character).
std::string_view FileNameOf(std::string_view path) {
    // The name is cut again at the last '/': "share/x.mdb" has its slash at 5, which leaves
    // "x.mdb".
    const std::string_view name = platform::LastElement(path);
    const size_t slash = name.rfind('/');
    return slash == std::string_view::npos ? name : name.substr(slash + 1);
}

std::string SideFileOf(std::string_view path, std::string_view suffix) {
    const std::string_view name = FileNameOf(path);
    // The name must be the tail of path, since its length alone decides where the folder ends:
    // "db/x.mdb" is 8 long and its name 5, so "db/" is kept and ".qdlock" gives
    // "db/.x.mdb.qdlock".
    std::string side(path.substr(0, path.size() - name.size()));
    side += '.';
    side += name;
    side += suffix;
    return side;
}

}  // namespace

std::string LockPathOf(std::string_view databasePath) {
    return SideFileOf(databasePath, ".qdlock");
}

std::string JournalPathOf(std::string_view databasePath) {
    return SideFileOf(databasePath, ".qdjournal");
}

std::string ForeignLockPathOf(std::string_view databasePath) {
    const std::string_view name = FileNameOf(databasePath);
    // The dot is looked for in the name only, so one in a folder's name is not taken for an
    // extension. "db/a.b.mdb" becomes "db/a.b.ldb"; a name without a dot simply gets ".ldb" added.
    const size_t dot = name.rfind('.');
    const std::string_view extension =
        dot == std::string_view::npos ? std::string_view() : name.substr(dot);
    std::string lock(databasePath.substr(0, databasePath.size() - extension.size()));
    lock += platform::CompareNoCaseAscii(extension, ".accdb") == 0 ? ".laccdb" : ".ldb";
    return lock;
}

void RefuseWhileForeignLockHeld(platform::Env& env, const std::string& databasePath) {
    const std::string lock = ForeignLockPathOf(databasePath);
    bool held = false;
    // A question that fails refuses the change just as a held lock does; held means something only
    // when the call succeeded.
    if (platform::Status asked = env.IsHeldElsewhere(lock, &held); !asked) {
        ThrowEngine(kEngineBusy, databasePath + " is not changed: whether another program holds " +
                                     lock + " cannot be told (" + asked.text() + ")");
    }
    if (held) {
        ThrowEngine(kEngineBusy, databasePath + " is not changed: another program has it open (" +
                                     lock + " is held)");
    }
}

DatabaseLock::DatabaseLock(std::string databasePath, std::unique_ptr<platform::LockFile> database,
                           std::unique_ptr<platform::LockFile> writerFile, LockWaits waits)
    : databasePath_(std::move(databasePath)),
      database_(std::move(database)),
      writerFile_(std::move(writerFile)),
      waits_(waits) {}

// Takes no mutex, so no other thread may still be using the object. The shared byte is unlocked
// once, whether it was held shared or exclusively. The writer's byte goes last, so no other writer
// can begin while this one still holds bytes of the database.
DatabaseLock::~DatabaseLock() {
    if (exclusive_) database_->Unlock(kPendingByte);
    if (exclusive_ || sharedHeld_) database_->Unlock(kSharedByte);
    if (writer_) writerFile_->Unlock(kWriterByte);
}

std::shared_ptr<DatabaseLock> DatabaseLock::Open(platform::Env& env,
                                                 const std::string& databasePath, bool forWriting,
                                                 LockWaits waits) {
    std::unique_ptr<platform::LockFile> database;
    if (platform::Status opened = env.OpenLockFile(databasePath, false, &database); !opened) {
        ThrowEngine(kEngineCantOpen, "cannot open " + databasePath + " (" + opened.text() + ")");
    }
    std::unique_ptr<platform::LockFile> writerFile;
    if (forWriting) {
        if (platform::Status opened = env.OpenLockFile(LockPathOf(databasePath), true, &writerFile);
            !opened) {
            ThrowEngine(kEngineBusy, databasePath +
                                         " cannot be changed: its lock file cannot be had (" +
                                         opened.text() + ")");
        }
    }
    // The constructor is private, which rules out std::make_shared here.
    return std::shared_ptr<DatabaseLock>(
        new DatabaseLock(databasePath, std::move(database), std::move(writerFile), waits));
}

std::shared_ptr<DatabaseLock> DatabaseLock::OpenWritingLater(platform::Env& env,
                                                             const std::string& databasePath) {
    std::shared_ptr<DatabaseLock> lock = Open(env, databasePath, false);
    // A null writerFile_ with laterEnv_ set means "not opened yet"; with both null the lock is for
    // reading only, and LockWriter reports misuse.
    lock->laterEnv_ = &env;
    return lock;
}

bool DatabaseLock::OpenWriterFile(std::string* why) {
    if (writerFile_ != nullptr) return true;
    if (laterEnv_ == nullptr) {
        *why = "a change through a lock opened for reading";
        return false;
    }
    platform::Status opened =
        laterEnv_->OpenLockFile(LockPathOf(databasePath_), true, &writerFile_);
    if (!opened) {
        // Leaves the pointer null after a failure, so that the next call tries to open the file
        // again instead of returning true at the top.
        writerFile_.reset();
        *why = opened.text();
        return false;
    }
    return true;
}

template <typename Take>
platform::LockOutcome DatabaseLock::Retry(std::chrono::milliseconds wait, Take&& take) {
    // The clock is read after a try, so take runs at least once even with a wait of 0. Only kHeld
    // is tried again; kTaken and kRefused return at once.
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        const platform::LockOutcome outcome = take();
        if (outcome != platform::LockOutcome::kHeld ||
            std::chrono::steady_clock::now() >= deadline) {
            return outcome;
        }
        std::this_thread::sleep_for(kPause);
    }
}

void DatabaseLock::ThrowBusy(const char* why) const {
    ThrowEngine(kEngineBusy, databasePath_ + " is busy: " + why);
}

// An error other than busy, because waiting or trying again cannot help on such a volume.
void DatabaseLock::ThrowUnlockable() const {
    ThrowEngine(kEngineReadOnly, databasePath_ +
                                     " is not changed: its volume does not lock files, so "
                                     "readers could not be kept from a change half written");
}

void DatabaseLock::LockShared() {
    using platform::LockKind;
    using platform::LockOutcome;
    std::lock_guard<std::mutex> guard(mutex_);
    // The count goes up before the lock is tried, so the failure branch below has to take it back.
    if (shared_++ > 0 || exclusive_) return;
    const LockOutcome outcome = Retry(waits_.shared, [this] {
        // A commit that waits holds this byte exclusively, which stops new readers here. Each try
        // lets the byte go again before the pause, so a waiting reader does not itself hold up the
        // commit.
        const LockOutcome pending = database_->TryLock(kPendingByte, LockKind::kShared);
        if (pending != LockOutcome::kTaken) return pending;
        const LockOutcome shared = database_->TryLock(kSharedByte, LockKind::kShared);
        database_->Unlock(kPendingByte);
        return shared;
    });
    // Where the volume locks nothing, nobody can change the file as a writer
    // here must (LockExclusive refuses), so reading goes on without the lock.
    sharedHeld_ = outcome == LockOutcome::kTaken;
    if (outcome == LockOutcome::kHeld) {
        --shared_;
        ThrowBusy("another process is writing a change into it");
    }
}

void DatabaseLock::UnlockShared() {
    std::lock_guard<std::mutex> guard(mutex_);
    // An unmatched call is ignored, so the count never falls below 0. After two LockShared calls
    // the first unlock only takes 2 to 1; the second reaches 0 and goes on to the byte.
    if (shared_ == 0 || --shared_ > 0 || exclusive_) return;
    if (sharedHeld_) database_->Unlock(kSharedByte);
    sharedHeld_ = false;
}

void DatabaseLock::LockWriter() {
    std::lock_guard<std::mutex> guard(mutex_);
    // Not counted, unlike the shared lock: a single UnlockWriter ends it however often LockWriter
    // was called.
    if (writer_) return;
    if (std::string why; !OpenWriterFile(&why)) {
        if (laterEnv_ == nullptr) ThrowEngine(kEngineMisuse, databasePath_ + ": " + why);
        ThrowEngine(
            kEngineBusy,
            databasePath_ + " cannot be changed: its lock file cannot be had (" + why + ")");
    }
    switch (Retry(waits_.writer, [this] {
        return writerFile_->TryLock(kWriterByte, platform::LockKind::kExclusive);
    })) {
        case platform::LockOutcome::kTaken:
            writer_ = true;
            return;
        // Needs no break, since ThrowBusy never returns.
        case platform::LockOutcome::kHeld:
            ThrowBusy("another writer is changing it");
        case platform::LockOutcome::kRefused:
            ThrowUnlockable();
    }
}

bool DatabaseLock::TryLockWriter() {
    std::lock_guard<std::mutex> guard(mutex_);
    // Returns true when this lock already holds the writer's byte. A lock file that cannot be
    // opened gives false, the same as a byte held elsewhere.
    if (std::string why; !writer_ && OpenWriterFile(&why)) {
        writer_ = writerFile_->TryLock(kWriterByte, platform::LockKind::kExclusive) ==
                  platform::LockOutcome::kTaken;
    }
    return writer_;
}

void DatabaseLock::UnlockWriter() {
    std::lock_guard<std::mutex> guard(mutex_);
    if (!writer_) return;
    // The lock file stays open, so the next change only has to take the byte.
    writerFile_->Unlock(kWriterByte);
    writer_ = false;
}

bool DatabaseLock::holdsWriter() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return writer_;
}

void DatabaseLock::LockExclusive() {
    using platform::LockKind;
    using platform::LockOutcome;
    std::lock_guard<std::mutex> guard(mutex_);
    if (exclusive_) return;
    if (!writer_) {
        ThrowEngine(kEngineMisuse, databasePath_ + ": a commit without the writer's lock");
    }
    // Readers hold this byte only on their way in, so the wait is usually short. Failing here
    // leaves the locks as they were.
    const LockOutcome pending = Retry(waits_.exclusive, [this] {
        return database_->TryLock(kPendingByte, LockKind::kExclusive);
    });
    if (pending == LockOutcome::kRefused) ThrowUnlockable();
    if (pending == LockOutcome::kHeld) ThrowBusy("readers keep it open");
    // A shared lock is let go before the exclusive one is tried: not every
    // system turns one into the other. Nobody else can take the byte
    // exclusively (that needs the writer's lock), so the shared one comes
    // back whenever the wait ends without the exclusive one.
    if (sharedHeld_) database_->Unlock(kSharedByte);
    // This wait starts anew after the one for the pending byte: with the default 2000 ms each, a
    // commit may wait about 4 seconds in all.
    const LockOutcome all = Retry(
        waits_.exclusive, [this] { return database_->TryLock(kSharedByte, LockKind::kExclusive); });
    if (all != LockOutcome::kTaken) {
        if (sharedHeld_) (void)database_->TryLock(kSharedByte, LockKind::kShared);
        database_->Unlock(kPendingByte);
        if (all == LockOutcome::kRefused) ThrowUnlockable();
        ThrowBusy("readers keep it open");
    }
    exclusive_ = true;
}

void DatabaseLock::UnlockExclusive() {
    std::lock_guard<std::mutex> guard(mutex_);
    if (!exclusive_) return;
    // The pending byte is kept until last, so new readers stay out while the exclusive hold is
    // exchanged for the shared one.
    database_->Unlock(kSharedByte);
    if (sharedHeld_) (void)database_->TryLock(kSharedByte, platform::LockKind::kShared);
    database_->Unlock(kPendingByte);
    exclusive_ = false;
}

}  // namespace qdprojectdb::engine::jet
