#include "appproject/application_project.h"

#include <cstring>
#include <memory>

#include "platform/codepage.h"
#include "store/bin_file.h"
#include "store/data_files.h"
#include "store/data_names.h"
#include "store/listing.h"
#include "store/project_open.h"
#include "text/text.h"

namespace qdprojectdb::appproject {
namespace {

// The Maple program named MAIN-SFC lies under one of two names: the plain
// program file, or the file that holds its SFC form.
constexpr std::string_view kSfcProgram = "MAIN-SFC.mpr";
constexpr std::string_view kSfcChart = "MAIN-SFC.mfq";

// Bytes 38 and 39 of a program (little-endian) and byte 42 tell whether it is
// an SFC program: the word lies in 0x30..0x3F and byte 42, without its top bit,
// is not 1.
constexpr size_t kSfcWordOffset = 38;
constexpr size_t kSfcFlagOffset = 42;
constexpr int32_t kSfcMinimumSize = 43;

bool Contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

// The name under which an unreadable MAIN-SFC program is looked for next, or
// the name itself when it is not that program. Only the file name is looked
// at: the folder is the host's and may hold the same text.
std::string SfcAlternative(const std::string& name) {
    size_t at = name.find(kSfcProgram);
    if (at == std::string::npos) return name;
    std::string other = name;
    other.erase(at, kSfcProgram.size());
    other += kSfcChart;
    return other;
}

bool HoldsSfcProgram(const STGROVEDATA& entry) {
    if (entry.size < kSfcMinimumSize) return false;
    const auto* bytes = static_cast<const unsigned char*>(entry.data);
    const unsigned word = bytes[kSfcWordOffset] | (bytes[kSfcWordOffset + 1] << 8);
    return word >= 0x30 && word <= 0x3F && (bytes[kSfcFlagOffset] & 0x7F) != 1;
}

// The companion files of Birch programs and parameters and of Cedar device
// memory: entry i of an item may be missing when its name says it is one.
bool IsOptionalCompanion(size_t index, std::string_view name) {
    switch (index) {
        case 1:
            return Contains(name, "DETAIL.BIN") ||
                   platform::CompareNoCaseAscii(name, "NETSETUP.BIN") == 0 ||
                   Contains(name, ".CQR");
        case 2:
            return Contains(name, "MEMO.BIN") || Contains(name, ".CQG");
        case 3:
            return platform::CompareNoCaseAscii(name, "SETUP.BIN") == 0 || Contains(name, ".CQJ");
        default:
            return false;
    }
}

}  // namespace

std::string_view ExtensionOf(std::string_view name) {
    size_t dot = name.find('.');
    return dot == std::string_view::npos ? std::string_view() : name.substr(dot);
}

bool LeavesFolder(std::string_view dataName) {
    return !store::CheckNameStaysInFolder(dataName).ok();
}

bool ExtensionFits(std::string_view dataName, std::string_view extension, platform::Env& env) {
    std::string_view own = ExtensionOf(dataName);
    return own.empty() || text::TextCompareNoCase(own, extension, env) == 0;
}

std::string WithExtension(std::string_view dataName, std::string_view extension) {
    std::string name(dataName);
    if (ExtensionOf(dataName).empty()) name += extension;
    return name;
}

void ReadStoredComment(platform::Env& env, platform::Path path, CommentBuffer& comment) {
    constexpr size_t kOffset = store::kCommentOffset;
    constexpr size_t kSize = store::kCommentSize;
    static_assert(kSize + 1 == kCommentBufferSize);
    std::memset(comment, ' ', kSize);
    comment[kSize] = '\0';
    store::QDDatabaseBinFile file(env);
    if (!file.OpenToRead(path).ok()) return;
    char head[kOffset + kSize];
    int32_t count = sizeof head;
    // A file shorter than the comment's end keeps blanks where it has no bytes.
    if (file.Read(head, &count).ok() && count > static_cast<int32_t>(kOffset)) {
        std::memcpy(comment, head + kOffset, static_cast<size_t>(count) - kOffset);
    }
    (void)file.Close();  // only read
}

bool AnyNameTooLong(const std::vector<std::string>& names) {
    for (const std::string& name : names) {
        if (name.size() > kMaxToolFileName) return true;
    }
    return false;
}

}  // namespace qdprojectdb::appproject

using qdprojectdb::Result;
namespace appproject = qdprojectdb::appproject;
namespace platform = qdprojectdb::platform;
namespace store = qdprojectdb::store;

