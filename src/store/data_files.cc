#include "store/data_files.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>

#include "store/bin_file.h"
#include "store/data_names.h"
#include "store/project_open.h"

namespace qdprojectdb::store {
namespace {

std::string DataFilePath(const QDDatabaseProject& project, std::string_view name) {
    return QDDatabaseBinFile::JoinPath(project.workPath, name);
}

platform::Path InProject(const QDDatabaseProject& project, const std::string& path) {
    return InProjectFolder(project, path);
}

// Reads count bytes from offset into buffer; *count becomes the bytes read.
Result ReadAt(QDDatabaseBinFile& file, int64_t offset, void* buffer, int32_t* count) {
    if (!file.Seek(offset).ok() || !file.Read(buffer, count).ok()) return DBERR_FILE_READ;
    return DBERR_NONE;
}

// The length of an opened file, whole. DBERR_FILE_READ when it cannot be had.
Result LengthOf(QDDatabaseBinFile& file, int64_t* length) {
    *length = file.GetLength();
    return *length < 0 ? DBERR_FILE_READ : DBERR_NONE;
}

// Tells a reader's caller the length of what it reads. A length that the
// 32-bit size cannot express is DBERR_BUFFER_SIZE, the size left as it was:
// a wrapped or cut number would name another item's size.
Result TellLength(int64_t length, int32_t* size) {
    if (length > std::numeric_limits<int32_t>::max()) return DBERR_BUFFER_SIZE;
    *size = static_cast<int32_t>(length);
    return DBERR_NONE;
}

// Delivers the length bytes from offset to the end of the file by the size
// protocol: without a buffer *size tells how many they are; with one it must
// hold them all.
Result DeliverFrom(QDDatabaseBinFile& file, int64_t offset, int64_t length, int32_t* size,
                   void* buffer) {
    if (buffer == nullptr) return TellLength(length, size);
    if (*size < length) return DBERR_BUFFER_SIZE;
    int32_t count = static_cast<int32_t>(length);
    Result result = ReadAt(file, offset, buffer, &count);
    if (result.ok()) *size = count;
    return result;
}

// Closes a file that was only read: its data has been delivered, so a failing
// close changes nothing for the caller.
void CloseAfterRead(QDDatabaseBinFile& file) { (void)file.Close(); }

// Closes a written file, which puts a replacement in place, and returns the
// write's result: a close that fails may have lost data (DBERR_WRITE, or
// DBERR_DISK_FULL when the volume was full). After a failed write the file is
// let go unclosed, so a replacement leaves the old file as it was.
Result FinishWrite(QDDatabaseBinFile& file, Result written) {
    if (!written.ok()) {
        file.Abandon();
        return written;
    }
    Result closed = file.Close();
    return closed.ok() ? Result(DBERR_NONE) : UnlessDiskFull(closed, DBERR_WRITE);
}

// DBERR_WRITE, or DBERR_DISK_FULL when the volume took nothing more.
Result WriteAt(QDDatabaseBinFile& file, int32_t offset, const void* buffer, int32_t count) {
    if (!file.Seek(offset).ok()) return DBERR_WRITE;
    Result written = file.Write(buffer, count);
    return written.ok() ? Result(DBERR_NONE) : UnlessDiskFull(written, DBERR_WRITE);
}

// A reader's size that no capacity check refuses.
constexpr int32_t kAnySize = std::numeric_limits<int32_t>::min();

// The checks every reader makes, in their order, and the open: the kind, the
// size (at least minimumSize), the name, then the file.
Result OpenForRead(const QDDatabaseProject& project, std::string_view kind, std::string_view name,
                   const int32_t* size, int32_t minimumSize, QDDatabaseBinFile* file,
                   platform::Env& env) {
    if (!IsDataKind(project, kind, env)) return DBERR_BAD_DATA_PATH;
    if (size == nullptr || *size < minimumSize) return DBERR_BUFFER_SIZE;
    if (Result result = CheckDataFileName(name); !result.ok()) return result;
    if (!file->OpenToRead(InProject(project, DataFilePath(project, name))).ok()) {
        return DBERR_FILE_NOT_FOUND;
    }
    return DBERR_NONE;
}

// The checks of a writer's name and buffer, made before anything else.
Result CheckWriteArguments(std::string_view name, int32_t size, const void* buffer) {
    if (Result result = CheckDataFileName(name); !result.ok()) return result;
    if (size > 0 && buffer == nullptr) return DBERR_BUFFER_SIZE;
    return DBERR_NONE;
}

// Free bytes of the project's volume beside an open file (which answers
// without a walk of the path) or else of the folder. Failure: DBERR_WRITE.
Result FreeBytesForWrite(const QDDatabaseProject& project, QDDatabaseBinFile& file,
                         uint64_t* freeBytes, platform::Env& env) {
    const platform::Path folder = InProject(project, project.workPath);
    if (file.IsOpen()) return file.GetFreeBytesBeside(folder, freeBytes);
    return GetDriveFreeBytes(folder, freeBytes, env);
}

// Opens the replacement of the data file name, to be newLength bytes long
// (negative: a size that no volume holds), and learns the free space: of the
// open replacement, which answers without a walk of the path, or else of the
// folder. The old file stays until the new one is renamed over it, so the
// whole new file must fit beside it: DBERR_DISK_FULL when it does not,
// before anything is written (the replacement dropped unused). A file that
// cannot be had reports the free space first: DBERR_WRITE when it cannot be
// asked, DBERR_DISK_FULL, else DBERR_FILE_CREATE once a missing folder was
// made and the open still fails.
Result OpenReplacement(const QDDatabaseProject& project, std::string_view name, int64_t newLength,
                       QDDatabaseBinFile* file, platform::Env& env) {
    const std::string path = DataFilePath(project, name);
    const bool opened = file->Replace(InProject(project, path), false).ok();
    uint64_t freeBytes = 0;
    if (!FreeBytesForWrite(project, *file, &freeBytes, env).ok()) return DBERR_WRITE;
    if (newLength < 0 || static_cast<uint64_t>(newLength) > freeBytes) {
        return DiskFull(project.workPath);
    }
    if (!opened && !file->Replace(InProject(project, path)).ok()) return DBERR_FILE_CREATE;
    return DBERR_NONE;
}

}  // namespace

void MakeDefaultHeader(uint8_t (&header)[kHeaderSize]) {
    std::memset(header, 0, sizeof header);
    std::memset(header + kCommentOffset, ' ', kCommentSize);
}

Result ReadHeader(QDDatabaseProject& project, std::string_view kind, std::string_view name,
                  int32_t* size, STFILEHEADER* header, platform::Env& env) {
    QDDatabaseBinFile file(env);
    // With a buffer, the header must fit it; without, only the size is told.
    const int32_t minimumSize = header != nullptr ? kHeaderSize : kAnySize;
    if (Result result = OpenForRead(project, kind, name, size, minimumSize, &file, env);
        !result.ok()) {
        return result;
    }
    if (header == nullptr) {
        *size = kHeaderSize;
        CloseAfterRead(file);
        return DBERR_NONE;
    }
    int64_t length = 0;
    Result result = LengthOf(file, &length);
    if (result.ok() && length < kHeaderSize) result = DBERR_FILE_TOO_SHORT;
    int32_t count = kHeaderSize;
    if (result.ok()) result = ReadAt(file, 0, header, &count);
    if (result.ok()) *size = count;
    CloseAfterRead(file);
    return result;
}

Result ReadBody(QDDatabaseProject& project, std::string_view kind, std::string_view name,
                int32_t* size, void* buffer, platform::Env& env) {
    QDDatabaseBinFile file(env);
    if (Result result = OpenForRead(project, kind, name, size, kAnySize, &file, env);
        !result.ok()) {
        return result;
    }
    int64_t fileLength = 0;
    Result result = LengthOf(file, &fileLength);
    if (result.ok() && fileLength < kHeaderSize) {
        if (buffer == nullptr) *size = 0;
        result = DBERR_FILE_TOO_SHORT;
    } else if (result.ok()) {
        result = DeliverFrom(file, kHeaderSize, fileLength - kHeaderSize, size, buffer);
    }
    CloseAfterRead(file);
    return result;
}

Result ReadAll(QDDatabaseProject& project, std::string_view kind, std::string_view name,
               int32_t* size, void* buffer, platform::Env& env) {
    QDDatabaseBinFile file(env);
    if (Result result = OpenForRead(project, kind, name, size, kAnySize, &file, env);
        !result.ok()) {
        return result;
    }
    int64_t length = 0;
    Result result = LengthOf(file, &length);
    if (result.ok()) result = DeliverFrom(file, 0, length, size, buffer);
    CloseAfterRead(file);
    return result;
}

Result ReadPartAt(QDDatabaseProject& project, DataPart part, std::string_view kind,
                  std::string_view name, uint64_t offset, void* buffer, int32_t* size,
                  uint64_t* partSize, platform::Env& env) {
    // Without a buffer the size is not looked at, and may be missing.
    const int32_t noSize = 0;
    const int32_t* capacity = buffer != nullptr ? size : &noSize;
    QDDatabaseBinFile file(env);
    if (Result result = OpenForRead(project, kind, name, capacity, 0, &file, env); !result.ok()) {
        return result;
    }
    int64_t fileLength = 0;
    Result result = LengthOf(file, &fileLength);
    if (result.ok() && part != DataPart::kAll && fileLength < kHeaderSize) {
        result = DBERR_FILE_TOO_SHORT;
    }
    if (result.ok()) {
        const int64_t start = part == DataPart::kBody ? kHeaderSize : 0;
        const auto length =
            static_cast<uint64_t>(part == DataPart::kHeader ? kHeaderSize : fileLength - start);
        if (partSize != nullptr) *partSize = length;
        if (buffer != nullptr) {
            const uint64_t left = offset < length ? length - offset : 0;
            int32_t count = static_cast<int32_t>(std::min<uint64_t>(left, *capacity));
            // offset < length here, so start + offset stays within the file.
            if (count > 0) {
                result = ReadAt(file, start + static_cast<int64_t>(offset), buffer, &count);
            }
            if (result.ok()) *size = count;
        }
    }
    CloseAfterRead(file);
    return result;
}

Result WriteHeader(QDDatabaseProject& project, std::string_view kind, std::string_view name,
                   int32_t size, const STFILEHEADER* header, platform::Env& env) {
    if (!IsDataKind(project, kind, env)) return DBERR_BAD_DATA_PATH;
    if (size < kHeaderSize || header == nullptr) return DBERR_BUFFER_SIZE;
    if (Result result = CheckWriteArguments(name, size, header); !result.ok()) return result;

    const std::string path = DataFilePath(project, name);
    QDDatabaseBinFile file(env);
    uint64_t freeBytes = 0;
    // The header of an existing file is written in place; a new file is made
    // whole, header and all, as every replacement is.
    const bool existing = file.Open(InProject(project, path)).ok();
    if (!FreeBytesForWrite(project, file, &freeBytes, env).ok()) return DBERR_WRITE;
    if (!existing) {
        if (freeBytes < static_cast<uint64_t>(kHeaderSize)) return DiskFull(project.workPath);
        if (!file.Replace(InProject(project, path)).ok()) return DBERR_FILE_CREATE;
        // A file that is there after all (held by another writer at the open)
        // keeps its body: a header alone never replaces it.
        if (file.GetLength() != 0) return DBERR_FILE_CREATE;
    }
    // Only the 64 header bytes are written, whatever the size says. Written
    // in place, they are flushed here; a replacement flushes itself.
    Result result = WriteAt(file, 0, header, kHeaderSize);
    if (result.ok() && existing) result = file.Flush();
    return FinishWrite(file, result);
}

Result WriteBody(QDDatabaseProject& project, std::string_view kind, std::string_view name,
                 int32_t size, const void* buffer, platform::Env& env) {
    if (!IsWritableDataKind(project, kind, env)) return DBERR_BAD_DATA_PATH;
    if (Result result = CheckWriteArguments(name, size, buffer); !result.ok()) return result;

    // The new file replaces the old one whole; the old one, held until then,
    // lends it its header.
    QDDatabaseBinFile file(env);
    const int64_t newLength = size < 0 ? -1 : static_cast<int64_t>(size) + kHeaderSize;
    if (Result result = OpenReplacement(project, name, newLength, &file, env); !result.ok()) {
        return result;
    }
    const int64_t oldLength = std::max<int64_t>(file.GetLength(), 0);

    uint8_t header[kHeaderSize];
    if (oldLength < kHeaderSize) {
        MakeDefaultHeader(header);  // a new file, or one too short to have a header
    } else {
        // An old header that cannot be read fails the write: a default one
        // in its place would lose it.
        int32_t count = kHeaderSize;
        Result read = ReadAt(file, 0, header, &count);
        if (read.ok() && count < kHeaderSize) read = DBERR_FILE_READ;
        if (!read.ok()) return FinishWrite(file, read);
    }
    Result result = WriteAt(file, 0, header, kHeaderSize);
    if (result.ok()) result = WriteAt(file, kHeaderSize, buffer, size);
    return FinishWrite(file, result);
}

Result WriteAll(QDDatabaseProject& project, std::string_view kind, std::string_view name,
                int32_t size, const void* buffer, platform::Env& env) {
    if (!IsWritableDataKind(project, kind, env)) return DBERR_BAD_DATA_PATH;
    if (Result result = CheckWriteArguments(name, size, buffer); !result.ok()) return result;
    QDDatabaseBinFile file(env);
    if (Result result = OpenReplacement(project, name, size, &file, env); !result.ok()) {
        return result;
    }
    Result result = WriteAt(file, 0, buffer, size);
    return FinishWrite(file, result);
}

}  // namespace qdprojectdb::store
