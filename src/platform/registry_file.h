// The file-backed settings store that stands in for HKEY_LOCAL_MACHINE:
// its text format, its keys and values, and the changes that the exported
// calls make, the same on every system. What touches the disk (reading the
// file, and the locked read, change and replace) is each system's own
// (posix_registry.cc). Only src/platform includes this header.
//
// File format, one line each (a trailing CR is dropped, so a file saved with
// CRLF line ends reads the same):
//
//   [SOFTWARE\ORVANTEC\QuorvexLink\CurrentVersion]   opens a key
//   InstallPath=/opt/quorvexlink\                    a value of that key
//
// Everything from the first '=' on a value line is the value; nothing is
// trimmed, so write no spaces around '='. Blank lines, lines that begin with
// ';' and value lines before the first key are ignored. A key that appears
// twice is one key; of a value that appears twice the later one counts. A
// write rewrites the whole file in this form (comments are not kept).
//
// Escaping: '%' followed by two hex digits stands for that byte. Writers
// escape '%' and every control byte (newline and carriage return among them)
// everywhere, and also '[', ']' in keys and '=', '[', ']', ';' in names, so
// no key, name or value can end its line or pass for another line. A '%'
// that is not followed by two hex digits reads as itself, so hand-written
// values like "100%" survive. Backslashes are ordinary bytes.
//
// Keys and value names compare without regard to ASCII case; a write keeps
// the spelling already in the file. A key exists when it holds values or has
// a sub-key ("SOFTWARE" exists when "SOFTWARE\A" does), as in the registry.
#ifndef QDPROJECTDB_PLATFORM_REGISTRY_FILE_H_
#define QDPROJECTDB_PLATFORM_REGISTRY_FILE_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/env.h"

namespace qdprojectdb::platform::registry_file {

// Codes as the platform's registry calls report them.
constexpr int32_t kErrorNone = 0;
constexpr int32_t kErrorNotFound = 2;      // key or value missing
constexpr int32_t kErrorPathNotFound = 3;  // the file's folder does not exist
constexpr int32_t kErrorAccessDenied = 5;  // the file or its folder may not be used
constexpr int32_t kErrorDiskFull = 112;    // no room for the new file
constexpr int32_t kErrorWriteFault = 29;   // any other failure to write
constexpr int32_t kErrorReadFault = 30;    // any other failure to read

struct Value {
    std::string name;
    std::string data;
};

struct Key {
    std::string name;
    std::vector<Value> values;

    Value* Find(std::string_view valueName);
};

struct Store {
    std::vector<Key> keys;

    Key* Find(std::string_view keyName);
    Key& FindOrAdd(std::string_view keyName);
    // Whether the key holds values or has a sub-key.
    bool Exists(std::string_view keyName) const;
};

// Keys and value names compare without regard to ASCII case.
bool SameName(std::string_view a, std::string_view b);
// Whether key is below parent ("A\B\C" is below "a\b").
bool IsBelow(std::string_view key, std::string_view parent);

// The store a file's content holds, and the content that holds a store.
Store Parse(std::string_view content);
std::string Format(const Store& store);

// The file that holds the store now, as the library names it (the build's
// default until a host chose one), and whether a host chose one.
std::string CurrentFile();
bool FileChosen();

// The changes, on a store in memory: kErrorNone or kErrorNotFound.
int32_t SetValue(Store* store, std::string_view key, std::string_view name, std::string_view value);
int32_t DeleteValue(Store* store, std::string_view key, std::string_view name);
// Removes the key with every sub-key below it: a sub-key left behind would
// keep the key in existence.
int32_t DeleteKey(Store* store, std::string_view key);
// The values of key for reading; null when the key does not exist.
std::unique_ptr<RegistryKey> OpenKey(Store* store, std::string_view key);

// What each system supplies: the store of the file at path (the library's
// name of it; a missing file is an empty store), and change applied under
// the writers' lock, the file replaced whole when change returns kErrorNone
// (a file that cannot be read is never replaced). kErrorNone or a code, with
// the cause noted as the thread's last failure.
int32_t Load(const std::string& path, Store* store);
int32_t Modify(const std::string& path, const std::function<int32_t(Store*)>& change);
// Whether the folder that holds the file at path exists (the library makes
// none): kErrorNone, kErrorPathNotFound when it is missing or no folder, or
// the code of another failure to ask, with the cause noted.
int32_t CheckFolderOf(const std::string& path);

// The calls of registry.h over the file, for a system whose registry is
// this file (POSIX), or that switches to it (QDRegistryUseFile on Windows).
int32_t FileSetValue(std::string_view key, std::string_view name, std::string_view value);
int32_t FileGetValue(std::string_view key, std::string_view name, std::string* value);
int32_t FileDeleteValue(std::string_view key, std::string_view name);
int32_t FileDeleteKey(std::string_view key);
bool FileOpenKey(std::string_view key, std::unique_ptr<RegistryKey>* out);

}  // namespace qdprojectdb::platform::registry_file

#endif  // QDPROJECTDB_PLATFORM_REGISTRY_FILE_H_
