#include "platform/replacement_file.h"

#include <cerrno>
#include <cstdint>
#include <utility>

#include "platform/env_rules.h"

namespace qdprojectdb::platform {

Status ReplacementFile::Read(void* buffer, size_t n, size_t* bytesRead) {
    if (!content_) return FailedWith(Op::kRead, "", EBADF);
    size_t got = 0;
    if (Status read = content_->ReadOldAt(position_, buffer, n, &got); !read.ok()) return read;
    position_ += got;
    *bytesRead = got;
    return Status();
}

Status ReplacementFile::Write(const void* buffer, size_t n) {
    if (!content_) return FailedWith(Op::kWrite, "", EBADF);
    if (Status wrote = content_->WriteAt(position_, buffer, n); !wrote.ok()) {
        spoiled_ = true;
        return wrote;
    }
    position_ += n;
    return Status();
}

Status ReplacementFile::Seek(int64_t offset) {
    if (!content_) return FailedWith(Op::kSeek, "", EBADF);
    if (offset < 0) return FailedWith(Op::kSeek, content_->path(), EINVAL);
    position_ = static_cast<uint64_t>(offset);
    return Status();
}

Status ReplacementFile::GetLength(uint64_t* length) {
    if (!content_) return FailedWith(Op::kLength, "", EBADF);
    *length = content_->OldLength();
    return Status();
}

Status ReplacementFile::SetLength(uint64_t length) {
    if (!content_) return FailedWith(Op::kSetLength, "", EBADF);
    Status set = length > static_cast<uint64_t>(INT64_MAX)
                     ? FailedWith(Op::kSetLength, content_->path(), EFBIG)
                     : content_->SetLength(length);
    if (!set.ok()) spoiled_ = true;
    return set;
}

Status ReplacementFile::Sync() {
    if (!content_) return FailedWith(Op::kSync, "", EBADF);
    return content_->Sync();
}

Status ReplacementFile::Close() {
    if (!content_) return Status();
    std::unique_ptr<NewContent> content = std::move(content_);
    // A spoiled replacement's cause was noted when its write failed.
    if (spoiled_) return DBERR_FILE_CLOSE;
    return FailedAs(Op::kClose, content->Commit(NameOf(Op::kClose)));
}

bool ReplacementFile::GetVolumeFreeBytes(uint64_t* freeBytes) const {
    if (!content_) {
        errno = EBADF;
        return false;
    }
    return content_->GetVolumeFreeBytes(freeBytes);
}

}  // namespace qdprojectdb::platform
