// Index pages: the leaf and inner pages below an index's root, and the
// ordered entries (key bytes, row) they hold.
//
// An index page is a little-endian header, an entry mask that marks where
// each entry ends, then the entries, big-endian. Every entry after the first
// leaves out the prefix it shares with the first one. Leaf entries are a key
// and the row it belongs to; inner entries add the child page, and their key
// and row are those of the last entry below that child. An inner page's tail
// page is the child after its last entry.
#ifndef QDPROJECTDB_ENGINE_JET_JET_INDEX_H_
#define QDPROJECTDB_ENGINE_JET_JET_INDEX_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/jet/jet_file.h"
#include "engine/jet/jet_table.h"

namespace qdprojectdb::engine::jet {

class PageStore;

// Page types of an index.
constexpr uint8_t kIndexInnerPage = 0x03;
constexpr uint8_t kIndexLeafPage = 0x04;

// Where the fields of an index page lie.
struct IndexPageLayout {
    size_t freeSpace;
    size_t owner;
    size_t previous;
    size_t next;
    size_t tail;
    size_t prefixLength;
    size_t prefixLengthSize;  // Jet 3: 1 byte (the next is 1 on inner pages); Jet 4: 2
    size_t entryMask;
    size_t entries;  // the first entry; the mask has one bit per byte from here on
};
const IndexPageLayout& IndexPageLayoutOf(const JetFile& file);

// One entry: its whole key (the shared prefix put back) and the row it
// stands for; inner entries also name their child page.
struct IndexEntry {
    std::string key;
    uint32_t page = 0;  // the row: its page and number on the page
    uint8_t row = 0;
    uint32_t child = 0;  // inner entries only

    // Index order: the key bytes as unsigned bytes, then the row.
    bool operator<(const IndexEntry& other) const;
    bool SameEntry(const IndexEntry& other) const {
        return key == other.key && page == other.page && row == other.row;
    }
};

struct IndexPage {
    bool leaf = true;
    uint32_t previous = 0;  // the pages beside it on its level (0: none)
    uint32_t next = 0;
    uint32_t tail = 0;  // inner pages: the child after the last entry
    std::vector<IndexEntry> entries;
};

// Decodes index page `number` (its bytes in page) of the table whose TDEF is
// owner. Throws Damage for a page of another type or owner, or whose mask,
// prefix or entries do not fit the page.
IndexPage ParseIndexPage(const JetFile& file, const uint8_t* page, uint32_t number, uint32_t owner);

// Every leaf entry of the index, in index order, walked from its root. The
// walk reads each page once and goes at most a bounded number of levels
// deep. Throws Damage for a damaged page, a page reached twice, entries out
// of index order, an inner entry that is not the last entry below its child,
// or leaves whose links do not run in the order of the tree.
// *pages (when given) gets the index's pages in the order walked.
std::vector<IndexEntry> ReadIndexEntries(const JetFile& file, const TableDef& table,
                                         const PhysicalIndex& index,
                                         std::vector<uint32_t>* pages = nullptr);
// The same through the pages of a change.
std::vector<IndexEntry> ReadIndexEntries(PageStore& store, const TableDef& table,
                                         const PhysicalIndex& index,
                                         std::vector<uint32_t>* pages = nullptr);

}  // namespace qdprojectdb::engine::jet

#endif  // QDPROJECTDB_ENGINE_JET_JET_INDEX_H_
