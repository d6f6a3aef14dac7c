/*
 * Checks the Lanczos resize against a plain reference built here, then the row-by-row cover crop
 * and the masked paste. reference_taps works out which source pixels feed each output pixel and
 * with what weight, and reference_resize applies those taps along rows, then down columns.
 * busy_picture supplies repeatable input. Whole images are compared for equality, so the
 * reference's order of float additions and its rounding are part of what is expected.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "corvath/skin/primitives.h"
#include "internal.h"
#include "lanczos.h"
#include "pixels.h"
#include "raster.h"

namespace skin = corvath::skin;
using skin::testing::px;
using skin::testing::Px;

namespace {

// At zero the quotient would be 0 / 0, so its limit of 1 is returned.
double lanczos3(double x) {
    auto sinc = [](double v) {
        return v == 0.0 ? 1.0 : std::sin(v * std::numbers::pi) / (v * std::numbers::pi);
    };
    return (x > -3.0 && x < 3.0) ? sinc(x) * sinc(x / 3.0) : 0.0;
}

// Weight w[k] belongs to source pixel first + k.
struct Tap {
    int first;
    std::vector<float> w;
};

std::vector<Tap> reference_taps(int in_size, int out_size) {
    const double scale = static_cast<double>(in_size) / out_size;
    const double widen = std::max(scale, 1.0);
    const double support = 3.0 * widen;
    const int width = static_cast<int>(std::ceil(support)) * 2 + 1;
    std::vector<Tap> taps;
    for (int o = 0; o < out_size; ++o) {
        const double centre = (o + 0.5) * scale;
        const int lo = std::max(static_cast<int>(centre - support + 0.5), 0);
        const int hi = std::min(static_cast<int>(centre + support + 0.5), in_size);
        std::vector<double> d;
        double total = 0;
        for (int i = lo; i < hi && static_cast<int>(d.size()) < width; ++i) {
            d.push_back(lanczos3((i - centre + 0.5) / widen));
            total += d.back();
        }
        Tap t{lo, {}};
        // Dividing by the total makes the weights sum to one even where the border cuts taps off.
        for (double v : d) t.w.push_back(static_cast<float>(total != 0 ? v / total : 0));
        taps.push_back(t);
    }
    return taps;
}

// Negative kernel lobes can push a sum below 0 or above 255, so it is clamped before the cast.
// Adding 0.5 rounds to nearest, and 255.5 still becomes 255.
std::uint8_t to8(float v) { return static_cast<std::uint8_t>(std::clamp(v, 0.0f, 255.0f) + 0.5f); }

// The resize written out plainly, one float at a time: premultiply, sum
// each row's taps in order, then each column's, and divide the alpha out.
QImage reference_resize(const QImage& src, int w, int h) {
    const QImage in = src.convertToFormat(QImage::Format_RGBA8888);
    const auto tx = reference_taps(in.width(), w);
    const auto ty = reference_taps(in.height(), h);
    std::vector<float> rows(static_cast<std::size_t>(in.height()) * w * 4);
    for (int y = 0; y < in.height(); ++y) {
        const uchar* p = in.constScanLine(y);
        for (int o = 0; o < w; ++o) {
            float acc[4] = {0, 0, 0, 0};
            for (std::size_t k = 0; k < tx[o].w.size(); ++k) {
                const uchar* q = p + 4 * (tx[o].first + static_cast<int>(k));
                const float a = q[3] / 255.0f;
                const float pm[4] = {q[0] * a, q[1] * a, q[2] * a, static_cast<float>(q[3])};
                for (int c = 0; c < 4; ++c) acc[c] += pm[c] * tx[o].w[k];
            }
            std::copy(acc, acc + 4, &rows[(static_cast<std::size_t>(y) * w + o) * 4]);
        }
    }
    QImage out(w, h, QImage::Format_RGBA8888);
    for (int o = 0; o < h; ++o) {
        for (int x = 0; x < w; ++x) {
            float acc[4] = {0, 0, 0, 0};
            for (std::size_t k = 0; k < ty[o].w.size(); ++k) {
                const float* r = &rows[((ty[o].first + k) * w + x) * 4];
                for (int c = 0; c < 4; ++c) acc[c] += r[c] * ty[o].w[k];
            }
            uchar* d = out.scanLine(o) + 4 * x;
            d[3] = to8(acc[3]);
            // The unrounded alpha is the divisor: sums of 127.5 for both blue and alpha give k =
            // 2, blue 255 and alpha 128. Where alpha rounds to 0 the colours become 0, which also
            // avoids a division by zero.
            const float k = d[3] ? 255.0f / acc[3] : 0.0f;
            for (int c = 0; c < 3; ++c) d[c] = d[3] ? to8(acc[c] * k) : 0;
        }
    }
    return out;
}

// Busy colour and alpha, fully transparent and opaque pixels included.
QImage busy_picture(int w, int h) {
    QImage img(w, h, QImage::Format_RGBA8888);
    std::uint32_t s = 12345;
    for (int y = 0; y < h; ++y) {
        uchar* p = img.scanLine(y);
        for (int i = 0; i < 4 * w; ++i) {
            // The fixed seed gives the same picture on each call. The top byte is taken because
            // the low bits of such a generator repeat after short periods.
            s = s * 1664525u + 1013904223u;
            p[i] = static_cast<uchar>(s >> 24);
        }
        // Needs w of at least 2, since byte 7 is the alpha of the second pixel.
        p[3] = 0;
        p[7] = 255;
    }
    return img;
}

}  // namespace

TEST(Lanczos, EqualsThePlainSumInEveryReadableFormat) {
    const QImage pic = busy_picture(37, 23);
    const QImage::Format formats[] = {QImage::Format_RGBA8888, QImage::Format_ARGB32,
                                      QImage::Format_RGB32, QImage::Format_ARGB32_Premultiplied};
    const QSize sizes[] = {{11, 7}, {80, 50}, {13, 23}, {37, 5}, {3, 2}, {37, 23}};
    for (QImage::Format f : formats) {
        // The reference starts from the converted picture because converting already loses data:
        // RGB32 drops alpha and the premultiplied format rounds colours.
        const QImage src = pic.convertToFormat(f);
        for (QSize s : sizes) {
            const QImage want = reference_resize(src, s.width(), s.height());
            EXPECT_EQ(skin::lanczos_resize(src, s.width(), s.height()), want)
                << "format " << f << " to " << s.width() << "x" << s.height();
        }
        // Windows are in output coordinates: this one takes columns 7 to 47 and rows 3 to 32 of
        // the 80x50 result.
        const QRect window(7, 3, 41, 30);
        EXPECT_EQ(skin::lanczos_resize(src, 80, 50, window),
                  reference_resize(src, 80, 50).copy(window))
            << "format " << f << ", a window";
        const QRect same(5, 2, 30, 20);
        EXPECT_EQ(skin::lanczos_resize(src, 37, 23, same), reference_resize(src, 37, 23).copy(same))
            << "format " << f << ", a window at the picture's own size";
    }
    // Whole ratios, where outputs share their kernels: the window's pictures
    // are all halved.
    const QImage even = busy_picture(48, 30);
    // Ratios of 2, 3 and 1/2, then 4 across with the height kept.
    const QSize whole[] = {{24, 15}, {16, 10}, {96, 60}, {12, 30}};
    for (QImage::Format f : formats) {
        const QImage src = even.convertToFormat(f);
        for (QSize s : whole) {
            EXPECT_EQ(skin::lanczos_resize(src, s.width(), s.height()),
                      reference_resize(src, s.width(), s.height()))
                << "format " << f << " to " << s.width() << "x" << s.height();
        }
    }
}

TEST(CoverCropRows, MatchCoverCropReadAsRgba) {
    const QImage pic = busy_picture(61, 40);
    const QImage::Format formats[] = {QImage::Format_RGB32, QImage::Format_RGB888,
                                      QImage::Format_ARGB32, QImage::Format_Grayscale8};
    for (QImage::Format f : formats) {
        const QImage src = pic.convertToFormat(f);
        const QImage want = skin::cover_crop(src, 30, 27).convertToFormat(QImage::Format_RGBA8888);
        QImage got(30, 27, QImage::Format_RGBA8888);
        got.fill(Qt::black);
        int next = 0;
        skin::_cover_crop_rows(src, 30, 27, [&](int y, const uchar* rgba) {
            // A failed ASSERT_EQ leaves only the lambda, so that row is not copied and the checks
            // after the call still run.
            ASSERT_EQ(y, next++) << "rows come in order";
            std::copy(rgba, rgba + 4 * 30, got.scanLine(y));
        });
        EXPECT_EQ(next, 27);
        EXPECT_EQ(got, want) << "format " << f;
    }
    EXPECT_THROW(skin::_cover_crop_rows(QImage(), 5, 5, [](int, const uchar*) {}),
                 std::invalid_argument);
}

TEST(Raster, PasteBlendsByTheMaskAndCompositeFillMatchesALayer) {
    QImage dst = skin::raster::canvas(4, 1, QColor(10, 20, 30, 40));
    const QImage src = skin::raster::canvas(4, 1, QColor(250, 200, 150, 255));
    QImage mask(4, 1, QImage::Format_Grayscale8);
    const uchar m[4] = {0, 255, 128, 1};
    std::copy(m, m + 4, mask.scanLine(0));
    skin::raster::paste(dst, src, -1, 0, &mask);  // the first source pixel falls off the left
    EXPECT_EQ(px(dst, 0, 0), (Px{250, 200, 150, 255}));
    // Mask 128 mixes all four channels linearly, alpha included: red is (10 * 127 + 250 * 128) /
    // 255 = 130.47, giving 130, and alpha is (40 * 127 + 255 * 128) / 255 = 147.9, giving 148.
    EXPECT_EQ(px(dst, 1, 0), (Px{130, 110, 90, 148}));
    // Even mask 1 shows: red is (10 * 254 + 250) / 255 = 10.94, which rounds to 11.
    EXPECT_EQ(px(dst, 2, 0), (Px{11, 21, 30, 41}));
    EXPECT_EQ(px(dst, 3, 0), (Px{10, 20, 30, 40}));

    for (int alpha : {0, 1, 128, 255}) {
        QImage a = busy_picture(9, 4);
        QImage b = a;
        const QColor c(40, 26, 12, alpha);
        skin::raster::composite(a, skin::raster::canvas(5, 2, c), 3, 1);
        // Columns 3 to 7 and rows 1 to 2, ends included, match the 5x2 layer placed at (3, 1).
        skin::raster::composite_fill(b, {3, 1, 7, 2}, c);
        EXPECT_EQ(a, b) << "alpha " << alpha;
    }
}
