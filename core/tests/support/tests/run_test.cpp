/*
 * Tests run() by starting a probe program that lies beside the test executable and does what its
 * first argument says. Each test builds a Command, runs it and compares the Ran it gets back:
 * whether the child finished, its exit code and the text of its streams. Where streams are
 * redirected or closed, the result is read from a file instead.
 */
#include "run.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "corvath/platform/exe_dir.h"
#include "temp_dir.h"

namespace corvath::testing {
namespace {

using Lines = std::vector<std::string>;

std::string probe() { return to_utf8(u8(platform::executable_dir()) / PROBE_NAME); }

TEST(Run, CatchesEachStreamApartOrBothInOneFile) {
    // The child ends by itself with 3, so finished is true while ok() is false.
    const Ran ran = run({.args = {probe(), "--say", "输出 out", "错误 err", "3"}});
    EXPECT_TRUE(ran.finished);
    EXPECT_EQ(ran.exit_code, 3);
    EXPECT_FALSE(ran.ok());
    EXPECT_EQ(ran.lines(), Lines{"输出 out"});
    EXPECT_EQ(lines_of(ran.err), Lines{"错误 err"});

    const TempDir dir;
    const auto log = dir.path() / "log";
    const Ran logged = run({.args = {probe(), "--say", "out", "err", "0"}, .out = log, .err = log});
    EXPECT_TRUE(logged.ok());
    EXPECT_EQ(logged.out + logged.err, "");  // they went to the log instead
    const auto both = lines_of(read_file(log));
    // The lines come from two separate streams, so they are compared as a set and may stand in
    // either order.
    EXPECT_EQ(std::set<std::string>(both.begin(), both.end()),
              (std::set<std::string>{"out", "err"}));
}

// Only what the command names differs from the starter's: variables added,
// replaced or removed, and the working folder.
TEST(Run, ChangesTheEnvironmentAndFolderAsTheCommandSays) {
    const TempDir dir(TempDir::Name::like_a_client);
    struct Case {
        Command command;
        Lines expected;
    };
    // The probe is named with its folder, so it can be started even where PATH is replaced or
    // removed for the child.
    const std::vector<Case> cases = {
        {{.args = {probe(), "--env", "PATH", "CORVATH_ADDED"},
          .env = {{"PATH", "替换 replaced"}, {"CORVATH_ADDED", "加 added"}}},
         {"PATH=替换 replaced", "CORVATH_ADDED=加 added"}},
        {{.args = {probe(), "--env", "PATH"}, .unset = {"PATH"}}, {"PATH unset"}},
        {{.args = {probe(), "--where"}, .dir = dir.path()}, {to_utf8(dir.path())}},
    };
    for (const Case& c : cases) {
        const Ran ran = run(c.command);
        EXPECT_TRUE(ran.ok()) << c.command.args[1] << ran.err;
        EXPECT_EQ(ran.lines(), c.expected);
    }
}

TEST(Run, StartsWithoutStandardOutputAndErrorWhenAsked) {
    const TempDir dir;
    const auto report = dir.path() / "streams";
    // The probe reports through a file, because with its streams closed it could not answer on
    // standard output.
    for (const bool closed : {false, true}) {
        const Ran ran =
            run({.args = {probe(), "--streams", to_utf8(report)}, .closed_streams = closed});
        EXPECT_TRUE(ran.ok()) << closed;
        const Lines expected = closed ? Lines{"closed", "closed"} : Lines{"open", "open"};
        EXPECT_EQ(lines_of(read_file(report)), expected);
    }
}

TEST(Run, KillsAChildThatOverrunsItsTime) {
    // One second stands against a sleep of ten minutes. A child killed for time has no exit code
    // of its own, and the result shows -1.
    const Ran ran = run({.args = {probe(), "--sleep"}}, std::chrono::seconds(1));
    EXPECT_FALSE(ran.finished);
    EXPECT_EQ(ran.exit_code, -1);
    EXPECT_FALSE(ran.ok());
}

#ifndef _WIN32
TEST(Run, FindsABareProgramNameOnThePath) {
    const std::string sh = find_program("sh");
    EXPECT_TRUE(std::filesystem::path(sh).is_absolute()) << sh;
    EXPECT_EQ(run({.args = {"sh", "-c", "exit 4"}}).exit_code, 4);
    EXPECT_EQ(find_program("corvath-no-such-program"), "");
}
#endif

}  // namespace
}  // namespace corvath::testing
