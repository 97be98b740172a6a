/*
 * Keeps a whole Jet file in memory as one string per page, and can present any PageStore as a
 * JetFile. Reads and writes go straight to the strings, with a changed flag per page and a running
 * count of bytes written. Image joins the pages into a file again.
 */
#include "engine/jet/memory_page_store.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <utility>

#include "engine/jet/read_only_file.h"

namespace qdprojectdb::engine::jet {
std::shared_ptr<JetFile> OpenStoreView(PageStore& store) {
    const size_t pageSize = store.file().pageSize();
    // The page count is fixed here but contents are read from the store on demand, so the store
    // must outlive the view.
    return JetFile::Open(std::make_unique<PagesFile>(
        pageSize, store.pageCount(),
        [&store](uint32_t page, uint8_t* buffer) { store.Read(page, buffer); }));
}

// Opens the image twice. The first time, pages of one byte make a page number equal a byte offset,
// which works before the real page size is known.
MemoryPageStore::MemoryPageStore(const std::string& image) {
    // The header page says the page size; the reader judges the rest.
    file_ = JetFile::Open(std::make_unique<PagesFile>(
        1, static_cast<uint32_t>(std::min<size_t>(image.size(), UINT32_MAX)),
        [&image](uint32_t at, uint8_t* buffer) { *buffer = static_cast<uint8_t>(image[at]); }));
    pageSize_ = file_->pageSize();
    // Rounds down, so a partial page at the end is left out.
    const size_t count = image.size() / pageSize_;
    pages_.reserve(count);
    for (size_t i = 0; i < count; ++i) pages_.push_back(image.substr(i * pageSize_, pageSize_));
    changed_.assign(count, false);
    // Replaces the reader that refers to the caller's image. The new one reads pages_ through
    // this, so later writes are visible to it.
    file_ = JetFile::Open(std::make_unique<PagesFile>(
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
    // A page written twice counts once here, but twice in bytesWritten_.
    return static_cast<size_t>(std::count(changed_.begin(), changed_.end(), true));
}

}  // namespace qdprojectdb::engine::jet
