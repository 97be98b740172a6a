// Test support: what the tests need of the system beyond the library's own
// interface (links, FIFOs, permission bits, modification times, second
// processes, other programs), so that no test includes a system header.
// Built into a library of its own that only tests link, never into the
// shipped library. Each call says what it answers where the system cannot do
// it, so that a test can skip (GTEST_SKIP) instead of failing.
#ifndef QDPROJECTDB_TESTS_SUPPORT_TESTING_H_
#define QDPROJECTDB_TESTS_SUPPORT_TESTING_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qdprojectdb::platform::test_support {

// --- Files --------------------------------------------------------------------
// Paths are native (the system's separators). Each call is false when the
// system refuses or cannot do it.

// Whether this process can make symbolic links (Windows grants it only to
// some users) and FIFOs (named pipes in the file system: POSIX only); tests
// that need them skip where not.
bool CanMakeSymbolicLinks();
bool HasFifos();
// A symbolic link at link that points to target (as given, not resolved).
bool MakeSymbolicLink(const std::string& target, const std::string& link);
// A FIFO at path.
bool MakeFifo(const std::string& path);
// Sets or clears the owner's write permission (the read-only attribute).
bool SetOwnerWritable(const std::string& path, bool writable);
// Sets the last modification time, in seconds since 1970 (UTC).
bool SetModificationTime(const std::string& path, int64_t secondsSinceEpoch);
// Whether this process may read the file (its permissions allow it).
bool MayRead(const std::string& path);
// Whether file permissions bind this process (false for the superuser).
bool PermissionsBindThisProcess();

// Whether symbol is found in the process-wide lookup of loaded modules
// (RTLD_DEFAULT), which a module loaded locally must not join. Systems
// without such a lookup answer false.
bool InProcessWideLookup(const char* symbol);

// Whether paths below a folder a host named are resolved in one call where
// the system offers one (openat2 on Linux, the default) or an element at a
// time, as where it does not; for tests of both ways. A system with one way
// ignores it.
void ResolveInOneCall(bool allowed);

// Whether file names in the double-byte code page codePage reach the file
// system as the characters they are in it. POSIX names are bytes; the *A
// calls of Windows read them in the system's ANSI code page, so there only
// when that is codePage (Wine included). Tests of such names skip where not.
bool SystemReadsNamesIn(int32_t codePage);

// Whether the system converts text of codePage (54936 is missing from some
// Windows systems, Wine's among them); tests of it skip where not.
bool SystemConvertsCodePage(int32_t codePage);

// The system's ANSI code page (GetACP), in which Windows hands text over
// while no code page is set; 0 where the system has none (POSIX, whose own
// text setting is LC_CTYPE's code set).
int32_t SystemAnsiCodePage();

// --- Failing system calls -----------------------------------------------------

// The system calls below Env that a test can make fail, as a failing disk, a
// full volume or a lost race would make them fail; a kind a system lacks
// (locks, links and permission bits on Windows) never fails there.
enum class SystemCall {
    kOpen,        // an open by name (openat, openat2; CreateFileA)
    kLock,        // a lock (flock)
    kDescribe,    // what an open file or a name is (fstat, fstatat;
                  // GetFileInformationByHandle, GetFileSizeEx)
    kReadAt,      // a read at an offset (pread; ReadFile)
    kWriteAt,     // a write at an offset (pwrite; WriteFile)
    kRead,        // a read at the position (read)
    kWrite,       // a write at the position (write)
    kCopyRange,   // a copy inside the system (copy_file_range; CopyFileA)
    kTruncate,    // a change of length (ftruncate; SetFileInformationByHandle)
    kSync,        // a flush to the disk (fsync; FlushFileBuffers)
    kChangeMode,  // permission bits (fchmod)
    kSetTimes,    // modification times (futimens)
    kRename,      // a rename (renameat2; SetFileInformationByHandle, MoveFileExA)
    kLink,        // a second name (linkat)
    kRemove,      // a removal of a name (unlinkat; DeleteFileA)
    kClose,       // the checked close of a written file (it goes either way)
};

// Whether this system's file layer lets FailingSystemCall fail its calls;
// tests that need it skip where not.
bool CanFailSystemCalls();

