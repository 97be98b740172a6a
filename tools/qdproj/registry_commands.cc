// reg get, set and delete: edit the file that holds HKEY_LOCAL_MACHINE, as an
// installer does.
#include <cstdio>
#include <cstring>
#include <vector>

#include "qdprojectdb/qdprojectdb.h"

#include "commands.h"

namespace qdproj {
namespace {

constexpr int32_t kMoreData = 234;  // the value outgrew the buffer

}  // namespace

int RunRegGet(const Invocation& call) {
    const char* key = call.args[0].c_str();
    const char* name = call.args[1].c_str();
    int32_t size = 0;
    int32_t result = QDRegistryGetValue(key, name, nullptr, &size);
    // Another writer may make the value longer between the size query and the
    // read; the read then says so and tells the new size.
    for (int attempt = 0; result == 0 && attempt < 3; ++attempt) {
        std::vector<char> value(size > 0 ? static_cast<size_t>(size) : 1, '\0');
        int32_t capacity = static_cast<int32_t>(value.size());
        result = QDRegistryGetValue(key, name, value.data(), &capacity);
        if (result == 0) {
            std::fwrite(value.data(), 1, strnlen(value.data(), value.size()), stdout);
            std::printf("\n");
            return kExitOk;
        }
        if (result == kMoreData && capacity > size) {
            size = capacity;
            result = 0;
        }
    }
    return ReportFailure("QDRegistryGetValue", result, ResultSource::kRegistry);
}

int RunRegSet(const Invocation& call) {
    int32_t result =
        QDRegistrySetValue(call.args[0].c_str(), call.args[1].c_str(), call.args[2].c_str());
    if (result != 0) return ReportFailure("QDRegistrySetValue", result, ResultSource::kRegistry);
    return kExitOk;
}

int RunRegDelete(const Invocation& call) {
    const char* key = call.args[0].c_str();
    if (call.args.size() == 1) {
        int32_t result = QDRegistryDeleteKey(key);
        if (result != 0) {
            return ReportFailure("QDRegistryDeleteKey", result, ResultSource::kRegistry);
        }
        return kExitOk;
    }
    int32_t result = QDRegistryDeleteValue(key, call.args[1].c_str());
    if (result != 0) {
        return ReportFailure("QDRegistryDeleteValue", result, ResultSource::kRegistry);
    }
    return kExitOk;
}

}  // namespace qdproj
