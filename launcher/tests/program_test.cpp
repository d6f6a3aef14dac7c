// Start-up: the switch table, the stream guard, and fitting texts to a line.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include "corvath/launcher/program.h"
#include "corvath/launcher/record_text.h"
#include "corvath/launcher/stream_guard.h"
#include "temp_dir.h"

namespace corvath::launcher {
namespace {

TEST(SwitchTable, FirstSwitchOfTheTableWinsWholeArgumentsOnly) {
    struct Case {
        std::vector<std::string> args;
        std::optional<std::string_view> picked;
    };
    const std::vector<Case> cases = {
        {{}, std::nullopt},
        {{"--smoke", "--clicktest"}, "--clicktest"},
        {{"--clicktest", "--smoke"}, "--clicktest"},
        {{"x", "--testapi", "--shottrans"}, "--shottrans"},
        {{"--realtest", "--selftest", "--dlgtest"}, "--dlgtest"},
        {{"--SMOKE", "-smoke", "--smoke=1", "--smok", "smoke"}, std::nullopt},
        {{"--testapi"}, "--testapi"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pick_switch(c.args), c.picked) << ::testing::PrintToString(c.args);
    EXPECT_EQ(SWITCHES.front(), "--clicktest");
    EXPECT_EQ(SWITCHES.back(), "--smoke");
}

// Writes through `fd` must succeed after the guard.
bool writable(int fd) { return write(fd, "x", 1) == 1; }

TEST(StreamGuard, ReplacesMissingAndReadOnlyStreamsOnly) {
    corvath::testing::TempDir dir;
    const auto file = dir.write("ro.txt", "");

    // A descriptor that does not exist.
    const int missing = dup(STDERR_FILENO);
    close(missing);
    EXPECT_TRUE(guard_fd(missing));
    EXPECT_TRUE(writable(missing));
    close(missing);

    // One that exists but refuses writes.
    const int ro = open(file.c_str(), O_RDONLY);
    ASSERT_GE(ro, 0);
    EXPECT_TRUE(guard_fd(ro));
    EXPECT_TRUE(writable(ro));
    close(ro);
    EXPECT_EQ(corvath::testing::read_file(file), "");

    // A working stream stays and receives nothing from the probe.
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    EXPECT_FALSE(guard_fd(fds[1]));
    close(fds[1]);
    char c;
    EXPECT_EQ(read(fds[0], &c, 1), 0);
    close(fds[0]);
}

TEST(RecordText, JoinsLines) {
    EXPECT_EQ(one_line("一\n二"), "一  二");
    EXPECT_EQ(one_line("a\r\nb\rc\n"), "a  b  c  ");
}

}  // namespace
}  // namespace corvath::launcher
