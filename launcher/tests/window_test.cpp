// The window itself: placement, size, items, hover looks, cursor, the bar.
#include <QFontMetrics>
#include <QGraphicsSimpleTextItem>
#include <QGraphicsView>
#include <QGuiApplication>
#include <QIcon>
#include <QScreen>
#include <QTest>

#include "corvath/launcher/placement.h"
#include "corvath/skin/dirs.h"
#include "corvath/skin/layout.h"
#include "launcher_fixture.h"

namespace corvath::launcher::test {
namespace {

TEST(Placement, CentredAcrossAThirdOfTheFreeHeightDown) {
    struct Case {
        QSize screen;
        QPoint at;
    };
    const std::vector<Case> cases = {
        {{1920, 1080}, {510, 153}}, {{800, 1080}, {-50, 153}},  // narrow: partly off the left edge
        {{899, 1080}, {-1, 153}},   {{1920, 600}, {510, 0}},    // short: never above the top
        {{900, 620}, {0, 0}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(window_position(c.screen), c.at) << c.screen.width() << "x" << c.screen.height();
}

class Window : public LauncherTest {
protected:
    QWidget* viewport() { return launcher->canvas()->viewport(); }
    Qt::CursorShape cursor() { return viewport()->cursor().shape(); }
    QPoint centre(const skin::Box& b) { return {(b.left + b.right) / 2, (b.top + b.bottom) / 2}; }
    qint64 shown(const QGraphicsPixmapItem* item) { return item->pixmap().cacheKey(); }
    qint64 img(const std::string& key) { return LauncherAccess::image(*launcher, key).cacheKey(); }
    QGraphicsPixmapItem* item_at(QPoint p) {
        return dynamic_cast<QGraphicsPixmapItem*>(launcher->canvas()->itemAt(p));
    }
};

TEST_F(Window, FixedTitledWindowPlacedByTheFormula) {
    make();
    QWidget* root = launcher->root();
    EXPECT_EQ(root->windowTitle(), QStringLiteral("Corvath · 启动器"));
    EXPECT_EQ(root->size(), QSize(skin::W, skin::H));
    EXPECT_EQ(root->minimumSize(), root->maximumSize());
    EXPECT_EQ(launcher->canvas()->geometry(), QRect(0, 0, skin::W, skin::H));
    EXPECT_EQ(root->pos(), window_position(QGuiApplication::primaryScreen()->geometry().size()));
    EXPECT_EQ(BG_HEX, "#1a130c");
    EXPECT_EQ(status(), QStringLiteral("准备中…"));
    // Texts stand with the middle of their left edge on their anchor.
    const QRectF r = launcher->t_status()->sceneBoundingRect();
    EXPECT_EQ(r.left(), 46);
    EXPECT_NEAR(r.center().y(), 474, 1.0);
}

// The detail and percentage lines are empty in the first frame: whether a
// record or the first paint comes first, they stand on their anchors, and
// show, before they get a text.
TEST_F(Window, EmptyLinesStandOnTheirAnchorsBeforeTheirFirstText) {
    const skin::Box& bar = skin::BAR;
    const QPointF detail_at(46, 526);
    const QPointF pct_at(bar.right + 26, (bar.top + bar.bottom) / 2);
    const auto stands_on = [](const QGraphicsSimpleTextItem* item, QPointF at) {
        return item->scenePos() == at - QPointF(0, QFontMetrics(item->font()).height() / 2.0);
    };
    const auto both_stand = [&] {
        const auto* detail = LauncherAccess::t_detail(*launcher);
        const auto* pct = LauncherAccess::t_pct(*launcher);
        return stands_on(detail, detail_at) && stands_on(pct, pct_at) && detail->isVisible() &&
               pct->isVisible();
    };

    make();  // a record before the first paint
    handle(core::ProgressMessage::detail("正在检查更新…"));
    EXPECT_TRUE(both_stand());

    make();  // the first paint without a record: done once the icon is set
    ASSERT_TRUE(QTest::qWaitFor([&] { return !launcher->root()->windowIcon().isNull(); }, 30000));
    EXPECT_TRUE(both_stand());
}

// The window's surface is written once with its plain colour before the
// first paint; once that paint is done, the screen shows the composed base.
TEST_F(Window, FirstFrameOnScreenShowsTheComposedBase) {
    make();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !launcher->root()->windowIcon().isNull(); }, 30000));
    QWidget* root = launcher->root();
    const QImage screen = root->screen()->grabWindow(root->winId()).toImage();
    const QImage base = LauncherAccess::image(*launcher, "base").toImage();
    ASSERT_EQ(screen.size(), QSize(skin::W, skin::H));
    // Hero, scrim and footer: covered by no item.
    for (const QPoint at : {QPoint(60, 120), QPoint(250, 200), QPoint(450, 300), QPoint(300, 430),
                            QPoint(450, 590)}) {
        EXPECT_EQ(screen.pixel(at) & 0xffffff, base.pixel(at) & 0xffffff)
            << at.x() << "," << at.y();
    }
}

// The icon is handed to the window system only after the first paint, so
// that decoding it takes nothing from the first frame; it must still come
// by itself, without a pointer or a record.
TEST_F(Window, TakesTheIconOnceDrawn) {
    make();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(launcher->root()));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !launcher->root()->windowIcon().isNull(); }, 30000));
    const QIcon want(skin::qpath(skin::ASSETS / "app.ico"));
    ASSERT_FALSE(want.availableSizes().isEmpty());
    EXPECT_EQ(launcher->root()->windowIcon().availableSizes(), want.availableSizes());
}

