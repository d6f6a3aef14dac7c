// The real update flow under the real-test mode, the switches that are not
// switches, and every printing mode started without standard streams.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include <QImage>

#include <nlohmann/json.hpp>

#include "corvath/core/base/hash.h"
#include "corvath/skin/layout.h"
#include "fake_server.h"
#include "nginx_server.h"
#include "publish.h"
#include "selftest_fixture.h"

namespace corvath::launcher::test {
namespace {

namespace fs = std::filesystem;
using corvath::testing::ChildProcess;
using corvath::testing::FakeServer;
using corvath::testing::find_program;
using corvath::testing::NginxServer;
using corvath::testing::read_file;
using corvath::testing::Reply;
using corvath::testing::TempDir;

// A published client and an outdated copy of it: a missing file, a changed
// one and a half-downloaded one.
void make_clients(const TempDir& fresh, const TempDir& local) {
    for (const TempDir* dir : {&fresh, &local}) {
        dir->write("element/elementclient.exe", "#!/bin/sh\n");
        for (int i = 0; i < 8; ++i) {
            const std::string name = "element/data/f" + std::to_string(i) + ".pck";
            dir->write(name, std::string(3000 + i * 70, static_cast<char>('a' + i)) + name);
        }
    }
    fs::remove(local.path() / "element/data/f1.pck");
    local.write("element/data/f2.pck", "old version");
    const std::string f3 = read_file(local.path() / "element/data/f3.pck");
    local.write("element/data/f3.pck.part", f3.substr(0, f3.size() / 2));
    fs::remove(local.path() / "element/data/f3.pck");
}

bool start_lit(const fs::path& png) {
    const QImage shot(QString::fromStdString(png.string()));
    const QColor c = shot.pixelColor(skin::START.left + 20, skin::START.top + 27);
    return shot.size() == QSize(skin::W, skin::H) && c.red() - c.blue() > 60;
}

using RealTest = SelfTestProcess;

TEST_F(RealTest, BringsAnOutdatedClientUpToDateAndEndsReady) {
    if (find_program("nginx").empty()) GTEST_SKIP() << "needs nginx";
    TempDir fresh, local, patch;
    make_clients(fresh, local);
    corvath::tools::publish(fresh.path(), patch.path());
    NginxServer nginx(patch.path());
    const Installed where;

    const Ran ran = run(on_screen(
        where, {"--realtest"},
        {{"CORVATH_CLIENT_ROOT", local.str()}, {"CORVATH_UPDATER_BASE_URL", nginx.url()}}));
    ASSERT_TRUE(ran.ok()) << ran.exit_code << "\n" << ran.out << ran.err;
    const auto lines = ran.lines();
    ASSERT_GE(lines.size(), 3u) << ran.out;
    EXPECT_EQ(lines.front(), "status: 准备中…");
    EXPECT_EQ(lines[lines.size() - 2], "status: 已是最新版本，可以开始游戏");
    EXPECT_EQ(lines.back(), "REALTEST start_ready=True final_status='已是最新版本，可以开始游戏'");
    EXPECT_TRUE(start_lit(where.dir() / "_live_real.png"));
    for (int i = 0; i < 8; ++i) {
        const std::string name = "element/data/f" + std::to_string(i) + ".pck";
        EXPECT_EQ(read_file(local.path() / name), read_file(fresh.path() / name)) << name;
    }
}

TEST_F(RealTest, WithTheServerUnreachableAPresentClientIsStillReady) {
    TempDir local;
    local.write("element/elementclient.exe", "#!/bin/sh\n");
    const Installed where;
    const std::string nobody = "http://127.0.0.1:" + std::to_string(NginxServer::free_port());

    const Ran ran = run(
        on_screen(where, {"--realtest"},
                  {{"CORVATH_CLIENT_ROOT", local.str()}, {"CORVATH_UPDATER_BASE_URL", nobody}}));
    ASSERT_TRUE(ran.ok()) << ran.exit_code << "\n" << ran.out << ran.err;
    const auto lines = ran.lines();
    ASSERT_GE(lines.size(), 2u) << ran.out;
    EXPECT_EQ(lines.front(), "status: 准备中…");
    EXPECT_EQ(lines.back(), "REALTEST start_ready=True final_status='更新未完成，可直接开始游戏'");
    EXPECT_TRUE(start_lit(where.dir() / "_live_real.png"));
}

using SelfUpdate = SelfTestProcess;

// The launcher finds a new build of itself published: it puts it in place,
// hands over to it with the same switch, and the new build finds everything
// up to date and removes what the old one set aside. Both runs print into
// the same standard output.
TEST_F(SelfUpdate, LauncherReplacesItselfAndRestartsIntoTheNewBuild) {
    const Installed where;
    const fs::path game = where.dir() / "element/elementclient.exe";
    fs::create_directories(game.parent_path());
    corvath::testing::write_file(game, "#!/bin/sh\n");
    // Bytes past the end of the image change nothing in how it runs.
    const std::string new_build = read_file(where.exe()) + "\n-- the next build --\n";
    const TempDir outside;
    corvath::testing::write_file(outside.path() / "corvath", new_build);
    const auto entry = [](const fs::path& file) {
        return nlohmann::json{{"sha256", core::sha256_file(file.string())},
                              {"size", fs::file_size(file)}};
    };
    const nlohmann::json manifest = {{"files",
                                      {{"corvath", entry(outside.path() / "corvath")},
                                       {"element/elementclient.exe", entry(game)}}}};
    FakeServer server;
    server.set("/manifest.json", Reply::json(200, manifest.dump()));
    server.set("/files/corvath", Reply::ok(new_build));

    Command command = on_screen(where, {"--realtest"},
                                {{"CORVATH_CLIENT_ROOT", where.dir().string()},
                                 {"CORVATH_UPDATER_BASE_URL", server.url()}});
    command.out = outside.path() / "out.txt";
    command.dir = where.dir();
    const Ran ran = run(command);
    ASSERT_TRUE(ran.ok()) << ran.exit_code << "\n" << ran.err;
    // The new build is no child of ours; its own time limit ends it.
    std::vector<std::string> lines;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(100);
    while (std::chrono::steady_clock::now() < deadline) {
        lines = corvath::testing::lines_of(read_file(command.out));
        if (std::count_if(lines.begin(), lines.end(),
                          [](const std::string& l) { return l.rfind("REALTEST ", 0) == 0; }) == 2)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    // The two runs overlap for a moment, so their lines may interleave.
    const auto has = [&](const std::string& line) {
        return std::count(lines.begin(), lines.end(), line);
    };
    EXPECT_EQ(has("status: 启动器已更新,正在重新启动…"), 1) << read_file(command.out);
    EXPECT_EQ(has("REALTEST start_ready=False final_status='启动器已更新,正在重新启动…'"), 1);
    EXPECT_EQ(has("status: 准备中…"), 2) << "the new build did not start";
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "REALTEST start_ready=True final_status='已是最新版本，可以开始游戏'");
    EXPECT_TRUE(read_file(where.exe()) == new_build) << "the new build is not in place";
    EXPECT_TRUE(start_lit(where.dir() / "_live_real.png"));
    for (const auto& e : fs::directory_iterator(where.dir()))
        EXPECT_EQ(e.path().filename().string().find(".corvath-old"), std::string::npos)
            << "left behind: " << e.path();
}

using Switches = SelfTestProcess;

// Capitals, attached values and single dashes name no mode: the launcher
// window opens, and nothing is printed or left behind.
TEST_F(Switches, LookalikesFallThroughToTheLauncher) {
    if (find_program("xdotool").empty()) GTEST_SKIP() << "needs xdotool";
    TempDir client, out;
    client.write("element/elementclient.exe", "#!/bin/sh\n");
    const Installed where;
    const std::string nobody = "http://127.0.0.1:" + std::to_string(NginxServer::free_port());
    const auto log = out.path() / "launcher.log";
    ChildProcess launcher(
        {.args = {where.exe().string(), "--SELFTEST", "-smoke", "--dlgtest=1", "--Clicktest"},
         .out = log,
         .err = log,
         .env = {{"DISPLAY", xvfb_->display()},
                 {"QT_QPA_PLATFORM", "xcb"},
                 {"CORVATH_CLIENT_ROOT", client.str()},
                 {"CORVATH_UPDATER_BASE_URL", nobody}}});
    const Command find{.args = {"xdotool", "search", "--onlyvisible", "--name", "Corvath · 启动器"},
                       .env = {{"DISPLAY", xvfb_->display()}}};
    bool window = false;
    // Up to a minute: a sanitizer build on a busy machine can take many
    // seconds to show its first window.
    for (int i = 0; i < 600 && !window; ++i) {
        window = run(find).ok();
        if (!window) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    launcher.kill();
    launcher.wait();
    EXPECT_TRUE(window) << read_file(log);
    for (const auto& entry : fs::directory_iterator(where.dir()))
        EXPECT_NE(entry.path().filename().string().front(), '_') << entry.path();
}

using ClosedStreams = SelfTestProcess;

// Without standard output and error every printing mode still runs to its
// end: its files are there and it exits normally.
TEST_F(ClosedStreams, PrintingModesRunToTheirEnd) {
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
        {"--selftest", {"_live_main.png", "_live_register.png", "_live_qq.png"}},
        {"--shottrans", {"_live_trans.png"}},
        {"--clicktest", {"_click_register.png", "_click_qq.png"}},
        {"--realtest", {"_live_real.png"}},
    };
    // A patch server that finds the client up to date at once.
    TempDir client;
    const auto exe = client.write("element/elementclient.exe", "#!/bin/sh\n");
    const nlohmann::json manifest = {
        {"files",
         {{"element/elementclient.exe",
           {{"sha256", core::sha256_file(exe.string())}, {"size", fs::file_size(exe)}}}}}};
    FakeServer server;
    server.set("/manifest.json", Reply::json(200, manifest.dump()));
    for (const auto& [mode, files] : cases) {
        const Installed where;
        Command command = on_screen(
            where, {mode},
            {{"CORVATH_CLIENT_ROOT", client.str()}, {"CORVATH_UPDATER_BASE_URL", server.url()}});
        command.closed_streams = true;
        const Ran ran = run(command);
        EXPECT_TRUE(ran.ok()) << mode << ": " << ran.exit_code;
        for (const auto& file : files) EXPECT_TRUE(fs::exists(where.dir() / file)) << file;
    }
}

}  // namespace
}  // namespace corvath::launcher::test
