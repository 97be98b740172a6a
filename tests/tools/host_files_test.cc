// qdproj's input files: every byte of a file, sized from the file, and of a
// pipe, which has no size and is read in growing steps.
#include "host_files.h"

#include <fstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "support/testing.h"
#include "testutil/temp_folder.h"

namespace qdproj {
namespace {

using qdprojectdb::testing::TempFolder;

// Bytes of every value, so that a piece out of place shows.
std::string Pattern(size_t size) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xff);
    return bytes;
}

// Around the first step of a pipe's read (64 KiB) and a few doublings on.
constexpr size_t kSizes[] = {0, 1, 65535, 65536, 65537, 300001};

TEST(ReadInput, TakesEveryByteOfAFile) {
    TempFolder folder;
    ByteBuffer bytes;  // one buffer for all: what a read leaves is never read again
    for (size_t size : kSizes) {
        const std::string path = folder.Join("in" + std::to_string(size));
        qdprojectdb::testing::WriteFile(path, Pattern(size));
        std::string error;
        ASSERT_TRUE(ReadInput(path, &bytes, &error)) << size << ": " << error;
        EXPECT_EQ(bytes.view(), Pattern(size)) << size;
    }
}

TEST(ReadInput, TakesEveryByteOfAPipe) {
    namespace support = qdprojectdb::platform::test_support;
    if (!support::HasFifos()) GTEST_SKIP() << "no FIFOs on this system";
    TempFolder folder;
    for (size_t size : kSizes) {
        const std::string path = folder.Join("fifo" + std::to_string(size));
        ASSERT_TRUE(support::MakeFifo(path));
        // The open of each end waits for the other.
        std::thread writer([&] {
            std::ofstream out(path, std::ios::binary);
            const std::string bytes = Pattern(size);
            out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        });
        ByteBuffer bytes;
        std::string error;
        const bool read = ReadInput(path, &bytes, &error);
        if (!read) std::ifstream(path, std::ios::binary).close();  // lets the writer end
        writer.join();
        ASSERT_TRUE(read) << size << ": " << error;
        EXPECT_EQ(bytes.view(), Pattern(size)) << size;
    }
}

}  // namespace
}  // namespace qdproj
