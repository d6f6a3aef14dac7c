/*
 * Checks that the fonts folder is Fonts below WINDIR, or below C:\Windows when the variable is
 * unset.
 */
#include <gtest/gtest.h>

#include "corvath/platform/fonts_dir.h"
#include "env_guard.h"
#include "temp_dir.h"

namespace corvath::platform {
namespace {

using namespace testing;
using namespace corvath::testing;

TEST(WindowsFontsDir, FollowsWindirElseTheDefaultFolder) {
    struct Case {
        std::optional<std::string> windir;
        std::string expected;
    };
#ifdef _WIN32
    const Case cases[] = {{std::nullopt, "C:\\Windows\\Fonts"},
                          {"D:\\系统 目录", "D:\\系统 目录\\Fonts"}};
#else
    // Outside Windows a backslash is an ordinary character and paths join with a slash, hence the
    // mixed separators in the default.
    const Case cases[] = {{std::nullopt, "C:\\Windows/Fonts"},
                          {"/srv/系统 目录", "/srv/系统 目录/Fonts"}};
#endif
    for (const Case& c : cases) {
        EnvGuard guard("WINDIR", c.windir);
        EXPECT_EQ(to_utf8(windows_fonts_dir()), c.expected) << c.windir.value_or("(unset)");
    }
}

}  // namespace
}  // namespace corvath::platform
