#include "store/listing.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <utility>

#include "store/bin_file.h"
#include "store/data_files.h"
#include "store/layout.h"
#include "store/project_open.h"

namespace qdprojectdb::store {
namespace {

// Whether a listing shows a name of its folder. needsDot: names without a
// dot are passed over too. A name that does not fit the record's 13 bytes was
// not written through the library; leaving it out beats listing half a name.
bool IsListed(std::string_view name, bool needsDot) {
    if (name.empty() || name[0] == '.') return false;
    if (needsDot && name.find('.') == std::string_view::npos) return false;
    return name.size() <= kMaxDataFileName;
}

// The comment of a data file from its first bytes (blank where they give
// none).
void CommentFromHead(const char* head, size_t headBytes, char* comment) {
    std::memset(comment, ' ', kCommentSize);
    comment[kCommentSize] = '\0';
    if (headBytes > kCommentOffset) {
        std::memcpy(comment, head + kCommentOffset,
                    std::min<size_t>(headBytes - kCommentOffset, kCommentSize));
    }
}

// Walks the folders of a listing, writing records while there is room.
class ListingWriter {
public:
    // With sizes, the size of each record's file goes beside it, whole.
    ListingWriter(const QDDatabaseProject& project, char* buffer, uint64_t* sizes, int32_t capacity,
                  platform::Env& env)
        : project_(project),
          buffer_(buffer),
          sizes_(sizes),
          capacity_(capacity),
          env_(env),
          names_(env) {}

    void List(const ListedFolder& folder, bool needsDot) {
        const std::string pattern = QDDatabaseBinFile::JoinPath(
            BelowProject(project_.workPath, folder.folder), folder.pattern);
        const std::function<bool(std::string_view)> wanted = [needsDot](std::string_view name) {
            return IsListed(name, needsDot);
        };
        if (buffer_ == nullptr) {  // counting needs neither order nor records
            size_t listed = 0;
            if (env_.CountFolder(Below(pattern), wanted, &listed)) {
                count_ += static_cast<int32_t>(listed);
            }
            return;
        }
        std::unique_ptr<platform::FolderListing> listing;
        if (!env_.ListFolder(Below(pattern), &listing)) return;
        // The comment of each file is read as ReadFileComment reads it: from
        // the file held exclusively, blank when it cannot be opened. The
        // listing opens the files itself and describes each from its open.
        platform::FolderEntry entry;
        char head[kCommentOffset + kCommentSize];
        size_t headBytes = 0;
        while (!Full() && listing->NextWithHead(wanted, sizeof head, &entry, head, &headBytes)) {
            Write(entry, head, headBytes);
            ++count_;
        }
    }

    int32_t count() const { return count_; }

private:
    // A path below the project folder: nothing below it is followed.
    platform::Path Below(const std::string& path) const { return InProjectFolder(project_, path); }

    bool Full() const { return buffer_ != nullptr && count_ >= capacity_; }

    void Write(const platform::FolderEntry& entry, const char* head, size_t headBytes) {
        STFILEINFO record;
        FillRecord(entry, FileTypeOf(entry.name, names_), static_cast<uint8_t>(entry.attributes),
                   &record);
        CommentFromHead(head, headBytes, record.comment);
        std::memcpy(buffer_ + static_cast<size_t>(count_) * kListingRecordSize, &record,
                    sizeof record);
        if (sizes_ != nullptr) sizes_[count_] = entry.size;
    }

    const QDDatabaseProject& project_;
    char* buffer_;
    uint64_t* sizes_;
    int32_t capacity_;  // records that fit the caller's buffer
    platform::Env& env_;
    int32_t count_ = 0;
    const NameCompare names_;  // for the extension of every record
};

}  // namespace

static_assert(sizeof(STFILEINFO) == kListingRecordSize);

namespace {

// Lists kind into the writer: the three resource folders for "Project".
void ListKind(std::string_view kind, ListingWriter* writer, platform::Env& env) {
    const NameCompare names(env);
    if (names.Same(kind, kProjectKind)) {
        for (const ListedFolder& folder : kProjectListing) writer->List(folder, true);
    } else {
        writer->List({"", KindPattern(kind, names)}, false);
    }
}

}  // namespace

Result ReadList(QDDatabaseProject& project, std::string_view kind, int32_t* size, char* buffer,
                platform::Env& env) {
    if (size == nullptr) return DBERR_BUFFER_SIZE;
    const int32_t capacity = (buffer != nullptr && *size > 0) ? *size / kListingRecordSize : 0;
    ListingWriter writer(project, buffer, nullptr, capacity, env);
    ListKind(kind, &writer, env);
    *size = writer.count() * kListingRecordSize;
    return DBERR_NONE;
}

Result ListWithSizes(QDDatabaseProject& project, std::string_view kind, STFILEINFO* records,
                     uint64_t* sizes, int32_t* count, platform::Env& env) {
    if (count == nullptr || *count < 0) return DBERR_BUFFER_SIZE;
    ListingWriter writer(project, reinterpret_cast<char*>(records),
                         records != nullptr ? sizes : nullptr, records != nullptr ? *count : 0,
                         env);
    ListKind(kind, &writer, env);
    *count = writer.count();
    return DBERR_NONE;
}

Result ReadCount(QDDatabaseProject& project, std::string_view kind, int32_t* size, int32_t* count,
                 platform::Env& env) {
    if (size == nullptr || *size < 4 || count == nullptr) return DBERR_BUFFER_SIZE;
    *size = 4;
    int32_t listed = 0;
    (void)ReadList(project, kind, &listed, nullptr, env);  // cannot fail: listed is given
    *count = listed / kListingRecordSize;
    return DBERR_NONE;
}

void ReadFileComment(const QDDatabaseProject& project, std::string_view name, char* comment,
                     platform::Env& env) {
    char head[kCommentOffset + kCommentSize];
    int32_t headBytes = 0;
    QDDatabaseBinFile file(env);
    const std::string path = QDDatabaseBinFile::JoinPath(project.workPath, name);
    if (file.OpenToRead(InProjectFolder(project, path)).ok()) {  // blank if not
        headBytes = sizeof head;
        if (!file.Read(head, &headBytes).ok()) headBytes = 0;
        (void)file.Close();  // read only
    }
    CommentFromHead(head, static_cast<size_t>(headBytes), comment);
}

void FillRecord(const platform::FolderEntry& entry, uint16_t fileType, uint8_t subType,
                STFILEINFO* record) {
    std::memset(record, 0, sizeof *record);
    record->fileType = fileType;
    entry.name.copy(record->fileName, sizeof record->fileName - 1);
    record->subType = subType;
    record->fileTime = entry.fatTime;
    record->fileDate = entry.fatDate;
    // A size the field cannot hold is the largest it can: never a wrapped
    // or a zero size, which would pass for the size of another file.
    record->fileSize =
        static_cast<int32_t>(std::min<uint64_t>(entry.size, std::numeric_limits<int32_t>::max()));
}

}  // namespace qdprojectdb::store
