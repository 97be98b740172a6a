// The File of a data file open in place, the same on every system over one
// system's handle. The position lives in the object and every transfer names
// its offset, so a seek costs no system call. The length is the one the open
// saw once the file was held, until this file writes or sets it: no one who
// honours the hold changes a file while it is held. A file opened shared
// (Env::OpenShared), which others may change meanwhile, asks for its length
// every time.
//
// Handle is one system's open file, made from its Native handle (or from
// none), owning it as a scoped handle does (get, Reset, Release) and closing
// it quietly when destroyed, with these calls, each returning a failure
// (failure.h) with its code and its cause on path:
//   bool open() const;
//   Status ReadAt(uint64_t offset, void* out, size_t n, size_t* got,
//                 std::string_view path);  // *got < n only at the end
//   Status WriteAt(uint64_t offset, const void* data, size_t n, std::string_view path);
//   Status AskLength(uint64_t* length, std::string_view path);
//   Status SetLength(uint64_t length, std::string_view path);
//   Status Sync(std::string_view path);
//   Status Close(std::string_view path);  // open() is false afterwards, failed or not
//   bool GetVolumeFreeBytes(uint64_t* freeBytes) const;  // errno when not
#ifndef QDPROJECTDB_PLATFORM_POSITIONED_FILE_H_
#define QDPROJECTDB_PLATFORM_POSITIONED_FILE_H_

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/env_rules.h"
#include "platform/replacement_file.h"

namespace qdprojectdb::platform {

template <typename Handle>
class PositionedFile final : public VolumeFile {
public:
    PositionedFile(typename Handle::Native native, uint64_t length, std::string_view path)
        : handle_(native), length_(length), path_(path) {}
    // A file shared with other writers: no length is kept.
    PositionedFile(typename Handle::Native native, std::string_view path)
        : handle_(native), length_(0), lengthKnown_(false), shared_(true), path_(path) {}

    Status Read(void* buffer, size_t n, size_t* bytesRead) override {
        size_t got = 0;
        if (Status read = ReadAt(position_, buffer, n, &got); !read.ok()) return read;
        position_ += got;
        *bytesRead = got;
        return Status();
    }

    Status Write(const void* buffer, size_t n) override {
        if (!handle_.open()) return FailedWith(Op::kWrite, path_, EBADF);
        if (Status wrote = handle_.WriteAt(position_, buffer, n, path_); !wrote.ok()) {
            lengthKnown_ = false;  // part of it may have landed
            return wrote;
        }
        position_ += n;
        length_ = std::max(length_, position_);  // a whole write ends where it says
        return Status();
    }

    Status Seek(int64_t offset) override {
        if (!handle_.open()) return FailedWith(Op::kSeek, path_, EBADF);
        if (offset < 0) return FailedWith(Op::kSeek, path_, EINVAL);
        position_ = static_cast<uint64_t>(offset);
        return Status();
    }

    Status GetLength(uint64_t* length) override {
        if (!handle_.open()) return FailedWith(Op::kLength, path_, EBADF);
        if (!lengthKnown_) {
            if (Status asked = handle_.AskLength(&length_, path_); !asked.ok()) return asked;
            lengthKnown_ = !shared_;
        }
        *length = length_;
        return Status();
    }

    Status SetLength(uint64_t length) override {
        if (!handle_.open()) return FailedWith(Op::kSetLength, path_, EBADF);
        if (length > static_cast<uint64_t>(INT64_MAX)) {
            return FailedWith(Op::kSetLength, path_, EFBIG);
        }
        // A file already that long is left alone: the file system would
        // journal the change even though nothing changes.
        if (lengthKnown_ && length == length_) return Status();
        lengthKnown_ = false;
        if (Status set = handle_.SetLength(length, path_); !set.ok()) return set;
        length_ = length;
        lengthKnown_ = !shared_;
        return Status();
    }

    // A transfer at its own offset alone, so readers on several threads can
    // share the file.
    Status ReadAt(uint64_t offset, void* buffer, size_t n, size_t* bytesRead) override {
        if (!handle_.open()) return FailedWith(Op::kRead, path_, EBADF);
        if (offset > static_cast<uint64_t>(INT64_MAX)) return FailedWith(Op::kSeek, path_, EINVAL);
        size_t got = 0;
        if (Status read = handle_.ReadAt(offset, buffer, n, &got, path_); !read.ok()) return read;
        *bytesRead = got;
        return Status();
    }

    bool GetVolumeFreeBytes(uint64_t* freeBytes) const override {
        return handle_.GetVolumeFreeBytes(freeBytes);
    }

    Status Sync() override {
        if (!handle_.open()) return FailedWith(Op::kSync, path_, EBADF);
        return handle_.Sync(path_);
    }

    Status Close() override {
        if (!handle_.open()) return Status();
        return handle_.Close(path_);
    }

private:
    Handle handle_;
    uint64_t position_ = 0;
    uint64_t length_;
    bool lengthKnown_ = true;
    bool shared_ = false;
    std::string path_;  // native, for the causes of failures
};

}  // namespace qdprojectdb::platform

#endif  // QDPROJECTDB_PLATFORM_POSITIONED_FILE_H_
