// The listing that reads the first bytes of the files it lists,
// counting without a listing, and the file length a File keeps from its open.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/env.h"
#include "testutil/forwarding_env.h"
#include "testutil/held_file.h"
#include "testutil/temp_folder.h"

namespace qdprojectdb::platform {
namespace {

using qdprojectdb::testing::MakeFolders;
using qdprojectdb::testing::TempFolder;
using qdprojectdb::testing::WriteFile;

// Checks the default environment against real files in temporary folders. ListOrFail opens a
// listing, ListHeads drains it through NextWithHead into Headed records, and the tests compare
// these with a plain listing, with known file contents or with a count of open descriptors. Two
// tests change things between opening a listing and draining it: one removes a file, the other
// lowers the process's descriptor limit. The later tests hold CountFolder against a listing
// filtered by hand and follow a File's length through a write, a cut and a new create.
Env& env() { return Env::Default(); }

std::unique_ptr<FolderListing> ListOrFail(const std::string& pattern) {
    std::unique_ptr<FolderListing> listing;
    EXPECT_TRUE(env().ListFolder(pattern, &listing)) << pattern;
    return listing;
}

// The probe's own File is destroyed on return, so asking does not leave the path held for the next
// open.
bool CanOpen(const std::string& path) {
    std::unique_ptr<File> file;
    return env().NewFile(path, OpenMode::kExisting, &file).ok();
}

// The iterator needs a descriptor of its own to read /proc/self/fd, and that one is counted too.
// The result is therefore good for comparing with another call of this function, not as an exact
// number.
size_t OpenDescriptors() {
    size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        ++count;
    }
    return count;
}

// One entry as NextWithHead gave it.
struct Headed {
    FolderEntry entry;
    std::string head;
};

std::vector<Headed> ListHeads(const std::string& pattern, size_t headSize,
                              const std::function<bool(std::string_view)>& wanted) {
    std::vector<Headed> listed;
    std::unique_ptr<FolderListing> listing = ListOrFail(pattern);
    // ListOrFail has already recorded the failure; the empty result keeps the caller from using a
    // null listing.
    if (!listing) return listed;
    FolderEntry entry;
    // Sized by the cap and not by headSize: the caller that asks for 1000 bytes relies on
    // NextWithHead to stop at kMaxListedHead.
    char head[kMaxListedHead + 8];
    // With a headSize of 8 or 16, a count left unset at 99 would break the bound checked in the
    // loop.
    size_t headBytes = 99;
    while (listing->NextWithHead(wanted, headSize, &entry, head, &headBytes)) {
        EXPECT_LE(headBytes, std::min(headSize, kMaxListedHead));
        listed.push_back({entry, std::string(head, headBytes)});
    }
    return listed;
}

const std::function<bool(std::string_view)> kAll = [](std::string_view) { return true; };

class PosixHeadListing : public ::testing::Test {};

TEST_F(PosixHeadListing, DescribesAsNextAndReadsWhatOpens) {
    TempFolder temp;
    WriteFile(temp.Join("a.bin"), "12345");
    // The first element is the access time, the second the modification time. A fixed time in the
    // past makes the date comparison cover a file not stamped by this run.
    struct timespec times[2] = {{1623764731, 0}, {1623764731, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, temp.Join("a.bin").c_str(), times, 0), 0);
    WriteFile(temp.Join("empty.bin"), "");
    WriteFile(temp.Join("held.bin"), "held");
    WriteFile(temp.Join("long.bin"), std::string(200, 'L'));
    WriteFile(temp.Join("skip.bin"), "skip");
    MakeFolders(temp.Join("sub.bin"));
    ASSERT_EQ(::mkfifo(temp.Join("pipe.bin").c_str(), 0644), 0);
    // Stays open to the end of the test, so both listings meet held.bin while it is held.
    std::unique_ptr<File> holder;
    ASSERT_EQ(env().NewFile(temp.Join("held.bin"), OpenMode::kExisting, &holder).code(),
              DBERR_NONE);

    std::vector<FolderEntry> described;
    std::unique_ptr<FolderListing> plain = ListOrFail(temp.Join("*.bin"));
    for (FolderEntry entry; plain->Next(&entry);) {
        if (entry.name != "skip.bin") described.push_back(entry);
    }
    // Taken with holder and the plain listing still alive, so whatever they keep open is in this
    // count and in the one it is compared with.
    const size_t descriptors = OpenDescriptors();

    // held.bin is held by another open, a folder and a FIFO are no files to
    // read: they are described and given no bytes.
    const std::pair<const char*, std::string> wants[] = {
        {"a.bin", "12345"}, {"empty.bin", ""}, {"held.bin", ""},
        {"long.bin", std::string(8, 'L')}, {"pipe.bin", ""}, {"sub.bin", ""},
    };
    // With a limit of 8 the 5 bytes of a.bin come whole, while the 200 of long.bin are cut to 8.
    const std::vector<Headed> listed = ListHeads(
        temp.Join("*.bin"), 8, [](std::string_view name) { return name != "skip.bin"; });
    ASSERT_EQ(listed.size(), std::size(wants));
    // The loop indexes listed, wants and described with the same i, so a difference in length has
    // to end the test here.
    ASSERT_EQ(described.size(), std::size(wants));
    for (size_t i = 0; i < listed.size(); ++i) {
        SCOPED_TRACE(wants[i].first);
        EXPECT_EQ(listed[i].entry.name, wants[i].first);
        EXPECT_EQ(listed[i].head, wants[i].second);
        EXPECT_EQ(listed[i].entry.attributes, described[i].attributes);
        EXPECT_EQ(listed[i].entry.size, described[i].size);
        EXPECT_EQ(listed[i].entry.fatDate, described[i].fatDate);
        EXPECT_EQ(listed[i].entry.fatTime, described[i].fatTime);
    }
    EXPECT_EQ(OpenDescriptors(), descriptors) << "every file opened was closed";
    // A listing that kept one of these files open would make a second open fail, as it does for
    // held.bin, which is left out because holder still has it.
    for (const char* name : {"a.bin", "empty.bin", "long.bin"}) {
        EXPECT_TRUE(CanOpen(temp.Join(name))) << name << " is no longer held";
    }
    EXPECT_EQ(ListHeads(temp.Join("long.bin"), 1000, kAll).at(0).head.size(), kMaxListedHead)
        << "a head is at most kMaxListedHead bytes";
}

TEST_F(PosixHeadListing, ManyBatchesKeepTheirOrder) {
    TempFolder temp;
    constexpr int kFiles = 150;  // more than two batches
    for (int i = 0; i < kFiles; ++i) {
        char name[16];
        // Zero padding makes the order of the names the order of the numbers, which the loop below
        // counts on.
        std::snprintf(name, sizeof name, "F%03d.bin", i);
        WriteFile(temp.Join(name), "head of " + std::to_string(i));
    }
    // A file held elsewhere keeps its place in the listing and only loses its bytes; the file
    // removed below drops out of the listing altogether.
    qdprojectdb::testing::HeldByOtherProcess held(temp.Join("F070.bin"));
    ASSERT_TRUE(held.held());
    std::unique_ptr<FolderListing> listing = ListOrFail(temp.Join("*.bin"));
    std::filesystem::remove(temp.Join("F100.bin"));  // vanishes after the folder was read

    FolderEntry entry;
    char head[kMaxListedHead];
    size_t headBytes = 0;
    for (int i = 0; i < kFiles; ++i) {
        if (i == 100) continue;
        SCOPED_TRACE(i);
        ASSERT_TRUE(listing->NextWithHead(kAll, 16, &entry, head, &headBytes));
        char name[16];
        std::snprintf(name, sizeof name, "F%03d.bin", i);
        EXPECT_EQ(entry.name, name);
        // The longest text, "head of 149", has 11 bytes, so a 16-byte head holds every file whole.
        EXPECT_EQ(std::string(head, headBytes),
                  i == 70 ? std::string() : ("head of " + std::to_string(i)).substr(0, 16));
    }
    EXPECT_FALSE(listing->NextWithHead(kAll, 16, &entry, head, &headBytes));
}

// A batch holds many descriptors at once; where the process may have few,
// the files the batch could not open are read one at a time.
TEST_F(PosixHeadListing, FewDescriptorsLeft) {
    TempFolder temp;
    for (int i = 0; i < 100; ++i) {
        WriteFile(temp.Join("F" + std::to_string(1000 + i) + ".bin"), std::to_string(i));
    }
    struct rlimit saved;
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    // Opened before the limit drops, so that only the reading of entries and heads runs short of
    // descriptors.
    std::unique_ptr<FolderListing> listing = ListOrFail(temp.Join("*.bin"));
    struct rlimit tight = saved;
    // The limit bounds descriptor numbers, not how many more may be opened. If 5 are open,
    // numbered 0 to 4, the count is 6 with the iterator's own, the limit becomes 10, and numbers 5
    // to 9 are free.
    tight.rlim_cur = OpenDescriptors() + 4;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &tight), 0);
    FolderEntry entry;
    char head[8];
    size_t headBytes = 0;
    int seen = 0;
    while (listing->NextWithHead(kAll, sizeof head, &entry, head, &headBytes)) {
        // EXPECT and not ASSERT: returning from inside the loop would skip the restore below and
        // leave the low limit to the tests that follow.
        EXPECT_EQ(std::string(head, headBytes), std::to_string(seen)) << entry.name;
        ++seen;
    }
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);
    EXPECT_EQ(seen, 100);
}

