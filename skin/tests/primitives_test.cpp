/*
 * Checks the drawing primitives pixel by pixel, from gradients and masks to resizing, layers and
 * text. Expected values are either literal colours and positions or the same picture made by a
 * second route, such as Qt's own conversion, a full resize followed by a crop, or a layer of one
 * colour. Whole images are compared where both routes must agree exactly, and px reads single
 * pixels elsewhere. The tests share no state; each builds its own images.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <cstring>

#include "corvath/skin/primitives.h"
#include "internal.h"
#include "lanczos.h"
#include "pixels.h"
#include "raster.h"
#include "text.h"

namespace skin = corvath::skin;
using skin::testing::px;
using skin::testing::Px;
using skin::testing::rgb;

// The bottom colour is reached on the last row, so a row's share is row / (h - 1). Row 192 of 386
// lies 192 / 385 = 0.4987 of the way down, and 60 - 30 * 0.4987 = 45.04 is cut to 45. A height of
// one would divide by zero there and must give the top colour.
TEST(Vgrad, RowsFollowTheTruncatedRamp) {
    struct Case {
        int w, h;
        skin::Rgb top, bottom;
        int row;
        Px expected;
    };
    const skin::Rgb a{10, 20, 30};
    const skin::Rgb b{200, 100, 0};
    const Case cases[] = {
        {4, 1, a, b, 0, rgb(10, 20, 30)},
        {1, 2, a, b, 0, rgb(10, 20, 30)},
        {1, 2, a, b, 1, rgb(200, 100, 0)},
        {856, 386, {60, 40, 28}, {30, 20, 14}, 0, rgb(60, 40, 28)},
        {856, 386, {60, 40, 28}, {30, 20, 14}, 192, rgb(45, 30, 21)},
        {856, 386, {60, 40, 28}, {30, 20, 14}, 385, rgb(30, 20, 14)},
    };
    for (const auto& c : cases) {
        QImage g = skin::vgrad({c.w, c.h}, c.top, c.bottom);
        ASSERT_EQ(g.size(), QSize(c.w, c.h));
        EXPECT_EQ(px(g, 0, c.row), c.expected) << c.w << "x" << c.h << " row " << c.row;
        EXPECT_EQ(px(g, c.w - 1, c.row), c.expected) << "the row is one colour";
    }
}

// The larger of w / iw and h / ih is the scale, so both sides are covered: 1000x500 into 856x386
// takes 0.856 over 0.772 and becomes 856x428. Half the surplus of 42 rows gives y = 21. With 301
// columns cut to 100, 201 / 2 rounds down to x = 100.
TEST(CoverCrop, ScalesToCoverAndCutsTheCentredWindow) {
    struct Case {
        int iw, ih, w, h;
        int nw, nh, x, y;
    };
    const Case cases[] = {
        {1000, 500, 856, 386, 856, 428, 0, 21},  // rows 21 … 406 survive
        {500, 1000, 100, 100, 100, 200, 0, 50},
        {301, 100, 100, 100, 301, 100, 100, 0},  // odd surplus: extra column cut on the right
    };
    for (const auto& c : cases) {
        // Distinct rows and columns, so a shifted window cannot pass.
        QImage pic(c.iw, c.ih, QImage::Format_RGB888);
        for (int y = 0; y < c.ih; ++y) {
            for (int x = 0; x < c.iw; ++x)
                pic.setPixelColor(x, y, QColor(x % 256, y % 256, (x * y) % 256));
        }
        QImage got = skin::cover_crop(pic, c.w, c.h);
        ASSERT_EQ(got.size(), QSize(c.w, c.h));
        EXPECT_EQ(got.format(), QImage::Format_RGB888);
        // The crop comes after the resize because the filter also reads source pixels outside the
        // window; cropping first would change the pixels along the cut.
        QImage whole = skin::lanczos_resize(pic, c.nw, c.nh).copy(c.x, c.y, c.w, c.h);
        EXPECT_EQ(got, whole.convertToFormat(QImage::Format_RGB888)) << c.iw << "x" << c.ih;
    }
    EXPECT_THROW(skin::cover_crop(QImage(), 10, 10), std::invalid_argument);
}

namespace {

// Grayscale8 holds one byte per pixel, so x indexes the scan line directly.
int mask_at(const QImage& m, int x, int y) { return m.constScanLine(y)[x]; }

}  // namespace

TEST(RoundMask, RadiusZeroIsAllSet) {
    QImage m = skin::_round_mask({10, 10}, 0);
    ASSERT_EQ(m.format(), QImage::Format_Grayscale8);
    for (int y = 0; y < 10; ++y) {
        for (int x = 0; x < 10; ++x) ASSERT_EQ(mask_at(m, x, y), 255) << x << "," << y;
    }
}

// 54 is exactly half of 108, while 5 is more than half of 8, so the two arcs of one side would
// overlap if that radius were used as given.
TEST(RoundMask, LargeRadiusGivesSemicircleEnds) {
    struct Case {
        int w, h, r;
    };
    for (const Case c : {Case{392, 108, 54}, Case{20, 8, 5}}) {
        QImage m = skin::_round_mask({c.w, c.h}, c.r);
        const int half = c.h / 2;
        EXPECT_EQ(mask_at(m, 0, 0), 0);
        EXPECT_EQ(mask_at(m, 0, half), 255) << "the ends reach the sides at mid-height";
        EXPECT_EQ(mask_at(m, c.w - 1, half), 255);
        EXPECT_EQ(mask_at(m, c.w / 2, 0), 255);
        for (int y = 0; y < c.h; ++y) {
            // The count of leading clear pixels fixes the whole row: with first = 3 in a width of
            // 20, columns 3 to 16 must be set and the rest clear, which also rules out holes.
            int first = 0;
            while (first < c.w && mask_at(m, first, y) == 0) ++first;
            // Symmetric left to right and top to bottom; only 0 and 255.
            for (int x = 0; x < c.w; ++x) {
                const int v = mask_at(m, x, y);
                ASSERT_TRUE(v == 0 || v == 255);
                ASSERT_EQ(v, mask_at(m, c.w - 1 - x, y));
                ASSERT_EQ(v, mask_at(m, x, c.h - 1 - y));
                ASSERT_EQ(v == 255, x >= first && x < c.w - first);
            }
        }
    }
}

// The first flag belongs to the top left corner, which stays set right up to (0, 0), while radius
// 4 clears the other three corner pixels.
TEST(RoundMask, FalseCornerIsSquare) {
    QImage m = skin::_round_mask({10, 10}, 4, {false, true, true, true});
    EXPECT_EQ(mask_at(m, 0, 0), 255);
    EXPECT_EQ(mask_at(m, 9, 0), 0);
    EXPECT_EQ(mask_at(m, 9, 9), 0);
    EXPECT_EQ(mask_at(m, 0, 9), 0);
}

TEST(OpaqueRgb32, GivesTheToolkitsPixels) {
    // Widths around the four pixels converted at a time; every channel busy.
    for (int w : {1, 3, 4, 5, 8, 17}) {
        QImage src(w, 3, QImage::Format_RGBA8888);
        for (int y = 0; y < 3; ++y) {
            for (int x = 0; x < w; ++x)
                src.setPixelColor(
                    x, y,
                    QColor((x * 37 + y) % 256, (x * 91 + 7 * y) % 256, (x * 13 + 200 + y) % 256));
        }
        // Widths 1 and 3 do not fill a group of four, 4 and 8 fill it exactly, and 5 and 17 leave
        // one pixel over, so grouped and leftover pixels are both compared with Qt's result.
        const QImage want = src.convertToFormat(QImage::Format_RGB32);
        const QImage got = skin::opaque_rgb32(src);
        EXPECT_EQ(got.format(), QImage::Format_RGB32) << w;
        EXPECT_EQ(got, want) << w;
    }
    QImage other(5, 2, QImage::Format_ARGB32);
    other.fill(QColor(1, 2, 3));
    EXPECT_EQ(skin::opaque_rgb32(other), other.convertToFormat(QImage::Format_RGB32));
}

// A constant picture survives only if the weights of each output pixel sum to one, also at the
// borders where part of the kernel falls outside. With alpha 170 the colours must come back
// exactly from being premultiplied and divided again.
TEST(Lanczos, SizesAreExactAndUniformStaysUniform) {
    const QSize in_sizes[] = {{37, 23}, {1, 1}, {1000, 3}};
    const QSize out_sizes[] = {{11, 7}, {80, 50}, {1, 1}, {856, 2}};
    for (QSize in : in_sizes) {
        QImage src(in, QImage::Format_RGBA8888);
        src.fill(QColor(10, 200, 30, 170));
        for (QSize out : out_sizes) {
            QImage got = skin::lanczos_resize(src, out.width(), out.height());
            ASSERT_EQ(got.size(), out);
            for (int y = 0; y < out.height(); ++y) {
                for (int x = 0; x < out.width(); ++x) {
                    ASSERT_EQ(px(got, x, y), (Px{10, 200, 30, 170})) << x << "," << y;
                }
            }
        }
    }
}

TEST(Lanczos, TransparentPixelsLendNoColour) {
    // Invisible red beside opaque blue: a reduction must not turn the seam red.
    QImage src(64, 16, QImage::Format_RGBA8888);
    src.fill(QColor(255, 0, 0, 0));
    for (int y = 0; y < 16; ++y) {
        for (int x = 32; x < 64; ++x) src.setPixelColor(x, y, QColor(0, 0, 255, 255));
    }
    // Output column 6 is centred at 6.5 * 64 / 13 = 32, right on the seam. It draws equally on
    // both halves and gets an alpha near 128, the soft pixel looked for below.
    QImage got = skin::lanczos_resize(src, 13, 5);
    bool seam = false;
    for (int y = 0; y < got.height(); ++y) {
        for (int x = 0; x < got.width(); ++x) {
            Px p = px(got, x, y);
            if (p[3] > 0 && p[3] < 255) seam = true;
            if (p[3] > 0) {
                EXPECT_EQ(p[0], 0) << x << "," << y;
            }
        }
    }
    EXPECT_TRUE(seam) << "the seam is soft";
}

TEST(Raster, FillCompositesLikeALayerOfOneColour) {
    // Every value of every channel under the layer, opaque and not.
    QImage under(256, 4, QImage::Format_RGBA8888);
    // Blue is 7x mod 256, which takes all 256 values because 7 is odd. Rows 0 and 1 are opaque,
    // row 2 runs through every alpha, and row 3 is fully transparent.
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 256; ++x) {
            const uchar p[4] = {static_cast<uchar>(x), static_cast<uchar>(255 - x),
                                static_cast<uchar>((x * 7) % 256),
                                static_cast<uchar>(y < 2 ? 255 : (y == 2 ? x : 0))};
            std::memcpy(under.scanLine(y) + 4 * x, p, 4);
        }
    }
    for (int alpha : {1, 77, 120, 203, 254, 255}) {
        const QColor c(40, 26, 12, alpha);
        QImage layer(256, 4, QImage::Format_RGBA8888);
        layer.fill(c);
        QImage want = under.copy();
        skin::raster::composite(want, layer, 0, 0);
        QImage got = under.copy();
        // The box names its last column and row, so 255 and 3 cover the full 256x4 image.
        skin::raster::composite_fill(got, {0, 0, 255, 3}, c);
        EXPECT_EQ(got, want) << "alpha " << alpha;
    }
}

TEST(Raster, ShapesAreClippedAndOutlinesStayInside) {
    QImage img = skin::raster::canvas(10, 10);
    // Partly and wholly outside the canvas: clipped, nothing else touched.
    skin::raster::fill_rect(img, {-5, -5, 2, 2}, QColor(1, 2, 3));
    skin::raster::fill_rect(img, {20, 0, 30, 5}, QColor(9, 9, 9));
    EXPECT_EQ(px(img, 2, 2), rgb(1, 2, 3));
    EXPECT_EQ(px(img, 3, 3), (Px{0, 0, 0, 0}));
    // A 2-px outline of the box (3, 3)–(8, 8) covers its border rows only.
    skin::raster::rounded_rect(img, {3, 3, 8, 8}, 0, QColor(5, 6, 7, 120), QColor(200, 0, 0, 255),
                               2);
    // The outline takes columns 3 and 4 on the left and 7 and 8 on the right, leaving 5 and 6 to
    // the fill. Its alpha of 120 comes out unchanged because the canvas beneath is transparent.
    EXPECT_EQ(px(img, 3, 5), (Px{200, 0, 0, 255}));
    EXPECT_EQ(px(img, 4, 5), (Px{200, 0, 0, 255}));
    EXPECT_EQ(px(img, 5, 5), (Px{5, 6, 7, 120}));
    EXPECT_EQ(px(img, 8, 8), (Px{200, 0, 0, 255}));
    EXPECT_EQ(px(img, 9, 9), (Px{0, 0, 0, 0}));
}

// The ink a text is measured by is exactly what drawing it changes, and the
// drawing stays opaque with the colour itself where the coverage is full. A
// text partly off the canvas changes nothing beyond what it measures.
TEST(Text, DrawingChangesExactlyTheMeasuredInk) {
    const QString s = QStringLiteral("QQ 群 开始…");
    const skin::text::Inked inked(s, skin::font(24));
    const skin::raster::IBox box = inked.box();
    ASSERT_LT(box.x0, box.x1);
    ASSERT_LT(box.y0, box.y1);
    const skin::raster::IBox measured = skin::text::measure(s, skin::font(24));
    EXPECT_EQ(QRect(QPoint(measured.x0, measured.y0), QPoint(measured.x1, measured.y1)),
              QRect(QPoint(box.x0, box.y0), QPoint(box.x1, box.y1)));
    struct Case {
        const char* where;
        int x, y;
        bool whole;
    };
    for (const Case c : {Case{"inside", 20, 10, true}, Case{"over the top left", -40, -12, false},
                         Case{"over the bottom right", 120, 30, false}}) {
        SCOPED_TRACE(c.where);
        QImage img = skin::raster::canvas(200, 60, QColor(30, 20, 10));
        inked.draw(img, c.x, c.y, QColor(250, 240, 200));
        QRect changed;
        bool full = false;
        for (int y = 0; y < img.height(); ++y) {
            for (int x = 0; x < img.width(); ++x) {
                const Px p = px(img, x, y);
                EXPECT_EQ(p[3], 255);
                if (p != rgb(30, 20, 10)) changed |= QRect(x, y, 1, 1);
                full = full || p == rgb(250, 240, 200);
            }
        }
        // This box excludes x1 and y1, unlike the ones given to fill_rect, whereas a QRect built
        // from two points includes both, so one is taken off each end.
        const QRect ink =
            QRect(QPoint(box.x0, box.y0), QPoint(box.x1 - 1, box.y1 - 1)).translated(c.x, c.y);
        EXPECT_FALSE(changed.isEmpty());
        if (c.whole) {
            EXPECT_EQ(changed, ink);
            EXPECT_TRUE(full);
        } else {
            // The ink is a bounding box, so the glyph parts left on the canvas may not reach every
            // side of the clipped box; only containment can be asked for.
            EXPECT_TRUE((ink & img.rect()).contains(changed));
        }
    }
}
