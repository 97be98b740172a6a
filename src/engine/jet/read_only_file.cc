/*
 * Gives read-only views of paged data the behaviour of a file. ReadOnlyFile builds sequential
 * reads from ReadAt and a position, PagesFile answers ReadAt by fetching whole pages through a
 * callback, and ReadOverlaid mixes replacement pages with a base file.
 */
#include "engine/jet/read_only_file.h"

#include <algorithm>
#include <cstring>

namespace qdprojectdb::engine::jet {

platform::Status ReadOnlyFile::Read(void* buffer, size_t n, size_t* bytesRead) {
    size_t got = 0;
    if (platform::Status read = ReadAt(position_, buffer, n, &got); !read.ok()) return read;
    // The position moves by the bytes really read, and stays put when ReadAt fails.
    position_ += got;
    *bytesRead = got;
    return DBERR_NONE;
}

platform::Status ReadOnlyFile::Seek(int64_t offset) {
    if (offset < 0) return DBERR_FILE_SEEK;
    position_ = static_cast<uint64_t>(offset);
    return DBERR_NONE;
}

platform::Status PagesFile::GetLength(uint64_t* length) {
    *length = static_cast<uint64_t>(pageCount_) * pageSize_;
    return DBERR_NONE;
}

platform::Status PagesFile::ReadAt(uint64_t offset, void* buffer, size_t n, size_t* bytesRead) {
    auto* out = static_cast<uint8_t*>(buffer);
    const uint64_t length = static_cast<uint64_t>(pageCount_) * pageSize_;
    size_t done = 0;
    try {
        // page_ is one buffer shared by all reads of this object, so two reads must not run at
        // once. Sizing it inside the try turns a failed allocation into a status too.
        if (page_.size() != pageSize_) page_.resize(pageSize_);
        while (done < n && offset + done < length) {
            const uint64_t at = offset + done;
            const auto page = static_cast<uint32_t>(at / pageSize_);
            const size_t within = static_cast<size_t>(at % pageSize_);
            // With pages of 4096 bytes, 200 bytes at offset 4000 come as 96 from page 0 and 104
            // from page 1.
            const size_t part = std::min(n - done, pageSize_ - within);
            pageAt_(page, page_.data());
            std::memcpy(out + done, page_.data() + within, part);
            done += part;
        }
    } catch (...) {
        return DBERR_FILE_READ;
    }
    *bytesRead = done;
    return DBERR_NONE;
}

platform::Status ReadOverlaid(platform::File& base, uint64_t length, size_t pageSize,
                              const std::function<const uint8_t*(uint32_t page)>& image,
                              uint64_t offset, void* buffer, size_t n, size_t* bytesRead) {
    // Reading at or past the end succeeds with no bytes; leaving here also keeps length - offset
    // below from wrapping.
    if (offset >= length) {
        *bytesRead = 0;
        return DBERR_NONE;
    }
    n = static_cast<size_t>(std::min<uint64_t>(n, length - offset));
    auto* out = static_cast<uint8_t*>(buffer);
    size_t done = 0;
    while (done < n) {
        const uint64_t at = offset + done;
        const uint64_t page = at / pageSize;
        const auto within = static_cast<size_t>(at % pageSize);
        const size_t span = std::min(n - done, pageSize - within);
        const uint8_t* overlay = page <= UINT32_MAX ? image(static_cast<uint32_t>(page)) : nullptr;
        if (overlay != nullptr) {
            std::memcpy(out + done, overlay + within, span);
        } else {
            size_t got = 0;
            if (platform::Status read = base.ReadAt(at, out + done, span, &got); !read.ok()) {
                return read;
            }
            // Stops at a short base read even if later pages are overlaid, so the bytes counted
            // have no gap.
            if (got < span) {
                done += got;
                break;
            }
        }
        done += span;
    }
    *bytesRead = done;
    return DBERR_NONE;
}

}  // namespace qdprojectdb::engine::jet