QDDatabaseApplicationProject::QDDatabaseApplicationProject(platform::Env& env) : env_(env) {}

QDDatabaseApplicationProject::~QDDatabaseApplicationProject() = default;

std::string QDDatabaseApplicationProject::ProjectFolder() const {
    std::string folder = applicationPath;
    store::QDDatabaseBinFile::AppendSeparator(&folder);
    return folder;
}

platform::Path QDDatabaseApplicationProject::InProject(std::string_view path) const {
    if (applicationPath.empty() || path.substr(0, applicationPath.size()) != applicationPath) {
        return platform::Path(path);
    }
    return platform::Path(path, applicationPath.size());
}

Result QDDatabaseApplicationProject::ClassifyFile(std::string_view, uint16_t* type,
                                                  uint8_t* subType) {
    *type = store::kFileTypeOther;
    *subType = 0;
    return DBERR_NONE;
}

Result QDDatabaseApplicationProject::ReadComment(std::string_view,
                                                 appproject::CommentBuffer& comment) {
    std::memset(comment, ' ', appproject::kCommentBufferSize - 1);
    comment[appproject::kCommentBufferSize - 1] = '\0';
    return DBERR_NONE;
}

Result QDDatabaseApplicationProject::ResolveFiles(std::string_view dataName, uint16_t, uint8_t,
                                                  std::string* folder, int32_t* count,
                                                  std::vector<std::string>* names) {
    *count = 1;
    if (appproject::LeavesFolder(dataName)) return DBERR_BAD_FILE_NAME;
    if (names == nullptr) return DBERR_NONE;
    *folder = ProjectFolder();
    names->assign(1, std::string(dataName));
    return DBERR_NONE;
}

Result QDDatabaseApplicationProject::ReadDataFile(std::string_view path, int32_t* size,
                                                  void* buffer) {
    store::QDDatabaseBinFile file(env_);
    if (!file.OpenToRead(InProject(path)).ok()) return DBERR_FILE_NOT_FOUND;
    const int64_t length = file.GetLength();
    Result result = DBERR_NONE;
    if (length < 0) {
        result = DBERR_FILE_READ;  // the length could not be had
    } else if (length > INT32_MAX || (buffer != nullptr && *size < length)) {
        // No 32-bit size holds the length: the size query fails like the read,
        // never with a wrapped or cut size.
        result = DBERR_BUFFER_SIZE;
    } else if (buffer == nullptr) {
        *size = static_cast<int32_t>(length);
    } else {
        auto count = static_cast<int32_t>(length);
        result = file.Read(buffer, &count);
        if (result.ok()) *size = count;
    }
    (void)file.Close();  // only read: what was delivered stays delivered
    return result;
}

Result QDDatabaseApplicationProject::WriteDataFile(std::string_view path, int32_t size,
                                                   const void* buffer) {
    if (size > 0 && buffer == nullptr) return DBERR_BUFFER_SIZE;
    uint64_t freeBytes = 0;
    if (!store::GetDriveFreeBytes(applicationPath, &freeBytes, env_).ok()) return DBERR_WRITE;
    if (size < 0 || static_cast<uint64_t>(size) > freeBytes) {
        return store::DiskFull(applicationPath);
    }

    // The new file replaces the old one whole, or leaves it as it was.
    store::QDDatabaseBinFile file(env_);
    if (!file.Replace(InProject(path)).ok()) return DBERR_FILE_CREATE;
    // A failed write drops the replacement; a failed close may have lost
    // data. Either way success would be a lie, and a full volume says so.
    if (Result written = file.Write(buffer, size); !written.ok()) {
        file.Abandon();
        return store::UnlessDiskFull(written, DBERR_WRITE);
    }
    Result closed = file.Close();
    return closed.ok() ? Result(DBERR_NONE) : store::UnlessDiskFull(closed, DBERR_WRITE);
}

