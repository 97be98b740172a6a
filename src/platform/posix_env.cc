// The POSIX environment: files, folders, listings and free space here; the
// settings store and module loading forward to their own files.
//
// Every path that reaches a system call goes through NativePath first, so
// the library's '\' separators become '/'. Locks are flock locks: they belong
// to the open file description, so a second open of a held file fails in
// this process as in any other, which is the exclusive sharing the library
// relies on. fcntl locks are per process and would let a second open in this
// process through.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/codepage.h"
#include "platform/env.h"
#include "platform/path.h"
#include "platform/posix_parts.h"
#include "platform/posix_ring.h"

namespace qdprojectdb::platform {
namespace {

static_assert(sizeof(off_t) == 8, "files beyond 2 GiB need a 64-bit off_t");

// The file operations whose failures become result codes.
enum class Op { kOpen, kCreate, kRead, kWrite, kSeek, kLength, kSetLength, kClose };

// The one place where errno becomes a result code. Callers act on which
// operation failed, not on why: a missing file, a held one and a refused one
// all mean the file cannot be had, so each operation has one code whatever the
// cause.
Result ResultFromErrno(int error, Op op) {
    (void)error;  // kept for the day a cause needs a code of its own
    switch (op) {
        case Op::kOpen:
            return DBERR_FILE_OPEN;
        case Op::kCreate:
            return DBERR_FILE_CREATE;
        case Op::kRead:
        case Op::kLength:
            return DBERR_FILE_READ;
        case Op::kWrite:
        case Op::kSetLength:
            return DBERR_WRITE;
        case Op::kSeek:
            return DBERR_FILE_SEEK;
        case Op::kClose:
            return DBERR_FILE_CLOSE;
    }
    return DBERR_FILE_READ;
}

// The native form of a library path. False for a path with a NUL inside: the
// system call would stop there and reach a different file.
bool NativePath(std::string_view path, std::string* native) {
    if (path.find('\0') != std::string_view::npos) return false;
    *native = ToNativePath(path);
    return true;
}

// The same into a buffer on the caller's stack, for the paths of every open;
// false too for a path longer than any system call takes.
bool NativePath(std::string_view path, char (&native)[PATH_MAX]) {
    if (path.find('\0') != std::string_view::npos || path.size() >= sizeof native) return false;
    CopyAsNativePath(path, native);
    native[path.size()] = '\0';
    return true;
}

// Owns one descriptor; closes it quietly unless Release()d.
class ScopedFd {
public:
    explicit ScopedFd(int fd = -1) : fd_(fd) {}
    ScopedFd(const ScopedFd&) = delete;
    ScopedFd& operator=(const ScopedFd&) = delete;
    ~ScopedFd() {
        if (fd_ >= 0) (void)::close(fd_);  // nothing was written that a failure could lose
    }
    int get() const { return fd_; }
    int Release() {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_;
};

// Opens path relative to folder (AT_FDCWD: the working folder).
int OpenRetrying(int folder, const char* path, int flags, mode_t mode = 0) {
    int fd;
    do {
        fd = ::openat(folder, path, flags, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

bool LockRetrying(int fd, int operation) {
    int rc;
    do {
        rc = ::flock(fd, operation | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    return rc == 0;
}

bool TruncateRetrying(int fd, off_t length) {
    int rc;
    do {
        rc = ::ftruncate(fd, length);
    } while (rc != 0 && errno == EINTR);
    return rc == 0;
}

// Writes all n bytes at the position of fd.
bool WriteAll(int fd, const char* data, size_t n) {
    while (n > 0) {
        ssize_t done = ::write(fd, data, n);
        if (done < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (done == 0) return false;  // no progress: the volume takes nothing more
        data += done;
        n -= static_cast<size_t>(done);
    }
    return true;
}

// What an unprivileged writer may still put on a volume, as ask (statvfs or
// fstatvfs) tells it; false when the volume cannot be asked.
template <typename Ask>
bool AskVolume(Ask ask, uint64_t* freeBytes) {
    struct statvfs volume;
    int rc;
    do {
        rc = ask(&volume);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) return false;
    *freeBytes = static_cast<uint64_t>(volume.f_bavail) * static_cast<uint64_t>(volume.f_frsize);
    return true;
}

// The largest count handed to one read or write; read(2) leaves counts above
// SSIZE_MAX undefined.
constexpr size_t kMaxTransfer = size_t{1} << 30;

// The position lives in the object and every transfer names its offset
// (pread/pwrite), so a seek costs no system call. The length is the one the
// open saw once the lock was held, until this file writes or sets it: no one
// who honours the lock changes a file while we hold it.
class PosixFile final : public File {
public:
    PosixFile(int fd, uint64_t length) : fd_(fd), length_(length) {}
    ~PosixFile() override {
        if (fd_ >= 0) (void)::close(fd_);  // quiet close; callers that wrote call Close()
    }

    Result Read(void* buffer, size_t n, size_t* bytesRead) override {
        if (fd_ < 0) return ResultFromErrno(EBADF, Op::kRead);
        char* out = static_cast<char*>(buffer);
        size_t total = 0;
        while (total < n) {
            ssize_t done = ::pread(fd_, out + total, std::min(n - total, kMaxTransfer),
                                   static_cast<off_t>(position_ + total));
            if (done < 0) {
                if (errno == EINTR) continue;
                position_ += total;  // what was read stays read, as with read(2)
                return ResultFromErrno(errno, Op::kRead);
            }
            if (done == 0) break;  // end of file
            total += static_cast<size_t>(done);
        }
        position_ += total;
        *bytesRead = total;
        return DBERR_NONE;
    }

    Result Write(const void* buffer, size_t n) override {
        if (fd_ < 0) return ResultFromErrno(EBADF, Op::kWrite);
        const char* data = static_cast<const char*>(buffer);
        while (n > 0) {
            ssize_t done =
                ::pwrite(fd_, data, std::min(n, kMaxTransfer), static_cast<off_t>(position_));
            if (done < 0) {
                if (errno == EINTR) continue;
                lengthKnown_ = false;  // part of it may have landed
                return ResultFromErrno(errno, Op::kWrite);
            }
            // No progress: the volume takes nothing more.
            if (done == 0) {
                lengthKnown_ = false;
                return ResultFromErrno(ENOSPC, Op::kWrite);
            }
            data += done;
            n -= static_cast<size_t>(done);
            position_ += static_cast<uint64_t>(done);
        }
        length_ = std::max(length_, position_);  // a whole write ends where it says
        return DBERR_NONE;
    }

    Result Seek(int64_t offset) override {
        if (fd_ < 0) return ResultFromErrno(EBADF, Op::kSeek);
        if (offset < 0) return ResultFromErrno(EINVAL, Op::kSeek);
        position_ = static_cast<uint64_t>(offset);
        return DBERR_NONE;
    }

    Result GetLength(uint64_t* length) override {
        if (fd_ < 0) return ResultFromErrno(EBADF, Op::kLength);
        if (!lengthKnown_) {
            struct stat info;
            if (::fstat(fd_, &info) != 0) return ResultFromErrno(errno, Op::kLength);
            length_ = static_cast<uint64_t>(info.st_size);
            lengthKnown_ = true;
        }
        *length = length_;
        return DBERR_NONE;
    }

    Result SetLength(uint64_t length) override {
        if (fd_ < 0) return ResultFromErrno(EBADF, Op::kSetLength);
        if (length > static_cast<uint64_t>(std::numeric_limits<off_t>::max())) {
            return ResultFromErrno(EFBIG, Op::kSetLength);
        }
        // A file already that long is left alone: the file system would
        // journal the truncate even though nothing changes.
        if (lengthKnown_ && length == length_) return DBERR_NONE;
        lengthKnown_ = false;
        if (!TruncateRetrying(fd_, static_cast<off_t>(length))) {
            return ResultFromErrno(errno, Op::kSetLength);
        }
        length_ = length;
        lengthKnown_ = true;
        return DBERR_NONE;
    }

    // pread alone, so readers on several threads can share the file.
    Result ReadAt(uint64_t offset, void* buffer, size_t n, size_t* bytesRead) override {
        if (fd_ < 0) return ResultFromErrno(EBADF, Op::kRead);
        if (offset > static_cast<uint64_t>(std::numeric_limits<off_t>::max())) {
            return ResultFromErrno(EINVAL, Op::kSeek);
        }
        char* out = static_cast<char*>(buffer);
        size_t total = 0;
        while (total < n) {
            ssize_t done = ::pread(fd_, out + total, std::min(n - total, kMaxTransfer),
                                   static_cast<off_t>(offset + total));
            if (done < 0) {
                if (errno == EINTR) continue;
                return ResultFromErrno(errno, Op::kRead);
            }
            if (done == 0) break;  // end of file
            total += static_cast<size_t>(done);
        }
        *bytesRead = total;
        return DBERR_NONE;
    }

    // Free bytes of the volume the file lies on.
    bool GetVolumeFreeBytes(uint64_t* freeBytes) const {
        return AskVolume([this](struct statvfs* volume) { return ::fstatvfs(fd_, volume); },
                         freeBytes);
    }

    Result Close() override {
        if (fd_ < 0) return DBERR_NONE;
        int fd = fd_;
        fd_ = -1;
        // Closing drops the flock. EINTR is not retried: Linux has released the
        // descriptor already, and a second close could hit another one.
        if (::close(fd) != 0 && errno != EINTR) return ResultFromErrno(errno, Op::kClose);
        return DBERR_NONE;
    }

private:
    int fd_;
    uint64_t position_ = 0;
    uint64_t length_;
    bool lengthKnown_ = true;
};

// Opens name relative to folder (AT_FDCWD: the working folder) as
// Env::NewFile promises: for reading and writing, held exclusively, a regular
// file. *info describes the file as it is once the lock is ours, so that the
// callers need not ask again.
Result OpenHeld(int folder, const char* name, OpenMode mode, std::unique_ptr<File>* file,
                struct stat* info) {
    file->reset();
    Op op = mode == OpenMode::kExisting ? Op::kOpen : Op::kCreate;
    // O_NONBLOCK keeps the open of a FIFO from waiting for a peer; it is
    // refused below and changes nothing for regular files. No O_TRUNC: a
    // file is only emptied once its lock is ours.
    int flags = O_RDWR | O_CLOEXEC | O_NONBLOCK;
    if (mode == OpenMode::kCreate) flags |= O_CREAT;
    ScopedFd fd(OpenRetrying(folder, name, flags, 0666));
    if (fd.get() < 0) return ResultFromErrno(errno, op);
    if (!LockRetrying(fd.get(), LOCK_EX)) return ResultFromErrno(errno, op);
    if (::fstat(fd.get(), info) != 0) return ResultFromErrno(errno, op);
    if (!S_ISREG(info->st_mode)) return ResultFromErrno(EISDIR, op);
    // Truncating costs the file system a journal entry even when nothing is
    // cut: a new, empty file is left as it is.
    if (mode == OpenMode::kCreate && info->st_size != 0) {
        if (!TruncateRetrying(fd.get(), 0)) return ResultFromErrno(errno, op);
        info->st_size = 0;
    }
    *file = std::make_unique<PosixFile>(fd.Release(), static_cast<uint64_t>(info->st_size));
    return DBERR_NONE;
}

// The last element of a library path, for the hidden bit of dot names.
std::string_view LastElement(std::string_view path) {
    for (size_t i = path.size(); i > 0; --i) {
        if (IsSeparatorAt(path, i - 1)) return path.substr(i);
    }
    return path;
}

uint32_t AttributesOf(uint32_t mode, std::string_view name) {
    uint32_t attributes;
    if (S_ISDIR(mode)) {
        attributes = kAttributeDirectory;
    } else {
        attributes = kAttributeArchive;
        if ((mode & S_IWUSR) == 0) attributes |= kAttributeReadOnly;
    }
    if (!name.empty() && name[0] == '.') attributes |= kAttributeHidden;
    return attributes;
}

// FAT date and time of a modification time in local time. FAT dates run
// from 1980 to 2107; times outside are pinned to the nearest end, so every
// entry gets a valid stamp.
void ToFatDateTime(time_t when, uint16_t* fatDate, uint16_t* fatTime) {
    struct tm local;
    if (::localtime_r(&when, &local) == nullptr || local.tm_year < 80) {
        *fatDate = (1 << 5) | 1;  // 1980-01-01
        *fatTime = 0;
        return;
    }
    if (local.tm_year > 207) {
        *fatDate = static_cast<uint16_t>((127 << 9) | (12 << 5) | 31);  // 2107-12-31
        *fatTime = static_cast<uint16_t>((23 << 11) | (59 << 5) | 29);  // 23:59:58
        return;
    }
    int seconds = local.tm_sec > 59 ? 59 : local.tm_sec;  // a leap second joins its minute
    *fatDate = static_cast<uint16_t>(((local.tm_year - 80) << 9) | ((local.tm_mon + 1) << 5) |
                                     local.tm_mday);
    *fatTime = static_cast<uint16_t>((local.tm_hour << 11) | (local.tm_min << 5) | (seconds / 2));
}

// What a listing keeps of an entry's description.
struct EntryStat {
    uint32_t mode;
    uint64_t size;
    int64_t modified;  // seconds since the epoch
};

// ASCII upper case of the single-byte characters of text; both bytes of a
// double-byte character stay as they are (a trail byte is no letter).
void FoldName(std::string_view text, const LeadByteTable& lead, std::string* folded) {
    folded->assign(text.data(), text.size());
    for (size_t i = 0; i < folded->size(); ++i) {
        unsigned char c = static_cast<unsigned char>((*folded)[i]);
        if (lead[c]) {
            ++i;
        } else if (c >= 'a' && c <= 'z') {
            (*folded)[i] = static_cast<char>(c - 'a' + 'A');
        }
    }
}

// Wildcard match of folded text against a folded pattern: '*' any run of
// bytes, '?' one byte. Iterative with one backtrack point, so no pattern costs
// more than length times length.
bool WildcardMatch(std::string_view pattern, std::string_view text) {
    size_t p = 0, t = 0;
    size_t starP = std::string_view::npos, starT = 0;
    while (t < text.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == text[t])) {
            ++p;
            ++t;
        } else if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starT = t;
        } else if (starP != std::string_view::npos) {
            p = starP + 1;
            t = ++starT;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

// A name's place in listing order: its first eight folded bytes, big-endian
// (a shorter name is padded with zeros, which sort low), and where it starts.
struct SortItem {
    uint64_t key;
    uint32_t start;
};

uint64_t SortKey(std::string_view folded) {
    uint64_t key = 0;
    for (size_t i = 0; i < 8; ++i) {
        key = (key << 8) | (i < folded.size() ? static_cast<unsigned char>(folded[i]) : 0u);
    }
    return key;
}

struct DirCloser {
    void operator()(DIR* dir) const { (void)::closedir(dir); }  // read-only: nothing to lose
};
using DirPtr = std::unique_ptr<DIR, DirCloser>;

// A listing holds the folder open and the matching names only, packed in one
// buffer; each entry is asked about when Next reaches it, so a folder of
// thousands of files costs little more than their names.
class PosixFolderListing final : public FolderListing {
public:
    PosixFolderListing(DirPtr dir, std::string names, std::vector<uint32_t> starts)
        : dir_(std::move(dir)), names_(std::move(names)), starts_(std::move(starts)) {}

    bool NextName(std::string* name) override {
        if (next_ >= starts_.size()) return false;
        name->assign(names_.c_str() + starts_[next_++]);
        return true;
    }

    bool Next(FolderEntry* entry) override {
        while (next_ < starts_.size()) {
            if (Describe(names_.c_str() + starts_[next_++], entry)) return true;
        }
        return false;  // an entry that vanished is passed over
    }

    bool NextWithHead(const std::function<bool(std::string_view)>& wanted, size_t headSize,
                      FolderEntry* entry, char* head, size_t* headBytes) override {
        for (;;) {
            if (batchNext_ == batch_.size() && !ReadBatch(wanted, std::min(headSize, kMaxListedHead))) {
                return false;
            }
            const ListedFile& listed = batch_[batchNext_++];
            if (!listed.described) continue;  // vanished since the folder was read
            FillEntry(listed.name, listed.info, entry);
            std::memcpy(head, listed.head, listed.headBytes);
            *headBytes = listed.headBytes;
            return true;
        }
    }

private:
    static EntryStat StatOf(const struct stat& info) {
        return {info.st_mode, static_cast<uint64_t>(info.st_size), info.st_mtime};
    }

    // Asks the system about one entry by name; false when it has vanished.
    bool StatByName(const char* name, EntryStat* info) {
        struct stat described;
        if (::fstatat(::dirfd(dir_.get()), name, &described, 0) != 0) return false;
        *info = StatOf(described);
        return true;
    }

    bool Describe(const char* name, FolderEntry* entry) {
        EntryStat info;
        if (!StatByName(name, &info)) return false;
        FillEntry(name, info, entry);
        return true;
    }

    void FillEntry(const char* name, const EntryStat& info, FolderEntry* entry) {
        entry->name = name;
        entry->attributes = AttributesOf(info.mode, entry->name);
        entry->size = S_ISDIR(info.mode) ? 0 : info.size;
        // Files written or copied together often share their second, and
        // the conversion to local time costs more than the rest of an entry.
        if (!stamped_ || info.modified != stampedTime_) {
            ToFatDateTime(static_cast<time_t>(info.modified), &stampedDate_, &stampedFatTime_);
            stampedTime_ = info.modified;
            stamped_ = true;
        }
        entry->fatDate = stampedDate_;
        entry->fatTime = stampedFatTime_;
    }

    static_assert(kMaxListedHead <= posix::kRingReadMax, "a head fits the ring's read");

    // One wanted entry of a batch, asked about and read.
    struct ListedFile {
        const char* name = nullptr;
        bool described = false;  // false: vanished
        EntryStat info{};
        size_t headBytes = 0;
        char head[kMaxListedHead];
    };

    // Describes a batch entry by name, for one that could not be opened.
    void DescribeByName(ListedFile* listed) {
        listed->described = StatByName(listed->name, &listed->info);
    }

    // Opens, describes and reads one entry with a system call per step.
    void ReadAlone(ListedFile* listed, size_t headSize) {
        struct stat info;
        std::unique_ptr<File> file;
        if (!OpenHeld(::dirfd(dir_.get()), listed->name, OpenMode::kExisting, &file, &info).ok()) {
            DescribeByName(listed);
            return;
        }
        listed->described = true;
        listed->info = StatOf(info);
        size_t got = 0;
        if (file->Read(listed->head, headSize, &got).ok()) listed->headBytes = got;
        (void)file->Close();  // read only
    }

    // Gathers the next wanted entries and reads them, through the ring when
    // this thread can have it. False when no wanted entry is left.
    bool ReadBatch(const std::function<bool(std::string_view)>& wanted, size_t headSize) {
        batch_.clear();
        batchNext_ = 0;
        while (next_ < starts_.size() && batch_.size() < posix::kRingSlots) {
            const char* name = names_.c_str() + starts_[next_++];
            if (wanted(name)) batch_.emplace_back().name = name;
        }
        if (batch_.empty()) return false;
        posix::RingLease ring;
        if (!ring || !ReadWithRing(ring, headSize)) {
            for (ListedFile& listed : batch_) ReadAlone(&listed, headSize);
        }
        return true;
    }

    // The batch in two trips to the kernel, every open and every read; the
    // locks, the descriptions and the closes (a run of descriptors at a
    // time) are system calls of their own. False when the ring took nothing
    // at the first step (the batch is then untouched).
    bool ReadWithRing(posix::RingLease& ring, size_t headSize) {
        const int folder = ::dirfd(dir_.get());
        const unsigned count = static_cast<unsigned>(batch_.size());
        for (unsigned i = 0; i < count; ++i) {
            ring.OpenAt(i, folder, batch_[i].name, O_RDWR | O_CLOEXEC | O_NONBLOCK);
        }
        if (!ring.Run()) return false;

        // What each slot is left with: a file held, described and (when it
        // is a regular file) queued for its read; an entry to describe by
        // name; or one to try again alone (the ring gave up on it, or
        // descriptors ran out while the batch held many).
        enum class Next : uint8_t { kHeld, kDescribe, kAlone };
        Next next[posix::kRingSlots];
        int fds[posix::kRingSlots];
        int open[posix::kRingSlots];
        size_t opened = 0;
        for (unsigned i = 0; i < count; ++i) {
            ListedFile& listed = batch_[i];
            const int fd = fds[i] = ring.Result(i);
            if (fd < 0) {
                const int error = -fd;
                const bool retry = error == ECANCELED || error == EINTR || error == EAGAIN ||
                                   error == EMFILE || error == ENFILE;
                next[i] = retry ? Next::kAlone : Next::kDescribe;
                continue;
            }
            open[opened++] = fd;
            // The description is a call of its own: the ring would hand it to
            // a kernel worker thread, which costs more.
            struct stat info;
            if (!LockRetrying(fd, LOCK_EX) || ::fstat(fd, &info) != 0) {
                next[i] = Next::kDescribe;
                continue;
            }
            next[i] = Next::kHeld;
            listed.described = true;
            listed.info = StatOf(info);
            // Only regular files are read, as Env::NewFile opens nothing else.
            if (S_ISREG(info.st_mode)) ring.ReadHead(i, fd, static_cast<unsigned>(headSize));
        }
        const bool read = ring.Run();
        for (unsigned i = 0; i < count; ++i) {
            ListedFile& listed = batch_[i];
            if (next[i] != Next::kHeld || !S_ISREG(listed.info.mode)) continue;
            int got = read ? ring.Result(i) : -ECANCELED;
            if (got == -ECANCELED) {
                got = static_cast<int>(::pread(fds[i], listed.head, headSize, 0));
            } else if (got > 0) {
                std::memcpy(listed.head, ring.Bytes(i), static_cast<size_t>(got));
            }
            listed.headBytes = got > 0 ? static_cast<size_t>(got) : 0;
        }
        posix::CloseAll(open, opened);

        for (unsigned i = 0; i < count; ++i) {
            if (next[i] == Next::kDescribe) DescribeByName(&batch_[i]);
            if (next[i] == Next::kAlone) ReadAlone(&batch_[i], headSize);
        }
        return true;
    }

    DirPtr dir_;
    std::string names_;             // each name followed by its NUL
    std::vector<uint32_t> starts_;  // offsets into names_, in listing order
    size_t next_ = 0;
    std::vector<ListedFile> batch_;  // read ahead for NextWithHead
    size_t batchNext_ = 0;
    // The last modification time converted, and its FAT date and time.
    bool stamped_ = false;
    int64_t stampedTime_ = 0;
    uint16_t stampedDate_ = 0;
    uint16_t stampedFatTime_ = 0;
};

// The folder of a pattern path and the pattern after its last separator.
void SplitPattern(std::string_view path, std::string_view* folder, std::string_view* pattern) {
    for (size_t i = path.size(); i > 0; --i) {
        if (IsSeparatorAt(path, i - 1)) {
            *folder = i == 1 ? path.substr(0, 1) : path.substr(0, i - 1);
            *pattern = path.substr(i);
            return;
        }
    }
    *folder = std::string_view();
    *pattern = path;
}

class PosixEnv final : public Env {
public:
    Result NewFile(std::string_view path, OpenMode mode, std::unique_ptr<File>* file) override {
        file->reset();
        // Every data access opens a file: its native path is formed on the
        // stack.
        char native[PATH_MAX];
        if (!NativePath(path, native)) {
            return ResultFromErrno(EINVAL, mode == OpenMode::kExisting ? Op::kOpen : Op::kCreate);
        }
        struct stat info;
        return OpenHeld(AT_FDCWD, native, mode, file, &info);
    }

    // O_NONBLOCK: the open of a FIFO does not wait for a writer, so it can be
    // refused below like every other file that is not regular.
    Result OpenForReading(std::string_view path, std::unique_ptr<File>* file) override {
        file->reset();
        char native[PATH_MAX];
        if (!NativePath(path, native)) return ResultFromErrno(EINVAL, Op::kOpen);
        ScopedFd fd(OpenRetrying(AT_FDCWD, native, O_RDONLY | O_CLOEXEC | O_NONBLOCK));
        if (fd.get() < 0) return ResultFromErrno(errno, Op::kOpen);
        struct stat info;
        if (::fstat(fd.get(), &info) != 0) return ResultFromErrno(errno, Op::kOpen);
        if (!S_ISREG(info.st_mode)) return ResultFromErrno(EISDIR, Op::kOpen);
        *file = std::make_unique<PosixFile>(fd.Release(), static_cast<uint64_t>(info.st_size));
        return DBERR_NONE;
    }

    bool IsRegularFile(std::string_view path) override {
        char native[PATH_MAX];
        struct stat info;
        return NativePath(path, native) && ::stat(native, &info) == 0 && S_ISREG(info.st_mode);
    }

    bool GetAttributes(std::string_view path, uint32_t* attributes) override {
        std::string native;
        struct stat info;
        if (!NativePath(path, &native) || ::stat(native.c_str(), &info) != 0) return false;
        *attributes = AttributesOf(info.st_mode, LastElement(path));
        return true;
    }

    bool CreateFolder(std::string_view path) override {
        std::string native;
        return NativePath(path, &native) && ::mkdir(native.c_str(), 0777) == 0;
    }

    bool RemoveFolder(std::string_view path) override {
        std::string native;
        return NativePath(path, &native) && ::rmdir(native.c_str()) == 0;
    }

    bool RemoveFile(std::string_view path) override {
        std::string native;
        struct stat info;
        if (!NativePath(path, &native) || ::stat(native.c_str(), &info) != 0) return false;
        if (S_ISDIR(info.st_mode) || (info.st_mode & S_IWUSR) == 0) return false;
        // A file held by an open elsewhere stays, as a sharing violation keeps
        // it on Windows; the lock is kept until the name is gone.
        ScopedFd fd(OpenRetrying(AT_FDCWD, native.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
        if (fd.get() < 0 || !LockRetrying(fd.get(), LOCK_EX)) return false;
        return ::unlink(native.c_str()) == 0;
    }

    bool CopyFile(std::string_view source, std::string_view destination,
                  bool failIfExists) override {
        std::string from, to;
        if (!NativePath(source, &from) || !NativePath(destination, &to)) return false;
        ScopedFd in(OpenRetrying(AT_FDCWD, from.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
        struct stat sourceInfo;
        if (in.get() < 0 || ::fstat(in.get(), &sourceInfo) != 0) return false;
        if (!S_ISREG(sourceInfo.st_mode) || !LockRetrying(in.get(), LOCK_SH)) return false;

        int flags = O_WRONLY | O_CREAT | O_CLOEXEC | O_NONBLOCK;
        if (failIfExists) flags |= O_EXCL;
        ScopedFd out(OpenRetrying(AT_FDCWD, to.c_str(), flags, 0666));
        struct stat destinationInfo;
        if (out.get() < 0 || ::fstat(out.get(), &destinationInfo) != 0) return false;
        if (!S_ISREG(destinationInfo.st_mode)) return false;
        // Exclusive before truncation: a held destination keeps its bytes, and
        // a copy onto the source itself fails here, against our shared lock.
        if (!LockRetrying(out.get(), LOCK_EX)) return false;
        // Truncating costs the file system a journal entry even when nothing
        // is cut: a new, empty destination is left as it is.
        if (destinationInfo.st_size != 0 && !TruncateRetrying(out.get(), 0)) return false;
        if (!CopyContent(in.get(), out.get())) return false;

        // A destination owned by another user cannot take a time; its bytes
        // are what the copy promises, so that refusal does not fail it.
        struct timespec times[2];
        times[0].tv_sec = 0;
        times[0].tv_nsec = UTIME_OMIT;
        times[1] = sourceInfo.st_mtim;
        (void)::futimens(out.get(), times);
        int fd = out.Release();
        return ::close(fd) == 0 || errno == EINTR;
    }

    bool ListFolder(std::string_view pattern, std::unique_ptr<FolderListing>* listing) override {
        listing->reset();
        const LeadByteTable& lead = LeadBytes(MultibyteCodePage());
        DirPtr dir;
        std::string names;  // each name followed by its NUL
        std::vector<SortItem> items;
        const bool read =
            ReadMatches(pattern, lead, &dir, [&](std::string_view name, std::string_view folded) {
                if (names.size() + name.size() + 1 > kMaxNameBytes) return false;
                items.push_back({SortKey(folded), static_cast<uint32_t>(names.size())});
                names.append(name.data(), name.size());
                names.push_back('\0');
                return true;
            });
        if (!read) return false;

        // Most names differ in their first eight folded bytes, so the sort
        // compares one integer per step and folds again only on a tie.
        const char* base = names.c_str();
        std::string foldedA, foldedB;
        std::sort(items.begin(), items.end(), [&](const SortItem& a, const SortItem& b) {
            if (a.key != b.key) return a.key < b.key;
            FoldName(base + a.start, lead, &foldedA);
            FoldName(base + b.start, lead, &foldedB);
            int order = std::strcmp(foldedA.c_str(), foldedB.c_str());
            if (order != 0) return order < 0;
            return std::strcmp(base + a.start, base + b.start) < 0;  // raw bytes decide ties
        });
        // "." and ".." lead, as on Windows.
        std::stable_partition(items.begin(), items.end(), [base](const SortItem& item) {
            return std::strcmp(base + item.start, ".") == 0 ||
                   std::strcmp(base + item.start, "..") == 0;
        });
        std::vector<uint32_t> starts;
        starts.reserve(items.size());
        for (const SortItem& item : items) starts.push_back(item.start);
        items = std::vector<SortItem>();  // given back before the listing is used
        names.shrink_to_fit();
        *listing = std::make_unique<PosixFolderListing>(std::move(dir), std::move(names),
                                                        std::move(starts));
        return true;
    }

    bool CountFolder(std::string_view pattern, const std::function<bool(std::string_view)>& wanted,
                     size_t* count) override {
        const LeadByteTable& lead = LeadBytes(MultibyteCodePage());
        DirPtr dir;
        size_t matches = 0;
        size_t nameBytes = 0;  // as a listing would hold them, to fail where it fails
        const bool read =
            ReadMatches(pattern, lead, &dir, [&](std::string_view name, std::string_view) {
                nameBytes += name.size() + 1;
                if (nameBytes > kMaxNameBytes) return false;
                if (wanted(name)) ++matches;
                return true;
            });
        if (!read) return false;
        *count = matches;
        return true;
    }

    bool GetFreeBytesBeside(std::string_view path, File& file, uint64_t* freeBytes) override {
        if (IsNetworkPath(path)) return false;
        if (auto* posixFile = dynamic_cast<PosixFile*>(&file)) {
            return posixFile->GetVolumeFreeBytes(freeBytes);
        }
        return GetFreeBytes(path, freeBytes);
    }

    bool GetFreeBytes(std::string_view path, uint64_t* freeBytes) override {
        if (IsNetworkPath(path)) return false;
        std::string native;
        if (!NativePath(path, &native)) return false;
        // Most paths name an existing folder: "folder/" resolves only when
        // folder is one, so a single call answers for them. Anything else
        // takes the walk below.
        char slashed[PATH_MAX];
        if (!native.empty() && native.size() + sizeof "/" <= sizeof slashed) {
            std::memcpy(slashed, native.data(), native.size());
            std::memcpy(slashed + native.size(), "/", sizeof "/");
            if (StatVolume(slashed, freeBytes)) return true;
        }
        bool absolute = !native.empty() && native[0] == '/';
        // Walk up to the nearest folder that exists: the volume is asked
        // about before a project folder is made.
        for (;;) {
            while (native.size() > 1 && native.back() == '/') native.pop_back();
            struct stat info;
            if (!native.empty() && ::stat(native.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
                break;
            }
            size_t slash = native.find_last_of('/');
            if (slash == std::string::npos) {
                native = absolute ? "/" : ".";
                break;
            }
            if (native == "/") return false;
            native.resize(slash == 0 ? 1 : slash);
        }
        return StatVolume(native.c_str(), freeBytes);
    }

    bool OpenRegistryKey(std::string_view key, std::unique_ptr<RegistryKey>* out) override {
        return posix::OpenRegistryKey(key, out);
    }
    void* LoadModule(std::string_view path) override { return posix::LoadModule(path); }
    void* FindSymbol(void* module, const char* name) override {
        return posix::FindSymbol(module, name);
    }

private:
    // A listing addresses its names with 32-bit offsets.
    static constexpr size_t kMaxNameBytes = std::numeric_limits<uint32_t>::max();

    // Opens the folder of a pattern path into *dir and calls match(name,
    // folded) for every name the pattern takes, folded with lead. False when
    // the folder cannot be read or match returns false.
    template <typename Match>
    static bool ReadMatches(std::string_view pattern, const LeadByteTable& lead, DirPtr* dir,
                            Match match) {
        std::string_view folderPart, namePattern;
        SplitPattern(pattern, &folderPart, &namePattern);
        std::string folder;
        if (!NativePath(folderPart, &folder) || namePattern.find('\0') != std::string_view::npos) {
            return false;
        }
        if (folder.empty()) folder = ".";
        dir->reset(::opendir(folder.c_str()));  // glibc opens it O_CLOEXEC
        if (!*dir) return false;

        bool everything = namePattern == "*.*";  // dot or not, as on Windows
        std::string foldedPattern, foldedName;
        FoldName(namePattern, lead, &foldedPattern);
        for (;;) {
            errno = 0;
            struct dirent* entry = ::readdir(dir->get());
            if (entry == nullptr) return errno == 0;
            std::string_view name(entry->d_name);
            FoldName(name, lead, &foldedName);
            if (!everything && !WildcardMatch(foldedPattern, foldedName)) continue;
            if (!match(name, foldedName)) return false;
        }
    }

    // Two leading separators name a network share, which has no local volume
    // to ask about.
    static bool IsNetworkPath(std::string_view path) {
        return path.size() >= 2 && IsSeparatorAt(path, 0) && IsSeparatorAt(path, 1);
    }

    // Free bytes for an unprivileged writer on the volume of path.
    static bool StatVolume(const char* path, uint64_t* freeBytes) {
        return AskVolume([path](struct statvfs* volume) { return ::statvfs(path, volume); },
                         freeBytes);
    }

    // Moves the rest of in to out: copy_file_range while the kernel takes it,
    // then read/write, which also finishes whatever copy_file_range left (it
    // may stop early on some file systems, or not exist).
    static bool CopyContent(int in, int out) {
        for (;;) {
            ssize_t done = ::copy_file_range(in, nullptr, out, nullptr, kMaxTransfer, 0);
            if (done > 0) continue;
            if (done == 0) break;
            if (errno == EINTR) continue;
            if (errno == ENOSYS || errno == EXDEV || errno == EINVAL || errno == EOPNOTSUPP ||
                errno == EPERM || errno == ETXTBSY) {
                break;
            }
            return false;
        }
        std::vector<char> buffer(size_t{64} * 1024);
        for (;;) {
            ssize_t got = ::read(in, buffer.data(), buffer.size());
            if (got < 0) {
                if (errno == EINTR) continue;
                return false;
            }
            if (got == 0) return true;
            if (!WriteAll(out, buffer.data(), static_cast<size_t>(got))) return false;
        }
    }
};

}  // namespace

Env& Env::Default() {
    static PosixEnv* env = new PosixEnv;  // never destroyed: usable during exit
    return *env;
}

}  // namespace qdprojectdb::platform
