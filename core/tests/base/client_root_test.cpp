#include <gtest/gtest.h>

#include <filesystem>

#include "corvath/core/base/paths.h"
#include "corvath/core/base/utf8_path.h"
#include "temp_dir.h"

namespace fs = std::filesystem;
using corvath::core::client_present;
using corvath::core::find_client_root;
using corvath::core::game_exe_path;
using corvath::testing::TempDir;

namespace {

class ClientRootTest : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = (dir_.path() / "客户端").string();
        dir_.write("客户端/element/elementclient.exe", "MZ");
        fs::create_directories(corvath::core::utf8_path(root_) / "a/b/c/d/e");
    }
    std::string below(int levels) const {
        fs::path p = corvath::core::utf8_path(root_);
        const char* names[] = {"a", "b", "c", "d", "e"};
        for (int i = 0; i < levels; ++i) p /= names[i];
        return p.string();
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
    EXPECT_EQ(find_client_root(below(5)), below(5));
    EXPECT_EQ(find_client_root(dir_.str()), dir_.str());
}

TEST_F(ClientRootTest, RelativeStartIsSearchedAbsoluteAndReturnedAsGiven) {
    auto saved = fs::current_path();
    fs::current_path(below(2));
    EXPECT_EQ(find_client_root(".."), root_ + "");
    EXPECT_EQ(find_client_root("."), root_);
    fs::current_path(dir_.path());
    EXPECT_EQ(find_client_root("elsewhere/../."), "elsewhere/../.");
    fs::current_path(saved);
}

TEST_F(ClientRootTest, PresenceCountsAnyEntryOfThatName) {
    EXPECT_TRUE(client_present(root_));
    EXPECT_FALSE(client_present(dir_.str()));
    TempDir other;
    fs::create_directories(other.path() / "element" / "elementclient.exe");  // a folder counts
    EXPECT_TRUE(client_present(other.str()));
    EXPECT_EQ(game_exe_path("/g"), "/g/element/elementclient.exe");
    EXPECT_EQ(game_exe_path("/"), "/element/elementclient.exe");
}
