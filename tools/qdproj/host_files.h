// The files of the host side: what qdproj reads to hand to the library and
// writes from what the library gave it. "-" stands for stdin or stdout.
#ifndef QDPROJ_HOST_FILES_H_
#define QDPROJ_HOST_FILES_H_

#include <fstream>
#include <string>
#include <string_view>

namespace qdproj {

// The separator of the paths qdproj forms for files of the host's own.
#if defined(_WIN32)
constexpr char kHostSeparator = '\\';
#else
constexpr char kHostSeparator = '/';
#endif

// The whole of the file at path, or of stdin for "-". False, with a message
// in *error, when it cannot be read or is too large for a 32-bit size.
bool ReadInput(const std::string& path, std::string* bytes, std::string* error);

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
