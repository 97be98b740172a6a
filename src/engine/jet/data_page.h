// One data page being changed: its rows are added, replaced at a new length
// and deleted, with the row offset table and the free-space field kept as
// the original engine keeps them (rows stored from the end of the page
// backwards, each ending where the one before it starts; deleted rows give
// their bytes back and keep a 0-length slot flagged 0xC000).
#ifndef QDPROJECTDB_ENGINE_JET_DATA_PAGE_H_
#define QDPROJECTDB_ENGINE_JET_DATA_PAGE_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "engine/jet/jet_file.h"
#include "engine/jet/page_store.h"

namespace qdprojectdb::engine::jet {

// The owner field of the pages that hold long values.
constexpr uint32_t kLongValueOwner = 0x4C41564C;  // "LVAL"
// A page holds at most this many rows: a row pointer has one byte for them.
constexpr unsigned kMostRowsOnPage = 255;

// The longest row a data page of file holds (alone on the page).
size_t LongestRow(const JetFile& file);

class DataPage {
public:
    // Reads page number from store. Throws Damage for a page that is no
    // data page, or whose rows overlap or leave it.
    DataPage(PageStore& store, uint32_t number);
    // An empty data page of owner (a table definition's page, or
    // kLongValueOwner), not yet in any store.
    DataPage(PageStore& store, uint32_t owner, bool /*fresh*/);
    // Page number read once when it is a data page of owner (as
    // IsDataPageOf says); nothing when it is not. Throws Damage as the
    // reading constructor does.
    static std::optional<DataPage> ReadOf(PageStore& store, uint32_t number, uint32_t owner);

    uint32_t number() const { return number_; }
    uint32_t owner() const { return Get32(&bytes_[4]); }
    const uint8_t* bytes() const { return bytes_.data(); }
    unsigned rowCount() const;
    // The free-space field: the lowest row start less the end of the offset
    // table.
    size_t freeSpace() const;

    // Row row's bytes and offset flags. Throws Damage.
    std::string_view Row(unsigned row, uint16_t* flags) const;

    // Whether a new row of length bytes fits (with its offset entry).
    bool CanAdd(size_t length) const;
    // Adds the row with these offset flags; returns its number.
    // REQUIRES: CanAdd(row.size()).
    unsigned Add(std::string_view row, uint16_t flags);
    // Whether row can take length bytes in place of its own.
    bool CanReplace(unsigned row, size_t length) const;
    // Puts bytes in place of row's, moving the rows after it, with these
    // flags. REQUIRES: CanReplace(row, bytes.size()).
    void Replace(unsigned row, std::string_view bytes, uint16_t flags);
    // Gives row's bytes back and flags its slot deleted.
    void Delete(unsigned row);
    // Drops the deleted slots at the end of the offset table, for a page
    // whose row numbers nothing else holds (a long-value page: only the row
    // of its value points there).
    void DropDeletedTail();

    // Writes the page back. REQUIRES: a page read from the store.
    void Store();

private:
    DataPage(PageStore& store, uint32_t number, std::vector<uint8_t> bytes);
    // Throws Damage for rows that overlap or lie outside the page.
    void CheckRows() const;
    size_t Start(unsigned row) const;
    size_t End(unsigned row) const;
    size_t TableEnd(unsigned rows) const { return rowTable_ + 2 * static_cast<size_t>(rows); }
    size_t LowestStart() const;
    void SetEntry(unsigned row, uint16_t entry);
    void UpdateFreeSpace();

    PageStore& store_;
    const JetFile& file_;
    uint32_t number_ = 0;
    size_t rowTable_;
    std::vector<uint8_t> bytes_;
};

}  // namespace qdprojectdb::engine::jet

#endif  // QDPROJECTDB_ENGINE_JET_DATA_PAGE_H_
