/*
 * Builds the failures that platform calls return and keeps the text of the latest one for each
 * thread. FromErrno words a system error and passes it to Failed, which composes the text and
 * stores it through NoteFailure.
 */
#include "platform/failure.h"

#include <cerrno>
#include <cstring>

namespace qdprojectdb::platform {
namespace {

// One per thread: a failure of one thread never shows in another's answer.
thread_local std::string lastFailure;

}  // namespace

std::string ReasonOfErrno(int systemError) {
    switch (systemError) {
        case EWOULDBLOCK:  // the lock of another open file description
            return "held by another process";
        case EISDIR:
            return "is a folder";
        case ELOOP:
            return "is a symbolic link";
        default:
            // Copied into the returned string at once, as a later strerror call may overwrite its
            // buffer.
            return std::strerror(systemError);
    }
}

bool IsDiskFullError(int systemError) {
#ifdef EDQUOT
    if (systemError == EDQUOT) return true;
#endif
    return systemError == ENOSPC;
}

Status Status::FromErrno(std::string_view operation, std::string_view path, int systemError,
                         int32_t code) {
    Status status = Failed(operation, path, ReasonOfErrno(systemError), code);
    // Failed leaves this at 0; FailedAs needs the number to recognise a full volume.
    status.systemError_ = systemError;
    return status;
}

Status Status::Failed(std::string_view operation, std::string_view path, std::string_view reason,
                      int32_t code) {
    Status status;
    status.code_ = code == DBERR_NONE ? kPathFailure : code;  // a failure stays one
    status.operation_ = operation;
    status.path_ = path;
    status.text_ = path.empty() ? status.operation_ : status.path_;
    status.text_.append(": ").append(reason);
    NoteFailure(status.text_);
    return status;
}

void NoteFailure(std::string_view text) { lastFailure = text; }

void ClearLastFailure() { lastFailure.clear(); }

// Refers to the calling thread's own string, which its next noted failure or clear changes; copy
// it to keep it.
const std::string& LastFailureText() { return lastFailure; }

}  // namespace qdprojectdb::platform
