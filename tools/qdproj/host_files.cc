// Host-side files through the C and C++ streams; the library is not involved.
#include "host_files.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "commands.h"
#include "text_escape.h"

namespace qdproj {
namespace {

// Reads whole inputs into memory and writes whole outputs, with stdin and stdout reached through
// the same calls as named files. Failures come back as false plus a message, which
// ReportHostFailure can print and turn into an exit code. ReadInput and WriteOutput clear errno
// first, because Reason appends whatever errno holds when a stream has failed.
constexpr size_t kLargestItem = INT32_MAX;  // sizes cross the interface as int32_t

std::string Reason(const std::string& what) {
    // The streams leave errno as the failed system call set it.
    const int error = errno;
    return error != 0 ? what + ": " + std::strerror(error) : what;
}

// The bytes left in stream from where it stands, when it can tell (a
// seekable file); -1 otherwise (a pipe, a terminal).
long long BytesLeft(std::FILE* stream) {
    const long here = std::ftell(stream);
    if (here < 0 || std::fseek(stream, 0, SEEK_END) != 0) return -1;
    const long end = std::ftell(stream);
    if (std::fseek(stream, here, SEEK_SET) != 0) return -1;
    return end >= here ? end - here : -1;
}

bool ReadStream(std::FILE* stream, const std::string& name, ByteBuffer* bytes, std::string* error) {
    constexpr size_t kFirstRoom = 64 * 1024;
    const long long left = BytesLeft(stream);
    errno = 0;  // a failed seek of a pipe is no failure of the read
    if (left > static_cast<long long>(kLargestItem)) {
        *error = name + ": more than " + std::to_string(kLargestItem) + " bytes";
        return false;
    }
    // One more than the size, so that the read meets the end at once.
    size_t room = left >= 0 ? static_cast<size_t>(left) + 1 : kFirstRoom;
    bytes->SetSize(0);
    for (;;) {
        bytes->Reserve(room);
        const size_t got =
            std::fread(bytes->data() + bytes->size(), 1, room - bytes->size(), stream);
        bytes->SetSize(bytes->size() + got);
        if (bytes->size() > kLargestItem) {
            *error = name + ": more than " + std::to_string(kLargestItem) + " bytes";
            return false;
        }
        if (bytes->size() < room) break;  // the end, or a failure
        room *= 2;
    }
    if (std::ferror(stream)) {
        *error = Reason(name + ": cannot be read");
        return false;
    }
    return true;
}

// Closes a file of ReadInput's.
struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

}  // namespace

void ByteBuffer::Reserve(size_t capacity) {
    if (capacity <= capacity_) return;
    std::unique_ptr<char[]> larger(new char[capacity]);
    if (size_ != 0) std::memcpy(larger.get(), data_.get(), size_);
    data_ = std::move(larger);
    capacity_ = capacity;
}

bool ReadInput(const std::string& path, ByteBuffer* bytes, std::string* error) {
    errno = 0;
    if (path == "-") return ReadStream(stdin, "stdin", bytes, error);
    std::error_code code;
    if (std::filesystem::is_directory(path, code)) {
        *error = path + ": is a folder";
        return false;
    }
    std::unique_ptr<std::FILE, FileCloser> in(std::fopen(path.c_str(), "rb"));
    if (!in) {
        *error = Reason(path + ": cannot be opened");
        return false;
    }
    return ReadStream(in.get(), path, bytes, error);
}

bool Output::Open(const std::string& path, std::string* error) {
    errno = 0;
    path_ = path;
    toStdout_ = path == "-";
    if (toStdout_) return true;
    file_.open(path, std::ios::binary | std::ios::trunc);
    if (!file_) {
        *error = Reason(path + ": cannot be created");
        return false;
    }
    return true;
}

bool Output::Write(std::string_view bytes, std::string* error) {
    errno = 0;
    if (toStdout_) {
        if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size()) return true;
        *error = Reason("stdout: cannot be written");
        return false;
    }
    if (file_.write(bytes.data(), static_cast<std::streamsize>(bytes.size()))) return true;
    *error = Reason(path_ + ": cannot be written");
    return false;
}

bool Output::Close(std::string* error) {
    errno = 0;
    if (toStdout_) {
        if (std::fflush(stdout) == 0) return true;
        *error = Reason("stdout: cannot be written");
        return false;
    }
    file_.close();
    if (file_) return true;
    *error = Reason(path_ + ": cannot be written");
    return false;
}

void Output::Discard() {
    if (toStdout_) return;
    file_.close();
    std::error_code code;
    std::filesystem::remove(path_, code);  // what is not there needs no removal
}

bool WriteOutput(const std::string& path, std::string_view bytes, std::string* error) {
    Output output;
    return output.Open(path, error) && output.Write(bytes, error) && output.Close(error);
}

bool MakeOutputFolder(const std::string& path, std::string* error) {
    std::error_code code;
    std::filesystem::create_directories(path, code);
    // A failed creation skips the second call, which would overwrite code and lose its message.
    if (code || !std::filesystem::is_directory(path, code)) {
        *error = path + ": cannot be made a folder" + (code ? ": " + code.message() : "");
        return false;
    }
    return true;
}

int ReportHostFailure(const std::string& message) {
    std::fflush(stdout);
    std::fprintf(stderr, "qdproj: %s\n", PrintablePath(message).c_str());
    return kExitFailure;
}

}  // namespace qdproj
