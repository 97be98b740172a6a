// The pages of an index tree made from its entries in index order: leaves
// packed in order, linked to the leaves beside them, and inner levels above
// them up to one root, in the layout ParseIndexPage reads.
//
// A page whose entries fit it whole stores them whole (no shared prefix),
// as the original engine leaves pages it has not split; a page that needs
// the room stores every entry after the first without the prefix all of
// them share. Inner entries are the last entry below each child but the
// last, which is the page's tail.
#ifndef QDPROJECTDB_ENGINE_JET_INDEX_PAGES_H_
#define QDPROJECTDB_ENGINE_JET_INDEX_PAGES_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/jet/jet_file.h"
#include "engine/jet/jet_index.h"

namespace qdprojectdb::engine::jet {

// Which entries go to which page, level by level: levels[0] are the leaves,
// the last level is the root alone. A leaf holds entries [first, last] of the
// entries; an inner page the pages [first, last] of the level below (the
// last of them its tail).
struct IndexTreeShape {
    struct Node {
        size_t first;
        size_t last;
    };
    std::vector<std::vector<Node>> levels;

    size_t pageCount() const;
};

// The longest key an index page holds in an inner entry, as every key must.
size_t LongestIndexKey(const JetFile& file);

// How the entries (in index order, each key at most LongestIndexKey) fill
// pages. An empty index is one empty leaf.
IndexTreeShape ShapeIndexTree(const JetFile& file, const std::vector<IndexEntry>& entries);

// A leaf of an index as it stands: its page and last entry (none when it is
// empty).
struct IndexLeaf {
    uint32_t page = 0;
    bool empty = true;
    IndexEntry last;
};

// Stands for a page that a shape needs and the index has not.
constexpr size_t kNewPage = SIZE_MAX;

// How the entries fill pages when the index's leaves (in order, at least
// one) stay where they are: each leaf takes the entries up to its last one
// (the last leaf the rest), a leaf that no longer holds them is split, and
// one left empty is dropped (an empty index keeps its first leaf). The
// changes of a commit then touch only the leaves they fall on and the pages
// above them. (*origins)[i] is the entry of leaves whose page leaf i of the
// shape keeps, or kNewPage.
IndexTreeShape ShapeIndexTreeAlong(const JetFile& file, const std::vector<IndexEntry>& entries,
                                   const std::vector<IndexLeaf>& leaves,
                                   std::vector<size_t>* origins);

// The page images of shape, root first, then each level below it from the
// left; numbers gives each page's number in that order. owner: the table's
// definition page.
std::vector<std::string> MakeIndexPages(const JetFile& file, uint32_t owner,
                                        const std::vector<IndexEntry>& entries,
                                        const IndexTreeShape& shape,
                                        const std::vector<uint32_t>& numbers);

}  // namespace qdprojectdb::engine::jet

#endif  // QDPROJECTDB_ENGINE_JET_INDEX_PAGES_H_
