// Commands on the projects of the three tools: app-list, app-read and
// app-write. The handle holds the tool's project between its open and close;
// it is always closed before the handle goes, as the handle does not.
#include <cinttypes>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "qdprojectdb/qdprojectdb.h"

#include "commands.h"
#include "host_files.h"
#include "listing_format.h"

namespace qdproj {
namespace {

// Ties the word typed as TOOL to the kind that DBApplicationProjectOpen takes and to the layout in
// which app-list prints the records.
struct Tool {
    const char* name;
    int32_t kind;
    Listing listing;
};

// Names here must be lower case: FindTool lowers the typed word but compares the table's name as
// it stands, so an entry "Maple" could never match. The usage message in OpenApplication spells
// the names out and has to follow any change.
constexpr Tool kTools[] = {
    {"maple", DB_APP_MAPLE, Listing::kMaple},
    {"birch", DB_APP_BIRCH, Listing::kBirch},
    {"cedar", DB_APP_CEDAR, Listing::kCedar},
};

// No data item of any tool has more files than this; a larger count from the
// library is not believed.
constexpr int32_t kMostEntries = 64;
// ReadItem spends one attempt on a whole round of count, sizes and data, not on a single call.
constexpr int kReadAttempts = 3;  // a file may grow between the size query and the read

// Covers the early returns of the commands: once a handle is stored, leaving the function closes
// and deletes it. After a successful CloseApplication this closes a second time and drops the
// result. unique_ptr does not call it for a null pointer, so a failed ObjectNew needs no test
// here.
struct ApplicationHandleDeleter {
    void operator()(QDDatabaseProject* project) const {
        // An open that failed still leaves the tool's object in the handle.
        (void)DBApplicationProjectClose(project);  // always 0
        ObjectDelete(project);
    }
};
using ApplicationHandle = std::unique_ptr<QDDatabaseProject, ApplicationHandleDeleter>;

// Lowers A to Z by hand, so the match does not depend on the locale: "MAPLE" and "Maple" both find
// maple, while "mapl" gives null. The pointer returned aims into the static table and stays valid
// for the whole run.
const Tool* FindTool(const std::string& word) {
    std::string lower = word;
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    for (const Tool& tool : kTools) {
        if (lower == tool.name) return &tool;
    }
    return nullptr;
}

// Opens the tool's project named by the first three arguments.
int OpenApplication(const Invocation& call, const Tool** tool, ApplicationHandle* project) {
    *tool = FindTool(call.args[0]);
    // Tested before a handle is made, so a wrong TOOL ends as a usage error with nothing to close.
    if (*tool == nullptr) {
        return ReportUsage(call.command,
                           "TOOL is maple, birch or cedar, not '" + call.args[0] + "'");
    }
    // The handle goes to its owner before the open is tried; a failure below can then simply
    // return, and the caller's unique_ptr does the cleaning up.
    project->reset(ObjectNew());
    if (!*project) return ReportFailure("ObjectNew", DBERR_NO_MEMORY, ResultSource::kProject);
    int32_t result = DBApplicationProjectOpen(project->get(), call.args[1].c_str(),
                                              call.args[2].c_str(), (*tool)->kind);
    if (result != DBERR_NONE) {
        return ReportFailure("DBApplicationProjectOpen", result, ResultSource::kProject);
    }
    return kExitOk;
}

// Closes explicitly so that a failure becomes the command's exit status, which the deleter cannot
// do. The object itself is not freed here; that stays with the ApplicationHandle. The commands
// call this before they print, so a failed close leaves stdout without a result table.
int CloseApplication(QDDatabaseProject* project) {
    int32_t result = DBApplicationProjectClose(project);
    if (result != DBERR_NONE) {
        return ReportFailure("DBApplicationProjectClose", result, ResultSource::kProject);
    }
    return kExitOk;
}

// What names a data item: DATANAME TYPE SUBTYPE, arguments 3 to 5.
struct ItemName {
    // Taken as typed, with no check, so an empty name is passed on to the library as an empty
    // string.
    std::string dataName;
    uint16_t type = 0;
    uint8_t subType = 0;
};

// Fills the item once both numbers have parsed, so a usage error leaves it unchanged. It indexes
// up to args[5] without a check and relies on the caller for at least six arguments. No project is
// needed, which lets the commands call it before the open.
int ParseItem(const Invocation& call, ItemName* item) {
    uint32_t type = 0;
    uint32_t subType = 0;
    if (!ParseUnsigned(call.args[4], UINT16_MAX, &type)) {
        return ReportUsage(call.command,
                           "TYPE is a number from 0 to 65535, not '" + call.args[4] + "'");
    }
    if (!ParseUnsigned(call.args[5], UINT8_MAX, &subType)) {
        return ReportUsage(call.command,
                           "SUBTYPE is a number from 0 to 255, not '" + call.args[5] + "'");
    }
    item->dataName = call.args[3];
    // The casts lose nothing thanks to the limits handed to ParseUnsigned; without them a SUBTYPE
    // of 256 would turn into 0 and name another item.
    item->type = static_cast<uint16_t>(type);
    item->subType = static_cast<uint8_t>(subType);
    return kExitOk;
}

// Shared by the three reads in ReadItem and by its exit after the last attempt, so all of them
// report under the same function name.
int ReportRead(int32_t result) {
    return ReportFailure("DBApplicationProjectRead", result, ResultSource::kProject);
}

// Reads the item by its protocol: the count, then each file's size, then the
// data into buffers of those sizes. *files gets one string per entry.
int ReadItem(QDDatabaseProject* project, const ItemName& item, std::vector<std::string>* files) {
    const char* name = item.dataName.c_str();
    // Lives outside the loop so that the code of the last attempt can still be reported after it.
    int32_t result = DBERR_NONE;
    // Each round starts again from the count, since the item may have changed in more than one
    // file's size. DBERR_BUFFER_SIZE from the data read is the one result that leads to another
    // round; other errors return at once.
    for (int attempt = 0; attempt < kReadAttempts; ++attempt) {
        int32_t count = 0;
        result = DBApplicationProjectRead(project, name, item.type, item.subType, &count, nullptr);
        if (result != DBERR_NONE) return ReportRead(result);
        // Guards the allocations below, where a negative count would become a huge size_t. Counts
        // of 0 and 64 pass, -1 and 65 do not. The library returned DBERR_NONE here, so there is no
        // error code to show and the message carries the count instead.
        if (count < 0 || count > kMostEntries) {
            return ReportHostFailure("DBApplicationProjectRead: a count of " +
                                     std::to_string(count) + " files");
        }
        // One entry at least, so that the array is never null: null asks for the count.
        std::vector<STGROVEDATA> entries(static_cast<size_t>(count) + 1, STGROVEDATA{0, nullptr});
        // A copy, because the call gets a pointer and may change the number. The loops below go by
        // count, for which the arrays were made. The entries hold null data at this point, which
        // makes this call the size query.
        int32_t sized = count;
        result = DBApplicationProjectRead(project, name, item.type, item.subType, &sized,
                                          entries.data());
        if (result != DBERR_NONE) return ReportRead(result);

        // Clears what an earlier attempt left and fixes the number of strings before pointers into
        // them are taken. Growing the vector later could move the strings and leave
        // entries[i].data dangling.
        files->assign(static_cast<size_t>(count), std::string());
        std::vector<char> empty(static_cast<size_t>(count) + 1);  // buffers of empty files
        for (int32_t i = 0; i < count; ++i) {
            // A negative size counts as 0; cast to size_t as it stands, it would ask resize for an
            // enormous string.
            const int32_t size = entries[i].size > 0 ? entries[i].size : 0;
            std::string& file = (*files)[static_cast<size_t>(i)];
            file.resize(static_cast<size_t>(size));
            // Written back so that the entry states the length of the buffer it now points to,
            // also where a negative size was raised to 0.
            entries[i].size = size;
            // An empty file gets a spare char of its own instead of null, which stood for "no
            // buffer" in the size query. With sizes 5 and 0, entry 0 points into the first string
            // and entry 1 at empty[1].
            entries[i].data = size > 0 ? file.data() : &empty[static_cast<size_t>(i)];
        }
        int32_t filled = count;
        result = DBApplicationProjectRead(project, name, item.type, item.subType, &filled,
                                          entries.data());
        // The buffers no longer fit, so they are given up and the item is measured again. In the
        // last round this ends the loop, and the return after it reports the code.
        if (result == DBERR_BUFFER_SIZE) continue;
        if (result != DBERR_NONE) return ReportRead(result);
        for (int32_t i = 0; i < count; ++i) {
            std::string& file = (*files)[static_cast<size_t>(i)];
            const int32_t got = entries[i].size;
            // The size now tells how many bytes arrived: a file measured at 100 bytes that came
            // back with 80 is cut to 80, so no padding zeros reach the output. A negative size, or
            // one not below the buffer's length, leaves the string as it is.
            if (got >= 0 && static_cast<size_t>(got) < file.size()) {
                file.resize(static_cast<size_t>(got));
            }
        }
        return kExitOk;
    }
    // Reached when all three rounds ended in DBERR_BUFFER_SIZE.
    return ReportRead(result);
}

}  // namespace

int RunAppList(const Invocation& call) {
    const Tool* tool = nullptr;
    ApplicationHandle project;
    if (int status = OpenApplication(call, &tool, &project); status != kExitOk) return status;

    // The listing with every size whole (QDApplicationProjectListRead).
    int32_t count = 0;
    int32_t result = QDApplicationProjectListRead(project.get(), nullptr, nullptr, &count);
    if (result != DBERR_NONE) {
        return ReportFailure("QDApplicationProjectListRead", result, ResultSource::kProject);
    }
    const size_t capacity = count > 0 ? static_cast<size_t>(count) : 0;
    // One record at least, so that the array is never null: null only counts.
    // The count on entry bounds the records written.
    std::vector<STFILEINFO> records(capacity + 1, STFILEINFO{});
    std::vector<uint64_t> sizes(capacity + 1, 0);
    int32_t filled = static_cast<int32_t>(capacity);
    result = QDApplicationProjectListRead(project.get(), records.data(), sizes.data(), &filled);
    if (result != DBERR_NONE) {
        return ReportFailure("QDApplicationProjectListRead", result, ResultSource::kProject);
    }
    const size_t got = filled > 0 ? static_cast<size_t>(filled) : 0;
    records.resize(got < capacity ? got : capacity);
    sizes.resize(records.size());
    if (int status = CloseApplication(project.get()); status != kExitOk) return status;

    const ListingDetails details{std::move(sizes), {}};
    const std::string text = call.Has("--json") ? ListingJson(records, tool->listing, details)
                                                : ListingTable(records, tool->listing, details);
    std::fwrite(text.data(), 1, text.size(), stdout);
    return kExitOk;
}

int RunAppRead(const Invocation& call) {
    const std::string* folder = call.Value("--output");
    if (folder == nullptr || folder->empty() || *folder == "-") {
        return ReportUsage(call.command, "-o DIR names the folder for the files");
    }
    ItemName item;
    if (int status = ParseItem(call, &item); status != kExitOk) return status;
    const Tool* tool = nullptr;
    ApplicationHandle project;
    if (int status = OpenApplication(call, &tool, &project); status != kExitOk) return status;
    std::vector<std::string> files;
    if (int status = ReadItem(project.get(), item, &files); status != kExitOk) return status;
    if (int status = CloseApplication(project.get()); status != kExitOk) return status;

    std::string error;
    if (!MakeOutputFolder(*folder, &error)) return ReportHostFailure(error);
    if (!Quiet()) std::printf("%-5s  %10s  %s\n", "ENTRY", "SIZE", "FILE");
    for (size_t i = 0; i < files.size(); ++i) {
        const std::string path = *folder + kHostSeparator + std::to_string(i) + ".bin";
        if (!WriteOutput(path, files[i], &error)) return ReportHostFailure(error);
        if (!Quiet()) {
            std::printf("%-5zu  %10zu  %s\n", i, files[i].size(), PrintablePath(path).c_str());
        }
    }
    return kExitOk;
}

int RunAppWrite(const Invocation& call) {
    ItemName item;
    if (int status = ParseItem(call, &item); status != kExitOk) return status;
    const std::vector<std::string> inputs(call.args.begin() + 6, call.args.end());
    // "-" leaves its entry alone: its data stays null.
    std::vector<ByteBuffer> files(inputs.size());
    std::vector<STGROVEDATA> entries(inputs.size(), STGROVEDATA{0, nullptr});
    std::vector<char> empty(inputs.size());  // buffers of empty files
    for (size_t i = 0; i < inputs.size(); ++i) {
        if (inputs[i] == "-") continue;
        std::string error;
        if (!ReadInput(inputs[i], &files[i], &error)) return ReportHostFailure(error);
        entries[i].size = static_cast<int32_t>(files[i].size());
        entries[i].data = files[i].empty() ? &empty[i] : files[i].data();
    }

    const Tool* tool = nullptr;
    ApplicationHandle project;
    if (int status = OpenApplication(call, &tool, &project); status != kExitOk) return status;
    int32_t result =
        DBApplicationProjectWrite(project.get(), item.dataName.c_str(), item.type, item.subType,
                                  static_cast<int32_t>(entries.size()), entries.data());
    if (result != DBERR_NONE) {
        return ReportFailure("DBApplicationProjectWrite", result, ResultSource::kProject);
    }
    if (int status = CloseApplication(project.get()); status != kExitOk) return status;

    if (Quiet()) return kExitOk;
    std::printf("%-5s  %10s  %s\n", "ENTRY", "SIZE", "FROM");
    for (size_t i = 0; i < inputs.size(); ++i) {
        if (entries[i].data == nullptr) {
            std::printf("%-5zu  %10s  (left alone)\n", i, "-");
        } else {
            std::printf("%-5zu  %10zu  %s\n", i, files[i].size(), PrintablePath(inputs[i]).c_str());
        }
    }
    return kExitOk;
}

}  // namespace qdproj
