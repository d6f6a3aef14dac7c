// The status and detail lines stop short of the start button, however long
// the text a worker sends.
#include <QGraphicsView>
#include <QTest>

#include "launcher_fixture.h"

namespace corvath::launcher::test {
namespace {

class TextClip : public LauncherTest {
protected:
    QImage render() {
        QTest::qWait(0);
        return launcher->root()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }
    // Columns x0 … x1 − 1 of rows y0 … y1 − 1 that differ between a and b.
    static int differing(const QImage& a, const QImage& b, int x0, int x1, int y0, int y1) {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) n += a.pixel(x, y) != b.pixel(x, y);
        return n;
    }
};

TEST_F(TextClip, LongestLinesEndLeftOfTheStartButton) {
    make();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(launcher->root()));
    handle(core::ProgressMessage::status(""));
    const QImage empty = render();
    // The longest detail the record table lets through: 60 wide characters.
    QString wide;
    for (int i = 0; i < 75; ++i) wide += QChar(0x56FD);  // 国
    handle(core::ProgressMessage::status(wide.toStdString()));
    handle(core::ProgressMessage::detail(wide.toStdString()));
    ASSERT_EQ(detail().size(), 60);
    // Unclipped it would reach far past the button's left edge.
    ASSERT_GT(LauncherAccess::t_detail(*launcher)->boundingRect().width(),
              skin::START.left - 46 + 40);
    const QImage full = render();

    const int left = skin::START.left - 12;
    EXPECT_GT(differing(empty, full, 46, left, 460, 540), 0);
    EXPECT_EQ(differing(empty, full, left, skin::W, 455, 545), 0);
}

}  // namespace
}  // namespace corvath::launcher::test
