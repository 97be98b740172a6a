// The exported C functions. Each hands its arguments, unchanged, to the
// member of the handle with the same name and returns its result.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>

#include "qdprojectdb/qdprojectdb.h"
#include "qdprojectdb/qdprojectdb.hpp"

#include "database/guard.h"
#include "platform/codepage.h"
#include "platform/env.h"
#include "platform/failure.h"
#include "store/dispatch.h"

namespace {

using qdprojectdb::database::Guard;
using qdprojectdb::platform::Env;

// A null C string becomes empty text, because building a std::string_view from a null pointer is
// undefined. Other arguments must end in a NUL, since the view's length is found by scanning for
// it. The view points into the caller's memory and owns nothing.
std::string_view Text(const char* text) { return text != nullptr ? text : ""; }

// A null handle is a host error; it gets a code instead of a crash.
constexpr int32_t kNoHandle = DBERR_NOT_FOUND;

}  // namespace

extern "C" {

// The nothrow form gives a null handle when there is no memory for the object, and the project
// calls below answer a null handle with kNoHandle. A handle that is not null belongs to the host
// until it passes it to ObjectDelete.
QDPROJECTDB_API QDDatabaseProject* QDPROJECTDB_CALL ObjectNew(void) { return new (std::nothrow) QDDatabaseProject; }

// Deleting null does nothing, so the result of a failed ObjectNew may be passed here too.
QDPROJECTDB_API void QDPROJECTDB_CALL ObjectDelete(QDDatabaseProject* project) { delete project; }

QDPROJECTDB_API int32_t QDPROJECTDB_CALL DBProjectCreate(QDDatabaseProject* project, const char* folder,
                                        const char* name) {
    // The handle is tested here because the member needs an object to run on. The strings are not:
    // the member turns a null one into empty text and does its work inside Guard, so these
    // forwarding functions need no guard of their own.
    return project != nullptr ? project->DBProjectCreate(folder, name) : kNoHandle;
}

QDPROJECTDB_API int32_t QDPROJECTDB_CALL DBProjectOpen(QDDatabaseProject* project, const char* folder,
                                      const char* name) {
    return project != nullptr ? project->DBProjectOpen(folder, name) : kNoHandle;
}

QDPROJECTDB_API int32_t QDPROJECTDB_CALL DBProjectClose(QDDatabaseProject* project) {
    return project != nullptr ? project->DBProjectClose() : kNoHandle;
}

QDPROJECTDB_API int32_t QDPROJECTDB_CALL DBProjectCopy(QDDatabaseProject* project, const char* sourceFolder,
                                      const char* sourceName, const char* dataPath,
                                      const char* destinationFolder, const char* destinationName,
                                      int32_t copyMode) {
    return project != nullptr ? project->DBProjectCopy(sourceFolder, sourceName, dataPath,
                                                       destinationFolder, destinationName, copyMode)
                              : kNoHandle;
}

QDPROJECTDB_API int32_t QDPROJECTDB_CALL DBProjectDelete(QDDatabaseProject* project, const char* folder,
                                        const char* name) {
    return project != nullptr ? project->DBProjectDelete(folder, name) : kNoHandle;
}

QDPROJECTDB_API int32_t QDPROJECTDB_CALL DBDataDelete(QDDatabaseProject* project, const char* dataPath) {
    // C linkage allows one function per name, so the overload of DBProjectDelete that takes a
    // single data path is reached through an exported name of its own.
    return project != nullptr ? project->DBProjectDelete(dataPath) : kNoHandle;
}

QDPROJECTDB_API int32_t QDPROJECTDB_CALL DBProjectRead(QDDatabaseProject* project, const char* dataPath,
                                      int32_t* size, void* buffer) {
    // Neither this function nor the member tests size or buffer; both pointers reach
    // store::ReadData exactly as the host gave them.
    return project != nullptr ? project->DBProjectRead(dataPath, size, buffer) : kNoHandle;
}

QDPROJECTDB_API int32_t QDPROJECTDB_CALL DBProjectWrite(QDDatabaseProject* project, const char* dataPath,
                                       int32_t size, void* buffer) {
    return project != nullptr ? project->DBProjectWrite(dataPath, size, buffer) : kNoHandle;
}

QDPROJECTDB_API int32_t QDPROJECTDB_CALL QDProjectReadAt(QDDatabaseProject* project,
                                                         const char* dataPath, uint64_t offset,
                                                         void* buffer, int32_t* size,
                                                         uint64_t* itemSize) {
    if (project == nullptr) return kNoHandle;
    return Guard([&] {
        return qdprojectdb::store::ReadDataAt(*project, Text(dataPath), offset, buffer, size,
                                              itemSize, project->env());
    });
}

QDPROJECTDB_API int32_t QDPROJECTDB_CALL QDProjectListRead(QDDatabaseProject* project,
                                                           const char* kind, STFILEINFO* records,
                                                           uint64_t* sizes, int32_t* count) {
    if (project == nullptr) return kNoHandle;
    return Guard([&] {
        return qdprojectdb::store::ListData(*project, Text(kind), records, sizes, count,
                                            project->env());
    });
}

QDPROJECTDB_API int32_t QDPROJECTDB_CALL DBApplicationProjectOpen(QDDatabaseProject* project, const char* folder,
                                                 const char* name, int32_t kind) {
    return project != nullptr ? project->DBApplicationProjectOpen(folder, name, kind) : kNoHandle;
}

QDPROJECTDB_API int32_t QDPROJECTDB_CALL DBApplicationProjectClose(QDDatabaseProject* project) {
    return project != nullptr ? project->DBApplicationProjectClose() : kNoHandle;
}

QDPROJECTDB_API int32_t QDPROJECTDB_CALL DBApplicationProjectFileListRead(QDDatabaseProject* project, int32_t* count,
                                                         STFILEINFO* records) {
    return project != nullptr ? project->DBApplicationProjectFileListRead(count, records)
                              : kNoHandle;
}

QDPROJECTDB_API int32_t QDPROJECTDB_CALL DBApplicationProjectRead(QDDatabaseProject* project, const char* dataName,
                                                 uint16_t type, uint8_t subType, int32_t* count,
                                                 STGROVEDATA* entries) {
    return project != nullptr
               ? project->DBApplicationProjectRead(dataName, type, subType, count, entries)
               : kNoHandle;
}

QDPROJECTDB_API int32_t QDPROJECTDB_CALL DBApplicationProjectWrite(QDDatabaseProject* project, const char* dataName,
                                                  uint16_t type, uint8_t subType, int32_t count,
                                                  STGROVEDATA* entries) {
    return project != nullptr
               ? project->DBApplicationProjectWrite(dataName, type, subType, count, entries)
               : kNoHandle;
}

QDPROJECTDB_API int32_t QDPROJECTDB_CALL QDSetMultibyteCodePage(int32_t codePage) {
    // Success is 0 and a refused code page is -1, which is not one of the DBERR codes the project
    // calls return.
    return qdprojectdb::platform::SetMultibyteCodePage(codePage) ? 0 : -1;
}

QDPROJECTDB_API int32_t QDPROJECTDB_CALL QDGetMultibyteCodePage(void) {
    return qdprojectdb::platform::MultibyteCodePage();
}

QDPROJECTDB_API int32_t QDPROJECTDB_CALL QDSetWriteThrough(int32_t on) {
    // Every nonzero value switches the setting on, so 1, 2 and -1 all arrive as true.
    qdprojectdb::platform::SetWriteThrough(on != 0);
    return 0;
}

QDPROJECTDB_API int32_t QDPROJECTDB_CALL QDRegistryUseFile(const char* path) {
    return Guard([&] { return Env::Default().UseRegistryFile(Text(path)); });
}

QDPROJECTDB_API int32_t QDPROJECTDB_CALL QDRegistrySetValue(const char* key, const char* name, const char* value) {
    return Guard(
        [&] { return Env::Default().SetRegistryValue(Text(key), Text(name), Text(value)); });
}

QDPROJECTDB_API int32_t QDPROJECTDB_CALL QDRegistryGetValue(const char* key, const char* name, char* value,
                                           int32_t* size) {
    if (size == nullptr) return DBERR_BUFFER_SIZE;
    return Guard([&]() -> int32_t {
        std::string stored;
        int32_t result = Env::Default().GetRegistryValue(Text(key), Text(name), &stored);
        if (result != 0) return result;
        const auto needed = static_cast<int32_t>(stored.size() + 1);
        if (value == nullptr) {
            *size = needed;
            return 0;
        }
        if (*size < needed) {
            *size = needed;
            return 234;  // more data, as the platform's registry reports it
        }
        stored.copy(value, stored.size());
        value[stored.size()] = '\0';
        *size = needed;
        return 0;
    });
}

QDPROJECTDB_API int32_t QDPROJECTDB_CALL QDRegistryDeleteValue(const char* key, const char* name) {
    return Guard([&] { return Env::Default().DeleteRegistryValue(Text(key), Text(name)); });
}

QDPROJECTDB_API int32_t QDPROJECTDB_CALL QDRegistryDeleteKey(const char* key) {
    return Guard([&] { return Env::Default().DeleteRegistryKey(Text(key)); });
}

// Not guarded: asking must leave the text as it is.
QDPROJECTDB_API int32_t QDPROJECTDB_CALL QDGetLastErrorText(char* buffer, int32_t* size) {
    // The size is read as a capacity below and converted to size_t, where a negative number would
    // turn into a huge one.
    if (size == nullptr || *size < 0) return DBERR_BUFFER_SIZE;
    // Bound by reference, so no copy is allocated outside the guard.
    const std::string& text = qdprojectdb::platform::LastFailureText();
    const size_t needed = text.size() + 1;
    if (buffer == nullptr) {
        *size = static_cast<int32_t>(std::min<size_t>(needed, INT32_MAX));
        return DBERR_NONE;
    }
    // With no room even for a terminator nothing is written, and stored - 1 below would wrap
    // around.
    if (*size == 0) return DBERR_NONE;
    // Unlike QDRegistryGetValue, this call shortens the text to fit. A text of 10 characters needs
    // 11 bytes; with a capacity of 4, stored is 4, so 3 characters and a NUL are written and *size
    // stays 4.
    const size_t stored = std::min<size_t>(needed, static_cast<size_t>(*size));
    std::memcpy(buffer, text.data(), stored - 1);
    buffer[stored - 1] = '\0';
    *size = static_cast<int32_t>(stored);
    return DBERR_NONE;
}

}  // extern "C"
