// NameCompare must decide every pair exactly as the general comparison does;
// its shortcuts only skip work.
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "platform/codepage.h"
#include "store/data_names.h"
#include "text/text.h"

namespace qdprojectdb::store {
namespace {

TEST(NameCompare, AgreesWithTheGeneralComparisonInEveryCodePage) {
    struct Case {
        std::string_view a, b;
    };
    using namespace std::string_view_literals;
    const Case cases[] = {
        {"Body", "body"},
        {"Body", "BODY"},
        {"Body", "Bod"},
        {"Body", "Bodx"},
        {"", ""},
        {"", "A"},
        {"[x]", "{x}"},  // brackets are no letters
        {"a_b", "A_B"},
        {"@", "`"},  // the bytes just before the letters
        {"MCM", "mcm"},
        {"\x82\xa0", "\x82\xa0"},
        {"\x82\xa0", "\x82\xc0"},
        {"\x82\x61", "\x82\x41"},  // a lead byte keeps its trail from folding
        {"a\x82", "A\x82"},        // a lead byte at the end stands alone
        {"\xe4X", "\xc4x"},        // Latin-1 letters do not fold
        {"ab\x95\x5c", "AB\x95\x5c"},
        {"\x81\x30\x81\x30", "\x81\x30\x81\x30"},
        {"\x81\x30\x81\x31", "\x81\x30\x81\x30"},
    };
    const int32_t saved = platform::MultibyteCodePage();
    for (int32_t codePage :
         {platform::kCodePageSingleByte, platform::kCodePageWestern, platform::kCodePageShiftJis,
          platform::kCodePageGbk, platform::kCodePageGb18030}) {
        ASSERT_TRUE(platform::SetMultibyteCodePage(codePage));
        const NameCompare names(platform::Env::Default());
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(codePage) + " " + std::string(c.a) + " / " +
                         std::string(c.b));
            const bool want = text::TextCompareNoCase(c.a, c.b, platform::Env::Default()) == 0;
            EXPECT_EQ(names.Same(c.a, c.b), want);
            EXPECT_EQ(names.Same(c.b, c.a), want);
        }
    }
    (void)platform::SetMultibyteCodePage(saved);
}

}  // namespace
}  // namespace qdprojectdb::store
