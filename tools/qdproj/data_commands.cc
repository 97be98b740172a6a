// Commands on the data items of an open project: read, write, list, count.
// Each opens the project on a new handle, makes its calls and closes it.
#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "qdprojectdb/qdprojectdb.h"
#include "qdprojectdb/qdprojectdb.hpp"

#include "commands.h"
#include "host_files.h"
#include "listing_format.h"
#include "project_files.h"

namespace qdproj {
namespace {

// An item may grow between the size query and the read; the read then
// reports DBERR_BUFFER_SIZE, and asking again gets the new size.
constexpr int kReadAttempts = 3;

// Room for the records of a listing at the first call: most folders hold
// fewer files, and their listing then reads the folder once.
constexpr size_t kFirstListRoom = 16384;

// The records of "KIND!List" with every file's size whole (QDProjectListRead).
// Read with room for kFirstListRoom records; a listing that fills it is read
// again by the two-call protocol. Each call takes the count on entry as its
// capacity, so files that appear in between are left out rather than
// written past the arrays.
int ReadListing(QDDatabaseProject* project, const std::string& kind,
                std::vector<STFILEINFO>* records, std::vector<uint64_t>* sizes) {
    size_t capacity = kFirstListRoom;
    for (;;) {
        records->resize(capacity);
        sizes->resize(capacity);
        int32_t filled = static_cast<int32_t>(capacity);
        const int32_t result =
            QDProjectListRead(project, kind.c_str(), records->data(), sizes->data(), &filled);
        if (result != DBERR_NONE) {
            return ReportFailure("QDProjectListRead", result, ResultSource::kProject);
        }
        const size_t got = filled > 0 ? static_cast<size_t>(filled) : 0;
        if (got < capacity || capacity != kFirstListRoom) {
            records->resize(got < capacity ? got : capacity);
            sizes->resize(records->size());
            return kExitOk;
        }
        int32_t count = 0;
        const int32_t counted = QDProjectListRead(project, kind.c_str(), nullptr, nullptr, &count);
        if (counted != DBERR_NONE) {
            return ReportFailure("QDProjectListRead", counted, ResultSource::kProject);
        }
        // One record at least, so that the array is never null: null only counts.
        capacity = (count > 0 ? static_cast<size_t>(count) : 0) + 1;
        if (capacity == kFirstListRoom) ++capacity;
    }
}

// Up to most bytes of a data item from offset into buffer; *got becomes the
// bytes read. The library's result (QDProjectReadAt).
int32_t ReadDataPieceInto(QDDatabaseProject* project, const std::string& dataPath, uint64_t offset,
                          char* buffer, size_t most, size_t* got, uint64_t* itemSize) {
    int32_t size = static_cast<int32_t>(most < INT32_MAX ? most : INT32_MAX);
    const int32_t result =
        QDProjectReadAt(project, dataPath.c_str(), offset, buffer, &size, itemSize);
    *got = result == DBERR_NONE && size > 0 ? static_cast<size_t>(size) : 0;
    return result;
}

// Copies a data item of about itemSize bytes (it may change meanwhile) to
// output piece by piece, each written from the buffer the library filled;
// *copied becomes the bytes copied. The library's result, or DBERR_NONE
// with *error set when the output fails.
int32_t CopyDataItem(QDDatabaseProject* project, const std::string& dataPath, uint64_t itemSize,
                     Output* output, uint64_t* copied, std::string* error) {
    *copied = 0;
    ByteBuffer piece;
    for (;;) {
        const size_t asked = PieceFor(itemSize, *copied);
        piece.Reserve(asked);
        size_t got = 0;
        const int32_t result =
            ReadDataPieceInto(project, dataPath, *copied, piece.data(), asked, &got, &itemSize);
        if (result != DBERR_NONE) return result;
        piece.SetSize(got);
        if (got != 0 && !output->Write(piece.view(), error)) return DBERR_NONE;
        *copied += got;
        if (got < asked) return DBERR_NONE;  // the item's end, as it is now
    }
}

// The kind words of the library's layout: "Project", "Program", ...
std::vector<std::string> KindWords() {
    std::vector<std::string> words;
    for (int32_t k = 0; k < QDLayoutKindCount(); ++k) {
        const char* word = "";
        (void)QDLayoutKind(k, &word, nullptr, nullptr);  // k is in range
        words.push_back(word);
    }
    return words;
}

// The word as the lexer takes it, without the blanks around it.
std::string_view Trimmed(std::string_view word) {
    const size_t start = word.find_first_not_of(" \t");
    if (start == std::string_view::npos) return {};
    return word.substr(start, word.find_last_not_of(" \t") + 1 - start);
}

bool SameAscii(std::string_view a, std::string_view b) {
    const auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [&](char x, char y) { return upper(x) == upper(y); });
}

// The library lists a word that names no kind as the Others folder's files;
// qdproj takes it for the typing mistake it mostly is.
int CheckKind(const Invocation& call, const std::string& kind) {
    const std::vector<std::string> words = KindWords();
    for (const std::string& word : words) {
        if (SameAscii(word, Trimmed(kind))) return kExitOk;
    }
    std::string message = "unknown kind '" + kind + "'; the kinds are";
    for (size_t i = 0; i < words.size(); ++i) message += (i == 0 ? " " : ", ") + words[i];
    return ReportUsage(call.command, message);
}

// The kind of entry (QD_ENTRY_...) that each record of a listing of kind
// names: the listing gives FIFOs and device nodes as files of size 0, so
// the folders are listed again only when a record has that size.
std::vector<int32_t> EntryKinds(const std::string& projectPath, const std::string& kind,
                                const std::vector<STFILEINFO>& records,
                                const std::vector<uint64_t>& sizes) {
    if (std::find(sizes.begin(), sizes.end(), 0) == sizes.end()) {
        return std::vector<int32_t>(records.size(), QD_ENTRY_FILE);
    }
    std::vector<std::string> folders;
    for (int32_t k = 0; k < QDLayoutKindCount(); ++k) {
        const char* word = "";
        const char* folder = "";
        (void)QDLayoutKind(k, &word, &folder, nullptr);  // k is in range
        if (!SameAscii(word, Trimmed(kind))) continue;
        if (k == 0) {  // Project lists the data folders together
            for (int32_t j = 1; j < QDLayoutKindCount(); ++j) {
                (void)QDLayoutKind(j, nullptr, &folder, nullptr);
                if (std::find(folders.begin(), folders.end(), folder) == folders.end()) {
                    folders.push_back(folder);
                }
            }
        } else {
            folders.push_back(folder);
        }
    }
    std::map<std::string, int32_t> entries;
    for (const std::string& folder : folders) {
        std::vector<FolderItem> items;
        if (ListFolderItems(projectPath, folder, &items) != DBERR_NONE) continue;
        for (const FolderItem& item : items) entries.emplace(item.name, item.kind);
    }
    std::vector<int32_t> kinds;
    for (const STFILEINFO& record : records) {
        const auto found = entries.find(std::string(RecordName(record)));
        kinds.push_back(found != entries.end() ? found->second : QD_ENTRY_FILE);
    }
    return kinds;
}

}  // namespace

