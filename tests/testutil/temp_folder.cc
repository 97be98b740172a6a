/*
 * Gives tests a scratch folder that goes away with its object, and small helpers to fill and
 * inspect it. Helpers that prepare fixtures throw when they fail, so a test does not run on a
 * half-made one, while cleanup and the yes-or-no queries take error codes instead. MakeSparseFile
 * also reports through its result, so a caller can tell a file system that cannot do it from a
 * broken test.
 */
#include "testutil/temp_folder.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace qdprojectdb::testing {

TempFolder::TempFolder() {
    for (int attempt = 0; attempt < 100; ++attempt) {
        // A name from the test's own counter and address is unique enough and
        // needs no platform call.
        static int counter = 0;
        std::ostringstream name;
        // std::hex stays in force for the numbers after it, so a counter of 10 is written as a.
        name << ::testing::TempDir() << "qdtest." << std::hex << reinterpret_cast<uintptr_t>(this)
             << "." << ++counter << "." << attempt;
        std::error_code error;
        // False also when the folder already exists, so one left by an earlier run is never
        // adopted; the next attempt gets a new name.
        if (fs::create_directory(name.str(), error)) {
            // Resolves links in the temporary path; this needs the folder to exist.
            path_ = fs::canonical(name.str()).string();
            return;
        }
    }
    throw std::runtime_error("cannot make a temporary folder");
}

TempFolder::~TempFolder() {
    std::error_code error;
    // Give every entry its write bits back so read-only fixtures go too.
    for (auto it = fs::recursive_directory_iterator(path_, error);
         !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        // Runs before the iterator steps into the entry, so a locked folder is opened up in time
        // to be walked.
        fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, error);
    }
    fs::remove_all(path_, error);
}

#if defined(_WIN32)
const char kSeparator = '\\';
#else
const char kSeparator = '/';
#endif

// Changes only forward slashes; Join converts backslashes as well.
std::string Sep(std::string_view path) {
    std::string native(path);
    for (char& c : native) {
        if (c == '/') c = kSeparator;
    }
    return native;
}

bool MakeSparseFile(const std::string& path, uint64_t size, std::string_view bytes,
                    std::string* why) {
    WriteFile(path, bytes);
    std::error_code error;
    // Measured after the leading bytes are written, so only the growth counts.
    const fs::space_info before = fs::space(path, error);
    if (!error) fs::resize_file(path, size, error);
    if (error) {
        *why = "the file system refuses a file of " + std::to_string(size) +
               " bytes: " + error.message();
        // This overwrites error, so the message has to be built first.
        fs::remove(path, error);
        return false;
    }
    // A file system without holes would have given the zeros room on disk.
    const fs::space_info after = fs::space(path, error);
    constexpr uint64_t kSlack = uint64_t{64} << 20;
    // Adding the slack on the right avoids an unsigned wrap when space was freed meanwhile. The 64
    // MiB allow for other programs' writes; a file up to that size is not judged.
    if (error || (size > kSlack && before.available > after.available + kSlack)) {
        *why = "the file system keeps no sparse files";
        fs::remove(path, error);
        return false;
    }
    return true;
}

void WriteAt(const std::string& path, uint64_t offset, std::string_view bytes) {
    // Opening for both reading and writing keeps the existing content and does not create a
    // missing file. A failed open or seek leaves the stream failed, so the one check after flush
    // catches it.
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(static_cast<std::streamoff>(offset));
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!file.flush()) throw std::runtime_error("cannot write into " + path);
}

std::string TempFolder::Join(std::string_view relative) const {
    std::string joined = path_ + kSeparator;
    for (char c : relative) joined += (c == '\\' || c == '/') ? kSeparator : c;
    return joined;
}

void WriteFile(const std::string& path, std::string_view bytes) {
    fs::path p(path);
    if (p.has_parent_path()) fs::create_directories(p.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
}

// A missing file reads as an empty string, like an empty one; PathExists tells them apart.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

bool PathExists(const std::string& path) {
    std::error_code error;
    // Does not follow links, so a dangling link counts as present; IsFolder does follow them.
    return fs::exists(fs::symlink_status(path, error));
}

bool IsFolder(const std::string& path) {
    std::error_code error;
    return fs::is_directory(path, error);
}

void MakeFolders(const std::string& path) { fs::create_directories(path); }

std::string MakeProjectLayout(const std::string& folder, const std::string& name) {
    std::string project = folder + kSeparator + name;
    MakeFolders(project + Sep("/Resource/POU/Body"));
    MakeFolders(project + Sep("/Resource/Others"));
    WriteFile(project + Sep("/Project.inf"), "");
    // Only a placeholder of two characters, not a database that could be opened.
    WriteFile(project + Sep("/ProjectDB.mdb"), "db");
    return project;
}

}  // namespace qdprojectdb::testing
