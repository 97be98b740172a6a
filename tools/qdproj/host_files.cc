// Host-side files through the C++ streams; the library is not involved.
#include "host_files.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <system_error>

#include "commands.h"
#include "text_escape.h"

namespace qdproj {
namespace {

constexpr size_t kLargestItem = INT32_MAX;  // sizes cross the interface as int32_t

std::string Reason(const std::string& what) {
    // The streams leave errno as the failed system call set it.
    const int error = errno;
    return error != 0 ? what + ": " + std::strerror(error) : what;
}

bool ReadStream(std::istream& in, const std::string& name, std::string* bytes, std::string* error) {
    bytes->clear();
    char chunk[64 * 1024];
    while (in) {
        in.read(chunk, sizeof chunk);
        bytes->append(chunk, static_cast<size_t>(in.gcount()));
        if (bytes->size() > kLargestItem) {
            *error = name + ": more than " + std::to_string(kLargestItem) + " bytes";
            return false;
        }
    }
    if (in.bad()) {
        *error = Reason(name + ": cannot be read");
        return false;
    }
    return true;
}

}  // namespace

bool ReadInput(const std::string& path, std::string* bytes, std::string* error) {
    errno = 0;
    if (path == "-") return ReadStream(std::cin, "stdin", bytes, error);
    std::error_code code;
    if (std::filesystem::is_directory(path, code)) {
        *error = path + ": is a folder";
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *error = Reason(path + ": cannot be opened");
        return false;
    }
    return ReadStream(in, path, bytes, error);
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
