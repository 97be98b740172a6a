// Test support (testing.h) on POSIX.
#include <dirent.h>
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/posix_calls.h"
#include "platform/posix_parts.h"
#include "support/testing.h"

// Carries out file setup, second processes, small mounts and forced call failures for tests
// through direct POSIX and Linux calls. FileHeldElsewhere, ChildProcess and RunProgram each start
// a child and collect its end through ExitCodeOf. For forced failures, FailingSystemCall fills a
// record in armed and Arm points entries of the table behind posix::Calls() at wrappers; a wrapper
// asks Due whether to fail and otherwise calls the copy kept in real. The records, armedCount and
// real are shared by the whole process without a lock, so failures are set up and taken down while
// no other thread makes file calls.
extern char** environ;

namespace qdprojectdb::platform::test_support {
namespace {

// The exit code of a child that ended: -1 unless it exited by itself.
int ExitCodeOf(pid_t child) {
    int status = 0;
    pid_t waited;
    do {
        // A signal handled in this process can interrupt the wait; without the retry the child
        // would stay unreaped and its exit code be lost.
        waited = ::waitpid(child, &status, 0);
    } while (waited < 0 && errno == EINTR);
    if (waited != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

void CloseIfOpen(int fd) {
    if (fd >= 0) (void)::close(fd);
}

}  // namespace

bool CanMakeSymbolicLinks() { return true; }

bool HasFifos() { return true; }

bool SystemReadsNamesIn(int32_t codePage) { return true; }

bool SystemConvertsCodePage(int32_t codePage) { return true; }

int32_t SystemAnsiCodePage() { return 0; }

bool MakeSymbolicLink(const std::string& target, const std::string& link) {
    return ::symlink(target.c_str(), link.c_str()) == 0;
}

bool MakeFifo(const std::string& path) { return ::mkfifo(path.c_str(), 0644) == 0; }

bool SetOwnerWritable(const std::string& path, bool writable) {
    struct stat info;
    if (::stat(path.c_str(), &info) != 0) return false;
    // Only the owner's write bit changes, but st_mode also carries the file type, which the mask
    // 07777 below takes off. Clearing the bit on a regular file of 0100644 gives 0100444, and
    // chmod gets 0444.
    const mode_t mode = writable ? (info.st_mode | S_IWUSR) : (info.st_mode & ~S_IWUSR);
    return ::chmod(path.c_str(), mode & 07777) == 0;
}

bool SetModificationTime(const std::string& path, int64_t secondsSinceEpoch) {
    // The first element is the access time and the second the modification time, so both are set
    // to the same whole second.
    const struct timespec times[2] = {{static_cast<time_t>(secondsSinceEpoch), 0},
                                      {static_cast<time_t>(secondsSinceEpoch), 0}};
    return ::utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
}

bool MayRead(const std::string& path) { return ::access(path.c_str(), R_OK) == 0; }

bool PermissionsBindThisProcess() { return ::geteuid() != 0; }

bool InProcessWideLookup(const char* symbol) { return ::dlsym(RTLD_DEFAULT, symbol) != nullptr; }

FileHeldElsewhere::FileHeldElsewhere(const std::string& path, Holding holding) {
    // Two pipes join the processes: ready brings back the child's one-byte answer, and release
    // never carries data, as its end of file is the signal to let go. If a pipe cannot be made,
    // the members keep their defaults, so held() is false and Release does nothing.
    int ready[2], release[2];
    if (::pipe(ready) != 0) return;
    if (::pipe(release) != 0) {
        ::close(ready[0]);
        ::close(ready[1]);
        return;
    }
    pid_t child = ::fork();
    if (child == 0) {
        // Only the parent may hold the write end, or the read below never ends.
        ::close(release[1]);
        ::close(ready[0]);
        const bool exclusive = holding == Holding::kExclusive;
        int fd = ::open(path.c_str(), exclusive ? O_RDWR : O_RDONLY);
        // For kLettingRemove the open alone decides, since the lock is tried only when exclusive.
        // LOCK_NB makes a file locked by another answer 'n' at once instead of blocking the child,
        // and with it the parent waiting for the answer. The lock lasts while the child keeps fd
        // open, that is until it exits.
        char answer = fd >= 0 && (!exclusive || ::flock(fd, LOCK_EX | LOCK_NB) == 0) ? 'y' : 'n';
        (void)!::write(ready[1], &answer, 1);
        (void)!::read(release[0], &answer, 1);  // until the parent lets go
        ::_exit(0);
    }
    ::close(ready[1]);
    ::close(release[0]);
    char answer = 'n';
    // The parent has closed its own write end by now, so a child that dies before answering gives
    // end of file here, not an endless wait, and held_ stays false. After a failed fork the read
    // is skipped.
    if (child > 0 && ::read(ready[0], &answer, 1) == 1) held_ = answer == 'y';
    ::close(ready[0]);
    process_ = child;
    release_ = release[1];
}

FileHeldElsewhere::~FileHeldElsewhere() { Release(); }

// The pipe must be closed before the wait: the child sits in its read until then, and waiting
// first would block both for ever. Both members go back to -1, so the destructor can follow an
// explicit call without closing or waiting twice.
void FileHeldElsewhere::Release() {
    CloseIfOpen(static_cast<int>(release_));  // the child's read returns
    release_ = -1;
    if (process_ > 0) (void)ExitCodeOf(static_cast<pid_t>(process_));
    process_ = -1;
}

void ResolveInOneCall(bool allowed) { posix::AllowOpenat2(allowed); }

bool CanRunFunctionsInChildren() { return true; }

ChildProcess::~ChildProcess() {
    // Kill leaves process_ set so that Wait can still reap the child. After an earlier Wait it is
    // -1 and both calls do nothing, which keeps a signal from reaching a process that has since
    // been given the same number.
    Kill();
    (void)Wait();
}

bool ChildProcess::Start(const std::function<int()>& body) {
    // One child at a time: a second Start is refused until Wait has collected the first, even if
    // that one has already ended.
    if (process_ > 0) return false;
    const pid_t child = ::fork();
    if (child < 0) return false;
    if (child == 0) ::_exit(body());  // no destructors, no buffers of the parent flushed twice
    process_ = child;
    return true;
}

void ChildProcess::Kill() {
    if (process_ > 0) (void)::kill(static_cast<pid_t>(process_), SIGKILL);
}

int ChildProcess::Wait() {
    if (process_ <= 0) return -1;
    const int code = ExitCodeOf(static_cast<pid_t>(process_));
    process_ = -1;
    return code;
}

bool DropSuperuser() {
    if (::geteuid() != 0) return true;
    // The group goes first, because once the user ID is given up the process no longer has the
    // right to change its group.
    return ::setgid(65534) == 0 && ::setuid(65534) == 0;
}

int RunProgram(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
               const std::string& inputPath, const std::string& outputPath,
               const std::string& errorPath) {
    if (argv.empty()) return -1;
    // posix_spawn wants writable char*; the strings outlive the child's start.
    std::vector<std::string> args = argv, env = environment;
    std::vector<char*> argp, envp;
    // The pointers lead into args and env, so neither vector nor its strings may change before the
    // spawn. Each pointer list ends with a null, by which the new program finds its end.
    for (std::string& s : args) argp.push_back(s.data());
    argp.push_back(nullptr);
    for (std::string& s : env) envp.push_back(s.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, inputPath.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    if (errorPath.empty()) {
        // File actions run in the order they were added, so descriptor 1 is already the output
        // file here. Duplicating it shares one file position; opening the path a second time would
        // give errors a position of their own, and the two streams would overwrite each other.
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
    } else {
        posix_spawn_file_actions_addopen(&actions, 2, errorPath.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
    }
    pid_t child = 0;
    // posix_spawn takes args[0] as a path and does not search PATH. It returns an error number
    // rather than setting errno, hence the test against 0.
    const int spawned =
        posix_spawn(&child, args[0].c_str(), &actions, nullptr, argp.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1;
    return ExitCodeOf(child);
}

std::vector<std::string> CurrentEnvironment() {
    std::vector<std::string> entries;
    for (char** entry = environ; *entry != nullptr; ++entry) entries.emplace_back(*entry);
    return entries;
}

const char* EmptyInputPath() { return "/dev/null"; }

SmallVolume::~SmallVolume() {
    // MNT_DETACH takes the volume out of the folder tree even while files on it are open, where a
    // plain unmount would fail as busy.
    if (!mounted_.empty()) (void)::umount2(mounted_.c_str(), MNT_DETACH);
}

bool SmallVolume::Mount(const std::string& folder, size_t bytes, std::string* why) {
    const std::string options = "size=" + std::to_string(bytes);
    // The order matters: the new namespace comes first, then every mount in it is made private, so
    // that the tmpfs does not spread back to the namespace this process came from. The chain stops
    // at the first failure, so errno belongs to that step, and mounted_ stays empty, leaving the
    // destructor nothing to unmount.
    if (::unshare(CLONE_NEWNS) != 0 ||
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) != 0) {
        *why = std::strerror(errno);
        return false;
    }
    mounted_ = folder;
    return true;
}

// --- Failing system calls -------------------------------------------------------

namespace {

// The failures armed, one for each kind, and the system's own table, kept
// while any is armed.
struct ArmedFailure {
    bool armed = false;
    bool fromThenOn = false;
    int error = 0;
    // Calls still to let through; Due counts it down.
    int pass = 0;
    bool failed = false;
};
// Indexed by the value of SystemCall, so kClose must stay the last enumerator or the array is too
// short.
ArmedFailure armed[static_cast<size_t>(SystemCall::kClose) + 1];
int armedCount = 0;
posix::SystemCalls real;

// Whether this call of kind is one to fail; errno is then set.
template <SystemCall Kind>
bool Due() {
    ArmedFailure& failure = armed[static_cast<size_t>(Kind)];
    // The order of the tests matters, as pass is counted down only by calls that get as far as the
    // last one. With pass 1, the first call sees 1 and goes through, the second sees 0 and fails.
    // A third goes through because failed is set, or with fromThenOn sees -1 and fails again.
    if (!failure.armed || (failure.failed && !failure.fromThenOn) || failure.pass-- > 0) {
        return false;
    }
    failure.failed = true;
    errno = failure.error;
    return true;
}

// An entry that fails when due and otherwise calls the system's.
template <SystemCall Kind, auto Entry, typename Return, typename... Args>
Return Failing(Args... args) {
    if (Due<Kind>()) return -1;
    return (real.*Entry)(args...);
}

int FailingClose(int fd) {
    if (!Due<SystemCall::kClose>()) return real.close(fd);
    // Due has just set errno, and the real close may overwrite it.
    const int error = errno;
    (void)real.close(fd);  // the descriptor goes either way, as a failed close(2) leaves it
    errno = error;
    return -1;
}

// Points the entries of call at their failing forms.
void Arm(posix::SystemCalls& calls, SystemCall call) {
    using C = posix::SystemCalls;
    using K = SystemCall;
    switch (call) {
        case K::kOpen:
            // Both ways of opening share the one kOpen record, so pass counts them together: with
            // pass 1, an openat2 that goes through makes a following openat fail. fstat and
            // fstatat share kDescribe in the same way.
            calls.openat = Failing<K::kOpen, &C::openat, int, int, const char*, int, mode_t>;
            calls.openat2 =
                Failing<K::kOpen, &C::openat2, long, int, const char*, struct open_how*, size_t>;
            break;
        case K::kLock:
            calls.flock = Failing<K::kLock, &C::flock, int, int, int>;
            break;
        case K::kDescribe:
            calls.fstat = Failing<K::kDescribe, &C::fstat, int, int, struct stat*>;
            calls.fstatat =
                Failing<K::kDescribe, &C::fstatat, int, int, const char*, struct stat*, int>;
            break;
        case K::kReadAt:
            calls.pread = Failing<K::kReadAt, &C::pread, ssize_t, int, void*, size_t, off_t>;
            break;
        case K::kWriteAt:
            calls.pwrite =
                Failing<K::kWriteAt, &C::pwrite, ssize_t, int, const void*, size_t, off_t>;
            break;
        case K::kRead:
            calls.read = Failing<K::kRead, &C::read, ssize_t, int, void*, size_t>;
            break;
        case K::kWrite:
            calls.write = Failing<K::kWrite, &C::write, ssize_t, int, const void*, size_t>;
            break;
        case K::kCopyRange:
            calls.copy_file_range = Failing<K::kCopyRange, &C::copy_file_range, ssize_t, int,
                                            off_t*, int, off_t*, size_t, unsigned>;
            break;
        case K::kTruncate:
            calls.ftruncate = Failing<K::kTruncate, &C::ftruncate, int, int, off_t>;
            break;
        case K::kSync:
            calls.fsync = Failing<K::kSync, &C::fsync, int, int>;
            break;
        case K::kChangeMode:
            calls.fchmod = Failing<K::kChangeMode, &C::fchmod, int, int, mode_t>;
            break;
        case K::kSetTimes:
            calls.futimens = Failing<K::kSetTimes, &C::futimens, int, int, const struct timespec*>;
            break;
        case K::kRename:
            calls.renameat2 = Failing<K::kRename, &C::renameat2, int, int, const char*, int,
                                      const char*, unsigned>;
            break;
        case K::kLink:
            calls.linkat =
                Failing<K::kLink, &C::linkat, int, int, const char*, int, const char*, int>;
            break;
        case K::kRemove:
            calls.unlinkat = Failing<K::kRemove, &C::unlinkat, int, int, const char*, int>;
            break;
        case K::kClose:
            calls.close = FailingClose;
            break;
    }
}

}  // namespace

bool CanFailSystemCalls() { return true; }

int SystemErrorOf(int error) { return error; }

// The entries of the process's descriptor folder, less the one its listing
// holds.
int64_t OpenHandleCount() {
    DIR* folder = ::opendir("/proc/self/fd");
    if (folder == nullptr) return -1;
    int64_t count = 0;
    while (const struct dirent* entry = ::readdir(folder)) {
        // Skips "." and ".."; descriptors are listed by number.
        if (entry->d_name[0] != '.') ++count;
    }
    (void)::closedir(folder);
    // With 0, 1 and 2 open, the listing shows those and the folder's own descriptor: 4 - 1 = 3.
    return count - 1;
}

FailingSystemCall::FailingSystemCall(SystemCall call, int error, int pass, bool fromThenOn)
    : call_(call) {
    // Only the first failure saves the table. A copy taken later would already contain wrappers,
    // and a wrapper calling through real would then call itself without end.
    if (armedCount++ == 0) real = posix::Calls();
    // The whole record is replaced, so a new failure of a kind starts with failed false and its
    // own pass. A second one of the same kind alive at once would overwrite the first.
    armed[static_cast<size_t>(call)] = ArmedFailure{true, fromThenOn, error, pass, false};
    Arm(posix::Calls(), call);
}

// The entries of a kind no longer armed pass every call on until the last
// failure goes and the table is the system's again.
FailingSystemCall::~FailingSystemCall() {
    armed[static_cast<size_t>(call_)].armed = false;
    if (--armedCount == 0) posix::Calls() = real;
}

bool FailingSystemCall::failed() const { return armed[static_cast<size_t>(call_)].failed; }

}  // namespace qdprojectdb::platform::test_support
