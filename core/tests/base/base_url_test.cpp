/*
 * Pins the order in which load_base_url_from chooses its address: the environment value passed in,
 * then updater.ini in the given folder, then the built-in default. The cases also fix how much
 * each source is trimmed.
 */
#include <gtest/gtest.h>

#include "corvath/core/base/base_url.h"
#include "corvath/core/base/constants.h"
#include "temp_dir.h"

using corvath::core::DEFAULT_BASE_URL;
using corvath::core::load_base_url_from;
using corvath::testing::TempDir;

namespace {

// Trims the constant as the loader is expected to, so the tests hold whether or not it ends in a
// slash.
std::string default_url() {
    std::string s = DEFAULT_BASE_URL;
    while (!s.empty() && s.back() == '/') s.pop_back();
    return s;
}

}  // namespace

TEST(LoadBaseUrl, EnvironmentComesFirstAndLosesOnlyTrailingSlashes) {
    TempDir dir;
    dir.write("updater.ini", "[updater]\nbase_url = http://ini\n");
    EXPECT_EQ(load_base_url_from("http://env/patch///", dir.str()), "http://env/patch");
    // The final space hides the slash before it, so nothing is removed.
    EXPECT_EQ(load_base_url_from("http://env/ ", dir.str()), "http://env/ ");
    // Not empty as given, so it counts as set: the result is empty and there is no fallback.
    EXPECT_EQ(load_base_url_from("///", dir.str()), "");
}

TEST(LoadBaseUrl, FallsBackToIniThenDefault) {
    struct Case {
        const char* name;
        const char* ini;  // nullptr: no file
        std::string expected;
    };
    // Section names are case-sensitive, and a byte-order mark keeps the first section from being
    // recognised.
    const Case cases[] = {
        {"ini value trimmed", "[updater]\nbase_url =   http://ini/patch/   \n", "http://ini/patch"},
        {"no file", nullptr, default_url()},
        {"capital section", "[Updater]\nbase_url = http://ini\n", default_url()},
        {"byte-order mark", "\xEF\xBB\xBF[updater]\nbase_url = http://ini\n", default_url()},
        {"empty value", "[updater]\nbase_url =\n", default_url()},
        {"missing key", "[updater]\nother = 1\n", default_url()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        if (c.ini) dir.write("updater.ini", c.ini);
        EXPECT_EQ(load_base_url_from(nullptr, dir.str()), c.expected);
        EXPECT_EQ(load_base_url_from("", dir.str()), c.expected);
    }
}
