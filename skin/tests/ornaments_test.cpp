/*
 * Checks the lantern and the two kinds of button by size, by sampled pixels and by comparing whole
 * pictures between states. Positions that depend on the font are not written down: they are found
 * by scanning for light pixels or computed from the measured label, so the tests hold for
 * whichever face is in use. The static assertions fail at compile time, before a test runs.
 */
#include <gtest/gtest.h>

#include <type_traits>

#include "corvath/skin/layout.h"
#include "corvath/skin/ornaments.h"
#include "corvath/skin/primitives.h"
#include "pixels.h"
#include "text.h"

namespace skin = corvath::skin;
using skin::testing::px;
using skin::testing::Px;

TEST(Lantern, SizesAndExactPixels) {
    struct Case {
        int size, w, h;
    };
    for (const Case c : {Case{64, 64, 108}, Case{52, 52, 88}}) {
        QImage l = skin::make_lantern(c.size);
        ASSERT_EQ(l.size(), QSize(c.w, c.h));
        EXPECT_EQ(px(l, 0, 0), (Px{0, 0, 0, 0}));
    }
    // Translucent parts keep their own alpha: nothing is blended.
    QImage l = skin::make_lantern(64);
    // All three samples lie in one row, so they differ only by the shape drawn last at that
    // column.
    EXPECT_EQ(px(l, 20, 40), (Px{150, 24, 18, 90})) << "rib over highlight";
    EXPECT_EQ(px(l, 25, 40), (Px{228, 78, 64, 120})) << "highlight";
    EXPECT_EQ(px(l, 45, 40), (Px{206, 42, 34, 255})) << "body";
}

TEST(SideButton, PlaqueWithTransparentCorners) {
    const QString label = QStringLiteral("官方网站");
    const QString sub = QStringLiteral("进入官网");
    QImage normal = skin::make_side_button(label, sub);
    QImage hover = skin::make_side_button(label, sub, skin::SideState::Hover);
    for (const QImage& b : {normal, hover}) {
        ASSERT_EQ(b.size(), QSize(skin::BTN_W, skin::BTN_H));
        // The far corners are the last pixels of a 166 × 58 button.
        for (auto [x, y] : {std::pair{0, 0}, {165, 0}, {0, 57}, {165, 57}}) {
            EXPECT_EQ(px(b, x, y)[3], 0) << x << "," << y;
        }
        EXPECT_EQ(px(b, 83, 29)[3], 255);
        EXPECT_EQ(px(b, 12, 29)[3], 255) << "accent bar";
    }
    EXPECT_NE(normal, hover);
    EXPECT_EQ(normal, skin::make_side_button(label, sub, skin::SideState::Normal));
}

namespace {

// Columns of the button whose pixels are lighter than body and edge: the
// label's ink and the triangle.
std::pair<int, int> light_columns(const QImage& b) {
    // These start crossed over, so a button without light pixels returns first > last, which the
    // caller's ASSERT_LT catches.
    int first = b.width(), last = -1;
    // Six pixels are left out on every side to keep the button's edge out of the result.
    for (int y = 6; y < b.height() - 6; ++y) {
        for (int x = 6; x < b.width() - 6; ++x) {
            Px p = px(b, x, y);
            if (p[0] > 200 && p[1] > 200 && p[2] > 190) {
                first = std::min(first, x);
                last = std::max(last, x);
            }
        }
    }
    return {first, last};
}

}  // namespace

TEST(StartButton, DisabledLabelCentredWithoutTriangle) {
    QImage d = skin::make_start_button(skin::StartState::Disabled);
    ASSERT_EQ(d.size(), QSize(196, 54));
    EXPECT_EQ(px(d, 0, 0)[3], 0);
    EXPECT_EQ(px(d, 98, 27)[3], 255);
    auto [first, last] = light_columns(d);
    ASSERT_LT(first, last);
    // Compares the left margin with the right one, 195 being the last column. A triangle would
    // count as light and pull first to the left.
    EXPECT_LE(std::abs(first - (195 - last)), 2) << first << " … " << last;

    // Enabled: the triangle's tip stands 9 px left of the label's anchor.
    QImage e = skin::make_start_button(skin::StartState::Enabled);
    // The label is measured at twice the button's size, 392 being 2 × 196, and the result is
    // halved to reach button pixels. An ink width of 184, for example, starts at 104, puts tri_x
    // at 68 and samples column 39. Text, size and weight must match what the button draws, or the
    // sample misses the triangle.
    const auto ink = skin::text::measure(QStringLiteral("开始游戏"), skin::font(46, true));
    const int tri_x = (392 - (ink.x1 - ink.x0)) / 2 - 36;
    const int mid_x = (tri_x + 10) / 2;
    EXPECT_GT(px(e, mid_x, 27)[0], 240) << "triangle";
    EXPECT_LT(px(d, mid_x, 27)[0], 200) << "no triangle when disabled";
}

// A look is one of the listed states: a misspelt one cannot be asked for and
// quietly drawn as another.
static_assert(!std::is_invocable_v<decltype(&skin::make_start_button), const char*>);
// A function pointer's type has no default arguments, so all three are listed; with fewer, the
// assertion would hold whatever the last type was.
static_assert(
    !std::is_invocable_v<decltype(&skin::make_side_button), QString, QString, const char*>);

TEST(StartButton, EachStateHasItsOwnLook) {
    const QImage disabled = skin::make_start_button(skin::StartState::Disabled);
    const QImage enabled = skin::make_start_button(skin::StartState::Enabled);
    const QImage hover = skin::make_start_button(skin::StartState::Hover);
    // The default argument is the enabled look, whereas a side button defaults to its normal one.
    EXPECT_EQ(skin::make_start_button(), enabled);
    EXPECT_NE(disabled, enabled);
    EXPECT_NE(hover, enabled);
    EXPECT_NE(hover, disabled);
}
