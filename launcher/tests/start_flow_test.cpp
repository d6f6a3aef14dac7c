// The start flow after 250 ms and the start button.
#include <QTest>
#include <QTimer>
#include <QWidget>

#include "corvath/core/base/constants.h"
#include "corvath/core/base/paths.h"
#include "launcher_fixture.h"

namespace corvath::launcher::test {
namespace {

// Runs the launcher window inside the test process and checks what it decides: update an existing
// client, offer a full install, start the game, or restart into its own new build. What it would
// do to the outside world ends up in lists on `desktop`, which the tests compare with the status
// texts and button state. Client files, variables and answers that shape the flow are set before
// make(). Delayed steps need a running event loop, so tests either wait with qWaitFor or call the
// step directly through LauncherAccess.
class StartFlow : public LauncherTest {};

TEST_F(StartFlow, ScreenshotModeIsReadyWithoutWorkerOrNetwork) {
    make(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return launcher->start_ready(); }));
    EXPECT_EQ(status(), QStringLiteral("已是最新版本，可以开始游戏"));
    EXPECT_EQ(pct(), "100%");
    EXPECT_TRUE(desktop.started.empty());
    // No client was added, which outside this mode leads to the install question.
    EXPECT_TRUE(desktop.questions.empty());
    EXPECT_TRUE(launcher->root()->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
}

TEST_F(StartFlow, ClientPresentStartsTheUpdate) {
    add_client();
    make();
    EXPECT_EQ(status(), QStringLiteral("准备中…"));
    EXPECT_FALSE(launcher->root()->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !desktop.started.empty(); }));
    EXPECT_EQ(desktop.started[0].kind, "update");
    EXPECT_EQ(desktop.started[0].url, BASE_URL);
    EXPECT_EQ(desktop.started[0].root, client.str());
    // Compares addresses: the worker must write into the very queue the launcher holds, not into
    // another with equal content.
    EXPECT_EQ(desktop.started[0].q.get(), &LauncherAccess::queue(*launcher));
    EXPECT_TRUE(desktop.questions.empty());
}

// The launcher and a worker that still runs own the queue together: the
// worker keeps using its share after the window has gone, and nothing else
// holds on to it.
TEST_F(StartFlow, TheWorkerKeepsItsShareOfTheQueueAfterTheLauncherIsGone) {
    add_client();
    make();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !desktop.started.empty(); }));
    // Moving empties the recorded pointer. A copy would leave the record as a further owner, and
    // the count below would be 2 instead of 1.
    std::shared_ptr<core::ProgressQueue> q = std::move(desktop.started[0].q);
    EXPECT_EQ(q.get(), &LauncherAccess::queue(*launcher));
    launcher.reset();
    EXPECT_EQ(q.use_count(), 1);
    q->put(core::ProgressMessage::done());
    EXPECT_EQ(q->try_pop(), core::ProgressMessage::done());
}

TEST_F(StartFlow, NoClientAnsweredYesInstallsIntoTheClientRoot) {
    desktop.answer_yes = true;
    make();
    // Called directly instead of waiting for the delayed start, so the question and its result can
    // be checked at once.
    LauncherAccess::start_flow(*launcher);
    ASSERT_EQ(desktop.questions.size(), 1u);
    EXPECT_EQ(desktop.questions[0].title, QStringLiteral("Corvath · 安装客户端"));
    EXPECT_EQ(desktop.questions[0].text,
              QStringLiteral(
                  "当前目录没有检测到游戏客户端。\n\n是否现在下载并安装完整客户端?(约 1.3 GB)\n"
                  "下载过程中你可以同时注册账号、访问官网。"));
    EXPECT_EQ(status(), QStringLiteral("未检测到游戏客户端"));
    EXPECT_EQ(detail(), QStringLiteral("可在本启动器内下载完整客户端(约 1.3 GB)"));
    ASSERT_EQ(desktop.started.size(), 1u);
    EXPECT_EQ(desktop.started[0].kind, "cold");
    EXPECT_EQ(desktop.started[0].url, core::CLIENT_ZIP_URL);
    EXPECT_EQ(desktop.started[0].root, client.str());
    EXPECT_EQ(desktop.started[0].q.get(), &LauncherAccess::queue(*launcher));
}

TEST_F(StartFlow, NoClientAnsweredNoStartsNothing) {
    // answer_yes is left at its default, which has to mean no for this test.
    make();
    LauncherAccess::start_flow(*launcher);
    EXPECT_EQ(status(), QStringLiteral("尚未安装客户端"));
    EXPECT_EQ(detail(), QStringLiteral("点右上角关闭,或重开启动器开始下载"));
    EXPECT_TRUE(desktop.started.empty());
    EXPECT_FALSE(launcher->start_ready());
}

TEST_F(StartFlow, EmptyClientRootVariableFallsBackToTheSearch) {
    // The last argument lets setenv replace a value that is already there; with 0 an existing one
    // would stay.
    setenv("CORVATH_CLIENT_ROOT", "", 1);
    make();
    EXPECT_EQ(LauncherAccess::client_root(*launcher), core::find_client_root(core::app_dir()));
}