// While it lives, the call of kind call that comes after pass calls of that
// kind went through fails with the errno value error: once, or with
// fromThenOn every later call of the kind too (as a kernel without the call
// refuses it every time); every other call goes to the system. Several may
// live at once, each of its own kind; they are made and destroyed while no
// other thread uses the file layer.
class FailingSystemCall {
public:
    FailingSystemCall(SystemCall call, int error, int pass = 0, bool fromThenOn = false);
    FailingSystemCall(const FailingSystemCall&) = delete;
    FailingSystemCall& operator=(const FailingSystemCall&) = delete;
    ~FailingSystemCall();
    // Whether the failing call came.
    bool failed() const;

private:
    SystemCall call_;
};

// The error number (Status::systemError) that a failure FailingSystemCall
// made with the errno value error is reported with: error itself on POSIX,
// on Windows the errno value of the system's error that stands for it.
int SystemErrorOf(int error);

// How many files, folders and other handles of the system this process holds
// open now, for tests that show a failure left nothing open; -1 where the
// system cannot tell.
int64_t OpenHandleCount();

// --- Processes ----------------------------------------------------------------

// How a second process holds a file: kExclusive as another program on the
// same project holds it (an exclusive lock, on Windows shared with nobody);
// kLettingRemove open for reading as a viewer or a virus scanner holds it,
// without standing in the way of its removal (on Windows shared for reading,
// writing and deletion: a removal there only marks the file until the holder
// lets go; on POSIX open without a lock).
enum class Holding { kExclusive, kLettingRemove };

// A file held open by a second process: the constructor returns once the
// other process holds the file (or found that it could not); the destructor
// lets it go and waits for the process to end.
class FileHeldElsewhere {
public:
    explicit FileHeldElsewhere(const std::string& path, Holding holding = Holding::kExclusive);
    FileHeldElsewhere(const FileHeldElsewhere&) = delete;
    FileHeldElsewhere& operator=(const FileHeldElsewhere&) = delete;
    ~FileHeldElsewhere();
    bool held() const { return held_; }
    // Lets the file go now and waits for the other process to end; for a
    // test that reads the file afterwards (Windows lets nobody read a file
    // that another holds shared with nobody).
    void Release();

private:
    intptr_t process_ = -1;  // the system's handle of the holder
    intptr_t release_ = -1;  // closing it lets the holder go
    bool held_ = false;
};

// Whether ChildProcess can run a function of this program in a process of
// its own (a copy of this one: fork on POSIX). False where the system starts
// processes only from a program's beginning; tests that need it skip there.
bool CanRunFunctionsInChildren();

// A function of this program run in a process of its own, for tests of what
// other processes see and of processes killed half-way.
class ChildProcess {
public:
    ChildProcess() = default;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    // Kills a child still running and waits for it.
    ~ChildProcess();

    // Runs body in the child, whose exit code is what body returns (0-255);
    // the child never returns into the test. False when no child could be
    // started (CanRunFunctionsInChildren() false among the causes).
    bool Start(const std::function<int()>& body);
    // Ends the child at once, wherever it is.
    void Kill();
    // Waits for the child to end: its exit code, or -1 when it did not exit
    // by itself (killed) or none was started.
    int Wait();

private:
    intptr_t process_ = -1;
};

// In a child process: when this process runs as the superuser, which file
// permissions do not bind, become an unprivileged user ("nobody"). False when
// that fails.
bool DropSuperuser();

// Runs program with the arguments argv (argv[0] is the program's path) and
// exactly the environment given ("NAME=value" entries), with its standard
// input read from inputPath and its output written to outputPath; errors go
// to errorPath, or to outputPath too (in order) when errorPath is empty.
// Waits for it: its exit code, or -1 when it could not start or did not exit
// by itself.
int RunProgram(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
               const std::string& inputPath, const std::string& outputPath,
               const std::string& errorPath);
// This process's environment, as "NAME=value" entries.
std::vector<std::string> CurrentEnvironment();
// The path that reads as empty input (/dev/null, NUL).
const char* EmptyInputPath();

// --- Volumes ------------------------------------------------------------------

// A volume of the given size of this process's own, mounted at a folder
// (on Linux a tmpfs in a mount namespace of this process, which needs the
// right to make one); unmounted when destroyed.
class SmallVolume {
public:
    SmallVolume() = default;
    SmallVolume(const SmallVolume&) = delete;
    SmallVolume& operator=(const SmallVolume&) = delete;
    ~SmallVolume();
    // False, with the system's reason in *why, when none can be had here.
    bool Mount(const std::string& folder, size_t bytes, std::string* why);

private:
    std::string mounted_;
};

}  // namespace qdprojectdb::platform::test_support

#endif  // QDPROJECTDB_TESTS_SUPPORT_TESTING_H_