Result QDDatabaseApplicationProject::ListFiles(std::string_view folder, std::string_view pattern,
                                               int32_t* count, STFILEINFO* records,
                                               uint64_t* sizes) {
    if (count == nullptr) return DBERR_BUFFER_SIZE;
    const int32_t capacity = records != nullptr ? *count : 0;
    *count = 0;
    std::string search(folder);
    search += pattern;
    std::unique_ptr<platform::FolderListing> listing;
    if (!env_.ListFolder(InProject(search), &listing)) return DBERR_NONE;

    std::string commentPath(folder);  // the folder, then each listed name
    const size_t folderLength = commentPath.size();
    platform::FolderEntry entry;
    // Counting needs names only; records need what the system knows.
    while (records != nullptr ? listing->Next(&entry) : listing->NextName(&entry.name)) {
        const std::string& name = entry.name;
        if (name.empty() || name[0] == '.' || name.find('.') == std::string::npos) continue;
        // The record holds 12 bytes of name; half a name would name another file.
        if (name.size() > appproject::kMaxToolFileName) continue;
        uint16_t type = 0;
        uint8_t subType = 0;
        if (Result result = ClassifyFile(name, &type, &subType); !result.ok()) return result;
        if (type == 0) continue;
        if (records == nullptr) {
            ++*count;
            continue;
        }
        if (*count >= capacity) break;  // the caller sized the array for fewer
        STFILEINFO& record = records[*count];
        store::FillRecord(entry, type, subType, &record);
        if (sizes != nullptr) sizes[*count] = entry.size;
        if (!entry.regularFile) {  // never opened
            std::memset(record.comment, ' ', appproject::kCommentBufferSize - 1);
            record.comment[appproject::kCommentBufferSize - 1] = '\0';
            ++*count;
            continue;
        }
        commentPath.resize(folderLength);
        commentPath += name;
        if (Result result = ReadComment(commentPath, record.comment); !result.ok()) return result;
        ++*count;
    }
    return DBERR_NONE;
}

Result QDDatabaseApplicationProject::Open(std::string_view folder, std::string_view name) {
    return store::MakeProjectPath(folder, name, &applicationPath);
}

Result QDDatabaseApplicationProject::Close() { return DBERR_NONE; }

Result QDDatabaseApplicationProject::Read(std::string_view dataName, uint16_t type, uint8_t subType,
                                          int32_t* count, STGROVEDATA* entries) {
    if (count == nullptr) return DBERR_BUFFER_SIZE;
    std::string folder;
    if (Result result = ResolveFiles(dataName, type, subType, &folder, count, nullptr);
        !result.ok()) {
        return result;
    }
    if (entries == nullptr) return DBERR_NONE;
    std::vector<std::string> names;
    if (Result result = ResolveFiles(dataName, type, subType, &folder, count, &names);
        !result.ok()) {
        return result;
    }

    std::string path;
    for (size_t i = 0; i < names.size() && i < static_cast<size_t>(*count); ++i) {
        STGROVEDATA& entry = entries[i];
        path = folder + names[i];
        Result result = ReadDataFile(path, &entry.size, entry.data);
        // Only a program that is not there is looked for under its other name:
        // one that is there but does not fit must say so.
        if (result == DBERR_FILE_NOT_FOUND) {
            const std::string other = appproject::SfcAlternative(names[i]);
            if (other != names[i]) result = ReadDataFile(folder + other, &entry.size, entry.data);
        }
        // A companion is optional only in being absent: one that is there but
        // does not fit, or cannot be read, is an error like any other file.
        if (result == DBERR_FILE_NOT_FOUND && appproject::IsOptionalCompanion(i, names[i])) {
            entry.size = 0;
            continue;
        }
        if (!result.ok()) return result;
    }
    return DBERR_NONE;
}

Result QDDatabaseApplicationProject::Write(std::string_view dataName, uint16_t type,
                                           uint8_t subType, int32_t count,
                                           const STGROVEDATA* entries) {
    std::string folder;
    int32_t fileCount = 0;
    if (Result result = ResolveFiles(dataName, type, subType, &folder, &fileCount, nullptr);
        !result.ok()) {
        return result;
    }
    std::vector<std::string> names;
    if (Result result = ResolveFiles(dataName, type, subType, &folder, &fileCount, &names);
        !result.ok()) {
        return result;
    }
    if (count < 1) return DBERR_NONE;
    // More entries than files would have no name to go to.
    if (entries == nullptr || static_cast<size_t>(count) > names.size()) return DBERR_BUFFER_SIZE;

    for (size_t i = 0; i < static_cast<size_t>(count); ++i) {
        const STGROVEDATA& entry = entries[i];
        if (entry.data == nullptr) continue;
        const std::string& name =
            appproject::HoldsSfcProgram(entry) ? appproject::SfcAlternative(names[i]) : names[i];
        if (Result result = WriteDataFile(folder + name, entry.size, entry.data); !result.ok()) {
            return result;
        }
    }
    return DBERR_NONE;
}

Result QDDatabaseApplicationProject::FileListRead(int32_t* count, STFILEINFO* records,
                                                  uint64_t* sizes) {
    return ListFiles(ProjectFolder(), "*.*", count, records, sizes);
}