TEST_F(Window, SetProgressMovesTheCoverAndThePercentage) {
    make();
    const auto inner = LauncherAccess::bar_inner(*launcher);
    EXPECT_EQ(inner, (skin::Box{46, 502, 594, 510}));
    EXPECT_EQ(LauncherAccess::cover(*launcher)->rect(),
              QRectF(46, 501, 549, 10));  // (46,501)-(595,511)
    struct Case {
        double frac;
        int fill;
        const char* pct;
    };
    for (const Case& c : {Case{0.0, 0, "0%"}, Case{1.0, 548, "100%"}, Case{1.5, 548, "100%"},
                          Case{0.999, 547, "99%"}, Case{-0.2, 0, "0%"}, Case{0.5, 274, "50%"}}) {
        LauncherAccess::set_progress(*launcher, c.frac);
        EXPECT_EQ(fill_end(), 46 + c.fill) << c.frac;
        EXPECT_EQ(LauncherAccess::cover(*launcher)->rect().right(), 595) << c.frac;
        EXPECT_EQ(pct(), c.pct) << c.frac;
    }
}

TEST_F(Window, HoverSwapsSideImagesAndTheCursor) {
    make();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(launcher->root()));
    const skin::Box reg = skin::RIGHT_BUTTONS.at("register");
    QGraphicsPixmapItem* item = item_at(centre(reg));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(shown(item), img("side_register_n"));

    QTest::mouseMove(viewport(), centre(reg));
    EXPECT_EQ(shown(item), img("side_register_h"));
    EXPECT_EQ(cursor(), Qt::PointingHandCursor);

    QTest::mouseMove(viewport(), QPoint(300, 300));
    EXPECT_EQ(shown(item), img("side_register_n"));
    EXPECT_EQ(cursor(), Qt::ArrowCursor);

    // A press acts at once, without a release; "site" opens the web site.
    QTest::mousePress(viewport(), Qt::LeftButton, {}, centre(skin::RIGHT_BUTTONS.at("site")));
    ASSERT_EQ(desktop.opened.size(), 1u);
    EXPECT_EQ(desktop.opened[0], QString::fromUtf8(SITE_URL));
    QTest::mouseRelease(viewport(), Qt::LeftButton, {}, centre(skin::RIGHT_BUTTONS.at("site")));
}

TEST_F(Window, StartButtonIgnoresHoverWhileDisabled) {
    make();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(launcher->root()));
    const QPoint start = centre(skin::START);
    QTest::mouseMove(viewport(), start);
    EXPECT_EQ(shown(LauncherAccess::start_item(*launcher)), img("start_d"));
    EXPECT_EQ(cursor(), Qt::ArrowCursor);

    // Enabled under the pointer: the enabled look until it leaves and returns.
    LauncherAccess::set_start(*launcher, StartState::Enabled);
    EXPECT_EQ(shown(LauncherAccess::start_item(*launcher)), img("start_e"));
    EXPECT_EQ(cursor(), Qt::ArrowCursor);
    QTest::mouseMove(viewport(), QPoint(300, 300));
    EXPECT_EQ(shown(LauncherAccess::start_item(*launcher)), img("start_e"));
    QTest::mouseMove(viewport(), start + QPoint(1, 1));
    EXPECT_EQ(shown(LauncherAccess::start_item(*launcher)), img("start_h"));
    EXPECT_EQ(cursor(), Qt::PointingHandCursor);
    QTest::mousePress(viewport(), Qt::LeftButton, {}, start);
    EXPECT_EQ(desktop.launches.size(), 1u);
    QTest::mouseRelease(viewport(), Qt::LeftButton, {}, start);
}

}  // namespace
}  // namespace corvath::launcher::test
