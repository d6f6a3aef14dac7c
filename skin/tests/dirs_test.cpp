/*
 * Checks the order in which the assets folder is chosen and that the folder resolved for this
 * process holds real files. The table test builds a small tree per case and passes the candidates
 * straight to the chooser. The second test reads values the skin library has already resolved, so
 * it needs the assets beside the test program.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "corvath/skin/dirs.h"
#include "internal.h"
#include "temp_dir.h"

namespace skin = corvath::skin;
namespace fs = std::filesystem;

TEST(AssetsDir, FirstExistingCandidateElseHere) {
    corvath::testing::TempDir tmp;
    const fs::path res = tmp.path() / "res", here = tmp.path() / "here",
                   started = tmp.path() / "started", exe = tmp.path() / "exe";
    struct Case {
        const char* what;
        std::vector<fs::path> existing;  // folders that hold "assets"
        bool resource;
        bool started_known;
        fs::path expected;
    };
    const Case cases[] = {
        {"resource folder wins", {res, here}, true, true, res / "assets"},
        {"here before started", {here, started}, false, true, here / "assets"},
        {"started before exe", {started, exe}, false, true, started / "assets"},
        {"exe last", {exe}, false, true, exe / "assets"},
        {"started unknown: only 1 and 2", {started, exe}, false, false, here / "assets"},
        {"none: here/assets anyway", {}, true, true, here / "assets"},
    };
    for (const auto& c : cases) {
        // Each case starts from nothing, or folders made for the case before would still be found.
        // The temporary folder itself goes too; create_directories brings it back with the parents
        // it needs.
        fs::remove_all(tmp.path());
        for (const auto& base : c.existing) fs::create_directories(base / "assets");
        std::optional<fs::path> resource = c.resource ? std::optional(res) : std::nullopt;
        std::optional<std::array<fs::path, 2>> st;
        if (c.started_known) st = std::array<fs::path, 2>{started, exe};
        EXPECT_EQ(skin::_assets_dir_from(resource, here, st), c.expected) << c.what;
    }
}

TEST(AssetsDir, ResolvedBesideTheExecutable) {
    // The test program sits in bin/ with its assets copied beside it.
    EXPECT_EQ(skin::ASSETS, skin::HERE / "assets");
    EXPECT_TRUE(fs::is_regular_file(skin::ASSETS / "banner.jpg"));
}
