#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

#include <chrono>
#include <filesystem>
#include <thread>

#include "corvath/core/base/launch.h"
#include "corvath/core/base/paths.h"
#include "corvath/core/base/utf8_path.h"
#include "temp_dir.h"

namespace fs = std::filesystem;
using corvath::core::launch_game;
using corvath::core::path_utf8;
using corvath::testing::read_file;
using corvath::testing::TempDir;

namespace {

// Waits up to 6000 times 10 ms, about a minute. The game renames its finished report into place,
// so once the name exists the content is complete.
std::string wait_for(const fs::path& p) {
    for (int i = 0; i < 6000 && !fs::exists(p); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return read_file(p);
}

}  // namespace

TEST(LaunchGame, StartsInElementFolderWithoutInheritedDescriptors) {
    TempDir dir;
    const fs::path root = dir.path() / corvath::core::utf8_path("带 空格 游戏");
    fs::create_directories(root / "element");
    fs::copy_file(FAKE_GAME_PATH, root / "element" / "elementclient.exe");

#ifndef _WIN32
    // A descriptor the launcher holds open without close-on-exec must not
    // reach the game. (Windows handles: the platform layer's tests.)
    int leaked = ::open("/dev/null", O_RDONLY);
    // The game leaves 0, 1 and 2 out of its report, so a lower number here would prove nothing.
    ASSERT_GE(leaked, 3);
#endif
    auto [ok, message] = launch_game(path_utf8(root));
#ifndef _WIN32
    ::close(leaked);
#endif

    ASSERT_TRUE(ok) << message.value_or("");
    EXPECT_FALSE(message.has_value());
    std::string report = wait_for(root / "element" / "launched.txt");
    // The folder is made canonical since the temporary folder may itself lie behind a link.
    EXPECT_NE(report.find("cwd=" + path_utf8(fs::canonical(root / "element")) + "\n"),
              std::string::npos)
        << report;
#ifndef _WIN32
    // An inherited descriptor 3 would make this line "fds=3 ".
    EXPECT_NE(report.find("fds=\n"), std::string::npos) << report;
#endif
}

TEST(LaunchGame, ReportsMissingExecutableWithItsPath) {
    TempDir dir;
    const std::string root = path_utf8(dir.path());
    auto [ok, message] = launch_game(root);
    EXPECT_FALSE(ok);
    EXPECT_EQ(message.value_or(""), "找不到游戏程序:\n" + root + corvath::core::SEP + "element" +
                                        corvath::core::SEP + "elementclient.exe");
}

TEST(LaunchGame, ReportsAFailedStart) {
    TempDir dir;
    dir.write("element/elementclient.exe", "not a program");  // not executable
    auto [ok, message] = launch_game(path_utf8(dir.path()));
    EXPECT_FALSE(ok);
    // rfind from position 0 can match at the very start only, so this tests the prefix and leaves
    // the rest of the message open.
    EXPECT_EQ(message.value_or("").rfind("启动游戏失败:", 0), 0u) << message.value_or("");
}
