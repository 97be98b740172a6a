// Files that several opens share: byte locks that each open holds apart, a
// database file written in place while a reader reads it, and the look at
// whether another program holds a file, which changes nothing.
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "platform/env.h"
#include "support/testing.h"
#include "testutil/temp_folder.h"

namespace qdprojectdb::platform {
namespace {

using testing::ReadFile;
using testing::TempFolder;
using testing::WriteFile;

// This is 2^62, far past the end of the four-byte file. It and kFarByte + 1 still fit a signed
// 64-bit file offset, which ends at 2^63 - 1.
constexpr uint64_t kFarByte = uint64_t{1} << 62;

TEST(LockFile, EachOpenHoldsItsLocksApart) {
    TempFolder folder;
    const std::string path = folder.Join("locks");
    WriteFile(path, "kept");
    Env& env = Env::Default();
    std::unique_ptr<LockFile> a;
    std::unique_ptr<LockFile> b;
    ASSERT_TRUE(env.OpenLockFile(path, true, &a));
    ASSERT_TRUE(env.OpenLockFile(path, false, &b));
    // Each pass ends with b holding the byte exclusively; b.reset() below relies on that for byte
    // 0.
    for (uint64_t byte : {uint64_t{0}, kFarByte}) {
        SCOPED_TRACE(byte);
        EXPECT_EQ(LockOutcome::kTaken, a->TryLock(byte, LockKind::kShared));
        EXPECT_EQ(LockOutcome::kTaken, b->TryLock(byte, LockKind::kShared));
        b->Unlock(byte);
        // b has given up its own shared lock, so only a's can stand in the way. Locks kept per
        // process, as classic POSIX record locks are, would have vanished with b's unlock or never
        // have clashed at all.
        EXPECT_EQ(LockOutcome::kHeld, b->TryLock(byte, LockKind::kExclusive));
        a->Unlock(byte);
        EXPECT_EQ(LockOutcome::kTaken, b->TryLock(byte, LockKind::kExclusive));
        EXPECT_EQ(LockOutcome::kHeld, a->TryLock(byte, LockKind::kShared));
        // Another byte is free.
        EXPECT_EQ(LockOutcome::kTaken, a->TryLock(byte + 1, LockKind::kExclusive));
        a->Unlock(byte + 1);
    }
    b.reset();  // its locks go with it
    // Byte 0 was b's since the first pass, so a gets it only because destroying b released it.
    EXPECT_EQ(LockOutcome::kTaken, a->TryLock(0, LockKind::kExclusive));
    EXPECT_EQ(ReadFile(path), "kept");

    std::unique_ptr<LockFile> missing;
    EXPECT_FALSE(env.OpenLockFile(folder.Join("none"), false, &missing));
    EXPECT_EQ(missing, nullptr);
}

TEST(SharedFile, IsWrittenInPlaceWhileReadersRead) {
    TempFolder folder;
    const std::string path = folder.Join("data");
    WriteFile(path, "0123456789");
    Env& env = Env::Default();
    std::unique_ptr<File> reader;
    ASSERT_TRUE(env.OpenForReading(path, &reader).ok());
    std::unique_ptr<File> writer;
    ASSERT_TRUE(env.OpenShared(path, false, &writer).ok());
    uint64_t length = 0;
    ASSERT_TRUE(writer->GetLength(&length).ok());
    EXPECT_EQ(length, 10u);
    // Four bytes at 8 overwrite "89" and carry the file from 10 to 12 bytes.
    ASSERT_TRUE(writer->Seek(8).ok());
    ASSERT_TRUE(writer->Write("abcd", 4).ok());
    ASSERT_TRUE(writer->Sync().ok());
    char seen[16] = {};
    size_t got = 0;
    // The reader was opened before the write, so seeing the new bytes shows that the same file was
    // changed, not replaced by another. From 6 to the new end at 12 there are six bytes, though
    // sixteen are asked for.
    ASSERT_TRUE(reader->ReadAt(6, seen, sizeof seen, &got).ok());
    EXPECT_EQ(std::string(seen, got), "67abcd");
    ASSERT_TRUE(writer->SetLength(3).ok());
    ASSERT_TRUE(writer->Close().ok());
    reader.reset();
    EXPECT_EQ(ReadFile(path), "012");

    std::unique_ptr<File> made;
    // The flag decides about a missing file: false fails, true makes it.
    EXPECT_FALSE(env.OpenShared(folder.Join("new"), false, &made).ok());
    ASSERT_TRUE(env.OpenShared(folder.Join("new"), true, &made).ok());
    EXPECT_TRUE(testing::PathExists(folder.Join("new")));
    EXPECT_FALSE(env.OpenShared(folder.path(), true, &made).ok());  // a folder
}

TEST(HeldElsewhere, IsToldWithoutChangingTheFile) {
    TempFolder folder;
    const std::string path = folder.Join("other.ldb");
    Env& env = Env::Default();
    // Starts as the opposite of the expected answer, so the call must have set it.
    bool held = true;
    ASSERT_TRUE(env.IsHeldElsewhere(path, &held));
    EXPECT_FALSE(held);  // missing
    WriteFile(path, "lock");
    ASSERT_TRUE(env.IsHeldElsewhere(path, &held));
    EXPECT_FALSE(held);
    {
        // The hold lasts until the end of this block; the look after it must find the file free
        // again.
        test_support::FileHeldElsewhere other(path);
        ASSERT_TRUE(other.held());
        ASSERT_TRUE(env.IsHeldElsewhere(path, &held));
        EXPECT_TRUE(held);
    }
    ASSERT_TRUE(env.IsHeldElsewhere(path, &held));
    EXPECT_FALSE(held);
    {
        // A lock on a byte range, as the programs that keep such files take
        // them (on Windows the open alone is enough).
        std::unique_ptr<LockFile> ranges;
        ASSERT_TRUE(env.OpenLockFile(path, false, &ranges));
        // The locked byte lies far beyond the four bytes of content, so the look has to find locks
        // past the end too.
        ASSERT_EQ(ranges->TryLock(0x10000000, LockKind::kShared), LockOutcome::kTaken);
        ASSERT_TRUE(env.IsHeldElsewhere(path, &held));
        EXPECT_TRUE(held);
    }
    EXPECT_EQ(ReadFile(path), "lock");
}

}  // namespace
}  // namespace qdprojectdb::platform
