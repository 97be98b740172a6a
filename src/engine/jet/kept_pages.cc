/*
 * Serves reads of a file as it was at opening while commits overwrite it. Keep copies the pages
 * about to be overwritten, so it has to run before the commit writes them. ReadAt then lays those
 * copies over the base file, and ViewFile passes a JetFile's reads on to it. One mutex covers the
 * copies and the base file.
 */
#include "engine/jet/kept_pages.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "engine/jet/read_only_file.h"

namespace qdprojectdb::engine::jet {

KeptPages::KeptPages(std::unique_ptr<platform::File> base) : base_(std::move(base)) {
    // An unknown length becomes 0, which makes the view empty.
    if (!base_->GetLength(&length_).ok()) length_ = 0;
}

bool KeptPages::Keep(const std::vector<uint32_t>& pages, size_t pageSize) {
    std::lock_guard<std::mutex> guard(mutex_);
    pageSize_ = pageSize;
    for (uint32_t page : pages) {
        const uint64_t at = uint64_t{page} * pageSize;
        // A page kept earlier is skipped, because the file may by now hold a later commit's
        // version. In a view of 40960 bytes with 4096-byte pages, page 10 starts at the end and is
        // skipped too.
        if (at >= length_ || kept_.count(page) != 0) continue;
        std::string bytes(pageSize, '\0');
        size_t got = 0;
        if (!base_->ReadAt(at, bytes.data(), pageSize, &got).ok() || got != pageSize) return false;
        kept_.emplace(page, std::move(bytes));
    }
    return true;
}

platform::Status KeptPages::ReadAt(uint64_t offset, void* buffer, size_t n, size_t* bytesRead) {
    std::lock_guard<std::mutex> guard(mutex_);
    // With nothing kept, the base file answers directly, cut off at the view's length so that
    // pages appended later stay hidden.
    if (kept_.empty() && offset < length_) {
        return base_->ReadAt(offset, buffer,
                             static_cast<size_t>(std::min<uint64_t>(n, length_ - offset)),
                             bytesRead);
    }
    return ReadOverlaid(
        *base_, length_, pageSize_,
        [this](uint32_t page) -> const uint8_t* {
            const auto kept = kept_.find(page);
            return kept == kept_.end() ? nullptr
                                       : reinterpret_cast<const uint8_t*>(kept->second.data());
        },
        offset, buffer, n, bytesRead);
}

platform::Status KeptPages::Close() {
    std::lock_guard<std::mutex> guard(mutex_);
    return base_->Close();
}

namespace {

class ViewFile final : public ReadOnlyFile {
public:
    explicit ViewFile(std::shared_ptr<KeptPages> pages) : pages_(std::move(pages)) {}

    platform::Status GetLength(uint64_t* length) override {
        *length = pages_->length();
        return DBERR_NONE;
    }
    platform::Status Close() override { return pages_->Close(); }
    platform::Status ReadAt(uint64_t offset, void* buffer, size_t n, size_t* bytesRead) override {
        return pages_->ReadAt(offset, buffer, n, bytesRead);
    }

private:
    std::shared_ptr<KeptPages> pages_;
};

}  // namespace

std::unique_ptr<platform::File> ViewOf(std::shared_ptr<KeptPages> pages) {
    return std::make_unique<ViewFile>(std::move(pages));
}

}  // namespace qdprojectdb::engine::jet
