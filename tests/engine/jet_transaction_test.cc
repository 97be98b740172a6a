// The transaction behind the Jet writer, on copies of corpus files, changing
// raw pages: commits and rollbacks, every failing write and flush of a commit
// (the file is then the old one or the new one, once recovered), killed
// writers, a second writer, readers against a commit, and readers over a
// journal that a commit cut short left behind.
#include "engine/jet/jet_transaction.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "qdprojectdb/qdprojectdb.hpp"

#include "engine/engine.h"
#include "engine/jet/jet_file.h"
#include "engine/jet/jet_journal.h"
#include "engine/jet/jet_lock.h"
#include "platform/env.h"
#include "support/testing.h"
#include "testutil/fault_env.h"
#include "testutil/forwarding_env.h"
#include "testutil/temp_folder.h"

namespace qdprojectdb::engine::jet {
namespace {

namespace fs = std::filesystem;
using platform::Env;
using testing::FaultEnv;
using testing::ReadFile;
using testing::TempFolder;
using testing::WriteFile;

std::string CorpusFile(const std::string& name) {
    return (fs::path(QD_JET_DATA_DIR) / "corpus" / name).string();
}

#define REQUIRE_CORPUS()                                           \
    if (!fs::is_directory(fs::path(QD_JET_DATA_DIR) / "corpus")) { \
        GTEST_SKIP() << "no Jet test data in " << QD_JET_DATA_DIR; \
    }

// Waits short enough for tests that expect the busy error.
constexpr LockWaits kShortWaits{std::chrono::milliseconds(20), std::chrono::milliseconds(20),
                                std::chrono::milliseconds(20)};

// The file as its writer reads it: under the writer's own lock.
std::shared_ptr<const JetFile> OpenJet(Env& env, const std::shared_ptr<DatabaseLock>& lock) {
    std::unique_ptr<platform::File> file;
    EXPECT_TRUE(OpenJetForReading(env, lock->databasePath(), lock, &file).ok());
    return JetFile::Open(std::move(file));
}

// One change of raw pages: bytes of some pages overwritten with a marker,
// pages appended.
struct Change {
    std::vector<uint32_t> pages;
    uint32_t appended;
    uint8_t marker;
};

// The page as the change leaves it: a run of the marker in its middle, so
// that the page type and header stay as they were.
void Mark(std::vector<uint8_t>* page, uint8_t marker) {
    std::memset(page->data() + page->size() / 2, marker, 64);
}

void Apply(PageStore& store, const Change& change) {
    const size_t pageSize = store.file().pageSize();
    std::vector<uint8_t> page(pageSize);
    for (uint32_t number : change.pages) {
        store.Read(number, page.data());
        Mark(&page, change.marker);
        store.Write(number, page.data());
    }
    for (uint32_t i = 0; i < change.appended; ++i) {
        std::vector<uint8_t> added(pageSize, 0);
        added[0] = kDataPage;
        Mark(&added, change.marker);
        store.Append(added.data());
    }
}

// The bytes of a file after the change.
std::string Changed(std::string bytes, size_t pageSize, const Change& change) {
    std::vector<uint8_t> page(pageSize);
    for (uint32_t number : change.pages) {
        std::memcpy(page.data(), &bytes[number * pageSize], pageSize);
        Mark(&page, change.marker);
        std::memcpy(&bytes[number * pageSize], page.data(), pageSize);
    }
    for (uint32_t i = 0; i < change.appended; ++i) {
        std::vector<uint8_t> added(pageSize, 0);
        added[0] = kDataPage;
        Mark(&added, change.marker);
        bytes.append(reinterpret_cast<const char*>(added.data()), pageSize);
    }
    return bytes;
}

class JetTransactionTest : public ::testing::Test {
protected:
    // A fresh copy of a corpus file; its bytes in original_.
    std::string Copy(const std::string& name) {
        path_ = folder_.Join(name);
        original_ = ReadFile(CorpusFile(name));
        WriteFile(path_, original_);
        return path_;
    }
    std::string journal() const { return JournalPathOf(path_); }

