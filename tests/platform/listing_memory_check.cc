// How much heap a folder listing holds. Every operator new of this binary
// goes through the counters below.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include <gtest/gtest.h>

#include "platform/env.h"
#include "testutil/temp_folder.h"

namespace {

// Sum of the sizes asked for, without the headers, in blocks not yet freed.
size_t liveBytes = 0;  // tests run on one thread
// Highest liveBytes seen since the test last pulled it down.
size_t peakBytes = 0;

// Each block carries its size in front of it, so that the counters need
// nothing of the C library beyond malloc and free.
constexpr size_t kHeader = alignof(std::max_align_t);

// Returns the address just behind the header. The header is as long as the strictest fundamental
// alignment, so that address stays as well aligned as malloc's own.
void* Allocate(size_t size) {
    // Counted as one byte, so that the address handed out lies inside the block.
    if (size == 0) size = 1;
    // Without this the sum below could wrap round and yield a block far too small.
    if (size > SIZE_MAX - kHeader) return nullptr;
    auto* block = static_cast<unsigned char*>(std::malloc(kHeader + size));
    if (block == nullptr) return nullptr;
    std::memcpy(block, &size, sizeof size);
    liveBytes += size;
    if (liveBytes > peakBytes) peakBytes = liveBytes;
    return block + kHeader;
}

// Relies on the header written by Allocate, so the new and delete forms below must be replaced
// together: a block from elsewhere would have no size in front of it.
void Free(void* p) {
    if (p == nullptr) return;
    unsigned char* block = static_cast<unsigned char*>(p) - kHeader;
    size_t size;
    std::memcpy(&size, block, sizeof size);
    liveBytes -= size;
    std::free(block);
}

}  // namespace

void* operator new(size_t size) {
    if (void* p = Allocate(size)) return p;
    throw std::bad_alloc();
}
void* operator new[](size_t size) { return operator new(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void operator delete(void* p) noexcept { Free(p); }
void operator delete[](void* p) noexcept { Free(p); }
// The size passed in is ignored; the header already holds it.
void operator delete(void* p, size_t) noexcept { Free(p); }
void operator delete[](void* p, size_t) noexcept { Free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { Free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { Free(p); }

namespace qdprojectdb::platform {
namespace {

TEST(ListingMemory, TenThousandFilesStayWellUnderOneMebibyte) {
    qdprojectdb::testing::TempFolder temp;
    constexpr int kFiles = 10000;
    for (int i = 0; i < kFiles; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "DATA%04d.MPM", i);
        qdprojectdb::testing::WriteFile(temp.Join(name), "");
    }
    const std::string pattern = temp.path() + "\\*.MPM";

    // Taken after the files and the pattern exist, so their memory is not charged to the listing.
    const size_t before = liveBytes;
    // Forgets the higher marks left by creating the files.
    peakBytes = liveBytes;
    std::unique_ptr<FolderListing> listing;
    ASSERT_TRUE(Env::Default().ListFolder(pattern, &listing));
    // Read before the first Next, so it covers what ListFolder left allocated and not the entry's
    // own buffers.
    const size_t held = liveBytes - before;
    FolderEntry entry;
    int count = 0;
    while (listing->Next(&entry)) ++count;
    // Read before the checks below, whose messages may allocate too.
    const size_t peak = peakBytes - before;
    EXPECT_EQ(count, kFiles);
    // 262144 bytes, or about 26 for each of the 10000 files; the peak may reach about 104 for
    // each.
    EXPECT_LT(held, size_t{256} << 10) << "held by the listing";
    EXPECT_LT(peak, size_t{1} << 20) << "at most while it was made and read";
    std::printf("listing of %d files holds %zu bytes, peak %zu\n", kFiles, held, peak);
}

}  // namespace
}  // namespace qdprojectdb::platform
