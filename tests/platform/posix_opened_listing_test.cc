// The listing that opens its entries for callers that read every listed file,
// counting without a listing, and the file length a File keeps from its open.
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "platform/env.h"
#include "testutil/forwarding_env.h"
#include "testutil/temp_folder.h"

namespace qdprojectdb::platform {
namespace {

using qdprojectdb::testing::MakeFolders;
using qdprojectdb::testing::TempFolder;
using qdprojectdb::testing::WriteFile;

Env& env() { return Env::Default(); }

std::unique_ptr<FolderListing> ListOrFail(const std::string& pattern) {
    std::unique_ptr<FolderListing> listing;
    EXPECT_TRUE(env().ListFolder(pattern, &listing)) << pattern;
    return listing;
}

bool CanOpen(const std::string& path) {
    std::unique_ptr<File> file;
    return env().NewFile(path, OpenMode::kExisting, &file).ok();
}

TEST(PosixOpenedListing, DescribesAsNextAndHoldsWhatItOpened) {
    TempFolder temp;
    WriteFile(temp.Join("a.bin"), "12345");
    struct timespec times[2] = {{1623764731, 0}, {1623764731, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, temp.Join("a.bin").c_str(), times, 0), 0);
    WriteFile(temp.Join("held.bin"), "held");
    WriteFile(temp.Join("skip.bin"), "skip");
    MakeFolders(temp.Join("sub.bin"));
    std::unique_ptr<File> holder;
    ASSERT_EQ(env().NewFile(temp.Join("held.bin"), OpenMode::kExisting, &holder).code(),
              DBERR_NONE);

    std::vector<FolderEntry> described;
    std::unique_ptr<FolderListing> plain = ListOrFail(temp.Join("*.bin"));
    for (FolderEntry entry; plain->Next(&entry);) {
        if (entry.name != "skip.bin") described.push_back(entry);
    }
    ASSERT_EQ(described.size(), 3u);

    struct Want {
        const char* name;
        bool opened;  // held.bin is held by another open; a folder is no file
    };
    const Want wants[] = {{"a.bin", true}, {"held.bin", false}, {"sub.bin", false}};
    std::unique_ptr<FolderListing> listing = ListOrFail(temp.Join("*.bin"));
    const auto wanted = [](std::string_view name) { return name != "skip.bin"; };
    FolderEntry entry;
    std::unique_ptr<File> file;
    bool tried = false;
    for (size_t i = 0; i < std::size(wants); ++i) {
        SCOPED_TRACE(wants[i].name);
        ASSERT_TRUE(listing->NextOpened(wanted, &entry, &file, &tried));
        EXPECT_TRUE(tried);
        EXPECT_EQ(entry.name, wants[i].name);
        EXPECT_EQ(entry.attributes, described[i].attributes);
        EXPECT_EQ(entry.size, described[i].size);
        EXPECT_EQ(entry.fatDate, described[i].fatDate);
        EXPECT_EQ(entry.fatTime, described[i].fatTime);
        ASSERT_EQ(file != nullptr, wants[i].opened);
        if (file) {
            EXPECT_FALSE(CanOpen(temp.Join(entry.name))) << "held while the caller has it";
            EXPECT_TRUE(CanOpen(temp.Join("skip.bin"))) << "a name not wanted is not opened";
            char bytes[8];
            size_t got = 0;
            ASSERT_EQ(file->Read(bytes, sizeof bytes, &got).code(), DBERR_NONE);
            EXPECT_EQ(std::string(bytes, got), "12345");
            file.reset();
            EXPECT_TRUE(CanOpen(temp.Join(entry.name)));
        }
    }
    EXPECT_FALSE(listing->NextOpened(wanted, &entry, &file, &tried));
}

TEST(PosixOpenedListing, EntryThatVanishedIsPassedOver) {
    TempFolder temp;
    for (const char* name : {"a.bin", "b.bin"}) WriteFile(temp.Join(name), "x");
    std::unique_ptr<FolderListing> listing = ListOrFail(temp.Join("*.bin"));
    std::filesystem::remove(temp.Join("a.bin"));
    FolderEntry entry;
    std::unique_ptr<File> file;
    bool tried = false;
    const auto all = [](std::string_view) { return true; };
    ASSERT_TRUE(listing->NextOpened(all, &entry, &file, &tried));
    EXPECT_EQ(entry.name, "b.bin");
    EXPECT_FALSE(listing->NextOpened(all, &entry, &file, &tried));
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
        for (std::string name; listing->NextName(&name);) want += noDots(name) ? 1 : 0;
        size_t count = 99;
        ASSERT_TRUE(env().CountFolder(temp.Join(pattern), noDots, &count));
        EXPECT_EQ(count, want);
        count = 99;
        ASSERT_TRUE(wrapper.CountFolder(temp.Join(pattern), noDots, &count));
        EXPECT_EQ(count, want);
    }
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
    ASSERT_EQ(file->Seek(8).code(), DBERR_NONE);
    ASSERT_EQ(file->Write("abcd", 4).code(), DBERR_NONE);
    ASSERT_EQ(file->GetLength(&length).code(), DBERR_NONE);
    EXPECT_EQ(length, 12u);
    ASSERT_EQ(file->SetLength(3).code(), DBERR_NONE);
    ASSERT_EQ(file->GetLength(&length).code(), DBERR_NONE);
    EXPECT_EQ(length, 3u);
    // The position stays where the write left it, past the new end.
    char bytes[4];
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