int32_t ReadDataItem(QDDatabaseProject* project, const std::string& dataPath, std::string* bytes) {
    int32_t result = DBERR_NONE;
    for (int attempt = 0; attempt < kReadAttempts; ++attempt) {
        int32_t size = 0;
        result = DBProjectRead(project, dataPath.c_str(), &size, nullptr);
        if (result != DBERR_NONE) return result;
        if (size < 0) return DBERR_FILE_READ;  // no size a file has
        // One byte at least, so that the buffer is never null: null asks for the size.
        std::vector<char> buffer(static_cast<size_t>(size) + 1);
        int32_t capacity = size;
        result = DBProjectRead(project, dataPath.c_str(), &capacity, buffer.data());
        if (result == DBERR_NONE) {
            if (capacity < 0 || capacity > size) capacity = size;  // never past what we own
            bytes->assign(buffer.data(), static_cast<size_t>(capacity));
            return DBERR_NONE;
        }
        if (result != DBERR_BUFFER_SIZE) break;
    }
    return result;
}

size_t PieceFor(uint64_t size, uint64_t offset) {
    const uint64_t left = offset < size ? size - offset : 0;
    return left < kDataPiece ? static_cast<size_t>(left) + 1 : kDataPiece;
}

int32_t ReadDataPiece(QDDatabaseProject* project, const std::string& dataPath, uint64_t offset,
                      size_t most, std::string* piece, uint64_t* itemSize) {
    piece->resize(most);
    size_t got = 0;
    const int32_t result =
        ReadDataPieceInto(project, dataPath, offset, piece->data(), most, &got, itemSize);
    piece->resize(got);
    return result;
}

