// The pages of a Jet file as one change sees them. The page layer of the
// writer (rows, long values, usage maps, indexes) reads and writes pages
// through this interface alone; what stands behind it decides how the pages
// reach the file (a transaction with its journal, or memory in tests).
//
// Pages cross it decoded and whole (JetFile::pageSize() bytes). Every read
// returns the page as changed so far; nothing written is visible to anyone
// else before the change is committed.
#ifndef QDPROJECTDB_ENGINE_JET_PAGE_STORE_H_
#define QDPROJECTDB_ENGINE_JET_PAGE_STORE_H_

#include <cstdint>

namespace qdprojectdb::engine::jet {

class JetFile;

class PageStore {
public:
    PageStore() = default;
    PageStore(const PageStore&) = delete;
    PageStore& operator=(const PageStore&) = delete;
    virtual ~PageStore() = default;

    // The file whose pages these are: page size, version, code page.
    virtual const JetFile& file() const = 0;
    // The number of pages, appended ones included.
    virtual uint32_t pageCount() const = 0;
    // Copies page into buffer. Throws Damage for a page at or past
    // pageCount() or one that cannot be read.
    virtual void Read(uint32_t page, uint8_t* buffer) = 0;
    // Replaces the bytes of page, which is below pageCount().
    virtual void Write(uint32_t page, const uint8_t* buffer) = 0;
    // Adds a page with these bytes at the end of the file and returns its
    // number (the old pageCount()).
    virtual uint32_t Append(const uint8_t* buffer) = 0;
};

}  // namespace qdprojectdb::engine::jet

#endif  // QDPROJECTDB_ENGINE_JET_PAGE_STORE_H_
