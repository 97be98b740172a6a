// Data paths and sizes as a host could pass them, read and written on a
// project in a temporary folder through the handle's DBProjectRead and
// DBProjectWrite. The first byte chooses the call and the size; the rest,
// up to a NUL, is the data path.
//
// Checked: every result is a code the data calls may give, a read never
// reports more bytes than the buffer holds, and the bytes past the buffer
// stay untouched.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "qdprojectdb/qdprojectdb.h"
#include "qdprojectdb/qdprojectdb.hpp"

#include "fuzz_folder.h"

namespace {

namespace fs = std::filesystem;

// The project the inputs work on, made once and removed at exit.
struct FuzzProject {
    FuzzProject() {
        root = NewFuzzFolder("qdfuzz");
        fs::create_directories(root + "/P/Resource/POU/Body");
        fs::create_directories(root + "/P/Resource/Others");
        for (const char* file : {"/P/Project.inf", "/P/Resource/DATA1.MPM",
                                 "/P/Resource/POU/Body/MAIN.MPR", "/P/Resource/Others/C1.MCM"}) {
            std::FILE* out = std::fopen((root + file).c_str(), "wb");
            if (out == nullptr) std::abort();
            std::fputs("0123456789012345678901234567890123456789012345678901234567890123body", out);
            std::fclose(out);
        }
        if (project.DBProjectOpen(root.c_str(), "P") != DBERR_NONE) std::abort();
    }
    ~FuzzProject() {
        std::error_code error;
        fs::remove_all(root, error);
    }

    std::string root;
    QDDatabaseProject project;
};

FuzzProject& Project() {
    static FuzzProject project;
    return project;
}

bool KnownCode(int32_t code) {
    switch (code) {
        case DBERR_NONE:
        case SIL_TOO_LONG:
        case SIL_TOO_MANY_TOKENS:
        case DBERR_NO_MEMORY:
        case DBERR_FILE_CREATE:
        case DBERR_BUFFER_SIZE:
        case DBERR_BAD_DATA_PATH:
        case DBERR_NAME_TOO_LONG:
        case DBERR_FILE_NOT_FOUND:
        case DBERR_FILE_TOO_SHORT:
        case DBERR_BAD_FILE_NAME:
        case DBERR_FILE_READ:
        case DBERR_WRITE:
        case DBERR_DISK_FULL:
            return true;
        default:
            return false;
    }
}

constexpr size_t kGuard = 16;
constexpr char kGuardByte = '\x5a';

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    FuzzProject& fuzz = Project();
    const uint8_t control = data[0];
    std::string path(reinterpret_cast<const char*>(data + 1), size - 1);
    path = path.c_str();  // a host's text ends at its first NUL

    // Low bits: the call; high bits: the capacity or byte count.
    const int32_t capacity = static_cast<int32_t>(control >> 2) * 8 - 64;  // -64 ... 440
    std::vector<char> buffer(static_cast<size_t>(capacity > 0 ? capacity : 0) + kGuard, kGuardByte);
    int32_t result = 0;
    switch (control & 3) {
        case 0: {  // size query
            int32_t answer = capacity;
            result = fuzz.project.DBProjectRead(path.c_str(), &answer, nullptr);
            break;
        }
        case 1: {  // read into a buffer of capacity bytes
            int32_t answer = capacity;
            result = fuzz.project.DBProjectRead(path.c_str(), &answer, buffer.data());
            if (result == DBERR_NONE && capacity >= 0 && answer > capacity) std::abort();
            break;
        }
        case 2:  // write capacity bytes
            result = fuzz.project.DBProjectWrite(path.c_str(), capacity,
                                                 capacity > 0 ? buffer.data() : nullptr);
            break;
        default: {  // a comment and a file type, as a host may ask for them
            char comment[33];
            uint16_t type = 0;
            result = fuzz.project.GetFileType(path.c_str(), &type);
            if (result == DBERR_NONE) result = fuzz.project.ReadFileComment("C1.MCM", comment);
            if (comment[32] != '\0') std::abort();
            break;
        }
    }
    if (!KnownCode(result)) std::abort();
    const size_t used = capacity > 0 ? static_cast<size_t>(capacity) : 0;
    for (size_t i = used; i < buffer.size(); ++i) {
        if (buffer[i] != kGuardByte) std::abort();
    }
    return 0;
}
