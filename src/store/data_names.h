// The names of the data path: how they compare, which kinds a handle knows,
// and the file names that data items may have. Where each kind lives is
// store/layout.h's.
#ifndef QDPROJECTDB_STORE_DATA_NAMES_H_
#define QDPROJECTDB_STORE_DATA_NAMES_H_

#include <cstddef>
#include <string_view>

#include "qdprojectdb/qdprojectdb.hpp"

#include "platform/ascii.h"
#include "platform/env.h"
#include "platform/result.h"

namespace qdprojectdb::store {

// Tells whether two names are equal without regard to case exactly as
// text::TextCompareNoCase decides, asking for the code page once for all the
// comparisons of one call; env loads the code-page library when it is needed.
// Outside code page 54936 a double-byte character
// never equals a single byte, so names of different lengths differ, and two
// ASCII names are equal when their letters fold alike; only the rest takes
// the general comparison.
class NameCompare {
public:
    explicit NameCompare(platform::Env& env);
    bool Same(std::string_view a, std::string_view b) const {
        if (general_) return SameGenerally(a, b);
        if (a.size() != b.size()) return false;
        // Up to the first byte above 0x7F every byte is a character of its
        // own in both names, so a difference there decides.
        for (size_t i = 0; i < a.size(); ++i) {
            auto ca = static_cast<unsigned char>(a[i]);
            auto cb = static_cast<unsigned char>(b[i]);
            if (((ca | cb) & 0x80) != 0) return SameGenerally(a, b);
            if (platform::UpperAscii(ca) != platform::UpperAscii(cb)) return false;
        }
        return true;
    }

private:
    bool SameGenerally(std::string_view a, std::string_view b) const;

    platform::Env* env_;  // not owned
    bool general_;  // code page 54936: the code-page library decides each comparison
};

// Data file names are 8.3 names: at most 12 bytes.
constexpr size_t kMaxDataFileName = 12;

// Whether kind is one of the handle's 13 kind names.
bool IsDataKind(const QDDatabaseProject& project, std::string_view kind, platform::Env& env);
// Whether kind is one of the 12 kinds that take whole files and bodies (every
// kind but "Project").
bool IsWritableDataKind(const QDDatabaseProject& project, std::string_view kind,
                        platform::Env& env);

// Checks a data file name before any disk access: DBERR_NAME_TOO_LONG above
// 12 bytes; DBERR_BAD_FILE_NAME when it holds a separator or is "." or "..",
// so that no data path reaches outside its kind's folder.
Result CheckDataFileName(std::string_view name);

// The separator and dot test of CheckDataFileName alone, for names whose
// length the operation does not limit: DBERR_BAD_FILE_NAME or 0.
Result CheckNameStaysInFolder(std::string_view name);

}  // namespace qdprojectdb::store

#endif  // QDPROJECTDB_STORE_DATA_NAMES_H_
