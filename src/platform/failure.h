// Why a platform call failed: the operation, the path and the system's
// reason, returned by the call and kept as the last failure of the calling
// thread, so that a host can ask after a result code what lay behind it.
#ifndef QDPROJECTDB_PLATFORM_FAILURE_H_
#define QDPROJECTDB_PLATFORM_FAILURE_H_

#include <string>
#include <string_view>

namespace qdprojectdb::platform {

// The outcome of a platform call: success, or a failure with its cause.
// Making a failure also notes it as the thread's last failure. Tests as a
// bool, so `if (!env.CreateFolder(path))` reads as before.
class [[nodiscard]] Status {
public:
    Status() = default;  // success

    // A failure of operation on path for the system error number
    // systemError; its reason is the system's text for the number, or a
    // plainer one where the library knows better ("held by another process").
    static Status FromErrno(std::string_view operation, std::string_view path, int systemError);
    // A failure with a reason of the library's own.
    static Status Failed(std::string_view operation, std::string_view path,
                         std::string_view reason);

    bool ok() const { return ok_; }
    explicit operator bool() const { return ok_; }
    const std::string& operation() const { return operation_; }
    const std::string& path() const { return path_; }
    int systemError() const { return systemError_; }
    // "PATH: REASON", or "OPERATION: REASON" for a failure without a path.
    const std::string& text() const { return text_; }

private:
    bool ok_ = true;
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

// The calling thread's last failure: set by every Status failure (and by
// NoteFailure), cleared by ClearLastFailure. The exported calls clear it on
// entry and after a success, so it tells why the last failed call failed.
void NoteFailure(std::string_view text);
void ClearLastFailure();
const std::string& LastFailureText();

}  // namespace qdprojectdb::platform

#endif  // QDPROJECTDB_PLATFORM_FAILURE_H_
