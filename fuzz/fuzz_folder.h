// The scratch folder a fuzz target writes its inputs into.
#ifndef QDPROJECTDB_FUZZ_FUZZ_FOLDER_H_
#define QDPROJECTDB_FUZZ_FUZZ_FOLDER_H_

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>

// A new folder of this process's own in the temporary folder.
inline std::string NewFuzzFolder(const char* prefix) {
    namespace fs = std::filesystem;
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const fs::path folder =
            fs::temp_directory_path() / (prefix + ("." + std::to_string(random())));
        std::error_code error;
        if (fs::create_directory(folder, error)) return folder.string();
    }
    std::abort();
}

#endif  // QDPROJECTDB_FUZZ_FUZZ_FOLDER_H_
