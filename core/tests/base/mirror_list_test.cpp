/*
 * Follows mirror addresses from single check to final list. is_mirror_url decides on one address,
 * parse_mirror_list applies such a check to a comma-separated text, and load_mirrors_from joins
 * the lists of the environment, updater.ini and the build setting in that order. Bad entries are
 * dropped without an error, so one typing mistake does not cost the remaining mirrors.
 */
#include <gtest/gtest.h>

#include "corvath/core/base/mirror_list.h"
#include "temp_dir.h"

using corvath::core::is_mirror_url;
using corvath::core::load_mirrors_from;
using corvath::core::parse_mirror_list;
using corvath::testing::TempDir;
using Urls = std::vector<std::string>;

TEST(MirrorList, OnlyHttpUrlsWithAHostAreMirrors) {
    for (const char* good :
         {"http://m.example", "HTTPS://m.example:8443/patch", "http://[::1]:80/p"})
        EXPECT_TRUE(is_mirror_url(good)) << good;
    for (const char* bad : {"", "m.example/patch", "file:///etc/passwd", "ftp://m.example",
                            "http://", "http:///patch", "https://?x", "http://m.example/a b",
                            "http://m.example/\n", "javascript:alert(1)", "http:/m.example"})
        EXPECT_FALSE(is_mirror_url(bad)) << bad;
}

TEST(MirrorList, CommaSeparatedEntriesAreTrimmedCheckedAndKeptOnce) {
    EXPECT_EQ(parse_mirror_list(""), Urls{});
    EXPECT_EQ(parse_mirror_list(" , ,"), Urls{});
    EXPECT_EQ(
        parse_mirror_list(" http://a.example/p/ ,file:///x,http://b.example,,http://a.example/p"),
        (Urls{"http://a.example/p", "http://b.example"}));
}

TEST(MirrorList, EnvironmentThenIniThenBuildEachUrlOnce) {
    struct Case {
        const char* name;
        const char* env;  // nullptr: unset
        const char* ini;  // nullptr: no file
        Urls expected;
    };
    const char* built_in = "http://built.example";
    // In the first case the ini repeats the built-in address, which then appears once, at the
    // place of its first mention. The unreadable file has a key before its first section, which
    // makes the parser refuse it.
    const Case cases[] = {
        {"all three",
         "http://env.example",
         "[updater]\nmirrors = http://ini.example/, http://built.example\n",
         {"http://env.example", "http://ini.example", "http://built.example"}},
        {"build setting alone", nullptr, nullptr, {"http://built.example"}},
        {"key in capitals",
         "",
         "[updater]\nMIRRORS = https://ini.example\n",
         {"https://ini.example", "http://built.example"}},
        {"bad entries dropped",
         "not a url, ftp://x",
         "[updater]\nmirrors = http://ini.example,file:///\n",
         {"http://ini.example", "http://built.example"}},
        {"unreadable file adds none",
         nullptr,
         "mirrors = http://ini.example\n",
         {"http://built.example"}},
        {"other section",
         nullptr,
         "[Updater]\nmirrors = http://ini.example\n",
         {"http://built.example"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each case keeps one case's updater.ini from being read by the next.
        TempDir dir;
        if (c.ini) dir.write("updater.ini", c.ini);
        EXPECT_EQ(load_mirrors_from(c.env, dir.str(), built_in), c.expected);
    }
}
