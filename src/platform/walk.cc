/*
 * Splits a path below its given part into elements and keeps only their offsets. Read must come
 * first; EnterFolders then rescans the same text with the two scanners. The text is viewed, not
 * copied, so it must outlive this object's use.
 */
#include "platform/walk.h"

#include "platform/path.h"

namespace qdprojectdb::platform {

Status Beneath::Read(std::string_view text, size_t given, const PathReading& reading,
                     std::string_view operation) {
    text_ = text;
    reading_ = reading;
    firstStart_ = lastStart_ = lastEnd_ = 0;
    // Every element is held to the rules before any of them is used.
    for (size_t start = StartOfElement(given); start < text.size();) {
        const size_t end = EndOfElement(start);
        const std::string_view element = text.substr(start, end - start);
        if (element == "..") return Status::Failed(operation, text, "leads outside its folder");
        if (element != "." && NameLeavesFolder(element)) {
            return Status::Failed(operation, text, "names no file of its folder");
        }
        // An element's end is at least 1, so 0 means none yet: "a/b/" with given 0 leaves 0, 2 and
        // 3.
        if (lastEnd_ == 0) firstStart_ = start;
        lastStart_ = start;
        lastEnd_ = end;
        start = StartOfElement(end);
    }
    return Status();
}

size_t Beneath::EndOfElement(size_t start) const {
    size_t i = start;
    while (i < text_.size() && !reading_.isSeparator(text_[i])) {
        // A trail byte equal to a separator must not split the name; a lead byte ending the text
        // counts alone.
        i += reading_.isLeadByte(static_cast<unsigned char>(text_[i])) && i + 1 < text_.size() ? 2
                                                                                               : 1;
    }
    return i;
}

size_t Beneath::StartOfElement(size_t from) const {
    while (from < text_.size() && reading_.isSeparator(text_[from])) ++from;
    return from;
}

}  // namespace qdprojectdb::platform
