/*
 * Turns plain facts about files into the answers a host sees: result codes, attribute bits, FAT
 * stamps and a sorted listing. Failures go through one table indexed by Op, which supplies both
 * the wording and the code. For a listing, NamePattern::Matches leaves behind the folded name that
 * ListedNames::Add needs for its sort key. Sort has to run between the last Add and the first
 * Next, because Next reads only the offsets that Sort builds.
 */
#include "platform/env_rules.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/ascii.h"
#include "platform/env.h"
#include "platform/failure.h"
#include "platform/path.h"

namespace qdprojectdb::platform {

namespace {

// What each operation is, in the order of Op: its name in a failure's text,
// its result code, and whether it writes (a full volume is then
// DBERR_DISK_FULL, whatever the operation's own code).
struct OpFacts {
    const char* name;
    int32_t code;
    bool writes;
};
constexpr OpFacts kOpFacts[] = {
    {"open", DBERR_FILE_OPEN, false},      // kOpen
    {"create", DBERR_FILE_CREATE, false},  // kCreate
    {"read", DBERR_FILE_READ, false},      // kRead
    {"write", DBERR_WRITE, true},          // kWrite
    {"seek", DBERR_FILE_SEEK, false},      // kSeek
    {"length", DBERR_FILE_READ, false},    // kLength
    {"set length", DBERR_WRITE, true},     // kSetLength
    {"flush", DBERR_WRITE, true},          // kSync
    {"close", DBERR_FILE_CLOSE, true},     // kClose
};
// This checks the number of rows, not their order: a new Op needs its row at the same position as
// in the enum.
static_assert(sizeof kOpFacts / sizeof kOpFacts[0] == static_cast<size_t>(Op::kClose) + 1,
              "one row for each Op");

const OpFacts& FactsOf(Op op) { return kOpFacts[static_cast<size_t>(op)]; }

}  // namespace

Result ResultOf(Op op) { return FactsOf(op).code; }

const char* NameOf(Op op) { return FactsOf(op).name; }

Status FailedWith(Op op, std::string_view path, int systemError) {
    return FailedAs(op, Status::FromErrno(NameOf(op), path, systemError));
}

Status FailedAs(Op op, Status failure) {
    // Read before failure is moved from. A failure without a system error holds 0 and so gets the
    // operation's own code; ENOSPC gives DBERR_DISK_FULL for kSync but DBERR_FILE_READ for kRead.
    const bool full = FactsOf(op).writes && IsDiskFullError(failure.systemError());
    return std::move(failure).WithCode(full ? DBERR_DISK_FULL : ResultOf(op).code());
}

uint32_t AttributesOf(bool folder, bool ownerWritable, std::string_view name) {
    uint32_t attributes;
    if (folder) {
        attributes = kAttributeDirectory;
    } else {
        attributes = kAttributeArchive;
        if (!ownerWritable) attributes |= kAttributeReadOnly;
    }
    if (!name.empty() && name[0] == '.') attributes |= kAttributeHidden;
    return attributes;
}

void ToFatDateTime(const LocalTime* local, uint16_t* fatDate, uint16_t* fatTime) {
    if (local == nullptr || local->year < 1980) {
        *fatDate = (1 << 5) | 1;  // 1980-01-01
        *fatTime = 0;
        return;
    }
    if (local->year > 2107) {
        *fatDate = static_cast<uint16_t>((127 << 9) | (12 << 5) | 31);  // 2107-12-31
        *fatTime = static_cast<uint16_t>((23 << 11) | (59 << 5) | 29);  // 23:59:58
        return;
    }
    // Unclamped, 60 would give 30 two-second steps, one past the last valid value, 29. The date
    // packs years since 1980 from bit 9, the month from bit 5 and the day below: 2021-03-04 is (41
    // << 9) | (3 << 5) | 4 = 0x5264.
    int seconds = local->second > 59 ? 59 : local->second;  // a leap second joins its minute
    *fatDate =
        static_cast<uint16_t>(((local->year - 1980) << 9) | (local->month << 5) | local->day);
    *fatTime = static_cast<uint16_t>((local->hour << 11) | (local->minute << 5) | (seconds / 2));
}

void FoldName(std::string_view text, const LeadByteTable& lead, std::string* folded) {
    folded->assign(text.data(), text.size());
    for (size_t i = 0; i < folded->size(); ++i) {
        unsigned char c = static_cast<unsigned char>((*folded)[i]);
        if (lead[c]) {
            // Steps over the trail byte, which may have the value of a lower-case letter and would
            // be changed into another character. A lead byte at the very end just ends the loop.
            ++i;
        } else {
            (*folded)[i] = static_cast<char>(UpperAscii(c));
        }
    }
}

Status SplitListing(Path pattern, Path* folder, std::string_view* namePattern) {
    std::string_view folderPart;
    // folderPart is a leading piece of the text, so its size is enough to cut the folder out of
    // pattern below.
    SplitPattern(pattern.text(), &folderPart, namePattern);
    if (namePattern->find('\0') != std::string_view::npos) {
        return Status::Failed("list", pattern.text(), "holds a NUL byte");
    }
    *folder = folderPart.empty() ? Path(".") : pattern.Prefix(folderPart.size());
    return Status();
}

// The table is kept by reference and must outlive this object, since Matches folds each name with
// it.
NamePattern::NamePattern(std::string_view pattern, const LeadByteTable& lead)
    : lead_(lead), everything_(pattern == "*.*") {  // dot or not, as on Windows
    FoldName(pattern, lead, &folded_);
}

bool NamePattern::Matches(std::string_view name, std::string* folded) const {
    // Folded even when everything_ decides the match, because the caller still gets the folded
    // name.
    FoldName(name, lead_, folded);
    return everything_ || WildcardMatch(folded_, *folded);
}

bool WildcardMatch(std::string_view pattern, std::string_view text) {
    size_t p = 0, t = 0;
    size_t starP = std::string_view::npos, starT = 0;
    while (t < text.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == text[t])) {
            ++p;
            ++t;
        } else if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starT = t;
        } else if (starP != std::string_view::npos) {
            // Lets the latest star take one more byte and retries what follows it. With "A*BC" on
            // "ABBC", the star first takes nothing and C fails against the second B; the star then
            // takes the first B and "BC" matches.
            p = starP + 1;
            t = ++starT;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

namespace {

// Unsigned bytes, first byte highest, make integer order agree with strcmp on the folded names:
// "AB" gives 0x4142000000000000, below "ABC" with 0x4142430000000000.
uint64_t SortKey(std::string_view folded) {
    uint64_t key = 0;
    for (size_t i = 0; i < 8; ++i) {
        key = (key << 8) | (i < folded.size() ? static_cast<unsigned char>(folded[i]) : 0u);
    }
    return key;
}

}  // namespace

bool ListedNames::Add(std::string_view name, std::string_view folded, unsigned char kind) {
    if (names_.size() + name.size() + 2 > kMaxBytes) return false;
    names_.push_back(static_cast<char>(kind));
    // The start is taken after the kind byte, so the kind sits at start - 1: a first name "AB"
    // starts at 1, its NUL is at 3, and the next name starts at 5.
    items_.push_back({SortKey(folded), static_cast<uint32_t>(names_.size())});
    names_.append(name.data(), name.size());
    names_.push_back('\0');
    return true;
}

void ListedNames::Sort(const LeadByteTable& lead) {
    const char* base = names_.c_str();
    // Most names differ in their first eight folded bytes, so the sort
    // compares one integer per step and folds again only on a tie.
    std::string foldedA, foldedB;
    std::sort(items_.begin(), items_.end(), [&](const SortItem& a, const SortItem& b) {
        if (a.key != b.key) return a.key < b.key;
        FoldName(base + a.start, lead, &foldedA);
        FoldName(base + b.start, lead, &foldedB);
        int order = std::strcmp(foldedA.c_str(), foldedB.c_str());
        if (order != 0) return order < 0;
        return std::strcmp(base + a.start, base + b.start) < 0;  // raw bytes decide ties
    });
    // "." and ".." lead, as on Windows.
    std::stable_partition(items_.begin(), items_.end(), [base](const SortItem& item) {
        // Names beginning with '!' or '#' sort below '.', so the two entries are moved up
        // afterwards; a stable partition keeps "." before ".." and the rest sorted.
        return std::strcmp(base + item.start, ".") == 0 ||
               std::strcmp(base + item.start, "..") == 0;
    });
    starts_.reserve(items_.size());
    for (const SortItem& item : items_) starts_.push_back(item.start);
    items_ = std::vector<SortItem>();  // given back before the listing is used
    // This may move the buffer, so base is not used past here; starts_ holds offsets and stays
    // right.
    names_.shrink_to_fit();
}

// The name points into names_, so it lasts only while this object lives and is not changed.
bool ListedNames::Next(const char** name, unsigned char* kind) {
    if (next_ >= starts_.size()) return false;
    const uint32_t start = starts_[next_++];
    *name = names_.c_str() + start;
    *kind = static_cast<unsigned char>(names_[start - 1]);
    return true;
}

}  // namespace qdprojectdb::platform
