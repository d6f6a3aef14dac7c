// The two modes meant for a build without a console, which log into files
// beside the executable: every step, the emptied older log, and the failure
// entry when there is no display.
#include <gtest/gtest.h>

#include <fstream>

#include "selftest_fixture.h"

namespace corvath::launcher::test {
namespace {

namespace fs = std::filesystem;
using corvath::testing::read_file;

// One run of the executable: the mode it gets, what it finds around it, and the log it must leave
// behind.
struct LogCase {
    const char* name;
    const char* mode;
    bool with_assets;
    bool with_display;
    const char* log;
    // Entries before the failure entry, if any; "{DIR}" is the executable's
    // folder and "{ASSETS}" the listing of the assets folder.
    std::vector<std::string> entries;
    bool ends_with_failure;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of its raw
// bytes.
void PrintTo(const LogCase& c, std::ostream* os) { *os << c.name; }

// The search resumes behind the inserted text, so a replacement that contains `what` is not
// replaced again. `what` must not be empty.
std::string replaced(std::string text, const std::string& what, const std::string& with) {
    for (std::size_t at = text.find(what); at != std::string::npos;
         at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
    return text;
}

// As the file system lists it, like the mode.
std::string listing(const fs::path& dir) {
    // A size above 1 means an entry already follows the bracket, so a comma is due: files a and b
    // give ['a', 'b'], an empty folder gives []. The order is left unsorted, since sorting only
    // this side could break the match with the log.
    std::string out = "[";
    for (const auto& entry : fs::directory_iterator(dir))
        out += (out.size() > 1 ? ", '" : "'") + entry.path().filename().string() + "'";
    return out + "]";
}

class LoggingModes : public SelfTestProcess, public ::testing::WithParamInterface<LogCase> {};

const std::vector<std::string> DLG_OK = {"register: count=1 viewable=1", "qq: count=1 viewable=1",
                                         "DLGTEST OK"};
const std::vector<std::string> SMOKE_START = {
    "start packaged=True executable={DIR}/corvath argv0={DIR}/corvath",
    "resource_dir=NONE",
    "app_dir={DIR} client_present=False",
};
// `middle` holds the lines that depend on the assets; `end` is empty for a run that stops early.
std::vector<std::string> smoke(std::vector<std::string> middle, std::vector<std::string> end) {
    std::vector<std::string> all = SMOKE_START;
    all.insert(all.end(), middle.begin(), middle.end());
    all.insert(all.end(), end.begin(), end.end());
    return all;
}
const std::vector<std::string> SMOKE_REST = {"dpi ok", "render ok", "launcher built",
                                             "updated start_ready=True", "SMOKE OK"};

TEST_P(LoggingModes, LogEveryStepIntoAnEmptiedLog) {
    const LogCase& c = GetParam();
    const Installed where(c.with_assets);
    const fs::path log = where.dir() / c.log;
    // The temporary stream closes at the end of this statement, so the old entry is on disk before
    // the process starts. If the mode appended instead of emptying, the comparison from position 0
    // would fail.
    std::ofstream(log) << "an entry of an earlier run\n";
    Command command = on_screen(where, {c.mode});
    if (!c.with_display) {
        // on_screen has set DISPLAY, so it is removed there and also listed in `unset`, to keep
        // out one from the test's own environment.
        command.env.erase("DISPLAY");
        command.unset.push_back("DISPLAY");
    }
    const Ran ran = run(command);
    // Success is required of the cases without a display too: their failure is looked for in the
    // log only.
    ASSERT_TRUE(ran.ok()) << ran.exit_code << "\n"
                          << ran.out << ran.err << "\nlog:\n"
                          << read_file(log);

    std::string expected;
    for (const auto& entry : c.entries) expected += entry + "\n";
    expected = replaced(expected, "{DIR}", where.dir().string());
    // Done after {DIR}, so file names in the listing are not searched for placeholders. Without
    // assets the folder is not listed, as iterating a missing one throws.
    if (c.with_assets) expected = replaced(expected, "{ASSETS}", listing(where.dir() / "assets"));
    const std::string text = read_file(log);
    EXPECT_EQ(text.substr(0, expected.size()), expected) << text;
    // substr throws when the start lies past the end, so the minimum keeps a log that is too short
    // to a plain test failure.
    const std::string rest = text.substr(std::min(expected.size(), text.size()));
    if (c.ends_with_failure) {
        // "EXC:", the description ending in a line break, then the entry's
        // own: one failure entry, ending with an empty line.
        EXPECT_EQ(rest.rfind("EXC:\n", 0), 0u) << text;
        EXPECT_NE(rest.find("could not connect to display"), std::string::npos) << text;
        EXPECT_EQ(rest.find("EXC:", 1), std::string::npos) << text;
        // "EXC:" with its line break is 5 characters and the two closing breaks make 7, so more
        // than 7 means the description is not empty.
        EXPECT_TRUE(rest.size() > 7 && rest.ends_with("\n\n") && !rest.ends_with("\n\n\n")) << text;
    } else {
        EXPECT_EQ(rest, "") << text;
    }
    if (std::string(c.mode) == "--smoke" && c.with_display) {
        EXPECT_EQ(png_size(where.dir() / "_smoke_render.png"), QSize(900, 620));
    }
}

// The last argument turns each case's name into part of the test name, so names must be unique and
// use only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, LoggingModes,
    ::testing::Values(
        LogCase{"dlgtest", "--dlgtest", true, true, "_dlgtest.txt", DLG_OK, false},
        LogCase{"dlgtest_without_display", "--dlgtest", true, false, "_dlgtest.txt", {}, true},
        LogCase{"smoke", "--smoke", true, true, "_smoke_log.txt",
                smoke({"ASSETS={DIR}/assets exists=True", "assets={ASSETS}"}, SMOKE_REST), false},
        LogCase{"smoke_without_assets", "--smoke", false, true, "_smoke_log.txt",
                smoke({"ASSETS={DIR}/assets exists=False", "assets=NONE"}, SMOKE_REST), false},
        LogCase{"smoke_without_display", "--smoke", true, false, "_smoke_log.txt",
                smoke({"ASSETS={DIR}/assets exists=True", "assets={ASSETS}", "dpi ok"}, {}), true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace corvath::launcher::test
