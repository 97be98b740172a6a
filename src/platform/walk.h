// The walk below the folder a host named, the same on every system. The
// part of a path below its given folder is read an element at a time at the
// system's separators. Before anything is opened, every element is held to
// the rules: "." stays where it is, ".." would lead outside the folder, and a
// name that the system reads as another (NameLeavesFolder) names no file of
// it. Each folder on the way is then entered by the system's own step, which
// never follows a link; the last element is left to the caller, to be opened
// or asked about without following it.
#ifndef QDPROJECTDB_PLATFORM_WALK_H_
#define QDPROJECTDB_PLATFORM_WALK_H_

#include <cstddef>
#include <string_view>

#include "platform/failure.h"

namespace qdprojectdb::platform {

// How a system reads a path: which bytes separate its elements, and which
// lead bytes take the byte after them along (a '\' there is no separator).
struct PathReading {
    bool (*isSeparator)(char c);
    bool (*isLeadByte)(unsigned char byte);
};

class Beneath {
public:
    // Reads text below its first given bytes by reading; a failure for
    // operation when an element breaks a rule.
    Status Read(std::string_view text, size_t given, const PathReading& reading,
                std::string_view operation);

    // Whether any element lies below the given part: not to be followed.
    bool any() const { return lastEnd_ > 0; }
    // Whether the path ends in a separator below its given part: it names a
    // folder, never a file.
    bool namesFolder() const { return any() && lastEnd_ < text_.size(); }
    // Where the first and the last element begin, and where the last ends.
    size_t firstStart() const { return firstStart_; }
    size_t lastStart() const { return lastStart_; }
    size_t lastEnd() const { return lastEnd_; }

    // Enters each folder on the way to the last element, in order, with the
    // system's step: enter(start, end), the bounds of the folder's element in
    // the text, false when it cannot be entered. False at the first of those.
    template <typename Enter>
    bool EnterFolders(Enter enter) const {
        for (size_t start = firstStart_; start < lastStart_;) {
            const size_t end = EndOfElement(start);
            if (!enter(start, end)) return false;
            start = StartOfElement(end);
        }
        return true;
    }

private:
    size_t EndOfElement(size_t start) const;
    size_t StartOfElement(size_t from) const;  // the next one at or after from

    std::string_view text_;
    PathReading reading_{};
    size_t firstStart_ = 0;
    size_t lastStart_ = 0;
    size_t lastEnd_ = 0;  // 0: no element below the given part
};

}  // namespace qdprojectdb::platform

#endif  // QDPROJECTDB_PLATFORM_WALK_H_
