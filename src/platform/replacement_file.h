// The File of OpenMode::kReplace, the same on every system: Read and
// GetLength see the old file, Write, SetLength and Sync work on the new
// content at the file's own position, a failed Write or SetLength spoils the
// replacement, and Close puts an unspoiled one in place. Each system's
// replacement of a file (the old file held, the new content in a temporary
// file beside it) gives it the calls of NewContent.
#ifndef QDPROJECTDB_PLATFORM_REPLACEMENT_FILE_H_
#define QDPROJECTDB_PLATFORM_REPLACEMENT_FILE_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/env.h"
#include "platform/failure.h"

namespace qdprojectdb::platform {

// A file that knows its volume, for Env::GetFreeBytesBeside.
class VolumeFile : public File {
public:
    // Free bytes of the volume the file lies on; errno when not.
    virtual bool GetVolumeFreeBytes(uint64_t* freeBytes) const = 0;
};

// One system's replacement of a file, as ReplacementFile uses it. Each call
// that fails returns its result code and its cause (failure.h).
class NewContent {
public:
    virtual ~NewContent() = default;
    // The file's native path, for the causes of failures.
    virtual const std::string& path() const = 0;
    // The old file's length; 0 when there is none.
    virtual uint64_t OldLength() const = 0;
    // Reads up to n bytes of the old file at offset (nothing when there is
    // none); *got is less than n only at its end.
    virtual Status ReadOldAt(uint64_t offset, void* out, size_t n, size_t* got) = 0;
    // Writes all n bytes of the new content at offset.
    virtual Status WriteAt(uint64_t offset, const void* data, size_t n) = 0;
    virtual Status SetLength(uint64_t length) = 0;
    virtual Status Sync() = 0;
    // Free bytes of the volume of the new content; errno when not.
    virtual bool GetVolumeFreeBytes(uint64_t* freeBytes) const = 0;
    // Puts the new content in place of the old file (see OpenMode::kReplace).
    virtual Status Commit(std::string_view operation) = 0;
};

class ReplacementFile final : public VolumeFile {
public:
    explicit ReplacementFile(std::unique_ptr<NewContent> content) : content_(std::move(content)) {}

    Status Read(void* buffer, size_t n, size_t* bytesRead) override;
    Status Write(const void* buffer, size_t n) override;
    Status Seek(int64_t offset) override;
    Status GetLength(uint64_t* length) override;
    Status SetLength(uint64_t length) override;
    Status Sync() override;
    Status Close() override;
    bool GetVolumeFreeBytes(uint64_t* freeBytes) const override;

private:
    std::unique_ptr<NewContent> content_;  // null once closed
    uint64_t position_ = 0;
    bool spoiled_ = false;
};

}  // namespace qdprojectdb::platform

#endif  // QDPROJECTDB_PLATFORM_REPLACEMENT_FILE_H_
