/*
 * Checks how find_client_root climbs from a start folder to the one holding
 * element/elementclient.exe, and what client_present and game_exe_path do with a root. The fixture
 * sets up a small client under a Chinese folder name, with nested folders to start from.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "corvath/core/base/paths.h"
#include "corvath/core/base/utf8_path.h"
#include "temp_dir.h"

namespace fs = std::filesystem;
using corvath::core::client_present;
using corvath::core::find_client_root;
using corvath::core::game_exe_path;
using corvath::core::path_utf8;
using corvath::core::utf8_path;
using corvath::testing::TempDir;

namespace {

// The engine takes and returns paths as UTF-8 text: they cross over through
// path_utf8 and utf8_path, which a Chinese folder needs on Windows.
class ClientRootTest : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = path_utf8(dir_.path() / utf8_path("客户端"));
        dir_.write("客户端/element/elementclient.exe", "MZ");
        fs::create_directories(utf8_path(root_) / "a/b/c/d/e");
    }
    // below(0) is the root itself and below(2) is a/b under it. Five names exist, so levels must
    // not exceed 5.
    std::string below(int levels) const {
        fs::path p = utf8_path(root_);
        const char* names[] = {"a", "b", "c", "d", "e"};
        for (int i = 0; i < levels; ++i) p /= names[i];
        return path_utf8(p);
    }

    TempDir dir_;
    std::string root_;
};

}  // namespace

TEST_F(ClientRootTest, FindsTheRootFromUpToFourLevelsBelow) {
    for (int levels = 0; levels <= 4; ++levels) {
        SCOPED_TRACE(levels);
        EXPECT_EQ(find_client_root(below(levels)), root_);
    }
}

TEST_F(ClientRootTest, ReturnsStartUnchangedWhenTooDeepOrAbsent) {
    // From e the root is five steps up, one more than the search goes.
    EXPECT_EQ(find_client_root(below(5)), below(5));
    // The client lies beneath this folder, and the search does not look downwards.
    EXPECT_EQ(find_client_root(path_utf8(dir_.path())), path_utf8(dir_.path()));
}

TEST_F(ClientRootTest, RelativeStartIsSearchedAbsoluteAndReturnedAsGiven) {
    // The working directory belongs to the whole process, so it is put back at the end for the
    // tests that follow.
    auto saved = fs::current_path();
    fs::current_path(utf8_path(below(2)));
    // From a/b, ".." means a, and one more step up reaches the root.
    EXPECT_EQ(find_client_root(".."), root_ + "");
    EXPECT_EQ(find_client_root("."), root_);
    fs::current_path(dir_.path());
    // A failed search returns the text as typed, not made absolute or normalised.
    EXPECT_EQ(find_client_root("elsewhere/../."), "elsewhere/../.");
    fs::current_path(saved);
}

TEST_F(ClientRootTest, PresenceCountsAnyEntryOfThatName) {
    EXPECT_TRUE(client_present(root_));
    EXPECT_FALSE(client_present(path_utf8(dir_.path())));
    TempDir other;
    fs::create_directories(other.path() / "element" / "elementclient.exe");  // a folder counts
    EXPECT_TRUE(client_present(path_utf8(other.path())));
    const std::string sep(1, static_cast<char>(fs::path::preferred_separator));
    EXPECT_EQ(game_exe_path("/g"), "/g" + sep + "element" + sep + "elementclient.exe");
    // The root path already ends in a separator, so no second one is added.
    EXPECT_EQ(game_exe_path("/"), "/element" + sep + "elementclient.exe");
}
