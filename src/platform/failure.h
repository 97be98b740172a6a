// Why a platform call failed: the operation, the path and the system's
// reason, returned by the call and kept as the last failure of the calling
// thread, so that a host can ask after a result code what lay behind it.
#ifndef QDPROJECTDB_PLATFORM_FAILURE_H_
#define QDPROJECTDB_PLATFORM_FAILURE_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "platform/result.h"

namespace qdprojectdb::platform {

// The outcome of a platform call: success, or a failure with its result
// code and its cause (the operation, the native path and the reason). Making
// a failure with a cause also notes it as the thread's last failure, the one
// place where that is set. Tests as a bool, so `if (!env.CreateFolder(path))`
// reads as before, and compares with a result code.
//
// A failure of a File call carries that call's code (env.h); a failure of
// an Env path call carries kPathFailure, and its callers choose the code of
// what they were doing (a copy, a removal, a write), as they always have.
class [[nodiscard]] Status {
public:
    // The code of an Env path call's failure when its caller chose none: the
    // file or folder could not be had.
    static constexpr int32_t kPathFailure = DBERR_FILE_OPEN;

    Status() = default;  // success
    // A result code alone, without a cause; DBERR_NONE is success. Nothing
    // is noted: whoever chose the code noted the cause when there was one.
    Status(int32_t code) : code_(code) {}        // NOLINT: implicit on purpose
    Status(Result code) : code_(code.code()) {}  // NOLINT: implicit on purpose
    Status(bool) = delete;                       // a bool is no outcome

    // A failure of operation on path for the system error number
    // systemError; its reason is the system's text for the number, or a
    // plainer one where the library knows better ("held by another process").
    static Status FromErrno(std::string_view operation, std::string_view path, int systemError,
                            int32_t code = kPathFailure);
    // A failure with a reason of the library's own.
    static Status Failed(std::string_view operation, std::string_view path, std::string_view reason,
                         int32_t code = kPathFailure);
    // The same failure with the code a caller chose for it (a failure stays
    // one: DBERR_NONE changes nothing).
    Status WithCode(int32_t code) && {
        if (!ok() && code != DBERR_NONE) code_ = code;
        return std::move(*this);
    }

    bool ok() const { return code_ == DBERR_NONE; }
    explicit operator bool() const { return ok(); }
    int32_t code() const { return code_; }
    // For callers that return the code, as the layers above the platform do.
    operator Result() const { return code_; }  // NOLINT: implicit on purpose
    const std::string& operation() const { return operation_; }
    const std::string& path() const { return path_; }
    int systemError() const { return systemError_; }
    // "PATH: REASON", or "OPERATION: REASON" for a failure without a path;
    // empty for a code alone.
    const std::string& text() const { return text_; }

    friend bool operator==(const Status& status, int32_t code) { return status.code_ == code; }
    friend bool operator==(int32_t code, const Status& status) { return status.code_ == code; }
    friend bool operator!=(const Status& status, int32_t code) { return status.code_ != code; }
    friend bool operator!=(int32_t code, const Status& status) { return status.code_ != code; }

private:
    int32_t code_ = DBERR_NONE;
    int systemError_ = 0;
    std::string operation_;
    std::string path_;
    std::string text_;
};

// The reason the library gives for a system error number.
std::string ReasonOfErrno(int systemError);
// Whether a system error number says the volume takes nothing more (no
// space, or the user's quota spent).
bool IsDiskFullError(int systemError);

// The calling thread's last failure: set by every Status failure with a
// cause (and by NoteFailure, for the causes of the layers above the
// platform: a database engine's exceptions), cleared by ClearLastFailure. The exported calls clear
// it on entry and after a success, so it tells why the last failed call failed.
void NoteFailure(std::string_view text);
void ClearLastFailure();
const std::string& LastFailureText();

}  // namespace qdprojectdb::platform

#endif  // QDPROJECTDB_PLATFORM_FAILURE_H_
