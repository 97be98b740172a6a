// Pages of a Jet file held in memory: a change made on a copy of a file,
// which tests read back and write out whole, and a read-only view of any page
// store as a JetFile, so that the reader's code (table definitions, usage
// maps, rows) reads the pages as changed so far.
#ifndef QDPROJECTDB_ENGINE_JET_MEMORY_PAGE_STORE_H_
#define QDPROJECTDB_ENGINE_JET_MEMORY_PAGE_STORE_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/jet/jet_file.h"
#include "engine/jet/page_store.h"

namespace qdprojectdb::engine::jet {

// The pages of store as a JetFile that reads them where they stand now (its
// page count is the store's at this call: open a new view after appending).
// The view reads store, which must outlive it. Throws Damage as
// JetFile::Open does.
std::shared_ptr<JetFile> OpenStoreView(PageStore& store);

class MemoryPageStore final : public PageStore {
public:
    // The pages of a whole file image (a multiple of its page size; a short
    // last page is left out, as the reader leaves it). Throws Damage and
    // EngineException as JetFile::Open does.
    explicit MemoryPageStore(const std::string& image);

    const JetFile& file() const override { return *file_; }
    uint32_t pageCount() const override { return static_cast<uint32_t>(pages_.size()); }
    void Read(uint32_t page, uint8_t* buffer) override;
    void Write(uint32_t page, const uint8_t* buffer) override;
    uint32_t Append(const uint8_t* buffer) override;

    // The file as it stands now.
    std::string Image() const;
    // Bytes handed to Write and Append so far.
    uint64_t bytesWritten() const { return bytesWritten_; }
    // The pages written or appended so far (each counted once).
    size_t pagesChanged() const;

private:
    size_t pageSize_ = 0;
    std::vector<std::string> pages_;
    std::vector<bool> changed_;
    uint64_t bytesWritten_ = 0;
    std::shared_ptr<JetFile> file_;  // over the pages as they were given
};

}  // namespace qdprojectdb::engine::jet

#endif  // QDPROJECTDB_ENGINE_JET_MEMORY_PAGE_STORE_H_