TEST_F(StartFlow, TwoQuickPressesStartTheGameOnceThenTheWindowGoes) {
    make();
    LauncherAccess::set_start(*launcher, StartState::Enabled);
    LauncherAccess::on_start_click(*launcher);
    // No event loop runs between the presses, so the second arrives while the window still exists
    // and the launcher itself has to ignore it.
    LauncherAccess::on_start_click(*launcher);
    EXPECT_EQ(desktop.launches, std::vector<std::string>{client.str()});
    EXPECT_FALSE(launcher->destroyed());
    ASSERT_TRUE(QTest::qWaitFor([&] { return launcher->destroyed(); }));
    EXPECT_FALSE(launcher->root()->isVisible());
    // Counted again after the wait, to catch a second start made while the window was closing.
    EXPECT_EQ(desktop.launches.size(), 1u);
}

TEST_F(StartFlow, FailedStartWarnsAndLeavesTheButtonEnabled) {
    make();
    LauncherAccess::on_start_click(*launcher);  // disabled: nothing happens
    EXPECT_TRUE(desktop.launches.empty());

    LauncherAccess::set_start(*launcher, StartState::Enabled);
    desktop.launch_result = {false, "找不到游戏程序:\n/x"};
    LauncherAccess::on_start_click(*launcher);
    // A failure without a text and one with an empty text both fall back to the general message.
    // Each press also relies on the one before having left the button enabled: a disabled button
    // ignores the press, and fewer than three launches would be counted.
    desktop.launch_result = {false, std::nullopt};
    LauncherAccess::on_start_click(*launcher);
    desktop.launch_result = {false, ""};
    LauncherAccess::on_start_click(*launcher);

    EXPECT_EQ(desktop.launches.size(), 3u);
    ASSERT_EQ(desktop.warnings.size(), 3u);
    EXPECT_EQ(desktop.warnings[0].title, "Corvath");
    EXPECT_EQ(desktop.warnings[0].text, QStringLiteral("找不到游戏程序:\n/x"));
    EXPECT_EQ(desktop.warnings[1].text, QStringLiteral("启动失败"));
    EXPECT_EQ(desktop.warnings[2].text, QStringLiteral("启动失败"));
    EXPECT_TRUE(launcher->start_ready());
    EXPECT_FALSE(LauncherAccess::launched(*launcher));
    EXPECT_FALSE(launcher->destroyed());
}

// The update put the launcher's new build in place: whatever the worker's
// last record, the run ends by handing over to it, and the player is told.
TEST_F(StartFlow, SelfUpdateRestartsIntoTheNewBuildAfterTheLastRecord) {
    for (const core::ProgressMessage& last :
         {core::ProgressMessage::done(), core::ProgressMessage::done_skips(2),
          core::ProgressMessage::error("有 1 个文件因网络原因没下完(a.pck 等)。")}) {
        // `desktop` outlives each round while make() builds a new launcher, so without this the
        // second round would find two restarts where one is expected.
        desktop.restarts.clear();
        make();
        // This record alone must not restart anything; the path is kept until the record that ends
        // the update.
        handle(core::ProgressMessage::self_replaced("/games/cv/Corvath.exe"));
        EXPECT_TRUE(desktop.restarts.empty()) << "restarted before the update ended";
        handle(core::ProgressMessage::detail("成功更新 2 个文件。"));
        handle(last);
        EXPECT_EQ(desktop.restarts, std::vector<std::string>{"/games/cv/Corvath.exe"});
        EXPECT_EQ(status(), QStringLiteral("启动器已更新,正在重新启动…"));
        EXPECT_FALSE(launcher->start_ready());
        // Holds for the error record too: the handover takes the place of reporting it.
        EXPECT_TRUE(desktop.warnings.empty());
        // The window goes only after the handover, so each round waits for that before the next
        // make().
        ASSERT_TRUE(QTest::qWaitFor([&] { return launcher->destroyed(); }));
    }
}

// A new build that cannot be started: the old one is still whole in memory
// and goes on as if nothing had been replaced.
TEST_F(StartFlow, SelfUpdateWhoseRestartFailsEndsAsUsual) {
    desktop.restart_result = false;
    make();
    handle(core::ProgressMessage::self_replaced("/games/cv/Corvath.exe"));
    handle(core::ProgressMessage::done());
    EXPECT_EQ(desktop.restarts.size(), 1u);
    EXPECT_EQ(status(), QStringLiteral("已是最新版本，可以开始游戏"));
    EXPECT_TRUE(launcher->start_ready());
    // Keeps the event loop running for a while, because a close that was merely scheduled would go
    // unnoticed if destroyed() were checked at once.
    QTest::qWait(400);
    EXPECT_FALSE(launcher->destroyed());
}

TEST_F(StartFlow, CloseRequestDestroysTheWindowAndEndsRun) {
    make();
    // Queued before run() but delivered only by a running event loop, so the close request arrives
    // inside run(). If closing did not end the loop, the test would hang there.
    QTimer::singleShot(0, launcher->root(), [&] { launcher->root()->close(); });
    launcher->run();  // returns once the close request has been handled
    EXPECT_TRUE(launcher->destroyed());
    EXPECT_FALSE(launcher->root()->isVisible());
}

}  // namespace
}  // namespace corvath::launcher::test
