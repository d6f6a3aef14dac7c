// How each worker record changes the window.
#include <QTest>

#include "corvath/launcher/record_text.h"
#include "launcher_fixture.h"

namespace corvath::launcher::test {
namespace {

using core::ProgressMessage;

class RecordTable : public LauncherTest {};

TEST_F(RecordTable, StatusShowsWholeTextAndDetailIsCutToSixtyCodePoints) {
    make();
    const std::string long_status(200, 's');
    handle(ProgressMessage::status(long_status));
    EXPECT_EQ(status(), QString::fromStdString(long_status));

    struct Case {
        std::string text;
        QString shown;
    };
    std::string ascii75(75, 'a');
    std::string han75;
    for (int i = 0; i < 75; ++i) han75 += "校";
    const std::vector<Case> cases = {
        {ascii75, QString(60, 'a')},
        {han75, QString(60, QChar(0x6821))},
        {"拉取清单 http://x/manifest.json", QStringLiteral("拉取清单 http://x/manifest.json")},
        {"", QString()},
    };
    for (const auto& c : cases) {
        handle(ProgressMessage::detail(c.text));
        EXPECT_EQ(detail(), c.shown) << c.text;
    }
}

TEST_F(RecordTable, TotalAndProgressMoveTheBar) {
    make();
    const int il = LauncherAccess::bar_inner(*launcher).left;
    const int ir = LauncherAccess::bar_inner(*launcher).right;
    EXPECT_EQ(pct(), QString());  // no percentage before the first run

    handle(ProgressMessage::total(0));
    EXPECT_EQ(LauncherAccess::total(*launcher), 1u);
    EXPECT_EQ(pct(), "0%");
    EXPECT_EQ(fill_end(), il);

    handle(ProgressMessage::total(200));
    handle(ProgressMessage::progress(58));
    EXPECT_EQ(pct(), "29%");
    EXPECT_EQ(fill_end(), il + 158);

    handle(ProgressMessage::progress(5000));  // beyond the total
    EXPECT_EQ(pct(), "100%");
    EXPECT_EQ(fill_end(), ir);
}

// The speed and the time left stand at the right end of the status line,
// inside the window's text area and clear of the status text; a new phase,
// the end of the work or a status long enough to reach them takes them away.
TEST_F(RecordTable, RateShowsBesideTheStatusUntilThePhaseEnds) {
    make();
    const auto* rate = LauncherAccess::t_rate(*launcher);
    const auto* status_item = LauncherAccess::t_status(*launcher);
    EXPECT_FALSE(rate->isVisible());  // no rate known yet

    handle(ProgressMessage::status("正在更新 3 个文件…"));
    handle(ProgressMessage::total(200 * 1000 * 1000));
    handle(ProgressMessage::rate(3200000, 65));
    ASSERT_TRUE(rate->isVisible());
    EXPECT_EQ(rate->text(), QStringLiteral("3.2 MB/s · 剩余 1 分 05 秒"));
    const QRectF box = rate->sceneBoundingRect();
    EXPECT_LE(box.right(), skin::BAR.right + 1);
    EXPECT_GE(box.left(), status_item->sceneBoundingRect().right());
    EXPECT_LT(box.top(), skin::BAR.top);                        // above the bar, on the status line
    EXPECT_EQ(status(), QStringLiteral("正在更新 3 个文件…"));  // the status text as it was

    handle(ProgressMessage::status(std::string(40, 'W')));  // would run into it
    EXPECT_FALSE(rate->isVisible());
    handle(ProgressMessage::status("正在更新 3 个文件…"));
    EXPECT_TRUE(rate->isVisible());

    handle(ProgressMessage::total(100));  // the next phase is measured afresh
    EXPECT_FALSE(rate->isVisible());
    for (const auto& end : {ProgressMessage::done(), ProgressMessage::done_skips(1),
                            ProgressMessage::error("x"), ProgressMessage::cold_done()}) {
        handle(ProgressMessage::rate(1000000, 0));
        ASSERT_TRUE(rate->isVisible());
        EXPECT_EQ(rate->text(), QStringLiteral("1.0 MB/s"));  // no time left known
        handle(end);
        EXPECT_FALSE(rate->isVisible()) << core::kind_name(end.kind);
    }
}

TEST(RateLine, SpeedInDecimalUnitsAndTimeLeftInWords) {
    struct Case {
        std::uint64_t speed, seconds;
        const char* shown;
    };
    const Case cases[] = {
        {3200000, 65, "3.2 MB/s · 剩余 1 分 05 秒"},
        {850000, 59, "850 KB/s · 剩余 59 秒"},
        {999499, 1, "999 KB/s · 剩余 1 秒"},
        {1000000, 3600 * 2 + 5 * 60 + 59, "1.0 MB/s · 剩余 2 小时 05 分"},
        {400, 0, "0 KB/s"},
        {12345678, 0, "12.3 MB/s"},
    };
    for (const Case& c : cases) EXPECT_EQ(rate_line(c.speed, c.seconds), c.shown);
    // A stalled line loses its rate after a few seconds; a slow one, whose
    // pieces come seconds apart, keeps it between pieces.
    using std::chrono::seconds;
    EXPECT_FALSE(rate_is_stale(seconds(4), 4000000));
    EXPECT_TRUE(rate_is_stale(seconds(6), 4000000));
    EXPECT_FALSE(rate_is_stale(seconds(20), 100000));  // a piece every 10 s
    EXPECT_TRUE(rate_is_stale(seconds(30), 100000));
}

TEST_F(RecordTable, DoneAndDoneSkipsMakeTheWindowReady) {
    make();
    handle(ProgressMessage::detail("最后一行"));
    handle(ProgressMessage::done_skips(3));
    EXPECT_EQ(status(), QStringLiteral("可以开始游戏（3 个非必需资源已跳过）"));
    EXPECT_EQ(detail(), QStringLiteral("最后一行"));
    EXPECT_EQ(pct(), "100%");
    EXPECT_TRUE(launcher->start_ready());

    make();
    handle(ProgressMessage{core::ProgressKind::done_skips, {}, 0, 0});  // without "n"
    EXPECT_EQ(status(), QStringLiteral("可以开始游戏（0 个非必需资源已跳过）"));

    make();
    handle(ProgressMessage::total(10));
    handle(ProgressMessage::done());
    EXPECT_EQ(status(), QStringLiteral("已是最新版本，可以开始游戏"));
    EXPECT_EQ(detail(), QStringLiteral("客户端校验通过"));
    EXPECT_EQ(pct(), "100%");
    EXPECT_TRUE(launcher->start_ready());
    EXPECT_EQ(LauncherAccess::image(*launcher, "start_e").cacheKey(),
              LauncherAccess::start_item(*launcher)->pixmap().cacheKey());
}

TEST_F(RecordTable, ColdDoneFillsTheBarAndStartsTheUpdateOnTheSameQueue) {
    make();
    handle(ProgressMessage::status("正在解压…"));
    handle(ProgressMessage::cold_done());
    EXPECT_EQ(pct(), "100%");
    EXPECT_EQ(status(), QStringLiteral("正在解压…"));
    ASSERT_EQ(desktop.started.size(), 1u);
    EXPECT_EQ(desktop.started[0].kind, "update");
    EXPECT_EQ(desktop.started[0].url, BASE_URL);
    EXPECT_EQ(desktop.started[0].root, client.str());
    EXPECT_EQ(desktop.started[0].q.get(), &LauncherAccess::queue(*launcher));
    EXPECT_FALSE(launcher->start_ready());
}

TEST_F(RecordTable, ErrorWithClientEnablesStartWithoutABox) {
    add_client();
    make();
    handle(ProgressMessage::total(100));
    handle(ProgressMessage::progress(40));
    handle(ProgressMessage::error("无法连接更新服务器:timeout\n你仍可直接进入游戏。"));
    EXPECT_EQ(detail(), QStringLiteral("无法连接更新服务器:timeout  你仍可直接进入游戏。"));
    EXPECT_EQ(status(), QStringLiteral("更新未完成，可直接开始游戏"));
    EXPECT_TRUE(launcher->start_ready());
    EXPECT_TRUE(desktop.warnings.empty());
    EXPECT_EQ(pct(), "40%");  // the bar stays where it was
}

TEST_F(RecordTable, ErrorWithoutClientWarnsWithTheWholeText) {
    make();
    std::string text =
        "安装客户端出错:" + std::string(70, 'x') + "\n可稍后重开启动器续传(已下好的不会重下)。";
    handle(ProgressMessage::error(text));
    EXPECT_EQ(status(), QStringLiteral("安装未完成"));
    EXPECT_EQ(detail(), QString::fromStdString(text).left(60));
    ASSERT_EQ(desktop.warnings.size(), 1u);
    EXPECT_EQ(desktop.warnings[0].title, "Corvath");
    EXPECT_EQ(desktop.warnings[0].text, QString::fromStdString(text));
    EXPECT_FALSE(launcher->start_ready());
}

TEST_F(RecordTable, UnknownMissingOrMethodTypeChangesNothing) {
    make();
    // A number no kind has, a record built without a kind, and the record of
    // how a file was fetched, which is for the operator's tools.
    for (const auto kind :
         {static_cast<core::ProgressKind>(99), core::ProgressKind{}, core::ProgressKind::method}) {
        handle(ProgressMessage{kind, "text", 5, 5});
        EXPECT_EQ(status(), QStringLiteral("准备中…"));
        EXPECT_EQ(detail(), QString());
        EXPECT_EQ(pct(), QString());
        EXPECT_FALSE(launcher->start_ready());
    }
}

TEST_F(RecordTable, QueuedRecordsAreAppliedInOrderByThePoll) {
    add_client();
    make();
    core::ProgressQueue& q = LauncherAccess::queue(*launcher);
    q.put(ProgressMessage::total(4));
    q.put(ProgressMessage::progress(1));
    q.put(ProgressMessage::status("一"));
    q.put(ProgressMessage::status("二"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return status() == QStringLiteral("二"); }));
    EXPECT_EQ(pct(), "25%");
    EXPECT_FALSE(q.try_pop().has_value());
}

}  // namespace
}  // namespace corvath::launcher::test
