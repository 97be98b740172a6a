// Files that a Jet reader reads as it reads a database file, but that are
// views of something else: a file as its journal says it was, pages kept
// for cursors, pages in memory or in a change under way. Each is only ever
// read, by position.
#ifndef QDPROJECTDB_ENGINE_JET_READ_ONLY_FILE_H_
#define QDPROJECTDB_ENGINE_JET_READ_ONLY_FILE_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/env.h"

namespace qdprojectdb::engine::jet {

// A file read through ReadAt alone: Read and Seek keep a position over it,
// and every change is refused.
class ReadOnlyFile : public platform::File {
public:
    platform::Status Read(void* buffer, size_t n, size_t* bytesRead) final;
    platform::Status Write(const void*, size_t) final { return DBERR_WRITE; }
    platform::Status Seek(int64_t offset) final;
    platform::Status SetLength(uint64_t) final { return DBERR_WRITE; }
    platform::Status Sync() final { return DBERR_WRITE; }
    platform::Status Close() override { return DBERR_NONE; }

private:
    uint64_t position_ = 0;
};

// pageCount whole pages of pageSize bytes, which pageAt(n, buffer) copies
// out, throwing Damage (or anything else) for a page it cannot give: a read
// that meets one fails with DBERR_FILE_READ.
class PagesFile final : public ReadOnlyFile {
public:
    using PageAt = std::function<void(uint32_t page, uint8_t* buffer)>;
    PagesFile(size_t pageSize, uint32_t pageCount, PageAt pageAt)
        : pageSize_(pageSize), pageCount_(pageCount), pageAt_(std::move(pageAt)) {}

    platform::Status GetLength(uint64_t* length) override;
    platform::Status ReadAt(uint64_t offset, void* buffer, size_t n, size_t* bytesRead) override;

private:
    size_t pageSize_;
    uint32_t pageCount_;
    PageAt pageAt_;
    std::vector<uint8_t> page_;
};

// Reads up to n bytes at offset of a file length bytes long whose pages
// (pageSize bytes each) image(page) may overlay: a page it gives (non-null)
// is read from there, any other from base. Stores the count read, less than
// n only at the end.
platform::Status ReadOverlaid(platform::File& base, uint64_t length, size_t pageSize,
                              const std::function<const uint8_t*(uint32_t page)>& image,
                              uint64_t offset, void* buffer, size_t n, size_t* bytesRead);

}  // namespace qdprojectdb::engine::jet

#endif  // QDPROJECTDB_ENGINE_JET_READ_ONLY_FILE_H_
