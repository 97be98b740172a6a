#include "engine/jet/memory_page_store.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <utility>

#include "platform/env.h"

namespace qdprojectdb::engine::jet {
namespace {

// Pages handed out as the bytes of a file, read-only: what JetFile::Open
// reads its header and pages from.
class PagesAsFile final : public platform::File {
public:
    // pageAt(n) copies page n (pageSize bytes) into a buffer.
    PagesAsFile(size_t pageSize, uint32_t pageCount, std::function<void(uint32_t, uint8_t*)> pageAt)
        : pageSize_(pageSize), pageCount_(pageCount), pageAt_(std::move(pageAt)) {}

    platform::Status Read(void* buffer, size_t n, size_t* bytesRead) override {
        platform::Status result = ReadAt(position_, buffer, n, bytesRead);
        if (result.ok()) position_ += *bytesRead;
        return result;
    }
    platform::Status Write(const void*, size_t) override { return DBERR_WRITE; }
    platform::Status Seek(int64_t offset) override {
        if (offset < 0) return DBERR_FILE_SEEK;
        position_ = static_cast<uint64_t>(offset);
        return DBERR_NONE;
    }
    platform::Status GetLength(uint64_t* length) override {
        *length = static_cast<uint64_t>(pageCount_) * pageSize_;
        return DBERR_NONE;
    }
    platform::Status SetLength(uint64_t) override { return DBERR_WRITE; }
    platform::Status Sync() override { return DBERR_NONE; }
    platform::Status Close() override { return DBERR_NONE; }
    platform::Status ReadAt(uint64_t offset, void* buffer, size_t n, size_t* bytesRead) override {
        auto* out = static_cast<uint8_t*>(buffer);
        size_t done = 0;
        const uint64_t length = static_cast<uint64_t>(pageCount_) * pageSize_;
        if (page_.size() != pageSize_) page_.resize(pageSize_);
        while (done < n && offset + done < length) {
            const uint64_t at = offset + done;
            const auto page = static_cast<uint32_t>(at / pageSize_);
            const size_t inPage = static_cast<size_t>(at % pageSize_);
            const size_t take = std::min(n - done, pageSize_ - inPage);
            try {
                pageAt_(page, page_.data());
            } catch (const Damage&) {
                return DBERR_FILE_READ;
            }
            std::memcpy(out + done, page_.data() + inPage, take);
            done += take;
        }
        *bytesRead = done;
        return DBERR_NONE;
    }

private:
    size_t pageSize_;
    uint32_t pageCount_;
    std::function<void(uint32_t, uint8_t*)> pageAt_;
    uint64_t position_ = 0;
    std::vector<uint8_t> page_;
};

}  // namespace

std::shared_ptr<JetFile> OpenStoreView(PageStore& store) {
    const size_t pageSize = store.file().pageSize();
    return JetFile::Open(std::make_unique<PagesAsFile>(
        pageSize, store.pageCount(),
        [&store](uint32_t page, uint8_t* buffer) { store.Read(page, buffer); }));
}

MemoryPageStore::MemoryPageStore(const std::string& image) {
    // The header page says the page size; the reader judges the rest.
    file_ = JetFile::Open(std::make_unique<PagesAsFile>(
        1, static_cast<uint32_t>(std::min<size_t>(image.size(), UINT32_MAX)),
        [&image](uint32_t at, uint8_t* buffer) { *buffer = static_cast<uint8_t>(image[at]); }));
    pageSize_ = file_->pageSize();
    const size_t count = image.size() / pageSize_;
    pages_.reserve(count);
    for (size_t i = 0; i < count; ++i) pages_.push_back(image.substr(i * pageSize_, pageSize_));
    changed_.assign(count, false);
    file_ = JetFile::Open(std::make_unique<PagesAsFile>(
        pageSize_, static_cast<uint32_t>(count), [this](uint32_t page, uint8_t* buffer) {
            if (page >= pages_.size()) ThrowDamage(page, "no such page");
            std::memcpy(buffer, pages_[page].data(), pageSize_);
        }));
}

void MemoryPageStore::Read(uint32_t page, uint8_t* buffer) {
    if (page >= pages_.size()) {
        ThrowDamage(page, "page " + Decimal(page) + " lies past the end of the file (" +
                              Decimal(pages_.size()) + " pages)");
    }
    std::memcpy(buffer, pages_[page].data(), pageSize_);
}

void MemoryPageStore::Write(uint32_t page, const uint8_t* buffer) {
    if (page >= pages_.size()) ThrowDamage(page, "a write past the end of the file");
    pages_[page].assign(reinterpret_cast<const char*>(buffer), pageSize_);
    changed_[page] = true;
    bytesWritten_ += pageSize_;
}

uint32_t MemoryPageStore::Append(const uint8_t* buffer) {
    pages_.emplace_back(reinterpret_cast<const char*>(buffer), pageSize_);
    changed_.push_back(true);
    bytesWritten_ += pageSize_;
    return static_cast<uint32_t>(pages_.size() - 1);
}

std::string MemoryPageStore::Image() const {
    std::string image;
    image.reserve(pages_.size() * pageSize_);
    for (const std::string& page : pages_) image += page;
    return image;
}

size_t MemoryPageStore::pagesChanged() const {
    return static_cast<size_t>(std::count(changed_.begin(), changed_.end(), true));
}

}  // namespace qdprojectdb::engine::jet
