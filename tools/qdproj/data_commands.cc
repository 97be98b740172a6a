// Commands on the data items of an open project: read, write, list, count.
// Each opens the project on a new handle, makes its calls and closes it.
#include <cinttypes>
#include <cstdio>
#include <string>
#include <vector>

#include "qdprojectdb/qdprojectdb.h"

#include "commands.h"
#include "host_files.h"
#include "listing_format.h"

namespace qdproj {
namespace {

// An item may grow between the size query and the read; the read then
// reports DBERR_BUFFER_SIZE, and asking again gets the new size.
constexpr int kReadAttempts = 3;

// The records of "KIND!List" by the two-call protocol. The second call takes
// the size on entry as its capacity, so files that appear in between are
// left out rather than written past the buffer.
int ReadListing(QDDatabaseProject* project, const std::string& kind,
                std::vector<STFILEINFO>* records) {
    const std::string dataPath = kind + "!List";
    int32_t size = 0;
    int32_t result = DBProjectRead(project, dataPath.c_str(), &size, nullptr);
    if (result != DBERR_NONE) return ReportFailure("DBProjectRead", result, ResultSource::kProject);
    const size_t count = size > 0 ? static_cast<size_t>(size) / sizeof(STFILEINFO) : 0;
    records->assign(count + 1, STFILEINFO{});
    int32_t capacity = static_cast<int32_t>(count * sizeof(STFILEINFO));
    result = DBProjectRead(project, dataPath.c_str(), &capacity, records->data());
    if (result != DBERR_NONE) return ReportFailure("DBProjectRead", result, ResultSource::kProject);
    const size_t filled = capacity > 0 ? static_cast<size_t>(capacity) / sizeof(STFILEINFO) : 0;
    records->resize(filled < count ? filled : count);
    return kExitOk;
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

int RunRead(const Invocation& call) {
    ProjectHandle project;
    if (int status = OpenProjectHandle(call.args[0], call.args[1], &project); status != kExitOk) {
        return status;
    }
    std::string bytes;
    if (int32_t result = ReadDataItem(project.get(), call.args[2], &bytes); result != DBERR_NONE) {
        return ReportFailure("DBProjectRead", result, ResultSource::kProject);
    }
    if (int status = CloseProjectHandle(project.get()); status != kExitOk) return status;

    const std::string* output = call.Value("--output");
    std::string error;
    if (!WriteOutput(output != nullptr ? *output : "-", bytes, &error)) {
        return ReportHostFailure(error);
    }
    if (output != nullptr && *output != "-") {
        std::printf("%zu bytes read into %s\n", bytes.size(), output->c_str());
    }
    return kExitOk;
}

int RunWrite(const Invocation& call) {
    const std::string input = call.args.size() > 3 ? call.args[3] : "-";
    std::string bytes;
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
    std::printf("%zu bytes written to %s\n", bytes.size(), call.args[2].c_str());
    return kExitOk;
}

int RunList(const Invocation& call) {
    ProjectHandle project;
    if (int status = OpenProjectHandle(call.args[0], call.args[1], &project); status != kExitOk) {
        return status;
    }
    std::vector<STFILEINFO> records;
    if (int status = ReadListing(project.get(), call.args[2], &records); status != kExitOk) {
        return status;
    }
    if (int status = CloseProjectHandle(project.get()); status != kExitOk) return status;
    const std::string text = call.Has("--json") ? ListingJson(records, Listing::kProject)
                                                : ListingTable(records, Listing::kProject);
    std::fwrite(text.data(), 1, text.size(), stdout);
    return kExitOk;
}

int RunCount(const Invocation& call) {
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
