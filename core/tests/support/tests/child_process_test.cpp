#include "child_process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "corvath/platform/exe_dir.h"
#include "temp_dir.h"

#ifdef _WIN32
#include <windows.h>

#include "child_process_windows.h"
#include "corvath/platform/environment.h"
#include "corvath/platform/wide.h"
#else
#include <signal.h>
#include <sys/wait.h>
#endif

namespace corvath::testing {
namespace {

namespace fs = std::filesystem;

std::string probe() { return to_utf8(u8(platform::executable_dir()) / PROBE_NAME); }

std::string without_cr(std::string text) {
    std::erase(text, '\r');
    return text;
}

TEST(ChildProcess, GetsItsArgumentsAsGivenAndWritesItsOutputWhereAsked) {
    const TempDir scratch(TempDir::Name::like_a_client);
    const std::vector<std::string> given = {"plain",      "with space",    "游戏 客户端", "",
                                            "say \"hi\"", R"(ends with\)", R"(a\\b"c)",   "\t"};
    std::vector<std::string> args = {probe(), "--echo"};
    args.insert(args.end(), given.begin(), given.end());
    const fs::path out = scratch.path() / u8("输出 文件.txt");

    ChildProcess child({.args = args, .out = out});
    EXPECT_EQ(child.wait(), 0);
    std::string expected;
    for (const auto& a : given) expected += a + "\n";
    EXPECT_EQ(without_cr(read_file(out)), expected);
}

TEST(ChildProcess, ReportsHowItEnded) {
    for (int code : {0, 3, 42}) {
        ChildProcess child({.args = {probe(), "--exit", std::to_string(code)}});
        EXPECT_EQ(child.wait(), code);
        EXPECT_EQ(child.poll(), code);  // and keeps saying so
    }
    ChildProcess sleeper({.args = {probe(), "--sleep"}});
    EXPECT_EQ(sleeper.poll(), std::nullopt);
    sleeper.kill();
    EXPECT_NE(sleeper.wait(), 0);
}

#ifndef _WIN32
// Once something else has collected the child's end, how it ended is lost:
// that is an error, not an exit code made up.
TEST(ChildProcess, AnEndCollectedElsewhereIsAnError) {
    ChildProcess child({.args = {probe(), "--exit", "3"}});
    int status = 0;
    ASSERT_EQ(::waitpid(static_cast<pid_t>(child.id()), &status, 0), child.id());
    EXPECT_THROW(child.wait(), std::system_error);
    EXPECT_THROW(child.poll(), std::system_error);
}
#endif

TEST(ChildProcess, AProgramThatCannotStartThrows) {
    const TempDir scratch(TempDir::Name::like_a_client);
    EXPECT_THROW(ChildProcess({.args = {to_utf8(scratch.path() / u8("没有.exe"))}}),
                 std::system_error);
    write_file(scratch.path() / "not a program", "not a program");
    EXPECT_THROW(ChildProcess({.args = {to_utf8(scratch.path() / "not a program")}}),
                 std::system_error);
    EXPECT_THROW(ChildProcess({.args = {"corvath-no-such-program"}}),
                 std::system_error);  // nowhere on PATH
}

#if defined(_WIN32) || defined(__linux__)
// Ends the process `id` alone, as a crash would, not the children it started.
void end_alone(long id) {
#ifdef _WIN32
    HANDLE h = OpenProcess(PROCESS_TERMINATE, FALSE, static_cast<DWORD>(id));
    ASSERT_NE(h, nullptr);
    TerminateProcess(h, 9);
    CloseHandle(h);
#else
    ::kill(static_cast<pid_t>(id), SIGKILL);
#endif
}

// Whether the process `id` ends within a minute (or is gone already).
bool ends_within_a_minute(long id) {
#ifdef _WIN32
    HANDLE h = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(id));
    if (!h) return true;
    const bool ended = WaitForSingleObject(h, 60000) == WAIT_OBJECT_0;
    CloseHandle(h);
    return ended;
#else
    // Ended, it is gone or a zombie its new parent has not reaped yet.
    for (int i = 0; i < 1200; ++i) {
        const std::string stat = read_file("/proc/" + std::to_string(id) + "/stat");
        const auto state = stat.rfind(')');
        if (stat.empty() || (state != std::string::npos && stat.substr(state + 2, 1) == "Z"))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
#endif
}

// A test that crashes leaves no server behind: the child of a starter that
// ends abruptly ends too.
TEST(ChildProcess, EndsWithItsStarter) {
    const TempDir scratch(TempDir::Name::like_a_client);
    const fs::path out = scratch.path() / "sleeper.txt";
    ChildProcess starter({.args = {probe(), "--starter"}, .out = out});
    std::string line;
    for (int i = 0; i < 1200 && (line = read_file(out)).find('\n') == std::string::npos; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_NE(line.find('\n'), std::string::npos) << "the starter did not start its child";
    const long sleeper = std::stol(line);

    end_alone(starter.id());
    starter.wait();
    const bool ended = ends_within_a_minute(sleeper);
    if (!ended) end_alone(sleeper);  // so it holds no output of the test open
    EXPECT_TRUE(ended);
}
#endif

#ifdef _WIN32
// The command line is read back, by the C runtime and CommandLineToArgvW
// alike, as the arguments it was made of.
TEST(ChildProcess, CommandLineReadsBackAsItsArguments) {
    const std::vector<std::string> args = {R"(C:\游戏 客户端\probe.exe)",
                                           "",
                                           " ",
                                           "a b",
                                           R"(a"b)",
                                           R"(a\b)",
                                           R"(a\\"b)",
                                           R"(trailing\)",
                                           R"(two\\)",
                                           "\"",
                                           R"(\\server\share\)"};
    std::wstring line;
    for (const auto& a : args)
        line += (line.empty() ? L"" : L" ") + quote_argument(platform::widen(a));
    EXPECT_EQ(platform::utf8_args_from(line.c_str()), args);
}
#endif

}  // namespace
}  // namespace corvath::testing
