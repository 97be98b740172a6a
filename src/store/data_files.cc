#include "store/data_files.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>

#include "store/bin_file.h"
#include "store/data_names.h"

namespace qdprojectdb::store {
namespace {

std::string DataFilePath(const QDDatabaseProject& project, std::string_view name) {
    return QDDatabaseBinFile::JoinPath(project.workPath, name);
}

// Reads count bytes from offset into buffer; *count becomes the bytes read.
Result ReadAt(QDDatabaseBinFile& file, int32_t offset, void* buffer, int32_t* count) {
    if (!file.Seek(offset).ok() || !file.Read(buffer, count).ok()) return DBERR_FILE_READ;
    return DBERR_NONE;
}

// Closes a file that was only read: its data has been delivered, so a failing
// close changes nothing for the caller.
void CloseAfterRead(QDDatabaseBinFile& file) { (void)file.Close(); }

// Closes a written file; a close that fails may have lost data.
Result CloseAfterWrite(QDDatabaseBinFile& file) {
    return file.Close().ok() ? DBERR_NONE : DBERR_WRITE;
}

Result WriteAt(QDDatabaseBinFile& file, int32_t offset, const void* buffer, int32_t count) {
    if (!file.Seek(offset).ok() || !file.Write(buffer, count).ok()) return DBERR_WRITE;
    return DBERR_NONE;
}

// Free bytes as a signed count that sums with file lengths without overflow.
int64_t FreeForSums(uint64_t freeBytes) {
    return static_cast<int64_t>(
        std::min<uint64_t>(freeBytes, std::numeric_limits<int64_t>::max() / 2));
}

// A reader's size that no capacity check refuses.
constexpr int32_t kAnySize = std::numeric_limits<int32_t>::min();

// The checks every reader makes, in their order, and the open: the kind, the
// size (at least minimumSize), the name, then the file.
Result OpenForRead(const QDDatabaseProject& project, std::string_view kind, std::string_view name,
                   const int32_t* size, int32_t minimumSize, QDDatabaseBinFile* file) {
    if (!IsDataKind(project, kind)) return DBERR_BAD_DATA_PATH;
    if (size == nullptr || *size < minimumSize) return DBERR_BUFFER_SIZE;
    if (Result result = CheckDataFileName(name); !result.ok()) return result;
    if (!file->Open(DataFilePath(project, name)).ok()) return DBERR_FILE_NOT_FOUND;
    return DBERR_NONE;
}

// The checks of a writer's name and buffer, made before anything else.
Result CheckWriteArguments(std::string_view name, int32_t size, const void* buffer) {
    if (Result result = CheckDataFileName(name); !result.ok()) return result;
    if (size > 0 && buffer == nullptr) return DBERR_BUFFER_SIZE;
    return DBERR_NONE;
}

// Opens the existing file of a write, if there is one, and asks for the free
// space: of the open file, which answers without a walk of the path, or else
// of the folder. Opening an existing file changes nothing, so the results
// come out as if the free space had been asked first. Failure of the query:
// DBERR_WRITE.
Result OpenForWrite(const QDDatabaseProject& project, const std::string& path,
                    QDDatabaseBinFile* file, uint64_t* freeBytes, platform::Env& env) {
    if (file->Open(path).ok()) return file->GetFreeBytesBeside(project.workPath, freeBytes);
    return GetDriveFreeBytes(project.workPath, freeBytes, env);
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
    if (Result result = OpenForRead(project, kind, name, size, minimumSize, &file); !result.ok()) {
        return result;
    }
    if (header == nullptr) {
        *size = kHeaderSize;
        CloseAfterRead(file);
        return DBERR_NONE;
    }
    if (file.GetLength() < kHeaderSize) {
        CloseAfterRead(file);
        return DBERR_FILE_TOO_SHORT;
    }
    int32_t count = kHeaderSize;
    Result result = ReadAt(file, 0, header, &count);
    if (result.ok()) *size = count;
    CloseAfterRead(file);
    return result;
}

Result ReadBody(QDDatabaseProject& project, std::string_view kind, std::string_view name,
                int32_t* size, void* buffer, platform::Env& env) {
    QDDatabaseBinFile file(env);
    if (Result result = OpenForRead(project, kind, name, size, kAnySize, &file); !result.ok()) {
        return result;
    }
    const int64_t bodyLength = static_cast<int64_t>(file.GetLength()) - kHeaderSize;
    Result result = DBERR_NONE;
    if (buffer == nullptr) {
        *size = bodyLength < 0 ? 0 : static_cast<int32_t>(bodyLength);
        if (bodyLength < 0) result = DBERR_FILE_TOO_SHORT;
    } else if (bodyLength < 0) {
        result = DBERR_FILE_TOO_SHORT;
    } else if (*size < bodyLength) {
        result = DBERR_BUFFER_SIZE;
    } else {
        int32_t count = static_cast<int32_t>(bodyLength);
        result = ReadAt(file, kHeaderSize, buffer, &count);
        if (result.ok()) *size = count;
    }
    CloseAfterRead(file);
    return result;
}

Result ReadAll(QDDatabaseProject& project, std::string_view kind, std::string_view name,
               int32_t* size, void* buffer, platform::Env& env) {
    QDDatabaseBinFile file(env);
    if (Result result = OpenForRead(project, kind, name, size, kAnySize, &file); !result.ok()) {
        return result;
    }
    // A failed length query gives a negative length: nothing is read then.
    const int32_t length = std::max<int32_t>(file.GetLength(), 0);
    Result result = DBERR_NONE;
    if (buffer == nullptr) {
        *size = length;
    } else if (*size < length) {
        result = DBERR_BUFFER_SIZE;
    } else {
        int32_t count = length;
        result = ReadAt(file, 0, buffer, &count);
        if (result.ok()) *size = count;
    }
    CloseAfterRead(file);
    return result;
}

Result WriteHeader(QDDatabaseProject& project, std::string_view kind, std::string_view name,
                   int32_t size, const STFILEHEADER* header, platform::Env& env) {
    if (!IsDataKind(project, kind)) return DBERR_BAD_DATA_PATH;
    if (size < kHeaderSize || header == nullptr) return DBERR_BUFFER_SIZE;
    if (Result result = CheckWriteArguments(name, size, header); !result.ok()) return result;

    const std::string path = DataFilePath(project, name);
    QDDatabaseBinFile file(env);
    uint64_t freeBytes = 0;
    if (!OpenForWrite(project, path, &file, &freeBytes, env).ok()) return DBERR_WRITE;
    if (!file.IsOpen()) {
        if (freeBytes < static_cast<uint64_t>(kHeaderSize)) return DBERR_DISK_FULL;
        if (!file.Create(path).ok()) return DBERR_FILE_CREATE;
    }
    // Only the 64 header bytes are written, whatever the size says.
    Result result = WriteAt(file, 0, header, kHeaderSize);
    Result closed = CloseAfterWrite(file);
    return result.ok() ? closed : result;
}

Result WriteBody(QDDatabaseProject& project, std::string_view kind, std::string_view name,
                 int32_t size, const void* buffer, platform::Env& env) {
    if (!IsWritableDataKind(project, kind)) return DBERR_BAD_DATA_PATH;
    if (Result result = CheckWriteArguments(name, size, buffer); !result.ok()) return result;

    const std::string path = DataFilePath(project, name);
    QDDatabaseBinFile file(env);
    uint64_t freeBytes = 0;
    if (!OpenForWrite(project, path, &file, &freeBytes, env).ok()) return DBERR_WRITE;
    Result result = DBERR_NONE;
    if (file.IsOpen()) {
        // An existing file may grow by the free space: its own bytes are
        // given back when the new body replaces the old one.
        const int64_t newLength = static_cast<int64_t>(size) + kHeaderSize;
        if (size < 0 || newLength > FreeForSums(freeBytes) + file.GetLength()) {
            (void)file.Close();  // nothing was written
            return DBERR_DISK_FULL;
        }
        result = WriteAt(file, kHeaderSize, buffer, size);
        if (result.ok()) result = file.SetLength(static_cast<uint32_t>(newLength));
        if (!result.ok()) result = DBERR_WRITE;
    } else {
        if (size < 0 || static_cast<uint64_t>(size) > freeBytes) return DBERR_DISK_FULL;
        if (!file.Create(path).ok()) return DBERR_FILE_CREATE;
        uint8_t header[kHeaderSize];
        MakeDefaultHeader(header);
        result = WriteAt(file, 0, header, kHeaderSize);
        if (result.ok()) result = WriteAt(file, kHeaderSize, buffer, size);
    }
    Result closed = CloseAfterWrite(file);
    return result.ok() ? closed : result;
}

Result WriteAll(QDDatabaseProject& project, std::string_view kind, std::string_view name,
                int32_t size, const void* buffer, platform::Env& env) {
    if (!IsWritableDataKind(project, kind)) return DBERR_BAD_DATA_PATH;
    if (Result result = CheckWriteArguments(name, size, buffer); !result.ok()) return result;
    uint64_t freeBytes = 0;
    if (!GetDriveFreeBytes(project.workPath, &freeBytes, env).ok()) return DBERR_WRITE;
    if (size < 0 || static_cast<uint64_t>(size) > freeBytes) return DBERR_DISK_FULL;

    QDDatabaseBinFile file(env);
    if (!file.Create(DataFilePath(project, name)).ok()) return DBERR_FILE_CREATE;
    Result result = WriteAt(file, 0, buffer, size);
    Result closed = CloseAfterWrite(file);
    return result.ok() ? closed : result;
}

}  // namespace qdprojectdb::store
