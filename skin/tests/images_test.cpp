/*
 * Checks the composed window pictures by sampling single pixels, chosen on both sides of an edge
 * so that a shift by one pixel fails. The base picture is built once with the shipped assets, then
 * from temporary folders that hold nothing or only a title. The chrome tests compare whole
 * pictures where two inputs must look the same, and crops where only the percentage text matters.
 * Expected colours are exact except for the discs' alpha, which has a tolerance.
 */
#include <gtest/gtest.h>

#include <QImage>

#include "corvath/skin/base_image.h"
#include "corvath/skin/preview.h"
#include "internal.h"
#include "pixels.h"
#include "temp_dir.h"

namespace skin = corvath::skin;
using skin::testing::px;
using skin::testing::Px;
using skin::testing::rgb;

namespace {

const skin::Rgb BG{26, 19, 12};

bool all_opaque(const QImage& img) {
    for (int y = 0; y < img.height(); ++y) {
        for (int x = 0; x < img.width(); ++x) {
            if (qAlpha(img.pixel(x, y)) != 255) return false;
        }
    }
    return true;
}

QString utf8(const char* s) { return QString::fromUtf8(s); }

}  // namespace

TEST(BaseImage, OpaqueWithCardAndControlArea) {
    QImage base = skin::build_base(BG);
    ASSERT_EQ(base.size(), QSize(900, 620));
    EXPECT_TRUE(all_opaque(base));
    EXPECT_EQ(px(base, 0, 0), rgb(26, 19, 12));
    EXPECT_EQ(px(base, 22, 66), rgb(26, 19, 12)) << "outside the rounded corner";
    EXPECT_EQ(px(base, 300, 452), rgb(44, 30, 18)) << "control area's first row";
}

TEST(BaseImage, FallbacksWithoutPictures) {
    corvath::testing::TempDir empty;
    QImage base = skin::_build_base(BG, empty.path());
    EXPECT_TRUE(all_opaque(base));
    struct Case {
        int x, y;
        Px expected;
        const char* what;
    };
    // Rows are absolute: the card starts at y 66, so its row 3 is y 69. Rows 451 and 452 are the
    // two sides of the border between hero and control area.
    const Case cases[] = {
        {700, 69, rgb(59, 39, 27), "hero row 3 of the fallback gradient"},
        {700, 332, rgb(39, 26, 18), "scrim's top row leaves the hero alone"},
        {700, 451, rgb(38, 25, 12), "scrim's bottom row at alpha 203"},
        {300, 452, rgb(44, 30, 18), "control area"},
        {300, 2, rgb(26, 19, 12), "no picture where the logo would be"},
    };
    for (const auto& c : cases) EXPECT_EQ(px(base, c.x, c.y), c.expected) << c.what;
    // The text logo in GOLD_LT: glyph cores carry the exact colour.
    int gold = 0;
    // Antialiased glyph edges blend with the background, so only fully covered pixels match. The
    // test asks for a modest number of them, as the exact count depends on the font.
    for (int y = 30; y < 80; ++y) {
        for (int x = 360; x < 560; ++x) gold += px(base, x, y) == rgb(247, 213, 120);
    }
    EXPECT_GT(gold, 50);
}

TEST(BaseImage, TitlePictureScaledTo366Wide) {
    corvath::testing::TempDir assets;
    // Twice the target width, so 732 × 200 becomes 366 × 100. Centred in 900 it starts at (900 −
    // 366) / 2 = 267 and ends at 632; from y 2 it ends at 101. The four unequal checks lie one
    // pixel outside each side.
    QImage title(732, 200, QImage::Format_RGBA8888);
    title.fill(QColor(10, 200, 30));
    ASSERT_TRUE(title.save(QString::fromStdString((assets.path() / "title.png").string())));
    QImage base = skin::_build_base(BG, assets.path());
    const Px logo = rgb(10, 200, 30);
    EXPECT_EQ(px(base, 267, 2), logo);
    EXPECT_EQ(px(base, 632, 101), logo);
    EXPECT_NE(px(base, 266, 2), logo);
    EXPECT_NE(px(base, 633, 50), logo);
    EXPECT_NE(px(base, 400, 1), logo);
    EXPECT_NE(px(base, 400, 102), logo);
}

TEST(Chrome, FillWidthAndPercentage) {
    const QString status = utf8("已是最新版本，可以开始游戏");
    const QString detail = utf8("客户端校验通过 · 701 个文件");
    auto chrome = [&](double pct) {
        return skin::build_chrome(status, detail, pct, skin::StartState::Enabled, {205, 205, 205});
    };
    const QImage zero = chrome(0.0);
    ASSERT_EQ(zero.size(), QSize(900, 620));
    EXPECT_TRUE(all_opaque(zero));
    EXPECT_EQ(px(zero, 0, 0), rgb(205, 205, 205));

    const Px track = rgb(24, 16, 10);
    const Px fill_mid = rgb(233, 141, 94);  // row 4 of GOLD_LT → RED over 8 rows
    struct Case {
        double pct;
        int width;
    };
    // The width is 548 × pct cut to a whole number, with pct held to 0…1: 0.01 gives 5.48, so 5,
    // and 0.5 gives 274. 0.009 gives 4, which is too narrow to be drawn.
    for (const Case c : {Case{0.0, 0}, Case{0.009, 0}, Case{0.01, 5}, Case{0.5, 274},
                         Case{1.5, 548}, Case{-0.2, 0}}) {
        QImage img = chrome(c.pct);
        if (c.width > 0) {
            EXPECT_EQ(px(img, 46 + c.width - 1, 506), fill_mid) << c.pct;
        }
        // The first column after the fill must still be track, even at full width, where it is
        // column 594.
        EXPECT_EQ(px(img, 46 + c.width, 506), track) << c.pct;
    }
    // The percentage is the only other change: same text, same picture.
    EXPECT_EQ(chrome(0.009), zero) << "a 4-px fill is not drawn and 0.9 % shows 0%";
    EXPECT_EQ(chrome(-0.2), zero);
    EXPECT_EQ(chrome(1.5), chrome(1.0));
    const QRect pct_box(608, 496, 60, 20);
    EXPECT_NE(chrome(0.999).copy(pct_box), chrome(1.0).copy(pct_box)) << "99% is not 100%";
    // Only the text is cropped because the fills differ: 0.999 is 547 px wide and 0.99 is 542.
    EXPECT_EQ(chrome(0.999).copy(pct_box), chrome(0.99).copy(pct_box));
}

TEST(Chrome, TitleDiscs) {
    for (const char* kind : {"min", "close"}) {
        QImage d = skin::_title_btn(kind);
        ASSERT_EQ(d.size(), QSize(24, 24));
        EXPECT_EQ(px(d, 0, 0)[3], 0);
        EXPECT_NEAR(px(d, 3, 12)[3], 60, 5) << "faint disc";
    }
    EXPECT_GT(px(skin::_title_btn("close"), 12, 12)[3], 200) << "cross through the centre";
    // The same pixel that the cross covers shows just the disc here, which tells the two kinds
    // apart.
    EXPECT_NEAR(px(skin::_title_btn("min"), 12, 12)[3], 60, 5) << "bar below the centre";
    EXPECT_GT(px(skin::_title_btn("min"), 12, 15)[3], 200);
}
