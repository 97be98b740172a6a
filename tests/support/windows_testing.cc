// Test support (testing.h) on Windows. A second process that holds a file
// is this same program started again with CreateProcessA and a command line
// that its static initialiser below recognises: it opens the file (shared
// with nobody, or for reading shared with everything), says so on its
// standard output and keeps it until its standard input closes. Windows
// starts processes only from a program's beginning, so there are no
// children that run a function of this one.
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/windows_calls.h"
#include "platform/windows_parts.h"
#include "support/testing.h"

namespace qdprojectdb::platform::test_support {
namespace {

using windows::ScopedHandle;

constexpr char kHoldMarker[] = "--qd-hold-file-elsewhere";
constexpr char kHoldLettingRemoveMarker[] = "--qd-hold-file-elsewhere-letting-remove";

// One argument as the C runtime's command-line parser reads it back:
// quoted, with the backslashes before a quote (and before the closing one)
// doubled and each quote escaped.
void AppendQuoted(const std::string& argument, std::string* line) {
    if (!line->empty()) line->push_back(' ');
    if (!argument.empty() && argument.find_first_of(" \t\n\v\"") == std::string::npos) {
        line->append(argument);
        return;
    }
    line->push_back('"');
    size_t backslashes = 0;
    for (char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        if (c == '"') backslashes = backslashes * 2 + 1;
        line->append(backslashes, '\\');
        backslashes = 0;
        line->push_back(c);
    }
    line->append(backslashes * 2, '\\');
    line->push_back('"');
}

std::string ThisProgram() {
    std::vector<char> path(MAX_PATH);
    for (;;) {
        const DWORD n = ::GetModuleFileNameA(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0) return std::string();
        if (n < path.size()) return std::string(path.data(), n);
        path.resize(path.size() * 2);
    }
}

// The holding half of FileHeldElsewhere, run before main in the second
// process: the path is the last argument of the command line.
struct HolderStart {
    HolderStart() {
        int count = 0;
        char** argv = __argv;
        count = __argc;
        if (argv == nullptr || count != 3) return;
        const bool exclusive = std::strcmp(argv[1], kHoldMarker) == 0;
        if (!exclusive && std::strcmp(argv[1], kHoldLettingRemoveMarker) != 0) return;
        HANDLE file =
            ::CreateFileA(argv[2], exclusive ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ,
                          exclusive ? 0 : FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                          nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        const char answer = file != INVALID_HANDLE_VALUE ? 'y' : 'n';
        DWORD done = 0;
        (void)::WriteFile(::GetStdHandle(STD_OUTPUT_HANDLE), &answer, 1, &done, nullptr);
        char ignored;
        while (::ReadFile(::GetStdHandle(STD_INPUT_HANDLE), &ignored, 1, &done, nullptr) &&
               done != 0) {
        }
        ::ExitProcess(0);
    }
} holderStart;

// An inheritable handle for a child's standard stream.
HANDLE OpenInheritable(const std::string& path, bool write) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    return ::CreateFileA(path.c_str(), write ? GENERIC_WRITE : GENERIC_READ,
                         FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                         write ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Starts program with the command line and standard handles given; the
// process handle, or null.
HANDLE Start(const std::string& program, const std::string& commandLine, HANDLE input,
             HANDLE output, HANDLE error, const char* environment) {
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input;
    startup.hStdOutput = output;
    startup.hStdError = error;
    PROCESS_INFORMATION started{};
    std::string line = commandLine;  // CreateProcessA may write into it
    // Without a program name the system takes the command line's first
    // word, and adds ".exe" to it where it has no extension.
    if (!::CreateProcessA(program.empty() ? nullptr : program.c_str(), line.data(), nullptr,
                          nullptr, TRUE, 0, const_cast<char*>(environment), nullptr, &startup,
                          &started)) {
        return nullptr;
    }
    (void)::CloseHandle(started.hThread);
    return started.hProcess;
}

int ExitCodeOf(HANDLE process) {
    if (::WaitForSingleObject(process, INFINITE) != WAIT_OBJECT_0) return -1;
    DWORD code = 0;
    if (!::GetExitCodeProcess(process, &code)) return -1;
    return static_cast<int>(code);
}

// Whether CreateSymbolicLinkA works for this process here, found once by
// trying it in the temporary folder.
bool ProbeSymbolicLinks() {
    char folder[MAX_PATH];
    const DWORD n = ::GetTempPathA(MAX_PATH, folder);
    if (n == 0 || n >= MAX_PATH) return false;
    const std::string base = std::string(folder) + "qd-link-probe-" +
                             std::to_string(static_cast<unsigned long>(::GetCurrentProcessId()));
    const std::string target = base + ".target", link = base + ".link";
    HANDLE file = ::CreateFileA(target.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    (void)::CloseHandle(file);
    bool works = false;
    if (::CreateSymbolicLinkA(link.c_str(), target.c_str(),
                              SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE)) {
        const DWORD attributes = ::GetFileAttributesA(link.c_str());
        works = attributes != INVALID_FILE_ATTRIBUTES &&
                (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
        (void)::DeleteFileA(link.c_str());
    }
    (void)::DeleteFileA(target.c_str());
    return works;
}

}  // namespace

bool CanMakeSymbolicLinks() {
    static const bool can = ProbeSymbolicLinks();
    return can;
}

bool HasFifos() { return false; }

bool SystemConvertsCodePage(int32_t codePage) {
    wchar_t wide[4];
    return ::IsValidCodePage(static_cast<UINT>(codePage)) &&
           ::MultiByteToWideChar(static_cast<UINT>(codePage), 0, "a", 1, wide, 4) == 1;
}

bool SystemReadsNamesIn(int32_t codePage) { return ::GetACP() == static_cast<UINT>(codePage); }

int32_t SystemAnsiCodePage() { return static_cast<int32_t>(::GetACP()); }

// A folder's link needs the directory flag; a relative target is resolved
// from the link's folder to find out.
bool MakeSymbolicLink(const std::string& target, const std::string& link) {
    std::string resolved = target;
    const bool relative = !(target.size() >= 2 && target[1] == ':') &&
                          !(target.size() >= 1 && (target[0] == '\\' || target[0] == '/'));
    if (relative) {
        const size_t cut = link.find_last_of("\\/");
        if (cut != std::string::npos) resolved = link.substr(0, cut + 1) + target;
    }
    const DWORD attributes = ::GetFileAttributesA(resolved.c_str());
    DWORD flags = SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE;
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        flags |= SYMBOLIC_LINK_FLAG_DIRECTORY;
    }
    // Some systems (Wine) report success and make nothing: the link must be
    // there afterwards.
    return ::CreateSymbolicLinkA(link.c_str(), target.c_str(), flags) != 0 &&
           ::GetFileAttributesA(link.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool MakeFifo(const std::string& path) { return false; }

bool SetOwnerWritable(const std::string& path, bool writable) {
    const DWORD attributes = ::GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return false;
    const DWORD changed =
        writable ? (attributes & ~FILE_ATTRIBUTE_READONLY) : (attributes | FILE_ATTRIBUTE_READONLY);
    return ::SetFileAttributesA(path.c_str(), changed == 0 ? FILE_ATTRIBUTE_NORMAL : changed) != 0;
}

bool SetModificationTime(const std::string& path, int64_t secondsSinceEpoch) {
    ScopedHandle file(::CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!file.valid()) return false;
    // 100-nanosecond steps since 1601.
    const uint64_t ticks = static_cast<uint64_t>(secondsSinceEpoch + 11644473600LL) * 10000000ULL;
    FILETIME when{static_cast<DWORD>(ticks & 0xFFFFFFFFu), static_cast<DWORD>(ticks >> 32)};
    return ::SetFileTime(file.get(), nullptr, &when, &when) != 0;
}

bool MayRead(const std::string& path) {
    ScopedHandle file(::CreateFileA(path.c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    return file.valid();
}

// No test can take read access away with the read-only attribute alone.
bool PermissionsBindThisProcess() { return false; }

bool InProcessWideLookup(const char* symbol) { return false; }

void ResolveInOneCall(bool allowed) {}

FileHeldElsewhere::FileHeldElsewhere(const std::string& path, Holding holding) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE readyRead = nullptr, readyWrite = nullptr, releaseRead = nullptr, releaseWrite = nullptr;
    if (!::CreatePipe(&readyRead, &readyWrite, &inherit, 0)) return;
    if (!::CreatePipe(&releaseRead, &releaseWrite, &inherit, 0)) {
        (void)::CloseHandle(readyRead);
        (void)::CloseHandle(readyWrite);
        return;
    }
    // Only the child inherits its ends: the parent's stay its own, or the
    // child's read would never end.
    (void)::SetHandleInformation(readyRead, HANDLE_FLAG_INHERIT, 0);
    (void)::SetHandleInformation(releaseWrite, HANDLE_FLAG_INHERIT, 0);
    const std::string program = ThisProgram();
    std::string line;
    AppendQuoted(program, &line);
    AppendQuoted(holding == Holding::kExclusive ? kHoldMarker : kHoldLettingRemoveMarker, &line);
    AppendQuoted(path, &line);
    HANDLE child =
        Start(program, line, releaseRead, readyWrite, ::GetStdHandle(STD_ERROR_HANDLE), nullptr);
    (void)::CloseHandle(releaseRead);
    (void)::CloseHandle(readyWrite);
    char answer = 'n';
    DWORD got = 0;
    if (child != nullptr && ::ReadFile(readyRead, &answer, 1, &got, nullptr) && got == 1) {
        held_ = answer == 'y';
    }
    (void)::CloseHandle(readyRead);
    process_ = reinterpret_cast<intptr_t>(child);
    release_ = reinterpret_cast<intptr_t>(releaseWrite);
}

FileHeldElsewhere::~FileHeldElsewhere() { Release(); }

void FileHeldElsewhere::Release() {
    if (release_ != -1) (void)::CloseHandle(reinterpret_cast<HANDLE>(release_));
    release_ = -1;
    if (process_ != -1 && process_ != 0) {
        HANDLE child = reinterpret_cast<HANDLE>(process_);
        (void)ExitCodeOf(child);
        (void)::CloseHandle(child);
    }
    process_ = -1;
}

bool CanRunFunctionsInChildren() { return false; }

ChildProcess::~ChildProcess() {}

bool ChildProcess::Start(const std::function<int()>& body) { return false; }

void ChildProcess::Kill() {}

int ChildProcess::Wait() { return -1; }

bool DropSuperuser() { return false; }

int RunProgram(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
               const std::string& inputPath, const std::string& outputPath,
               const std::string& errorPath) {
    if (argv.empty()) return -1;
    std::string line;
    for (const std::string& argument : argv) AppendQuoted(argument, &line);
    // "NAME=value\0...\0\0"
    std::string block;
    for (const std::string& entry : environment) block.append(entry).push_back('\0');
    if (block.empty()) block.push_back('\0');
    block.push_back('\0');
    ScopedHandle input(OpenInheritable(inputPath, false));
    ScopedHandle output(OpenInheritable(outputPath, true));
    ScopedHandle error(errorPath.empty() ? INVALID_HANDLE_VALUE : OpenInheritable(errorPath, true));
    if (!input.valid() || !output.valid() || (!errorPath.empty() && !error.valid())) return -1;
    HANDLE errorOut = errorPath.empty() ? output.get() : error.get();
    // Under Wine a process start has been seen to fail now and then while
    // many test programs start at once; a test is about the program, not
    // about that, so the start is tried again before it counts as failed,
    // and the reason then goes where the program's errors would.
    HANDLE child = nullptr;
    DWORD startError = 0;
    for (int attempt = 0; attempt < 3 && child == nullptr; ++attempt) {
        if (attempt > 0) ::Sleep(100);
        child = Start(std::string(), line, input.get(), output.get(), errorOut, block.c_str());
        if (child == nullptr) startError = ::GetLastError();
    }
    if (child == nullptr) {
        const std::string why =
            "could not start " + argv[0] + ": Windows error " + std::to_string(startError) + "\n";
        DWORD written = 0;
        (void)::WriteFile(errorOut, why.data(), static_cast<DWORD>(why.size()), &written, nullptr);
        return -1;
    }
    const int code = ExitCodeOf(child);
    (void)::CloseHandle(child);
    return code;
}

std::vector<std::string> CurrentEnvironment() {
    std::vector<std::string> entries;
    char* block = ::GetEnvironmentStringsA();
    if (block == nullptr) return entries;
    for (const char* entry = block; *entry != '\0'; entry += std::strlen(entry) + 1) {
        // Entries such as "=C:=C:\x" hold a drive's current folder.
        if (entry[0] != '=') entries.emplace_back(entry);
    }
    (void)::FreeEnvironmentStringsA(block);
    return entries;
}

const char* EmptyInputPath() { return "NUL"; }

SmallVolume::~SmallVolume() {}

bool SmallVolume::Mount(const std::string& folder, size_t bytes, std::string* why) {
    *why = "a process cannot mount a volume of its own on Windows";
    return false;
}

// --- Failing system calls -------------------------------------------------------

namespace {

// The failures armed, one for each kind, and the system's own table, kept
// while any is armed.
struct ArmedFailure {
    bool armed = false;
    bool fromThenOn = false;
    DWORD error = 0;
    int pass = 0;
    bool failed = false;
};
ArmedFailure armed[static_cast<size_t>(SystemCall::kClose) + 1];
int armedCount = 0;
windows::SystemCalls real;

// The Win32 error a real failure of errno value error gives.
DWORD Win32ErrorOf(int error) {
    switch (error) {
        case ENOSPC:
            return ERROR_DISK_FULL;
        case EMFILE:
            return ERROR_TOO_MANY_OPEN_FILES;
        case EPERM:
        case EACCES:
            return ERROR_ACCESS_DENIED;
        default:
            return ERROR_GEN_FAILURE;
    }
}

// Whether this call of kind is one to fail; the last error is then set.
bool Due(SystemCall kind) {
    ArmedFailure& failure = armed[static_cast<size_t>(kind)];
    if (!failure.armed || (failure.failed && !failure.fromThenOn) || failure.pass-- > 0) {
        return false;
    }
    failure.failed = true;
    ::SetLastError(failure.error);
    return true;
}

HANDLE WINAPI FailingCreateFile(LPCSTR path, DWORD access, DWORD sharing,
                                LPSECURITY_ATTRIBUTES security, DWORD disposition, DWORD flags,
                                HANDLE model) {
    if (Due(SystemCall::kOpen)) return INVALID_HANDLE_VALUE;
    return real.createFile(path, access, sharing, security, disposition, flags, model);
}
BOOL WINAPI FailingReadFile(HANDLE file, LPVOID out, DWORD n, LPDWORD done, LPOVERLAPPED at) {
    return Due(SystemCall::kReadAt) ? FALSE : real.readFile(file, out, n, done, at);
}
BOOL WINAPI FailingWriteFile(HANDLE file, LPCVOID data, DWORD n, LPDWORD done, LPOVERLAPPED at) {
    return Due(SystemCall::kWriteAt) ? FALSE : real.writeFile(file, data, n, done, at);
}
BOOL WINAPI FailingFlush(HANDLE file) {
    return Due(SystemCall::kSync) ? FALSE : real.flushFileBuffers(file);
}
// A change of length or a rename through a handle, each as its own kind.
BOOL WINAPI FailingSetInformation(HANDLE file, FILE_INFO_BY_HANDLE_CLASS kind, LPVOID information,
                                  DWORD size) {
    if (kind == FileEndOfFileInfo && Due(SystemCall::kTruncate)) return FALSE;
    if (kind == FileRenameInfo && Due(SystemCall::kRename)) return FALSE;
    return real.setFileInformation(file, kind, information, size);
}
BOOL WINAPI FailingGetInformation(HANDLE file, LPBY_HANDLE_FILE_INFORMATION information) {
    return Due(SystemCall::kDescribe) ? FALSE : real.getFileInformation(file, information);
}
BOOL WINAPI FailingGetSize(HANDLE file, PLARGE_INTEGER size) {
    return Due(SystemCall::kDescribe) ? FALSE : real.getFileSize(file, size);
}
BOOL WINAPI FailingMove(LPCSTR from, LPCSTR to, DWORD flags) {
    return Due(SystemCall::kRename) ? FALSE : real.moveFile(from, to, flags);
}
BOOL WINAPI FailingCopy(LPCSTR from, LPCSTR to, BOOL failIfExists) {
    return Due(SystemCall::kCopyRange) ? FALSE : real.copyFile(from, to, failIfExists);
}
BOOL WINAPI FailingDelete(LPCSTR path) {
    return Due(SystemCall::kRemove) ? FALSE : real.deleteFile(path);
}
BOOL WINAPI FailingClose(HANDLE handle) {
    if (!Due(SystemCall::kClose)) return real.closeHandle(handle);
    (void)real.closeHandle(handle);  // the handle goes either way
    ::SetLastError(armed[static_cast<size_t>(SystemCall::kClose)].error);
    return FALSE;
}

// Points the entries of call at their failing forms; a kind this system
// does not have is left alone and never fails.
void Arm(windows::SystemCalls& calls, SystemCall call) {
    switch (call) {
        case SystemCall::kOpen:
            calls.createFile = FailingCreateFile;
            break;
        case SystemCall::kDescribe:
            calls.getFileInformation = FailingGetInformation;
            calls.getFileSize = FailingGetSize;
            break;
        case SystemCall::kReadAt:
            calls.readFile = FailingReadFile;
            break;
        case SystemCall::kWriteAt:
            calls.writeFile = FailingWriteFile;
            break;
        case SystemCall::kCopyRange:
            calls.copyFile = FailingCopy;
            break;
        case SystemCall::kTruncate:
            calls.setFileInformation = FailingSetInformation;
            break;
        case SystemCall::kSync:
            calls.flushFileBuffers = FailingFlush;
            break;
        case SystemCall::kRename:
            calls.setFileInformation = FailingSetInformation;
            calls.moveFile = FailingMove;
            break;
        case SystemCall::kRemove:
            calls.deleteFile = FailingDelete;
            break;
        case SystemCall::kClose:
            calls.closeHandle = FailingClose;
            break;
        case SystemCall::kLock:
        case SystemCall::kRead:
        case SystemCall::kWrite:
        case SystemCall::kChangeMode:
        case SystemCall::kSetTimes:
        case SystemCall::kLink:
            break;
    }
}

}  // namespace

bool CanFailSystemCalls() { return true; }

int SystemErrorOf(int error) { return windows::ErrnoOf(Win32ErrorOf(error)); }

int64_t OpenHandleCount() {
    DWORD count = 0;
    if (!::GetProcessHandleCount(::GetCurrentProcess(), &count)) return -1;
    return static_cast<int64_t>(count);
}

FailingSystemCall::FailingSystemCall(SystemCall call, int error, int pass, bool fromThenOn)
    : call_(call) {
    if (armedCount++ == 0) real = windows::Calls();
    armed[static_cast<size_t>(call)] =
        ArmedFailure{true, fromThenOn, Win32ErrorOf(error), pass, false};
    Arm(windows::Calls(), call);
}

// The entries of a kind no longer armed pass every call on until the last
// failure goes and the table is the system's again.
FailingSystemCall::~FailingSystemCall() {
    armed[static_cast<size_t>(call_)].armed = false;
    if (--armedCount == 0) windows::Calls() = real;
}

bool FailingSystemCall::failed() const { return armed[static_cast<size_t>(call_)].failed; }

}  // namespace qdprojectdb::platform::test_support
