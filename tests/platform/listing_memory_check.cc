// How much heap a folder listing holds. Every operator new of this binary
// goes through the counters below.
#include <malloc.h>

#include <cstdlib>
#include <memory>
#include <new>
#include <string>

#include <gtest/gtest.h>

#include "platform/env.h"
#include "testutil/temp_folder.h"

namespace {

size_t liveBytes = 0;  // tests run on one thread
size_t peakBytes = 0;

void* Allocate(size_t size) {
    void* p = std::malloc(size == 0 ? 1 : size);
    if (p != nullptr) {
        liveBytes += malloc_usable_size(p);
        if (liveBytes > peakBytes) peakBytes = liveBytes;
    }
    return p;
}

void Free(void* p) {
    if (p == nullptr) return;
    liveBytes -= malloc_usable_size(p);
    std::free(p);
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
void operator delete(void* p, size_t) noexcept { Free(p); }
void operator delete[](void* p, size_t) noexcept { Free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { Free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { Free(p); }

namespace qdprojectdb::platform {
namespace {

TEST(PosixListingMemory, TenThousandFilesStayWellUnderOneMebibyte) {
    qdprojectdb::testing::TempFolder temp;
    constexpr int kFiles = 10000;
    for (int i = 0; i < kFiles; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "DATA%04d.MPM", i);
        qdprojectdb::testing::WriteFile(temp.Join(name), "");
    }
    const std::string pattern = temp.path() + "\\*.MPM";

    const size_t before = liveBytes;
    peakBytes = liveBytes;
    std::unique_ptr<FolderListing> listing;
    ASSERT_TRUE(Env::Default().ListFolder(pattern, &listing));
    const size_t held = liveBytes - before;
    FolderEntry entry;
    int count = 0;
    while (listing->Next(&entry)) ++count;
    const size_t peak = peakBytes - before;
    EXPECT_EQ(count, kFiles);
    EXPECT_LT(held, size_t{256} << 10) << "held by the listing";
    EXPECT_LT(peak, size_t{1} << 20) << "at most while it was made and read";
    std::printf("listing of %d files holds %zu bytes, peak %zu\n", kFiles, held, peak);
}

}  // namespace
}  // namespace qdprojectdb::platform
