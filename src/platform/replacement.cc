#include "platform/replacement.h"

#include <cerrno>

namespace qdprojectdb::platform {

Status Replacement::Begin(std::string_view path, std::string_view name, std::string_view operation,
                          bool expectNone) {
    path_.assign(path);
    name_.assign(name);
    if (!expectNone) {
        if (Status held = HoldOld(operation); !held) return held;
    }
    return MakeTemporary(operation);
}

// Holds the old file when there is one, the file that its name leads to once
// it is held; a file removed meanwhile leaves none.
Status Replacement::HoldOld(std::string_view operation) {
    for (int attempt = 0;; ++attempt) {
        SystemError error = 0;
        const Met opened = OpenOld(&error);
        if (opened == Met::kNothing) return Status();
        if (opened != Met::kDone) return FailureOf(operation, error);
        if (Status locked = LockOld(operation); !locked) return locked;
        const Met named = OldStillNamed(&error);
        if (named == Met::kDone) return Status();
        ReleaseOld();
        if (named == Met::kNothing) return Status();
        if (named == Met::kFailed) return FailureOf(operation, error);
        if (attempt == kReopenAttempts) return Status::FromErrno(operation, path_, EWOULDBLOCK);
    }
}

// Makes the temporary file under a name of this writer's own: created new,
// then held, then found still under its name, so that nobody can take it for
// a leftover once it is used. A name already taken is a writer's at work
// (passed by), a killed writer's leftover (removed, and the name tried
// again) or anything else planted there (passed by).
Status Replacement::MakeTemporary(std::string_view operation) {
    constexpr uint32_t kAttempts = kReplacementSlots + 16;
    bool removedOne = false;
    for (uint32_t attempt = 0; attempt < kAttempts; ++attempt) {
        temporary_ = ReplacementNameOf(name_, attempt);
        SystemError error = 0;
        const Met created = CreateTemp(&error);
        if (created != Met::kDone) {
            if (created != Met::kOther) return FailureOf(operation, error);
            // A leftover gives its name to the writer that removed it.
            if (!removedOne && RemoveLeftover()) {
                removedOne = true;
                --attempt;
            }
            continue;
        }
        // Another writer may take the file for a leftover before it is held
        // and remove it: then another name.
        const Met locked = LockTemp(&error);
        if (locked == Met::kOther) continue;
        if (locked != Met::kDone) return FailureOf(operation, error);
        if (TempStillNamed(&error) != Met::kDone) continue;
        made_ = true;
        if (!TakeOldMode(&error)) return Fail(operation, error);
        return Status();
    }
    ReleaseTemp();
    return Status::Failed(operation, path_, "has no free name for its temporary file");
}

Status Replacement::Commit(std::string_view operation, bool noReplace) {
    const bool through = WriteThrough();
    SystemError error = 0;
    if (!HoldTempAgain(&error)) return Fail(operation, error);
    if (through && !SyncTemp(&error)) return Fail(operation, error);
    // What goes in place is this writer's own file.
    if (TempStillNamed(&error) != Met::kDone) {
        made_ = false;  // whatever lies under the name now is not ours to remove
        return Fail(operation, error);
    }
    const Met renamed = Rename(noReplace || !HoldsOld(), &error);
    if (renamed == Met::kOther && !noReplace) {
        Status status = Status::Failed(operation, path_, "was made by another writer meanwhile");
        Discard();
        return status;
    }
    if (renamed != Met::kDone) return Fail(operation, error);
    made_ = false;  // the temporary file is the file now
    if (through && !SyncFolder(&error)) return FailureOf(operation, error);
    if (!CloseTemp(&error)) return FailureOf(operation, error);
    ReleaseOld();
    return Status();
}

void Replacement::Discard() {
    if (made_) RemoveTemp();
    made_ = false;
    ReleaseTemp();
    ReleaseOld();
}

Status Replacement::Fail(std::string_view operation, SystemError error) {
    Status status = FailureOf(operation, error);
    Discard();
    return status;
}

}  // namespace qdprojectdb::platform
