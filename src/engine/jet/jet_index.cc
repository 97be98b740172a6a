/*
 * Reads an index as one ordered list of its leaf entries and refuses a tree that contradicts
 * itself. ReadIndexEntries picks where page bytes come from, the file or a PageStore, and hands
 * that reader to WalkIndex. The walk goes depth first over an explicit stack, has ParseIndexPage
 * decode the bytes of a page, and collects leaf entries from left to right. Inner entries are kept
 * aside and compared once the pages below their child are done.
 */
#include "engine/jet/jet_index.h"

#include <cstdint>
#include <unordered_set>
#include <utility>

#include "engine/jet/page_store.h"

namespace qdprojectdb::engine::jet {
namespace {

// Offsets in the field order of IndexPageLayout. In Jet 3 the mask runs from byte 22 up to 248,
// which is 226 bytes or 1808 bits, enough for the 2048 - 248 = 1800 bytes of entries.
constexpr IndexPageLayout kJet3IndexPage{2, 4, 8, 12, 16, 20, 1, 22, 248};
constexpr IndexPageLayout kJet4IndexPage{2, 4, 12, 16, 20, 24, 2, 27, 480};

// A row id in an entry: 3 bytes of page and the row, big-endian; inner
// entries follow it with the child page.
constexpr size_t kRowIdSize = 4;
constexpr size_t kChildSize = 4;

// Deeper than any index of a file's size: a walk past it is a damaged tree.
constexpr size_t kMaxIndexDepth = 32;

uint32_t GetBig32(const uint8_t* p) {
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | p[3];
}

// Walks the tree below the root; readPage(number, buffer) reads one page.
template <typename ReadPage>
std::vector<IndexEntry> WalkIndex(const JetFile& file, const TableDef& table,
                                  const PhysicalIndex& index, std::vector<uint32_t>* pages,
                                  ReadPage&& readPage) {
    std::vector<uint8_t> buffer(file.pageSize());
    std::vector<IndexEntry> entries;
    std::unordered_set<uint32_t> seen;
    // What is left to do, the next step last: a page to walk, or an inner
    // entry (of checks) to hold against the last entry found below its child.
    constexpr size_t kNoCheck = SIZE_MAX;
    // For a check, page and depth are those of the inner page that holds the entry; page then
    // serves the error message alone.
    struct Step {
        uint32_t page;
        size_t depth;
        size_t check;
    };
    std::vector<IndexEntry> checks;
    std::vector<Step> steps{{index.firstPage, 0, kNoCheck}};
    uint32_t lastLeaf = 0;
    uint32_t lastLeafNext = 0;
    while (!steps.empty()) {
        const Step step = steps.back();
        steps.pop_back();
        if (step.check != kNoCheck) {
            const IndexEntry& entry = checks[step.check];
            // The child's whole subtree was popped before this step, so the last entry collected
            // is the last one below the child.
            if (entries.empty() || !entries.back().SameEntry(entry)) {
                ThrowDamage(step.page, "an entry of index page " + Decimal(step.page) +
                                           " is not the last entry below its child page " +
                                           Decimal(entry.child));
            }
            continue;
        }
        if (step.page == 0) ThrowDamage(0, "an index is said to lie on the header page");
        if (step.depth >= kMaxIndexDepth) {
            ThrowDamage(step.page, "index page " + Decimal(step.page) + " lies " +
                                       Decimal(step.depth) + " levels deep");
        }
        // Catches a loop and also a page shared by two parents, so the walk ends however the child
        // numbers are damaged.
        if (!seen.insert(step.page).second) {
            ThrowDamage(step.page, "the index reaches page " + Decimal(step.page) + " twice");
        }
        readPage(step.page, buffer.data());
        if (pages != nullptr) pages->push_back(step.page);
        IndexPage page = ParseIndexPage(file, buffer.data(), step.page, table.page);
        if (page.leaf) {
            // With leaves 7 and 9, page 7 must have previous 0, and page 9 must have previous 7
            // while page 7 said next 9.
            if (page.previous != lastLeaf || (lastLeaf != 0 && lastLeafNext != step.page)) {
                ThrowDamage(step.page, "the links of index leaf page " + Decimal(step.page) +
                                           " do not follow the index's order");
            }
            lastLeaf = step.page;
            lastLeafNext = page.next;
            for (IndexEntry& entry : page.entries) {
                // Strictly ascending, across leaves as well: one key may repeat for different
                // rows, but the same key and row twice is damage.
                if (!entries.empty() && !(entries.back() < entry)) {
                    ThrowDamage(step.page, "the entries of index page " + Decimal(step.page) +
                                               " are out of order");
                }
                entries.push_back(std::move(entry));
            }
            continue;
        }
        // The children in order, then the tail: pushed the last first. Each
        // child but the tail is followed by the check of its entry.
        if (page.tail != 0) steps.push_back({page.tail, step.depth + 1, kNoCheck});
        // For entries A, B and tail T the stack pops as A, check A, B, check B, T. The position
        // checks.size() is taken before the entry is added, and the child is read before the entry
        // is moved away.
        for (size_t i = page.entries.size(); i-- > 0;) {
            steps.push_back({step.page, step.depth, checks.size()});
            steps.push_back({page.entries[i].child, step.depth + 1, kNoCheck});
            checks.push_back(std::move(page.entries[i]));
        }
        // Moving entries out leaves the vector's size as it was, so this still tells whether the
        // page had entries.
        if (page.entries.empty() && page.tail == 0) {
            ThrowDamage(step.page, "index page " + Decimal(step.page) + " has no child pages");
        }
    }
    if (lastLeaf == 0) {
        ThrowDamage(index.firstPage,
                    "the index at page " + Decimal(index.firstPage) + " has no leaf page");
    }
    if (lastLeafNext != 0) {
        ThrowDamage(lastLeaf, "the last leaf of an index, page " + Decimal(lastLeaf) +
                                  ", links on to page " + Decimal(lastLeafNext));
    }
    return entries;
}

}  // namespace

const IndexPageLayout& IndexPageLayoutOf(const JetFile& file) {
    return file.jet3() ? kJet3IndexPage : kJet4IndexPage;
}

bool IndexEntry::operator<(const IndexEntry& other) const {
    // (std::string compares its bytes as unsigned, a prefix first.)
    if (key != other.key) return key < other.key;
    if (page != other.page) return page < other.page;
    return row < other.row;
}

// Scans the mask from the low bit of its first byte upwards. A set bit is the end of one entry and
// the start of the next; the last bytes of the rebuilt entry are then split off as row id and
// child.
IndexPage ParseIndexPage(const JetFile& file, const uint8_t* page, uint32_t number,
                         uint32_t owner) {
    const IndexPageLayout& layout = IndexPageLayoutOf(file);
    const size_t pageSize = file.pageSize();
    auto fail = [number](const std::string& what) {
        ThrowDamage(number, "index page " + Decimal(number) + " " + what);
    };
    IndexPage out;
    if (page[0] != kIndexLeafPage && page[0] != kIndexInnerPage) {
        fail("is of the type " + Decimal(page[0]) + ", which is no index page");
    }
    out.leaf = page[0] == kIndexLeafPage;
    if (Get32(page + layout.owner) != owner) {
        fail("belongs to the table at page " + Decimal(Get32(page + layout.owner)));
    }
    out.previous = Get32(page + layout.previous);
    out.next = Get32(page + layout.next);
    out.tail = Get32(page + layout.tail);
    const size_t prefixLength = layout.prefixLengthSize == 1 ? page[layout.prefixLength]
                                                             : Get16(page + layout.prefixLength);
    const size_t minimum = out.leaf ? kRowIdSize : kRowIdSize + kChildSize;
    const size_t room = pageSize - layout.entries;

    size_t start = 0;  // of the next entry's stored bytes, from layout.entries
    // The first entry whole (its row id and child too): the shared prefix
    // may reach into its row id.
    std::string first;
    for (size_t at = layout.entryMask; at < layout.entries; ++at) {
        if (page[at] == 0) continue;
        for (int bit = 0; bit < 8; ++bit) {
            if ((page[at] & (1u << bit)) == 0) continue;
            // Mask byte 1, bit 3 gives 1 * 8 + 3 = 11: the entry's bytes stop before offset 11. An
            // end equal to room is allowed, for entries that fill the page.
            const size_t end = (at - layout.entryMask) * 8 + static_cast<unsigned>(bit);
            if (end > room) fail("marks an entry ending past the page");
            if (end == 0) fail("marks an empty first entry");
            const uint8_t* stored = page + layout.entries + start;
            IndexEntry entry;
            if (out.entries.empty()) {
                entry.key.assign(reinterpret_cast<const char*>(stored), end - start);
                // Checked once here, which lets later entries take prefixLength bytes of first
                // without another test.
                if (prefixLength > entry.key.size()) {
                    fail("shares a prefix of " + Decimal(prefixLength) +
                         " bytes, longer than its first entry");
                }
                first = entry.key;
            } else {
                // On a leaf, if first is 7F 61 00 00 0C 01 and the prefix 5 bytes long, a stored
                // 02 becomes 7F 61 00 00 0C 02: key 7F 61, page 12, row 2.
                entry.key.assign(first, 0, prefixLength);
                entry.key.append(reinterpret_cast<const char*>(stored), end - start);
            }
            // Without this the subtraction below would wrap around for a short entry.
            if (entry.key.size() < minimum) fail("holds an entry too short for its row");
            // The key, then the row id (and the child).
            const size_t rowIdAt = entry.key.size() - minimum;
            const auto* id = reinterpret_cast<const uint8_t*>(entry.key.data()) + rowIdAt;
            entry.page = GetBig32(id) >> 8;
            entry.row = id[3];
            if (!out.leaf) entry.child = GetBig32(id + kRowIdSize);
            // Cuts the key last, since id points into its bytes; first is a copy and keeps the row
            // id.
            entry.key.resize(rowIdAt);
            out.entries.push_back(std::move(entry));
            start = end;
        }
    }
    // Cross-checks the mask: if the last entry of a Jet 3 page ends at 100, the header must say
    // 1800 - 100 = 1700 free.
    if (Get16(page + layout.freeSpace) != room - start) {
        fail("says it has " + Decimal(Get16(page + layout.freeSpace)) + " bytes free, not " +
             Decimal(room - start));
    }
    return out;
}

std::vector<IndexEntry> ReadIndexEntries(const JetFile& file, const TableDef& table,
                                         const PhysicalIndex& index, std::vector<uint32_t>* pages) {
    if (pages != nullptr) pages->clear();
    return WalkIndex(file, table, index, pages,
                     [&file](uint32_t page, uint8_t* buffer) { file.ReadPage(page, buffer); });
}

std::vector<IndexEntry> ReadIndexEntries(PageStore& store, const TableDef& table,
                                         const PhysicalIndex& index, std::vector<uint32_t>* pages) {
    if (pages != nullptr) pages->clear();
    return WalkIndex(store.file(), table, index, pages, [&store](uint32_t page, uint8_t* buffer) {
        // Page numbers come from the index pages as they stand, so one past the store's end is
        // reported as damage before the read.
        if (page >= store.pageCount()) {
            ThrowDamage(page, "an index refers to page " + Decimal(page) + ", past the end");
        }
        store.Read(page, buffer);
    });
}

}  // namespace qdprojectdb::engine::jet
