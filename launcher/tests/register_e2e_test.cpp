// A player registers through the real launcher window against the demo
// registration service, under Xvfb (register_e2e.sh drives pointer and
// keyboard): the first registration is confirmed in a box, a second one with
// the same name shows the service's answer in the dialog's message line.
#include <gtest/gtest.h>

#include <sstream>

#include <QImage>

#include "run.h"
#include "temp_dir.h"

namespace corvath::launcher::test {
namespace {

using corvath::testing::lines_of;
using corvath::testing::read_file;
using corvath::testing::TempDir;

// The lines of the launcher's last reading of its windows.
std::vector<std::string> last_screen(const std::string& log) {
    const auto lines = lines_of(log);
    std::vector<std::string> screen;
    for (const auto& line : lines) {
        if (line == "--- screen")
            screen.clear();
        else if (line != "--- end")
            screen.push_back(line);
    }
    return screen;
}

// "title\trole\ttext\tx,y,w,h" split at the tabs.
std::vector<std::string> fields(const std::string& line) {
    std::vector<std::string> out;
    std::istringstream in(line);
    for (std::string f; std::getline(in, f, '\t');) out.push_back(f);
    return out;
}

int count_near(const QImage& image, const QRect& area, QColor want) {
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - want.red()) + std::abs(c.green() - want.green()) +
                    std::abs(c.blue() - want.blue()) <
                40)
                ++n;
        }
    }
    return n;
}

TEST(RegistrationEndToEnd, RegistersOnceThenShowsTheServicesAnswerForTheSameName) {
    for (const char* tool : {"Xvfb", "xdotool", "import", "openssl"})
        if (corvath::testing::find_program(tool).empty()) GTEST_SKIP() << "needs " << tool;
    TempDir out;
    const auto ran =
        corvath::testing::run({.args = {"/bin/bash", REGISTER_E2E_SCRIPT, REGISTER_E2E_LAUNCHER,
                                        REGISTER_SERVER_PATH, std::to_string(E2E_REGISTER_PORT),
                                        E2E_REGISTER_CA, out.str(), "e2e_player", "Secret 2024"}});
    ASSERT_TRUE(ran.finished) << ran.out << ran.err;
    ASSERT_EQ(ran.exit_code, 0) << ran.out << ran.err;
    const std::string screens = read_file(out.path() / "launcher.log");

    // The first try: the success box names the account.
    EXPECT_NE(screens.find("Corvath\tlabel\t账号「e2e_player」注册成功！\\n"
                           "现在可以用它登录游戏了。\t"),
              std::string::npos)
        << screens;

    // The second try: the service's answer to a taken name (409), in the
    // message line and in the error colour.
    // The message line is the label below the hint.
    std::vector<std::string> message;
    bool below_hint = false;
    for (const auto& line : last_screen(screens)) {
        const auto f = fields(line);
        if (f.size() < 3 || f[0] != "Corvath · 注册账号" || f[1] != "label") continue;
        if (below_hint) {
            message = f;
            break;
        }
        below_hint = f[2].rfind("账号 3-16", 0) == 0;
    }
    ASSERT_EQ(message.size(), 4u) << screens;
    EXPECT_EQ(message[2], "该账号名已被注册");
    int x = 0, y = 0, w = 0, h = 0;
    ASSERT_EQ(std::sscanf(message[3].c_str(), "%d,%d,%d,%d", &x, &y, &w, &h), 4);
    const QImage taken(QString::fromStdString((out.path() / "taken.png").string()));
    ASSERT_FALSE(taken.isNull());
    EXPECT_GT(count_near(taken, QRect(x, y, w, h), QColor(0xef, 0x9a, 0x8a)), 20);
}

}  // namespace
}  // namespace corvath::launcher::test
