// The replacement of one file, the same sequence on every system: the old
// file held, the new content in a temporary file of this writer's own beside
// it (a name of ReplacementNameOf), put in place by Commit. Whatever is not
// committed is discarded: the temporary file removed, the old file left as
// it was. Each system gives the calls below on the two files it holds.
#ifndef QDPROJECTDB_PLATFORM_REPLACEMENT_H_
#define QDPROJECTDB_PLATFORM_REPLACEMENT_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/env.h"
#include "platform/replacement_file.h"

namespace qdprojectdb::platform {

// How often an open by name is tried again when the name led elsewhere once
// the file was held; each new try needs another writer's whole replacement.
constexpr int kReopenAttempts = 16;

class Replacement : public NewContent {
public:
    Replacement() = default;
    Replacement(const Replacement&) = delete;
    Replacement& operator=(const Replacement&) = delete;
    // Each system's class calls Discard in its own destructor, while its
    // calls are still there.
    ~Replacement() override = default;

    const std::string& path() const override { return path_; }
    Status Commit(std::string_view operation) override { return Commit(operation, false); }

    // Puts the new content in place of the file; noReplace: only where there
    // is none (always so when the file was missing at Begin). With
    // write-through the new content is flushed first, and the rename waits
    // for the disk.
    Status Commit(std::string_view operation, bool noReplace);

    // Removes what is not committed and lets the old file go, quietly.
    void Discard();

protected:
    // A system's error code: errno, or a Win32 error.
    using SystemError = uint32_t;

    // What a call met.
    enum class Met {
        kDone,
        kOther,    // the name is taken, leads to another file, or another holds the file
        kNothing,  // nothing lies under the name
        kFailed,   // the error tells why
    };

    // Holds the old file of name (unless there must be none: expectNone) and
    // makes the temporary file beside it; path names the file in causes.
    Status Begin(std::string_view path, std::string_view name, std::string_view operation,
                 bool expectNone);

    // The file's name in its folder, and its temporary file's once chosen.
    const std::string& name() const { return name_; }
    const std::string& temporary() const { return temporary_; }

    virtual Status FailureOf(std::string_view operation, SystemError error) const = 0;

    // The calls a system does without by default are those of a system whose
    // open holds a file from everyone else: no lock, and no check that a
    // name still leads to the file.

    // The old file: opened under its name (kNothing: there is none), then
    // held from every other writer and found to be a regular file, then its
    // name checked to lead to it still (kOther: to another file, kNothing: to
    // none).
    virtual Met OpenOld(SystemError* error) = 0;
    virtual Status LockOld(std::string_view operation) = 0;
    virtual Met OldStillNamed(SystemError*) { return Met::kDone; }
    virtual bool HoldsOld() const = 0;
    virtual void ReleaseOld() = 0;

    // The temporary file: made new under temporary() (kOther: the name is
    // taken), then held (kOther: another writer took it for a leftover),
    // then its name checked to lead to it still (any other answer than
    // kDone; kOther sets the error the commit reports).
    virtual Met CreateTemp(SystemError* error) = 0;
    virtual Met LockTemp(SystemError*) { return Met::kDone; }
    virtual Met TempStillNamed(SystemError*) { return Met::kDone; }
    // Gives the temporary file the old file's permissions, if any.
    virtual bool TakeOldMode(SystemError*) { return true; }
    // Removes the regular file under temporary() that nobody holds (a
    // killed writer's leftover); false when nothing was removed.
    virtual bool RemoveLeftover() = 0;
    // Holds the temporary file again when it was let go to be filled by
    // name.
    virtual bool HoldTempAgain(SystemError*) { return true; }
    virtual bool SyncTemp(SystemError* error) = 0;
    // Renames the temporary file to the file's name, over the old file or
    // (noReplace) only where there is none; kOther: the name was taken.
    virtual Met Rename(bool noReplace, SystemError* error) = 0;
    // Flushes the folder's entries under write-through.
    virtual bool SyncFolder(SystemError*) { return true; }
    // Closes the temporary file, now the file.
    virtual bool CloseTemp(SystemError* error) = 0;
    // Removes this writer's own temporary file by name, quietly; ReleaseTemp
    // then lets it go.
    virtual void RemoveTemp() = 0;
    virtual void ReleaseTemp() = 0;

private:
    Status Fail(std::string_view operation, SystemError error);
    Status HoldOld(std::string_view operation);
    Status MakeTemporary(std::string_view operation);

    std::string path_;       // native, for causes
    std::string name_;       // the file's name in its folder
    std::string temporary_;  // the temporary file's name in the folder
    bool made_ = false;      // the temporary file, ours, lies under its name
};

// A system's replacement over two of its open files (a Handle of
// positioned_file.h, which also owns its native handle: get, Reset, Release):
// the calls of ReplacementFile read the old file and work on the temporary
// one alike on every system.
template <typename Handle>
class HandleReplacement : public Replacement {
public:
    uint64_t OldLength() const override { return old_.open() ? oldLength_ : 0; }
    Status ReadOldAt(uint64_t offset, void* out, size_t n, size_t* got) override {
        *got = 0;
        if (!old_.open()) return Status();
        return old_.ReadAt(offset, out, n, got, path());
    }
    Status WriteAt(uint64_t offset, const void* data, size_t n) override {
        return temp_.WriteAt(offset, data, n, path());
    }
    Status SetLength(uint64_t length) override { return temp_.SetLength(length, path()); }
    Status Sync() override { return temp_.Sync(path()); }
    bool GetVolumeFreeBytes(uint64_t* freeBytes) const override {
        return temp_.GetVolumeFreeBytes(freeBytes);
    }

protected:
    bool HoldsOld() const override { return old_.open(); }
    void ReleaseOld() override { old_.Reset(); }
    void ReleaseTemp() override { temp_.Reset(); }

    Handle old_;
    Handle temp_;
    uint64_t oldLength_ = 0;  // once the old file is held
};

}  // namespace qdprojectdb::platform

#endif  // QDPROJECTDB_PLATFORM_REPLACEMENT_H_