// Listings in several threads at once keep to their own folders.
TEST(PosixHeadListingThreads, ListAtOnce) {
    TempFolder temp;
    constexpr int kThreads = 4;
    for (int t = 0; t < kThreads; ++t) {
        MakeFolders(temp.Join("T" + std::to_string(t)));
        for (int i = 0; i < 100; ++i) {
            // Contents such as "2:17" name both the folder and the file, so a head that strayed in
            // from another thread's listing is noticed.
            WriteFile(temp.Join("T" + std::to_string(t) + "/F" + std::to_string(100 + i) + ".bin"),
                      std::to_string(t) + ":" + std::to_string(i));
        }
    }
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is copied because the loop goes on changing it; temp and wrong are used by reference
        // and outlive the threads, which are joined below.
        threads.emplace_back([&, t] {
            for (int round = 0; round < 20; ++round) {
                const std::vector<Headed> listed =
                    ListHeads(temp.Join("T" + std::to_string(t) + "/*.bin"), 16, kAll);
                if (listed.size() != 100) ++wrong;
                for (size_t i = 0; i < listed.size(); ++i) {
                    if (listed[i].head != std::to_string(t) + ":" + std::to_string(i)) ++wrong;
                }
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(wrong.load(), 0);
}

// Counting gives what a listing would list, here and through the default that
// wrappers of the environment inherit.
TEST(PosixCountFolder, CountsWhatAListingWouldList) {
    TempFolder temp;
    for (const char* name : {"A.TXT", "b.txt", "c.Bin", "readme", ".hidden"}) {
        WriteFile(temp.Join(name), "x");
    }
    MakeFolders(temp.Join("sub.txt"));
    qdprojectdb::testing::ForwardingEnv wrapper;
    const std::function<bool(std::string_view)> noDots = [](std::string_view name) {
        return name.empty() || name[0] != '.';
    };
    for (const char* pattern : {"*", "*.*", "*.TXT", "?", "r*", "nomatch*"}) {
        SCOPED_TRACE(pattern);
        size_t want = 0;
        std::unique_ptr<FolderListing> listing = ListOrFail(temp.Join(pattern));
        // Applies the filter by hand to a plain listing, which gives the number both CountFolder
        // calls must reach.
        for (std::string name; listing->NextName(&name);) want += noDots(name) ? 1 : 0;
        // The folder has six entries, so 99 can only be a count that was not set.
        size_t count = 99;
        ASSERT_TRUE(env().CountFolder(temp.Join(pattern), noDots, &count));
        EXPECT_EQ(count, want);
        count = 99;
        ASSERT_TRUE(wrapper.CountFolder(temp.Join(pattern), noDots, &count));
        EXPECT_EQ(count, want);
    }
    // One folder is missing and the other name is a file. Both calls must fail and leave the
    // caller's number as it was.
    size_t count = 7;
    EXPECT_FALSE(env().CountFolder(temp.Join("missing\\*"), noDots, &count));
    EXPECT_FALSE(env().CountFolder(temp.Join("A.TXT\\*"), noDots, &count));
    EXPECT_EQ(count, 7u);
}

// The length comes from the open until the file itself writes or cuts it.
TEST(PosixFile, LengthFollowsItsOwnWritesAndCuts) {
    TempFolder temp;
    const std::string path = temp.Join("data.bin");
    WriteFile(path, "0123456789");
    std::unique_ptr<File> file;
    ASSERT_EQ(env().NewFile(path, OpenMode::kExisting, &file).code(), DBERR_NONE);
    uint64_t length = 0;
    ASSERT_EQ(file->GetLength(&length).code(), DBERR_NONE);
    EXPECT_EQ(length, 10u);
    // Writing 4 bytes from position 8 covers the last 2 bytes and adds 2, so the length goes from
    // 10 to 12.
    ASSERT_EQ(file->Seek(8).code(), DBERR_NONE);
    ASSERT_EQ(file->Write("abcd", 4).code(), DBERR_NONE);
    ASSERT_EQ(file->GetLength(&length).code(), DBERR_NONE);
    EXPECT_EQ(length, 12u);
    ASSERT_EQ(file->SetLength(3).code(), DBERR_NONE);
    ASSERT_EQ(file->GetLength(&length).code(), DBERR_NONE);
    EXPECT_EQ(length, 3u);
    // The position stays where the write left it, past the new end.
    char bytes[4];
    // Starts at 9 so that the 0 below is known to come from Read, which reports no error at the
    // end of the file.
    size_t got = 9;
    ASSERT_EQ(file->Read(bytes, sizeof bytes, &got).code(), DBERR_NONE);
    EXPECT_EQ(got, 0u);
    ASSERT_EQ(file->Close().code(), DBERR_NONE);

    std::unique_ptr<File> created;
    ASSERT_EQ(env().NewFile(path, OpenMode::kCreate, &created).code(), DBERR_NONE);
    ASSERT_EQ(created->GetLength(&length).code(), DBERR_NONE);
    EXPECT_EQ(length, 0u) << "a created file is emptied";
}

}  // namespace
}  // namespace qdprojectdb::platform