    // Begins, changes and commits with env; false when the commit failed
    // (the error's code then in *code).
    bool CommitWith(Env& env, const Change& change, int32_t* code = nullptr,
                    const std::function<void()>& beforeCommit = nullptr) {
        auto lock = DatabaseLock::Open(env, path_, true, kShortWaits);
        auto transaction = JetTransaction::Begin(env, OpenJet(env, lock), lock);
        Apply(*transaction, change);
        if (beforeCommit) beforeCommit();
        try {
            transaction->Commit();
            return true;
        } catch (const EngineException& e) {
            if (code != nullptr) *code = e.engineCode();
            return false;
        }
    }

    // Undoes what a commit cut short left, as the next writer does.
    void Recover() {
        auto lock = DatabaseLock::Open(Env::Default(), path_, true);
        RecoverHotJournal(Env::Default(), *lock);
    }

    TempFolder folder_;
    std::string path_;
    std::string original_;
};

TEST_F(JetTransactionTest, CommitsAndRollsBackChangedAndAppendedPages) {
    REQUIRE_CORPUS();
    const Change change{{1, 2, 5}, 3, 0xA5};
    for (const char* name : {"testV1997.mdb", "testV2000.mdb", "testV2007.accdb"}) {
        SCOPED_TRACE(name);
        Copy(name);
        Env& env = Env::Default();
        auto lock = DatabaseLock::Open(env, path_, true);
        auto jet = OpenJet(env, lock);
        const std::string expected = Changed(original_, jet->pageSize(), change);
        {
            auto transaction = JetTransaction::Begin(env, jet, lock);
            const uint32_t pages = transaction->pageCount();
            Apply(*transaction, change);
            EXPECT_EQ(transaction->pageCount(), pages + change.appended);
            // Reads see the change; the file does not, yet.
            std::vector<uint8_t> page(jet->pageSize());
            transaction->Read(2, page.data());
            EXPECT_EQ(page[page.size() / 2], change.marker);
            EXPECT_EQ(ReadFile(path_), original_);
            transaction->Rollback();
            EXPECT_FALSE(transaction->active());
        }
        EXPECT_EQ(ReadFile(path_), original_);
        {
            auto transaction = JetTransaction::Begin(env, jet, lock);
            Apply(*transaction, change);
            transaction->Commit();
            EXPECT_EQ(transaction->fileBytesWritten(),
                      (change.pages.size() + change.appended) * jet->pageSize());
            EXPECT_EQ(transaction->journalBytesWritten(),
                      kJournalHeaderSize + change.pages.size() * (jet->pageSize() + 8));
        }
        EXPECT_EQ(ReadFile(path_), expected);
        EXPECT_FALSE(testing::PathExists(journal()));
        // A transaction let go uncommitted leaves the file alone.
        {
            auto transaction = JetTransaction::Begin(env, jet, lock);
            Apply(*transaction, Change{{3}, 1, 0x5A});
        }
        EXPECT_EQ(ReadFile(path_), expected);
    }
}

TEST_F(JetTransactionTest, RefusesEncodedPagesAndCutFiles) {
    REQUIRE_CORPUS();
    Copy("db-enc.mdb");
    Env& env = Env::Default();
    auto lock = DatabaseLock::Open(env, path_, true);
    try {
        JetTransaction::Begin(env, OpenJet(env, lock), lock);
        ADD_FAILURE() << "an encoded file was opened for a change";
    } catch (const EngineException& e) {
        EXPECT_EQ(e.engineCode(), kEngineReadOnly);
        EXPECT_NE(std::string(e.what()).find("encoded"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(lock->holdsWriter());
    EXPECT_EQ(ReadFile(path_), original_);

    Copy("testV2000.mdb");
    WriteFile(path_, original_ + "xyz");
    auto cutLock = DatabaseLock::Open(env, path_, true);
    try {
        JetTransaction::Begin(env, OpenJet(env, cutLock), cutLock);
        ADD_FAILURE() << "a file of no whole number of pages was opened for a change";
    } catch (const EngineException& e) {
        EXPECT_EQ(e.engineCode(), kEngineReadOnly);
    }
    EXPECT_FALSE(cutLock->holdsWriter());
}

// Every call of a commit failing in turn (once, and from then on), with and
// without write-through: after recovery the file is the new one when the
// commit said so, otherwise the old one or the new one, and no journal is
// left. The count of wrong outcomes must be 0.
TEST_F(JetTransactionTest, EveryFailingCallOfACommitLeavesTheOldOrTheNewFile) {
    REQUIRE_CORPUS();
    const Change change{{1, 2, 3, 4, 7}, 2, 0x3C};
    for (bool writeThrough : {false, true}) {
        platform::SetWriteThrough(writeThrough);
        for (FaultEnv::Mode mode : {FaultEnv::Mode::kOnce, FaultEnv::Mode::kFromThenOn}) {
            int wrong = 0;
            int failures = 0;
            for (int n = 1;; ++n) {
                SCOPED_TRACE("call " + std::to_string(n) + (writeThrough ? ", write-through" : ""));
                Copy("testV2000.mdb");
                const std::string expected = Changed(original_, 4096, change);
                FaultEnv env;
                const bool committed =
                    CommitWith(env, change, nullptr, [&] { env.FailCall(n, mode); });
                const bool injected = env.injected();
                Recover();
                const std::string after = ReadFile(path_);
                const bool old = after == original_;
                const bool changed = after == expected;
                if ((committed && !changed) || (!old && !changed) ||
                    testing::PathExists(journal())) {
                    ++wrong;
                    ADD_FAILURE() << (committed ? "committed" : "failed") << ", the file is "
                                  << (old       ? "old"
                                      : changed ? "new"
                                                : "a mixture");
                }
                failures += committed ? 0 : 1;
                if (!injected) break;
            }
            EXPECT_EQ(wrong, 0);
            EXPECT_GT(failures, 3);
        }
    }
    platform::SetWriteThrough(false);
}

// The same below the Env: each write, flush and change of length of the
// system fails in turn.
TEST_F(JetTransactionTest, EveryFailingSystemCallOfACommitLeavesTheOldOrTheNewFile) {
    REQUIRE_CORPUS();
    if (!platform::test_support::CanFailSystemCalls()) GTEST_SKIP() << "no failing system calls";
    using platform::test_support::FailingSystemCall;
    using platform::test_support::SystemCall;
    const Change change{{1, 2, 6}, 1, 0x77};
    platform::SetWriteThrough(true);
    int wrong = 0;
    int failures = 0;
    for (SystemCall call : {SystemCall::kWriteAt, SystemCall::kSync, SystemCall::kTruncate}) {
        for (int pass = 0;; ++pass) {
            SCOPED_TRACE("call kind " + std::to_string(static_cast<int>(call)) + ", after " +
                         std::to_string(pass));
            Copy("testV1997.mdb");
            const std::string expected = Changed(original_, 2048, change);
            bool failed = false;
            bool committedFailing = false;
            {
                auto lock = DatabaseLock::Open(Env::Default(), path_, true);
                auto transaction =
                    JetTransaction::Begin(Env::Default(), OpenJet(Env::Default(), lock), lock);
                Apply(*transaction, change);
                FailingSystemCall failing(call, EIO, pass);
                try {
                    transaction->Commit();
                    committedFailing = true;
                } catch (const EngineException&) {
                }
                failed = failing.failed();
            }
            Recover();
            const std::string after = ReadFile(path_);
            if ((committedFailing && after != expected) ||
                (after != original_ && after != expected) || testing::PathExists(journal())) {
                ++wrong;
                ADD_FAILURE() << (committedFailing ? "committed" : "failed");
            }
            failures += committedFailing ? 0 : 1;
            if (!failed) break;
        }
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(failures, 6);
    platform::SetWriteThrough(false);
}

// The marker that every changed page of a file holds, when they hold the
// same one and the appended pages agree: the commit it is the result of
// (-1 for the file as it was); -2 for a mixture.
int StateOf(const std::string& bytes, const std::string& original,
            const std::vector<uint32_t>& pages, size_t pageSize) {
    if (bytes == original) return -1;
    if (bytes.size() <= original.size() || bytes.size() % pageSize != 0) return -2;
    const uint8_t marker = static_cast<uint8_t>(bytes[pages[0] * pageSize + pageSize / 2]);
    const size_t originalPages = original.size() / pageSize;
    if (bytes.size() / pageSize - originalPages != static_cast<size_t>(marker) + 1) return -2;
    std::vector<uint8_t> page(pageSize);
    const auto same = [&](size_t number) {
        return std::memcmp(page.data(), &bytes[number * pageSize], pageSize) == 0;
    };
    size_t next = 0;  // in pages
    for (size_t number = 0; number < originalPages; ++number) {
        std::memcpy(page.data(), &original[number * pageSize], pageSize);
        if (next < pages.size() && pages[next] == number) {
            Mark(&page, marker);
            ++next;
        }
        if (!same(number)) return -2;
    }
    for (size_t k = 0; k <= marker; ++k) {
        std::fill(page.begin(), page.end(), 0);
        page[0] = kDataPage;
        Mark(&page, static_cast<uint8_t>(k));
        if (!same(originalPages + k)) return -2;
    }
    return marker;
}

// Writers killed at any moment of their commits, and the recoveries after
// them killed too: the file, once recovered, is always the result of a whole
// number of commits.
TEST_F(JetTransactionTest, KilledWritersLeaveTheResultOfWholeCommits) {
    REQUIRE_CORPUS();
    if (!platform::test_support::CanRunFunctionsInChildren()) {
        GTEST_SKIP() << "this system starts processes only from a program's beginning";
    }
    std::vector<uint32_t> pages;
    for (uint32_t page = 1; page <= 40; ++page) pages.push_back(page);
    int wrong = 0;
    for (int run = 0; run < 48; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        Copy("testV2000.mdb");
        const std::string path = path_;
        platform::test_support::ChildProcess child;
        ASSERT_TRUE(child.Start([path, pages] {
            Env& env = Env::Default();
            platform::SetWriteThrough(false);
            auto lock = DatabaseLock::Open(env, path, true);
            for (int m = 0; m < 250; ++m) {
                auto transaction = JetTransaction::Begin(env, OpenJet(env, lock), lock);
                Apply(*transaction, Change{pages, 1, static_cast<uint8_t>(m)});
                transaction->Commit();
            }
            return 0;
        }));
        std::this_thread::sleep_for(std::chrono::microseconds(150 * run));
        child.Kill();
        (void)child.Wait();
        Journal journal;
        if (ReadJournal(Env::Default(), path_, &journal) == JournalState::kValid) {
            // A recovery killed half-way is taken up by the next one.
            platform::test_support::ChildProcess recovering;
            ASSERT_TRUE(recovering.Start([path] {
                auto lock = DatabaseLock::Open(Env::Default(), path, true);
                RecoverHotJournal(Env::Default(), *lock);
                return 0;
            }));
            std::this_thread::sleep_for(std::chrono::microseconds(50 * (run % 4)));
            recovering.Kill();
            (void)recovering.Wait();
        }
        Recover();
        const int state = StateOf(ReadFile(path_), original_, pages, 4096);
        if (state == -2) {
            ++wrong;
            ADD_FAILURE() << "a mixture of commits";
        }
    }
    EXPECT_EQ(wrong, 0);
}

// Readers in one process while a writer in another commits again and
// again: each read sees the result of whole commits, never a mixture. A
// busy reader or a busy commit is tried again.
TEST_F(JetTransactionTest, ReadersElsewhereNeverSeeAMixture) {
    REQUIRE_CORPUS();
    if (!platform::test_support::CanRunFunctionsInChildren()) {
        GTEST_SKIP() << "this system starts processes only from a program's beginning";
    }
    std::vector<uint32_t> pages;
    for (uint32_t page = 1; page <= 40; ++page) pages.push_back(page);
    Copy("testV2000.mdb");
    const std::string path = path_;
    platform::test_support::ChildProcess writer;
    ASSERT_TRUE(writer.Start([path, pages] {
        Env& env = Env::Default();
        auto lock = DatabaseLock::Open(env, path, true);
        for (int m = 0; m < 60; ++m) {
            auto transaction = JetTransaction::Begin(env, OpenJet(env, lock), lock);
            Apply(*transaction, Change{pages, 1, static_cast<uint8_t>(m)});
            for (;;) {
                try {
                    transaction->Commit();
                    break;
                } catch (const EngineException& e) {
                    if (e.engineCode() != kEngineBusy) return 1;
                }
            }
        }
        return 0;
    }));
    int wrong = 0;
    int last = -1;
    // Bounded, for a writer that fails: its exit code says so below.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (last < 59 && std::chrono::steady_clock::now() < deadline) {
        std::unique_ptr<platform::File> file;
        try {
            ASSERT_TRUE(OpenJetForReading(Env::Default(), path_, nullptr, &file).ok());
        } catch (const EngineException& e) {
            ASSERT_EQ(e.engineCode(), kEngineBusy);
            continue;
        }
        uint64_t length = 0;
        ASSERT_TRUE(file->GetLength(&length).ok());
        // A page at a time, as the reader reads them.
        std::string bytes(static_cast<size_t>(length), '\0');
        for (size_t at = 0; at < bytes.size(); at += 4096) {
            size_t got = 0;
            ASSERT_TRUE(file->ReadAt(at, &bytes[at], 4096, &got).ok());
        }
        const int state = StateOf(bytes, original_, pages, 4096);
        if (state == -2 || state < last) {
            ++wrong;
            ADD_FAILURE() << "a mixture, or an earlier state after " << last;
            break;
        }
        last = state;
    }
    EXPECT_EQ(writer.Wait(), 0);
    EXPECT_EQ(wrong, 0);
}

TEST_F(JetTransactionTest, ASecondWriterIsBusy) {
    REQUIRE_CORPUS();
    Copy("testV2000.mdb");
    Env& env = Env::Default();
    auto first = DatabaseLock::Open(env, path_, true);
    auto transaction = JetTransaction::Begin(env, OpenJet(env, first), first);
    auto second = DatabaseLock::Open(env, path_, true, kShortWaits);
    try {
        JetTransaction::Begin(env, OpenJet(env, second), second);
        ADD_FAILURE() << "two writers at once";
    } catch (const EngineException& e) {
        EXPECT_EQ(e.engineCode(), kEngineBusy);
    }
    transaction->Rollback();
    EXPECT_NO_THROW(JetTransaction::Begin(env, OpenJet(env, second), second));

    // Another process's writer, until that process ends.
    if (!platform::test_support::CanRunFunctionsInChildren()) return;
    const std::string path = path_;
    const std::string started = folder_.Join("started");
    platform::test_support::ChildProcess child;
    ASSERT_TRUE(child.Start([path, started]() -> int {
        auto lock = DatabaseLock::Open(Env::Default(), path, true);
        auto held = JetTransaction::Begin(Env::Default(), OpenJet(Env::Default(), lock), lock);
        WriteFile(started, "1");
        for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
    }));
    for (int i = 0; i < 10000 && !testing::PathExists(started); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(testing::PathExists(started));
    try {
        JetTransaction::Begin(env, OpenJet(env, second), second);
        ADD_FAILURE() << "two writers at once";
    } catch (const EngineException& e) {
        EXPECT_EQ(e.engineCode(), kEngineBusy);
    }
    child.Kill();
    (void)child.Wait();
    EXPECT_NO_THROW(JetTransaction::Begin(env, OpenJet(env, second), second));
}

// A commit waits for readers, then fails busy with nothing touched, and may
// be tried again once they are gone.
TEST_F(JetTransactionTest, ACommitIsBusyWhileReadersRead) {
    REQUIRE_CORPUS();
    Copy("testV2000.mdb");
    Env& env = Env::Default();
    const Change change{{1, 4}, 1, 0x11};
    auto lock = DatabaseLock::Open(env, path_, true, kShortWaits);
    auto transaction = JetTransaction::Begin(env, OpenJet(env, lock), lock);
    Apply(*transaction, change);
    std::unique_ptr<platform::File> reader;
    ASSERT_TRUE(OpenJetForReading(env, path_, nullptr, &reader).ok());
    try {
        transaction->Commit();
        ADD_FAILURE() << "a commit under a reader";
    } catch (const EngineException& e) {
        EXPECT_EQ(e.engineCode(), kEngineBusy);
    }
    EXPECT_TRUE(transaction->active());
    EXPECT_EQ(ReadFile(path_), original_);
    EXPECT_FALSE(testing::PathExists(journal()));
    reader.reset();
    transaction->Commit();
    EXPECT_EQ(ReadFile(path_), Changed(original_, 4096, change));

    // The connection's own readers share its lock and do not stand in the way.
    auto own = JetTransaction::Begin(env, OpenJet(env, lock), lock);
    ASSERT_TRUE(OpenJetForReading(env, path_, lock, &reader).ok());
    Apply(*own, Change{{2}, 0, 0x22});
    EXPECT_NO_THROW(own->Commit());
}

// A journal as a commit leaves it when it is killed after the journal and
// some of the pages: the pages of the file garbled, some appended.
void LeaveHotJournal(const std::string& path, const std::string& original, size_t pageSize,
                     const std::vector<uint32_t>& pages, std::string* garbled) {
    std::vector<uint8_t> journal = JournalHeader(static_cast<uint32_t>(pageSize), original.size(),
                                                 static_cast<uint32_t>(pages.size()), 1234);
    *garbled = original;
    for (uint32_t page : pages) {
        AppendJournalRecord(1234, page,
                            reinterpret_cast<const uint8_t*>(&original[page * pageSize]), pageSize,
                            &journal);
        std::memset(&(*garbled)[page * pageSize], 0xEE, pageSize);
    }
    garbled->append(2 * pageSize, '\x01');
    WriteFile(JournalPathOf(path), std::string(journal.begin(), journal.end()));
    WriteFile(path, *garbled);
}

TEST_F(JetTransactionTest, ReadersSeeTheFileBeforeACommitCutShortAndChangeNothing) {
    REQUIRE_CORPUS();
    Copy("testV2000.mdb");
    std::string garbled;
    // The catalog's page among them: without the journal it cannot be read.
    LeaveHotJournal(path_, original_, 4096, {0, 2, 5}, &garbled);
    const std::string journalBytes = ReadFile(journal());
    Env& env = Env::Default();
    {
        std::unique_ptr<platform::File> file;
        ASSERT_TRUE(OpenJetForReading(env, path_, nullptr, &file).ok());
        uint64_t length = 0;
        ASSERT_TRUE(file->GetLength(&length).ok());
        EXPECT_EQ(length, original_.size());
        std::string seen(original_.size() + 100, '\0');
        size_t got = 0;
        ASSERT_TRUE(file->ReadAt(0, seen.data(), seen.size(), &got).ok());
        seen.resize(got);
        EXPECT_TRUE(seen == original_);
        // Through the driver: the catalog and a table read as before.
        auto database = OpenDatabase(path_, "", env);
        EXPECT_FALSE(database->Tables().empty());
    }
    EXPECT_EQ(ReadFile(path_), garbled);
    EXPECT_EQ(ReadFile(journal()), journalBytes);
    // A reader does not undo it; a writer does, before it reads anything.
    auto lock = DatabaseLock::Open(env, path_, true);
    auto transaction = JetTransaction::Begin(env, OpenJet(env, lock), lock);
    EXPECT_EQ(transaction->pageCount(), original_.size() / 4096);
    EXPECT_EQ(ReadFile(path_), original_);
    EXPECT_FALSE(testing::PathExists(journal()));
}

// A journal that is incomplete or fails a check belongs to a commit that
// never touched the file: readers read the file as it is, and the next
// writer removes it, leaving the file alone.
TEST_F(JetTransactionTest, AnInvalidJournalIsDiscarded) {
    REQUIRE_CORPUS();
    struct Case {
        const char* name;
        size_t offset;  // of the byte flipped; SIZE_MAX: none
        size_t cut;     // bytes cut off the end
    };
    const size_t record = kJournalHeaderSize;
    const Case cases[] = {
        {"the salt", 30, 0},
        {"the header's checksum", 33, 0},
        {"the page count", 24, 0},
        {"a page image", record + 100, 0},
        {"a page number", record + 1, 0},
        {"a record's checksum", record + 4 + 4096 + 1, 0},
        {"the last record cut short", SIZE_MAX, 1},
        {"only the header", SIZE_MAX, 2 * (4096 + 8)},
        {"less than a header", SIZE_MAX, 2 * (4096 + 8) + 10},
    };
    Env& env = Env::Default();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Copy("testV2000.mdb");
        std::string garbled;
        LeaveHotJournal(path_, original_, 4096, {3, 4}, &garbled);
        std::string journalBytes = ReadFile(journal());
        if (c.offset != SIZE_MAX) journalBytes[c.offset] ^= 0x40;
        journalBytes.resize(journalBytes.size() - c.cut);
        WriteFile(journal(), journalBytes);
        {
            std::unique_ptr<platform::File> file;
            ASSERT_TRUE(OpenJetForReading(env, path_, nullptr, &file).ok());
            uint64_t length = 0;
            ASSERT_TRUE(file->GetLength(&length).ok());
            EXPECT_EQ(length, garbled.size());
        }
        Recover();
        EXPECT_EQ(ReadFile(path_), garbled);
        EXPECT_FALSE(testing::PathExists(journal()));
    }
}

// The side files lie beside the database however the host spells its
// folder: '/' separates on every system, as the system takes it.
TEST(JetSideFiles, LieBesideTheDatabaseWhateverTheSeparator) {
    const struct {
        const char* database;
        const char* lock;
        const char* journal;
        const char* foreign;
    } cases[] = {
        {"C:/x.y/p.mdb", "C:/x.y/.p.mdb.qdlock", "C:/x.y/.p.mdb.qdjournal", "C:/x.y/p.ldb"},
        {"C:\\x\\p.mdb", "C:\\x\\.p.mdb.qdlock", "C:\\x\\.p.mdb.qdjournal", "C:\\x\\p.ldb"},
        {"dir.d/db", "dir.d/.db.qdlock", "dir.d/.db.qdjournal", "dir.d/db.ldb"},
        {"a.accdb", ".a.accdb.qdlock", ".a.accdb.qdjournal", "a.laccdb"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.database);
        EXPECT_EQ(LockPathOf(c.database), c.lock);
        EXPECT_EQ(JournalPathOf(c.database), c.journal);
        EXPECT_EQ(ForeignLockPathOf(c.database), c.foreign);
    }
}

// The original engine's lock file beside the database: held by another
// program, changes are refused; lying there unheld, it is no obstacle.
// Neither way is it changed.
TEST_F(JetTransactionTest, AHeldLockFileOfTheOriginalEngineRefusesChanges) {
    REQUIRE_CORPUS();
    Copy("testV2000.mdb");
    const std::string foreign = folder_.Join("testV2000.ldb");
    EXPECT_EQ(ForeignLockPathOf(path_), foreign);
    EXPECT_EQ(ForeignLockPathOf(folder_.Join("a.accdb")), folder_.Join("a.laccdb"));
    WriteFile(foreign, "lock");
    Env& env = Env::Default();
    auto lock = DatabaseLock::Open(env, path_, true);
    {
        platform::test_support::FileHeldElsewhere held(foreign);
        ASSERT_TRUE(held.held());
        try {
            JetTransaction::Begin(env, OpenJet(env, lock), lock);
            ADD_FAILURE() << "a change while another program holds the file";
        } catch (const EngineException& e) {
            EXPECT_EQ(e.engineCode(), kEngineBusy);
            EXPECT_NE(std::string(e.what()).find("testV2000.ldb"), std::string::npos) << e.what();
        }
    }
    EXPECT_FALSE(lock->holdsWriter());
    auto transaction = JetTransaction::Begin(env, OpenJet(env, lock), lock);
    Apply(*transaction, Change{{1}, 0, 1});
    transaction->Commit();
    EXPECT_EQ(ReadFile(foreign), "lock");
}

// A volume that takes no locks: reading goes on without them; changes are
// refused, since readers could not be kept from one half written.
TEST_F(JetTransactionTest, AVolumeWithoutLocksIsReadButNotChanged) {
    REQUIRE_CORPUS();
    class Refusing final : public platform::LockFile {
    public:
        platform::LockOutcome TryLock(uint64_t, platform::LockKind) override {
            return platform::LockOutcome::kRefused;
        }
        void Unlock(uint64_t) override {}
    };
    class NoLocksEnv final : public testing::ForwardingEnv {
    public:
        platform::Status OpenLockFile(std::string_view, bool,
                                      std::unique_ptr<platform::LockFile>* lockFile) override {
            *lockFile = std::make_unique<Refusing>();
            return platform::Status();
        }
    };
    Copy("testV2000.mdb");
    NoLocksEnv env;
    auto database = OpenDatabase(path_, "", env);
    EXPECT_FALSE(database->Tables().empty());
    auto lock = DatabaseLock::Open(env, path_, true);
    try {
        JetTransaction::Begin(env, OpenJet(env, lock), lock);
        ADD_FAILURE() << "a change on a volume without locks";
    } catch (const EngineException& e) {
        EXPECT_EQ(e.engineCode(), kEngineReadOnly);
        EXPECT_NE(std::string(e.what()).find("does not lock"), std::string::npos) << e.what();
    }
    EXPECT_EQ(ReadFile(path_), original_);
}

}  // namespace
}  // namespace qdprojectdb::engine::jet
