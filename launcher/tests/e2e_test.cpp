// The real launcher under Xvfb against nginx serving a published patch: an
// outdated client is brought up to date and the window shows the lit start
// button.
#include <gtest/gtest.h>

#include <QImage>

#include "corvath/skin/layout.h"
#include "nginx_server.h"
#include "publish.h"
#include "run.h"
#include "temp_dir.h"

namespace corvath::launcher::test {
namespace {

namespace fs = std::filesystem;
using corvath::testing::find_program;
using corvath::testing::read_file;
using corvath::testing::TempDir;

// The published client and a local copy with missing, changed and
// half-downloaded files.
void make_clients(const TempDir& fresh, const TempDir& local) {
    for (const TempDir* dir : {&fresh, &local}) {
        dir->write("element/elementclient.exe", "#!/bin/sh\necho started > started.txt\n");
        for (int i = 0; i < 40; ++i) {
            const std::string name = "element/data/f" + std::to_string(i) + ".pck";
            dir->write(name, std::string(2000 + i * 50, static_cast<char>('a' + i % 26)) + name);
        }
    }
    fs::remove(local.path() / "element/data/f1.pck");
    fs::remove(local.path() / "element/data/f2.pck");
    local.write("element/data/f3.pck", "old version");
    const std::string f4 = read_file(local.path() / "element/data/f4.pck");
    local.write("element/data/f4.pck.part", f4.substr(0, f4.size() / 2));
    fs::remove(local.path() / "element/data/f4.pck");
}

TEST(EndToEnd, OutdatedClientIsUpdatedAndTheStartButtonLights) {
    if (find_program("Xvfb").empty() || find_program("import").empty())
        GTEST_SKIP() << "needs Xvfb and imagemagick";
    TempDir fresh, local, patch, out;
    make_clients(fresh, local);
    corvath::tools::publish(fresh.path(), patch.path());
    corvath::testing::NginxServer nginx(patch.path());

    const std::string png = (out.path() / "ready.png").string();
    const auto ran = corvath::testing::run(
        {.args = {XVFB_SHOT_PATH, CORVATH_PATH, png, "50"},
         .env = {{"CORVATH_CLIENT_ROOT", local.str()}, {"CORVATH_UPDATER_BASE_URL", nginx.url()}}},
        std::chrono::seconds(90));
    ASSERT_TRUE(ran.finished);
    ASSERT_EQ(ran.exit_code, 0) << ran.out << ran.err;

    // The capture: the start button's body in its enabled orange.
    const QImage shot(QString::fromStdString(png));
    ASSERT_EQ(shot.size(), QSize(skin::W, skin::H));
    const QColor body = shot.pixelColor(skin::START.left + 20, skin::START.top + 27);
    EXPECT_GT(body.red() - body.blue(), 60) << body.name().toStdString();

    for (int i = 0; i < 40; ++i) {
        const std::string name = "element/data/f" + std::to_string(i) + ".pck";
        EXPECT_EQ(read_file(local.path() / name), read_file(fresh.path() / name)) << name;
    }
    EXPECT_FALSE(fs::exists(local.path() / "element/data/f4.pck.part"));
}

}  // namespace
}  // namespace corvath::launcher::test
