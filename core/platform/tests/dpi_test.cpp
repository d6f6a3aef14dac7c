#include <gtest/gtest.h>

#include "corvath/platform/dpi.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace corvath::platform {
namespace {

#ifdef _WIN32
// The awareness belongs to the process and can be set once; later calls are
// refused, which must not count as "cannot be made". The cases run in this
// order on purpose: the fallbacks first, while shcore's call is untouched.
TEST(SetDpiAware, UsesShcoreAndFallsBackToUser32OnlyWhenShcoreIsUnusable) {
    struct Case {
        const wchar_t* shcore;
        const wchar_t* user32;
        DpiCall expected;
    };
    const Case cases[] = {
        {L"corvath_no_such_library.dll", L"user32.dll", DpiCall::user32},  // no shcore
        {L"kernel32.dll", L"user32.dll", DpiCall::user32},  // shcore without the function
        {L"corvath_no_such_library.dll", L"kernel32.dll", DpiCall::none},  // neither
        {L"shcore.dll", L"user32.dll", DpiCall::shcore},
        {L"shcore.dll", L"user32.dll", DpiCall::shcore},  // refused: already set
    };
    for (const Case& c : cases) EXPECT_EQ(set_dpi_aware_from(c.shcore, c.user32), c.expected);
    EXPECT_EQ(set_dpi_aware(), DpiCall::shcore);
    EXPECT_TRUE(IsProcessDPIAware());
}
#else
TEST(SetDpiAware, DoesNothingElsewhere) { EXPECT_EQ(set_dpi_aware(), DpiCall::none); }
#endif

}  // namespace
}  // namespace corvath::platform
