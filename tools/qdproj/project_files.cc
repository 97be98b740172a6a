// Folder entries, project paths and progress lines for verify and diff.
#include "project_files.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "qdprojectdb/qdprojectdb.hpp"

#include "commands.h"
#include "listing_format.h"

namespace qdproj {
namespace {

// A folder may grow between the size query and the fill.
constexpr int kListAttempts = 3;
constexpr size_t kStepsPerUpdate = 256;
constexpr size_t kMaxDataName = 12;  // 8.3 names

}  // namespace

int32_t ListFolderItems(const std::string& folder, const std::string& below,
                        std::vector<FolderItem>* items) {
    // Entries are added only after a complete listing, so on any error the caller's list is empty
    // and never partial.
    items->clear();
    int32_t result = DBERR_NONE;
    for (int attempt = 0; attempt < kListAttempts; ++attempt) {
        int32_t size = 0;
        result = QDListFolder(folder.c_str(), below.c_str(), nullptr, &size);
        if (result != DBERR_NONE) return result;
        // Room for a few more, so that a file that appears meanwhile fits.
        std::vector<QDFOLDERENTRY> entries(static_cast<size_t>(size) / sizeof(QDFOLDERENTRY) + 8);
        // Going in, size is the room in bytes, spare entries included: if 10 entries were
        // reported, there is room for 18.
        size = static_cast<int32_t>(entries.size() * sizeof(QDFOLDERENTRY));
        result = QDListFolder(folder.c_str(), below.c_str(), entries.data(), &size);
        // More entries appeared than the spare room holds, so the size is asked for again. After
        // the last attempt this code is returned.
        if (result == DBERR_BUFFER_SIZE) continue;
        if (result != DBERR_NONE) return result;
        // The call has set size to the bytes it filled, so the unused spare entries are cut off.
        entries.resize(static_cast<size_t>(size) / sizeof(QDFOLDERENTRY));
        for (const QDFOLDERENTRY& entry : entries) {
            // A name that fills the whole field may have no NUL; the search then stops at the end
            // of the field.
            const char* end = std::find(entry.name, entry.name + sizeof entry.name, '\0');
            items->push_back({std::string(entry.name, end), entry.kind, entry.size});
        }
        return DBERR_NONE;
    }
    return result;
}

const std::vector<DataFolder>& DataFolders() {
    static const std::vector<DataFolder> folders = [] {
        std::vector<DataFolder> found;
        for (int32_t f = 0; const char* folder = QDLayoutFolder(f); ++f) {
            for (int32_t k = 0; k < QDLayoutKindCount(); ++k) {
                const char* kind = "";
                const char* kindFolder = "";
                (void)QDLayoutKind(k, &kind, &kindFolder, nullptr);  // k is in range
                if (std::string_view(kindFolder) != folder) continue;
                found.push_back({folder, kind});
                break;
            }
        }
        return found;
    }();
    return folders;
}

const char* KindOfFolder(const std::string& relative) {
    for (const DataFolder& folder : DataFolders()) {
        if (relative == folder.relative) return folder.kind;
    }
    return nullptr;
}

bool NameableByDataPath(const std::string& name) {
    if (name.empty() || name.size() > kMaxDataName) return false;
    if (name.find_first_of("!\\/") != std::string::npos) return false;
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    return !blank(name.front()) && !blank(name.back());
}

bool HoldsProject(const std::string& path) {
    std::vector<FolderItem> items;
    if (ListFolderItems(path, "", &items) != DBERR_NONE) return false;
    const std::string marker = QDLayoutMarker(0);
    return std::any_of(items.begin(), items.end(), [&](const FolderItem& item) {
        return item.kind == QD_ENTRY_FILE && item.name == marker;
    });
}

int32_t ProjectFolderPath(const std::string& folder, const std::string& name, std::string* path) {
    // DBProjectOpen stores the path it forms before it looks for Project.inf,
    // so a folder that is no project still gets it; the probe changes nothing.
    ProjectHandle project(ObjectNew());
    if (!project) return DBERR_NO_MEMORY;
    const int32_t result = DBProjectOpen(project.get(), folder.c_str(), name.c_str());
    if (result == DBERR_PATH_TOO_LONG || project->projectPath.empty()) {
        // A missing path is an error even if the open reported none, so DBERR_NONE means that
        // *path was set.
        return result != DBERR_NONE ? result : DBERR_PATH_TOO_LONG;
    }
    *path = project->projectPath;
    (void)DBProjectClose(project.get());  // always 0
    return DBERR_NONE;
}

// Falls back to the library's form when the conversion fails, so callers always have a path to
// print.
std::string NativePath(const std::string& libraryPath) {
    int32_t size = 0;
    if (QDGetNativePath(libraryPath.c_str(), nullptr, &size) != DBERR_NONE || size < 1) {
        return libraryPath;
    }
    std::string native(static_cast<size_t>(size), '\0');
    if (QDGetNativePath(libraryPath.c_str(), native.data(), &size) != DBERR_NONE) {
        return libraryPath;
    }
    // The size counts the closing NUL, which must not stay in the string.
    native.resize(static_cast<size_t>(size) - 1);
    return native;
}

// Uses the library's backslash on every platform; NativePath converts for display. An empty side
// adds no separator, so A and B give A\B, but A and nothing give A.
std::string JoinLibraryPath(const std::string& path, const std::string& relative) {
    if (relative.empty()) return path;
    if (path.empty()) return relative;
    return path + "\\" + relative;
}

ItemPath LibraryItemPath(const std::string& libraryPath) {
    return {libraryPath, NativePath(libraryPath)};
}

std::string JsonPathFields(const ItemPath& path) {
    std::string fields =
        "\"path\": " + JsonString(path.native) + ", \"library_path\": " + JsonString(path.library);
    if (!IsUtf8(path.native)) fields += ", \"path_bytes\": \"" + Hex(path.native) + "\"";
    return fields;
}

// Forcing shows the line for any total and even when stderr, descriptor 2, is not a terminal.
Progress::Progress(const char* what, size_t total, bool forced)
    : what_(what), total_(total), shown_(forced || (total >= kProgressFrom && QDIsTerminal(2))) {
    if (shown_) Show();
}

// Overwrites the line with blanks and returns to its start, so that later output begins on a clean
// line.
Progress::~Progress() {
    if (!shown_) return;
    std::fprintf(stderr, "\r%*s\r", static_cast<int>(width_), "");
    std::fflush(stderr);
}

void Progress::Step() {
    ++done_;
    // The last file is shown too: a total of 600 redraws at 256, 512 and 600.
    if (shown_ && (done_ % kStepsPerUpdate == 0 || done_ == total_)) Show();
}

void Progress::Show() {
    char line[128];
    const int length = std::snprintf(line, sizeof line, "\rqdproj %s: %zu of %zu files",
                                     what_.c_str(), done_, total_);
    // The leading carriage return takes no column, so it is not counted in the width to blank out.
    if (length > 0) width_ = static_cast<size_t>(length) - 1;
    std::fputs(line, stderr);
    std::fflush(stderr);
}

}  // namespace qdproj
