// Code-page text helpers: the comparison without regard to case through which
// every kind, operation and extension name is compared, and the conversion to
// wide text used to look at the last character of a GB18030 path.
#ifndef QDPROJECTDB_TEXT_TEXT_H_
#define QDPROJECTDB_TEXT_TEXT_H_

#include <cstddef>
#include <memory>
#include <string_view>

#include "platform/env.h"

namespace qdprojectdb::text {

// 0 when a and b are equal without regard to case, non-zero otherwise. Under
// code page 54936 the product's code-page library decides (loaded on first
// need, see LoadCodePageLibrary); otherwise, and whenever that library or its
// entry point cannot be had, the class library's multibyte comparison does.
int TextCompareNoCase(std::string_view a, std::string_view b, platform::Env& env);

// Loads the code-page library named by the registry value "InstallPath" of
// SOFTWARE\ORVANTEC\Quorvexlink\CurrentVersion followed by
// "Utility\RUDE18030.dll". True when it is loaded, now or earlier; a failure
// is retried at the next call. Process-wide, never unloaded.
bool LoadCodePageLibrary(platform::Env& env);

// A multibyte text converted to UTF-16 in the current code page. Used on the
// stack for one test; not copied.
class WideText {
public:
    // A null text gives an empty holder (Get() is null).
    explicit WideText(const char* text);
    WideText(const WideText&) = delete;
    WideText& operator=(const WideText&) = delete;

    // The terminated wide string, or null for an empty holder.
    const char16_t* Get() const { return text_.get(); }
    // Characters before the terminator (0 for an empty holder).
    size_t Length() const;

private:
    std::unique_ptr<char16_t[]> text_;
};

// Forgets the loaded code-page library and entry point, so that a test can
// start from a fresh process state. Never called by the library.
void ResetCodePageLibraryForTesting();

}  // namespace qdprojectdb::text

#endif  // QDPROJECTDB_TEXT_TEXT_H_
