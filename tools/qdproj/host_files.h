// The files of the host side: what qdproj reads to hand to the library and
// writes from what the library gave it. "-" stands for stdin or stdout.
#ifndef QDPROJ_HOST_FILES_H_
#define QDPROJ_HOST_FILES_H_

#include <cstddef>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>

namespace qdproj {

// The separator of the paths qdproj forms for files of the host's own.
#if defined(_WIN32)
constexpr char kHostSeparator = '\\';
#else
constexpr char kHostSeparator = '/';
#endif

// Bytes that a read is about to fill: room is made without zeroing it, and
// kept for the next read into the same buffer.
class ByteBuffer {
public:
    char* data() { return data_.get(); }
    const char* data() const { return data_.get(); }
    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    std::string_view view() const { return std::string_view(data_.get(), size_); }
    // Room for capacity bytes at least; the first size() bytes are kept.
    void Reserve(size_t capacity);
    // The first size bytes (at most the room made) are the buffer's bytes.
    void SetSize(size_t size) { size_ = size < capacity_ ? size : capacity_; }

private:
    std::unique_ptr<char[]> data_;
    size_t capacity_ = 0;
    size_t size_ = 0;
};

// The whole of the file at path, or of stdin for "-", read into a buffer of
// the file's size where it has one (a regular file) and grown otherwise.
// False, with a message in *error, when it cannot be read or is too large
// for a 32-bit size.
bool ReadInput(const std::string& path, ByteBuffer* bytes, std::string* error);

// A file of the host's written piece by piece: the file at path (created or
// emptied first), or stdout for "-". Each call is false, with a message in
// *error, when it fails.
class Output {
public:
    bool Open(const std::string& path, std::string* error);
    bool Write(std::string_view bytes, std::string* error);
    // Flushes and closes: false when anything written did not arrive.
    bool Close(std::string* error);
    // Closes and removes what was written of a file (stdout stays as it is).
    void Discard();

private:
    std::string path_;
    std::ofstream file_;
    bool toStdout_ = false;
};

// Writes bytes to the file at path, or to stdout for "-", as Output does.
bool WriteOutput(const std::string& path, std::string_view bytes, std::string* error);

// Makes the folder at path and its missing parents. False, with a message,
// when that fails or path is something other than a folder.
bool MakeOutputFolder(const std::string& path, std::string* error);

// Prints "qdproj: MESSAGE" to stderr and returns kExitFailure: a failure of
// the host's own files, which has no result code.
int ReportHostFailure(const std::string& message);

}  // namespace qdproj

#endif  // QDPROJ_HOST_FILES_H_
