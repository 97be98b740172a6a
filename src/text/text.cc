// Placeholder text helpers. Replaced by the real ones.
#include "text/text.h"

#include "platform/codepage.h"

namespace qdprojectdb::text {

int TextCompareNoCase(std::string_view a, std::string_view b, platform::Env&) {
    return platform::CompareNoCaseMultibyte(a, b);
}
bool LoadCodePageLibrary(platform::Env&) { return false; }
WideText::WideText(const char* text) {
    if (text == nullptr) return;
    std::u16string wide;
    (void)platform::MultibyteToWide(platform::MultibyteCodePage(), text, &wide);
    text_.reset(new char16_t[wide.size() + 1]());
    wide.copy(text_.get(), wide.size());
}
size_t WideText::Length() const {
    size_t n = 0;
    if (text_) {
        while (text_[n] != 0) ++n;
    }
    return n;
}
void ResetCodePageLibraryForTesting() {}

}  // namespace qdprojectdb::text
