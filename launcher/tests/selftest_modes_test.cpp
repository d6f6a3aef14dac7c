// The diagnostic modes of the real executable on a private X screen: what
// they print, the files they leave beside the executable, the captures'
// sizes and a few of their pixels.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include "corvath/skin/layout.h"
#include "selftest_fixture.h"

namespace corvath::launcher::test {
namespace {

namespace fs = std::filesystem;
using corvath::testing::read_file;

// The window's place on the 1280 × 800 screen: centred, a third of the
// free height down.
constexpr int X = (1280 - skin::W) / 2;
constexpr int Y = (800 - skin::H) / 3;

// A pixel that a capture must show.
enum class Look { dialog_bg, start_lit, screen_bg };

struct Pixel {
    const char* file;
    int x, y;
    Look look;
};

struct WindowCase {
    const char* name;
    std::vector<std::string> args;
    std::map<std::string, std::string> env;
    std::vector<std::string> lines;  // after the first, when first_line is set
    const char* first_line_prefix;   // the line with the screen's DPI, or null
    std::vector<std::pair<const char*, QSize>> files;
    std::vector<Pixel> pixels;
};

void PrintTo(const WindowCase& c, std::ostream* os) { *os << c.name; }

bool looks(const QImage& image, const Pixel& p) {
    const QColor c = image.pixelColor(p.x, p.y);
    switch (p.look) {
        case Look::dialog_bg:
            return c == QColor(0x2a, 0x1d, 0x12);
        case Look::start_lit:  // the warm orange of the enabled start button
            return c.red() - c.blue() > 60;
        case Look::screen_bg:
            return c == QColor(Qt::black);
    }
    return false;
}

class WindowModes : public SelfTestProcess, public ::testing::WithParamInterface<WindowCase> {};

const std::string GEOM =
    "geom rootx/y=" + std::to_string(X) + "," + std::to_string(Y) + "  wh=900,620  dpi=";
const std::vector<std::string> SELFTEST_LINES = {
    "main shot ok; start_ready=True",
    "dialog shot ok: _live_register.png (380, 426)",
    "dialog shot ok: _live_qq.png (300, 548)",
    "SELFTEST DONE",
};
const std::vector<std::pair<const char*, QSize>> SELFTEST_FILES = {
    {"_live_main.png", {900, 620}},
    {"_live_register.png", {380, 426}},
    {"_live_qq.png", {300, 548}},
};
const std::vector<Pixel> SELFTEST_PIXELS = {
    {"_live_main.png", skin::START.left + 20, skin::START.top + 27, Look::start_lit},
    {"_live_register.png", 5, 5, Look::dialog_bg},
    {"_live_qq.png", 5, 5, Look::dialog_bg},
};
const std::vector<std::string> CLICK_LINES = {
    "注册:弹窗数=1 viewable=1",
    "QQ:弹窗数=1 viewable=1",
    "CLICKTEST DONE",
};
const std::vector<std::pair<const char*, QSize>> CLICK_FILES = {
    {"_click_register.png", {920, 640}},
    {"_click_qq.png", {920, 640}},
};
// Both captures show the window with 10 more pixels around it, and the
// dialog in front of it, 70 px below the window's top edge.
const std::vector<Pixel> CLICK_PIXELS = {
    {"_click_register.png", 3, 3, Look::screen_bg},
    {"_click_register.png", 10 + 260 + 5, 10 + 70 + 5, Look::dialog_bg},
    {"_click_register.png", 10 + skin::START.left + 20, 10 + skin::START.top + 27, Look::start_lit},
    {"_click_qq.png", 10 + 300 + 5, 10 + 70 + 5, Look::dialog_bg},
};

TEST_P(WindowModes, PrintTheirLinesAndCaptureInTheWindowsPixels) {
    const WindowCase& c = GetParam();
    const Installed where;
    const Ran ran = run(on_screen(where, c.args, c.env));
    ASSERT_TRUE(ran.ok()) << ran.exit_code << "\n" << ran.out << ran.err;

    std::vector<std::string> lines = ran.lines();
    if (c.first_line_prefix != nullptr) {
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.front().rfind(c.first_line_prefix, 0), 0u) << lines.front();
        const std::string dpi = lines.front().substr(std::string(c.first_line_prefix).size());
        EXPECT_TRUE(!dpi.empty() && dpi.find_first_not_of("0123456789") == std::string::npos)
            << lines.front();
        lines.erase(lines.begin());
    }
    EXPECT_EQ(lines, c.lines) << ran.err;

    for (const auto& [file, size] : c.files) EXPECT_EQ(png_size(where.dir() / file), size) << file;
    for (const Pixel& p : c.pixels) {
        const QImage image(QString::fromStdString((where.dir() / p.file).string()));
        EXPECT_TRUE(looks(image, p)) << p.file << " at " << p.x << "," << p.y << ": "
                                     << image.pixelColor(p.x, p.y).name().toStdString();
    }
    EXPECT_FALSE(fs::exists(where.dir() / "_smoke_log.txt"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WindowModes,
    ::testing::Values(
        WindowCase{"selftest",
                   {"--selftest"},
                   {},
                   SELFTEST_LINES,
                   GEOM.c_str(),
                   SELFTEST_FILES,
                   SELFTEST_PIXELS},
        WindowCase{"selftest_at_125_percent",
                   {"--selftest"},
                   {{"QT_SCALE_FACTOR", "1.25"}},
                   SELFTEST_LINES,
                   GEOM.c_str(),
                   SELFTEST_FILES,
                   SELFTEST_PIXELS},
        WindowCase{"selftest_at_150_percent",
                   {"--selftest"},
                   {{"QT_SCALE_FACTOR", "1.5"}},
                   SELFTEST_LINES,
                   GEOM.c_str(),
                   SELFTEST_FILES,
                   SELFTEST_PIXELS},
        WindowCase{
            "shottrans",
            {"--shottrans"},
            {},
            {"trans shot done at " + std::to_string(X) + " " + std::to_string(Y)},
            nullptr,
            {{"_live_trans.png", {900, 620}}},
            {{"_live_trans.png", skin::START.left + 20, skin::START.top + 27, Look::start_lit}}},
        WindowCase{
            "clicktest", {"--clicktest"}, {}, CLICK_LINES, nullptr, CLICK_FILES, CLICK_PIXELS},
        // The table's order decides, not the command line's.
        WindowCase{"smoke_and_clicktest",
                   {"--smoke", "--clicktest"},
                   {{"QT_SCALE_FACTOR", "1.5"}},
                   CLICK_LINES,
                   nullptr,
                   CLICK_FILES,
                   CLICK_PIXELS}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace corvath::launcher::test
