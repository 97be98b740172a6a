#include "engine/jet/index_pages.h"

#include <algorithm>
#include <string_view>

#include "engine/engine.h"

namespace qdprojectdb::engine::jet {
namespace {

constexpr size_t kRowIdSize = 4;
constexpr size_t kChildSize = 4;

// An entry as a page stores it before its child: the key, then the row id
// (3 bytes of page and the row, big-endian).
std::string StoredPart(const IndexEntry& entry) {
    std::string part = entry.key;
    part += static_cast<char>(entry.page >> 16);
    part += static_cast<char>(entry.page >> 8);
    part += static_cast<char>(entry.page);
    part += static_cast<char>(entry.row);
    return part;
}

size_t CommonPrefix(std::string_view a, std::string_view b) {
    const size_t n = std::min(a.size(), b.size());
    size_t i = 0;
    while (i < n && a[i] == b[i]) ++i;
    return i;
}

[[noreturn]] void RefuseLongKey(size_t bytes) {
    throw EngineException(
        EngineException::kNoLibraryError, kEngineReadOnly,
        "an index entry of " + Decimal(bytes) + " bytes is longer than an index page holds");
}

size_t RoomOf(const JetFile& file) { return file.pageSize() - IndexPageLayoutOf(file).entries; }

size_t LongestPrefix(const JetFile& file) {
    return IndexPageLayoutOf(file).prefixLengthSize == 1 ? 0xFF : 0xFFFF;
}

// The entries of one page as they are added: their bytes whole, and the
// prefix every one of them shares with the first.
class PageFill {
public:
    PageFill(size_t room, size_t longestPrefix, size_t childSize)
        : room_(room), longestPrefix_(longestPrefix), childSize_(childSize) {}

