/*
 * Checks that environment values and command-line arguments arrive as UTF-8 with Chinese text
 * intact. The environment cases set a variable through EnvGuard, which puts the former value back
 * at the end of its scope, and read it with env_utf8. The argument cases differ by platform:
 * Windows splits a wide command line, other systems hand argv through.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "corvath/platform/environment.h"
#include "env_guard.h"
#include "temp_dir.h"

namespace corvath::platform {
namespace {

using namespace testing;
namespace fs = std::filesystem;
using namespace corvath::testing;

TEST(EnvUtf8, TellsUnsetFromEmptyAndKeepsChineseValues) {
    struct Case {
        std::optional<std::string> value;
    };
    for (const Case& c : {Case{std::nullopt}, Case{""}, Case{"http://127.0.0.1:8080/补丁 /"}}) {
        EnvGuard guard("CORVATH_UPDATER_BASE_URL", c.value);
        // Compares optionals, so an unset variable read as "" fails: nullopt and "" are not equal.
        EXPECT_EQ(env_utf8("CORVATH_UPDATER_BASE_URL"), c.value);
    }
}

// The path the environment names must reach the file system intact: on
// Windows a narrow read would turn the Chinese characters into '?'.
TEST(EnvUtf8, ChineseClientRootNamesAnExistingFolder) {
    const TempDir scratch(TempDir::Name::like_a_client);
    const fs::path root = scratch.path() / u8("游戏客户端 一");
    fs::create_directories(root / "element");
    EnvGuard guard("CORVATH_CLIENT_ROOT", to_utf8(root));

    const auto read = env_utf8("CORVATH_CLIENT_ROOT");
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(*read, to_utf8(root));
    EXPECT_TRUE(fs::is_directory(u8(*read) / "element"));
}

#ifdef _WIN32
TEST(Utf8Args, ParsesTheWideCommandLineWithQuotesAndChinese) {
    EXPECT_EQ(
        utf8_args_from(LR"("C:\游戏 目录\Corvath.exe" --smoke "带 空格" 中文)"),
        (std::vector<std::string>{"C:\\游戏 目录\\Corvath.exe", "--smoke", "带 空格", "中文"}));
}

TEST(Utf8Args, ReadsThisProcessesCommandLine) {
    // Given no arguments, a non-empty result must come from the process's own command line.
    const auto args = utf8_args(0, nullptr);
    ASSERT_FALSE(args.empty());
    // Holds only while the test executable's path contains this name.
    EXPECT_NE(args.front().find("platform_tests"), std::string::npos);
}
#else
TEST(Utf8Args, PassesArgvThrough) {
    char a0[] = "corvath", a1[] = "--smoke", a2[] = "中文";
    char* argv[] = {a0, a1, a2, nullptr};
    EXPECT_EQ(utf8_args(3, argv), (std::vector<std::string>{"corvath", "--smoke", "中文"}));
}
#endif

}  // namespace
}  // namespace corvath::platform
