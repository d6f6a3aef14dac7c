// The real launcher on a machine without a session bus: nothing named, no
// bus socket in the runtime folder, and a stand-in for the helper that the
// D-Bus library would fork to start a bus, which notes that it ran and then
// never answers, as the real one has been seen to do. The window must show
// within the ordinary wait, without that helper.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "selftest_fixture.h"

namespace corvath::launcher::test {
namespace {

namespace fs = std::filesystem;

class WithoutSessionBus : public SelfTestProcess {};

TEST_F(WithoutSessionBus, TheWindowShowsAndNoBusIsStarted) {
    const Installed where;
    const corvath::testing::TempDir scratch;
    const fs::path ran_marker = scratch.path() / "dbus-launch ran";
    const fs::path helper = scratch.write(
        "bin/dbus-launch", "#!/bin/sh\n: > '" + ran_marker.string() + "'\nexec sleep 100\n");
    fs::permissions(helper, fs::perms::owner_all);
    fs::create_directory(scratch.path() / "runtime");
    fs::permissions(scratch.path() / "runtime", fs::perms::owner_all);
    const char* path = std::getenv("PATH");

    Command command =
        on_screen(where, {"--selftest"},
                  {{"PATH", (scratch.path() / "bin").string() + ":" + (path ? path : "")},
                   {"XDG_RUNTIME_DIR", (scratch.path() / "runtime").string()}});
    command.unset.push_back("DBUS_SESSION_BUS_ADDRESS");
    command.unset.push_back("AT_SPI_BUS_ADDRESS");
    const Ran ran = run(command);

    ASSERT_TRUE(ran.ok()) << ran.exit_code << "\n" << ran.out << ran.err;
    ASSERT_FALSE(ran.lines().empty());
    EXPECT_EQ(ran.lines().back(), "SELFTEST DONE") << ran.out;
    EXPECT_FALSE(fs::exists(ran_marker)) << "a session bus helper was started";
}

}  // namespace
}  // namespace corvath::launcher::test