int RunRead(const Invocation& call) {
    ProjectHandle project;
    if (int status = OpenProjectHandle(call.args[0], call.args[1], &project); status != kExitOk) {
        return status;
    }
    const std::string& dataPath = call.args[2];
    const std::string* output = call.Value("--output");
    const std::string target = output != nullptr ? *output : "-";
    // Items are read in pieces, so that every size arrives whole; listings
    // and counts, which have no pieces, in one call.
    uint64_t itemSize = 0;
    int32_t result =
        QDProjectReadAt(project.get(), dataPath.c_str(), 0, nullptr, nullptr, &itemSize);
    const bool inPieces = result != DBERR_BAD_DATA_PATH;
    std::string bytes;
    if (!inPieces) result = ReadDataItem(project.get(), dataPath, &bytes);
    if (result != DBERR_NONE) {
        return ReportFailure(inPieces ? "QDProjectReadAt" : "DBProjectRead", result,
                             ResultSource::kProject);
    }

    Output out;
    std::string error;
    if (!out.Open(target, &error)) return ReportHostFailure(error);
    uint64_t copied = bytes.size();
    if (inPieces) {
        result = CopyDataItem(project.get(), dataPath, itemSize, &out, &copied, &error);
    } else {
        (void)out.Write(bytes, &error);  // a failure leaves its message
    }
    if (result == DBERR_NONE && error.empty()) (void)out.Close(&error);
    if (result != DBERR_NONE || !error.empty()) {
        out.Discard();  // half an item would pass for the whole
        return result != DBERR_NONE
                   ? ReportFailure("QDProjectReadAt", result, ResultSource::kProject)
                   : ReportHostFailure(error);
    }
    if (int status = CloseProjectHandle(project.get()); status != kExitOk) return status;
    if (target != "-" && !Quiet()) {
        std::printf("%" PRIu64 " bytes read into %s\n", copied, PrintablePath(target).c_str());
    }
    return kExitOk;
}

int RunWrite(const Invocation& call) {
    const std::string input = call.args.size() > 3 ? call.args[3] : "-";
    ByteBuffer bytes;
    std::string error;
    if (!ReadInput(input, &bytes, &error)) return ReportHostFailure(error);

    ProjectHandle project;
    if (int status = OpenProjectHandle(call.args[0], call.args[1], &project); status != kExitOk) {
        return status;
    }
    char empty = '\0';  // the library is always given a buffer, even for no bytes
    int32_t result =
        DBProjectWrite(project.get(), call.args[2].c_str(), static_cast<int32_t>(bytes.size()),
                       bytes.empty() ? &empty : bytes.data());
    if (result != DBERR_NONE)
        return ReportFailure("DBProjectWrite", result, ResultSource::kProject);
    if (int status = CloseProjectHandle(project.get()); status != kExitOk) return status;
    if (!Quiet()) {
        std::printf("%zu bytes written to %s\n", bytes.size(), Printable(call.args[2]).c_str());
    }
    return kExitOk;
}

int RunList(const Invocation& call) {
    if (int status = CheckKind(call, call.args[2]); status != kExitOk) return status;
    ProjectHandle project;
    if (int status = OpenProjectHandle(call.args[0], call.args[1], &project); status != kExitOk) {
        return status;
    }
    std::vector<STFILEINFO> records;
    std::vector<uint64_t> sizes;
    if (int status = ReadListing(project.get(), call.args[2], &records, &sizes);
        status != kExitOk) {
        return status;
    }
    std::vector<int32_t> kinds = EntryKinds(project->projectPath, call.args[2], records, sizes);
    ListingDetails details{std::move(sizes), std::move(kinds)};
    if (int status = CloseProjectHandle(project.get()); status != kExitOk) return status;
    const std::string text = call.Has("--json") ? ListingJson(records, Listing::kProject, details)
                                                : ListingTable(records, Listing::kProject, details);
    std::fwrite(text.data(), 1, text.size(), stdout);
    return kExitOk;
}

int RunCount(const Invocation& call) {
    if (int status = CheckKind(call, call.args[2]); status != kExitOk) return status;
    ProjectHandle project;
    if (int status = OpenProjectHandle(call.args[0], call.args[1], &project); status != kExitOk) {
        return status;
    }
    const std::string dataPath = call.args[2] + "!Count";
    int32_t count = 0;
    int32_t size = static_cast<int32_t>(sizeof count);
    int32_t result = DBProjectRead(project.get(), dataPath.c_str(), &size, &count);
    if (result != DBERR_NONE) return ReportFailure("DBProjectRead", result, ResultSource::kProject);
    if (int status = CloseProjectHandle(project.get()); status != kExitOk) return status;
    std::printf("%" PRId32 "\n", count);
    return kExitOk;
}

}  // namespace qdproj
