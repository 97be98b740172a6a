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

// The page images of shape, root first, then each level below it from the
// left; numbers gives each page's number in that order. owner: the table's
// definition page.
std::vector<std::string> MakeIndexPages(const JetFile& file, uint32_t owner,
                                        const std::vector<IndexEntry>& entries,
                                        const IndexTreeShape& shape,
                                        const std::vector<uint32_t>& numbers);

}  // namespace qdprojectdb::engine::jet

#endif  // QDPROJECTDB_ENGINE_JET_INDEX_PAGES_H_
