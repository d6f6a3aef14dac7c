#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "corvath/core/base/launch.h"
#include "corvath/core/base/paths.h"
#include "temp_dir.h"

namespace fs = std::filesystem;
using corvath::core::launch_game;
using corvath::testing::read_file;
using corvath::testing::TempDir;

namespace {

std::string wait_for(const fs::path& p) {
    for (int i = 0; i < 500 && !fs::exists(p); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return read_file(p);
}

}  // namespace

TEST(LaunchGame, StartsInElementFolderWithoutInheritedDescriptors) {
    TempDir dir;
    const fs::path root = dir.path() / "带 空格";
    fs::create_directories(root / "element");
    fs::copy_file(FAKE_GAME_PATH, root / "element" / "elementclient.exe");

    // A descriptor the launcher holds open without close-on-exec must not
    // reach the game.
    int leaked = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(leaked, 3);
    auto [ok, message] = launch_game(root.string());
    ::close(leaked);

    ASSERT_TRUE(ok) << message.value_or("");
    EXPECT_FALSE(message.has_value());
    std::string report = wait_for(root / "element" / "launched.txt");
    EXPECT_NE(report.find("cwd=" + fs::canonical(root / "element").string() + "\n"),
              std::string::npos)
        << report;
    EXPECT_NE(report.find("fds=\n"), std::string::npos) << report;
}

TEST(LaunchGame, ReportsMissingExecutableWithItsPath) {
    TempDir dir;
    auto [ok, message] = launch_game(dir.str());
    EXPECT_FALSE(ok);
    EXPECT_EQ(message.value_or(""), "找不到游戏程序:\n" + dir.str() + "/element/elementclient.exe");
}

TEST(LaunchGame, ReportsAFailedStart) {
    TempDir dir;
    dir.write("element/elementclient.exe", "not a program");  // not executable
    auto [ok, message] = launch_game(dir.str());
    EXPECT_FALSE(ok);
    EXPECT_EQ(message.value_or("").rfind("启动游戏失败:", 0), 0u) << message.value_or("");
}