    // Whether part still fits with those added; adds it when it does.
    bool Add(std::string_view part) {
        const size_t whole = whole_ + part.size() + childSize_;
        size_t shared = shared_;
        if (count_ == 0) {
            shared = std::min(part.size(), longestPrefix_);
        } else {
            shared = std::min(shared, CommonPrefix(first_, part));
        }
        if (whole > room_ && whole - count_ * shared > room_) return false;
        if (count_ == 0) first_ = part;
        whole_ = whole;
        shared_ = shared;
        ++count_;
        return true;
    }
    // The prefix left out of every entry but the first: none when they fit
    // whole.
    size_t prefix() const { return count_ < 2 || whole_ <= room_ ? 0 : shared_; }

private:
    size_t room_;
    size_t longestPrefix_;
    size_t childSize_;
    std::string_view first_;
    size_t whole_ = 0;
    size_t shared_ = 0;
    size_t count_ = 0;
};

// The stored parts of the items of a level: the entries for the leaves, and
// for each page of a level the last entry below it.
std::vector<std::string> PartsOf(const std::vector<IndexEntry>& entries,
                                 const std::vector<size_t>& lastEntries) {
    std::vector<std::string> parts;
    parts.reserve(lastEntries.size());
    for (const size_t i : lastEntries) parts.push_back(StoredPart(entries[i]));
    return parts;
}

void Put16(uint8_t* at, size_t value) {
    at[0] = static_cast<uint8_t>(value);
    at[1] = static_cast<uint8_t>(value >> 8);
}

void Put32(uint8_t* at, uint32_t value) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

}  // namespace

size_t IndexTreeShape::pageCount() const {
    size_t count = 0;
    for (const auto& level : levels) count += level.size();
    return count;
}

size_t LongestIndexKey(const JetFile& file) { return RoomOf(file) - kRowIdSize - kChildSize; }

namespace {

// Packs entries [first, end) (their parts) into leaves, as many on each as
// it holds.
void PackLeaves(const JetFile& file, const std::vector<std::string>& parts, size_t first,
                size_t end, std::vector<IndexTreeShape::Node>* leaves) {
    while (first < end) {
        PageFill fill(RoomOf(file), LongestPrefix(file), 0);
        size_t next = first;
        while (next < end && fill.Add(parts[next])) ++next;
        if (next == first) RefuseLongKey(parts[first].size());
        leaves->push_back({first, next - 1});
        first = next;
    }
}

// Packs entries [first, end) into as many leaves as PackLeaves makes, with
// about as many entries on each: a leaf split in the middle of an index
// leaves room on both sides for the keys that come after (entries added in
// descending order would otherwise leave a leaf of one entry each time).
void PackLeavesEvenly(const JetFile& file, const std::vector<std::string>& parts, size_t first,
                      size_t end, std::vector<IndexTreeShape::Node>* leaves) {
    std::vector<IndexTreeShape::Node> greedy;
    PackLeaves(file, parts, first, end, &greedy);
    if (greedy.size() > 1) {
        const size_t per = (end - first + greedy.size() - 1) / greedy.size();
        std::vector<IndexTreeShape::Node> even;
        bool fits = true;
        for (size_t at = first; fits && at < end; at += per) {
            const size_t last = std::min(end, at + per) - 1;
            PageFill fill(RoomOf(file), LongestPrefix(file), 0);
            for (size_t i = at; fits && i <= last; ++i) fits = fill.Add(parts[i]);
            even.push_back({at, last});
        }
        if (fits) greedy = std::move(even);  // else keys of unequal lengths: packed full
    }
    leaves->insert(leaves->end(), greedy.begin(), greedy.end());
}

std::vector<std::string> AllParts(const std::vector<IndexEntry>& entries) {
    std::vector<size_t> items(entries.size());
    for (size_t i = 0; i < items.size(); ++i) items[i] = i;
    return PartsOf(entries, items);
}

// Adds the inner levels above the leaves of shape, up to one root.
void AddInnerLevels(const JetFile& file, const std::vector<IndexEntry>& entries,
                    IndexTreeShape* shape) {
    // The last entry below each page of the level just made.
    std::vector<size_t> lastEntries;
    for (const auto& leaf : shape->levels.back()) lastEntries.push_back(leaf.last);
    while (shape->levels.back().size() > 1) {
        const std::vector<std::string> parts = PartsOf(entries, lastEntries);
        std::vector<IndexTreeShape::Node> level;
        std::vector<size_t> levelLast;
        size_t first = 0;
        while (first < parts.size()) {
            // Children stored as entries while they fit; the next one is the
            // tail.
            PageFill fill(RoomOf(file), LongestPrefix(file), kChildSize);
            size_t tail = first;
            while (tail + 1 < parts.size() && fill.Add(parts[tail])) ++tail;
            if (tail == first && tail + 1 < parts.size()) RefuseLongKey(parts[tail].size());
            level.push_back({first, tail});
            levelLast.push_back(lastEntries[tail]);
            first = tail + 1;
        }
        lastEntries = std::move(levelLast);
        shape->levels.push_back(std::move(level));
    }
}

}  // namespace

IndexTreeShape ShapeIndexTree(const JetFile& file, const std::vector<IndexEntry>& entries) {
    IndexTreeShape shape;
    shape.levels.emplace_back();
    PackLeaves(file, AllParts(entries), 0, entries.size(), &shape.levels[0]);
    if (shape.levels[0].empty()) shape.levels[0].push_back({0, 0});  // the empty leaf
    AddInnerLevels(file, entries, &shape);
    return shape;
}

IndexTreeShape ShapeIndexTreeAlong(const JetFile& file, const std::vector<IndexEntry>& entries,
                                   const std::vector<IndexLeaf>& leaves,
                                   std::vector<size_t>* origins) {
    IndexTreeShape shape;
    shape.levels.emplace_back();
    std::vector<IndexTreeShape::Node>& made = shape.levels[0];
    origins->clear();
    const std::vector<std::string> parts = AllParts(entries);
    size_t at = 0;
    for (size_t k = 0; k < leaves.size(); ++k) {
        const bool lastLeaf = k + 1 == leaves.size();
        if (leaves[k].empty && !lastLeaf) continue;
        // The entries up to the leaf's last one; the last leaf takes the rest.
        size_t end = at;
        while (end < entries.size() && (lastLeaf || !(leaves[k].last < entries[end]))) ++end;
        const size_t before = made.size();
        // The last leaf, where new keys at the end of an index go, is packed
        // full, as the original engine packs it.
        if (lastLeaf) {
            PackLeaves(file, parts, at, end, &made);
        } else {
            PackLeavesEvenly(file, parts, at, end, &made);
        }
        for (size_t i = before; i < made.size(); ++i)
            origins->push_back(i == before ? k : kNewPage);
        at = end;
    }
    if (made.empty()) {
        made.push_back({0, 0});  // the empty leaf, on the first leaf's page
        origins->push_back(0);
    }
    AddInnerLevels(file, entries, &shape);
    return shape;
}

std::vector<std::string> MakeIndexPages(const JetFile& file, uint32_t owner,
                                        const std::vector<IndexEntry>& entries,
                                        const IndexTreeShape& shape,
                                        const std::vector<uint32_t>& numbers) {
    const IndexPageLayout& layout = IndexPageLayoutOf(file);
    const size_t room = RoomOf(file);
    // Each level's page numbers, and the last entry below each of its pages.
    const size_t depth = shape.levels.size();
    std::vector<std::vector<uint32_t>> numberOf(depth);
    size_t next = 0;
    for (size_t level = depth; level-- > 0;) {
        for (size_t i = 0; i < shape.levels[level].size(); ++i)
            numberOf[level].push_back(numbers[next++]);
    }
    std::vector<std::vector<size_t>> lastEntry(depth);
    for (size_t level = 0; level < depth; ++level) {
        for (const auto& node : shape.levels[level]) {
            lastEntry[level].push_back(level == 0 ? node.last : lastEntry[level - 1][node.last]);
        }
    }

    std::vector<std::string> pages;
    for (size_t level = depth; level-- > 0;) {
        const bool leaf = level == 0;
        const auto& nodes = shape.levels[level];
        for (size_t i = 0; i < nodes.size(); ++i) {
            std::string image(file.pageSize(), '\0');
            auto* page = reinterpret_cast<uint8_t*>(&image[0]);
            page[0] = leaf ? kIndexLeafPage : kIndexInnerPage;
            page[1] = 0x01;
            Put32(page + layout.owner, owner);
            Put32(page + layout.previous, i == 0 ? 0 : numberOf[level][i - 1]);
            Put32(page + layout.next, i + 1 == nodes.size() ? 0 : numberOf[level][i + 1]);
            // The stored entries: a leaf's entries, an inner page's children
            // but its tail.
            std::vector<std::string> stored;
            const auto& node = nodes[i];
            if (leaf) {
                for (size_t e = node.first; !entries.empty() && e <= node.last; ++e)
                    stored.push_back(StoredPart(entries[e]));
            } else {
                Put32(page + layout.tail, numberOf[level - 1][node.last]);
                for (size_t c = node.first; c < node.last; ++c) {
                    std::string part = StoredPart(entries[lastEntry[level - 1][c]]);
                    const uint32_t child = numberOf[level - 1][c];
                    for (int b = 3; b >= 0; --b) part += static_cast<char>(child >> (8 * b));
                    stored.push_back(std::move(part));
                }
            }
            PageFill fill(room, LongestPrefix(file), leaf ? 0 : kChildSize);
            for (const std::string& part : stored) {
                // (The child bytes lie past every shared prefix the shape
                // counted; fill.prefix() takes no more than it did.)
                const std::string_view counted(part.data(), part.size() - (leaf ? 0 : kChildSize));
                fill.Add(counted);
            }
            const size_t prefix = fill.prefix();
            if (layout.prefixLengthSize == 1) {
                page[layout.prefixLength] = static_cast<uint8_t>(prefix);
            } else {
                Put16(page + layout.prefixLength, prefix);
            }
            page[layout.prefixLength + layout.prefixLengthSize] = leaf ? 0 : 1;
            size_t end = 0;
            for (size_t e = 0; e < stored.size(); ++e) {
                const size_t skip = e == 0 ? 0 : prefix;
                const std::string& part = stored[e];
                std::copy(part.begin() + static_cast<std::ptrdiff_t>(skip), part.end(),
                          image.begin() + static_cast<std::ptrdiff_t>(layout.entries + end));
                end += part.size() - skip;
                page[layout.entryMask + end / 8] |= static_cast<uint8_t>(1u << (end % 8));
            }
            Put16(page + layout.freeSpace, room - end);
            pages.push_back(std::move(image));
        }
    }
    return pages;
}

}  // namespace qdprojectdb::engine::jet
