#include "lanczos.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <numbers>
#include <stdexcept>
#include <utility>
#include <vector>

#include "pixel4.h"
#include "raster.h"

namespace corvath::skin {

namespace {

constexpr double LOBES = 3.0;

double sinc(double x) {
    if (x == 0.0) return 1.0;
    x *= std::numbers::pi;
    return std::sin(x) / x;
}

double lanczos(double x) { return (x > -LOBES && x < LOBES) ? sinc(x) * sinc(x / LOBES) : 0.0; }

// For each output position, the first input index and the normalised weights
// of the inputs it draws from. When reducing, the kernel is widened by the
// scale so every input pixel contributes.
struct Taps {
    std::vector<int> first;
    std::vector<int> count;
    // The output whose weights each output shares: equal kernels are
    // equal to the bit, so outputs with one kernel may fetch it once.
    std::vector<int> kernel;
    std::vector<float> weights;  // `width` per output position
    std::vector<Pixel4> splat;   // the same, each in all four lanes
    int width = 0;
};

Taps make_taps(int in_size, int out_size) {
    double scale = static_cast<double>(in_size) / out_size;
    double filter_scale = std::max(scale, 1.0);
    double support = LOBES * filter_scale;
    Taps t;
    t.width = static_cast<int>(std::ceil(support)) * 2 + 1;
    t.first.resize(out_size);
    t.count.resize(out_size);
    t.kernel.resize(out_size);
    t.weights.assign(static_cast<std::size_t>(out_size) * t.width, 0.0f);
    // Outputs that sit alike on their inputs have the same kernel positions
    // and so the same weights: with a whole or simple ratio that is nearly
    // every output, and each set of positions costs its sines only once.
    std::map<std::vector<double>, int> known;
    std::vector<double> w(t.width);
    for (int o = 0; o < out_size; ++o) {
        double centre = (o + 0.5) * scale;
        int lo = std::max(static_cast<int>(centre - support + 0.5), 0);
        int hi = std::min(static_cast<int>(centre + support + 0.5), in_size);
        int n = std::min(hi - lo, t.width);
        t.first[o] = lo;
        t.count[o] = n;
        std::vector<double> at(n);
        for (int k = 0; k < n; ++k) at[k] = (lo + k - centre + 0.5) / filter_scale;
        float* out = &t.weights[static_cast<std::size_t>(o) * t.width];
        const auto [seen, fresh] = known.try_emplace(std::move(at), o);
        t.kernel[o] = seen->second;
        if (!fresh) {
            std::copy_n(&t.weights[static_cast<std::size_t>(seen->second) * t.width], n, out);
            continue;
        }
        double total = 0;
        for (int k = 0; k < n; ++k) {
            w[k] = lanczos(seen->first[k]);
            total += w[k];
        }
        for (int k = 0; k < n; ++k) out[k] = static_cast<float>(total != 0 ? w[k] / total : 0);
    }
    t.splat.reserve(t.weights.size());
    for (float v : t.weights) t.splat.push_back(Pixel4::splat(v));
    return t;
}

// One source row as premultiplied floats, four per pixel, in the order of
// the source's bytes: R, G, B, A for RGBA8888, B, G, R, A for the 32-bit
// formats (vertical() turns them round). Only the order of the lanes
// differs, not the sums in them.
void premultiply_row(const QImage& img, int y, float* out) {
    const int w = img.width();
    const uchar* p = img.constScanLine(y);
    if (img.format() == QImage::Format_RGB32) {
        // Opaque: every colour would be scaled by exactly 1.
        Pixel4::opaque_row(p, w, out);
        return;
    }
    // a / 255.0f for every alpha, without a division per pixel.
    static const auto scale = [] {
        std::array<float, 256> s{};
        for (int a = 0; a < 256; ++a) s[a] = a / 255.0f;
        return s;
    }();
    for (int x = 0; x < w; ++x, p += 4, out += 4) {
        (Pixel4::bytes(p) * Pixel4::alpha_scale(scale[p[3]])).store(out);
    }
}

// True when premultiply_row leaves the lanes of `img` in B, G, R, A order.
bool blue_first(const QImage& img) { return img.format() != QImage::Format_RGBA8888; }

// RGB32 and straight ARGB32 are read as they are; anything else is
// converted to RGBA8888 first.
QImage readable(const QImage& src) {
    switch (src.format()) {
        case QImage::Format_RGBA8888:
        case QImage::Format_RGB32:
        case QImage::Format_ARGB32:
            return src;
        default:
            return src.convertToFormat(QImage::Format_RGBA8888);
    }
}

// One output column of the horizontal pass.
Pixel4 column(const float* src, const Taps& t, int o) {
    const Pixel4* w = &t.splat[static_cast<std::size_t>(o) * t.width];
    const float* p = src + static_cast<std::size_t>(t.first[o]) * 4;
    Pixel4 acc = Pixel4::zero();
    for (int k = 0; k < t.count[o]; ++k, p += 4) acc = acc + Pixel4::load(p) * w[k];
    return acc;
}

// Horizontal pass over one premultiplied row, for output columns
// [x0, x0 + ow). A column's sum is one long chain of dependent additions,
// so four columns with the same tap count are summed side by side.
void horizontal(const float* src, float* dst, const Taps& t, int x0, int ow) {
    const int end = x0 + ow;
    int o = x0;
    for (; o + 4 <= end; o += 4, dst += 16) {
        const int n = t.count[o];
        if (t.count[o + 1] != n || t.count[o + 2] != n || t.count[o + 3] != n) {
            for (int i = 0; i < 4; ++i) column(src, t, o + i).store(dst + 4 * i);
            continue;
        }
        const Pixel4* w = &t.splat[static_cast<std::size_t>(o) * t.width];
        const float* p[4];
        for (int i = 0; i < 4; ++i) p[i] = src + static_cast<std::size_t>(t.first[o + i]) * 4;
        Pixel4 a0 = Pixel4::zero(), a1 = a0, a2 = a0, a3 = a0;
        const int shared = t.kernel[o];
        if (t.kernel[o + 1] == shared && t.kernel[o + 2] == shared && t.kernel[o + 3] == shared) {
            // One kernel for all four, as for nearly every output of a
            // whole ratio: its weights are fetched once per tap.
            for (int k = 0; k < n; ++k) {
                const std::size_t at = static_cast<std::size_t>(k) * 4;
                const Pixel4 wk = w[k];
                a0 = a0 + Pixel4::load(p[0] + at) * wk;
                a1 = a1 + Pixel4::load(p[1] + at) * wk;
                a2 = a2 + Pixel4::load(p[2] + at) * wk;
                a3 = a3 + Pixel4::load(p[3] + at) * wk;
            }
        } else {
            for (int k = 0; k < n; ++k) {
                const std::size_t at = static_cast<std::size_t>(k) * 4;
                a0 = a0 + Pixel4::load(p[0] + at) * w[k];
                a1 = a1 + Pixel4::load(p[1] + at) * w[t.width + k];
                a2 = a2 + Pixel4::load(p[2] + at) * w[2 * t.width + k];
                a3 = a3 + Pixel4::load(p[3] + at) * w[3 * t.width + k];
            }
        }
        a0.store(dst);
        a1.store(dst + 4);
        a2.store(dst + 8);
        a3.store(dst + 12);
    }
    for (; o < end; ++o, dst += 4) column(src, t, o).store(dst);
}

// Horizontally filtered source rows, kept for as long as the vertical
// kernel can still reach them. Output rows draw on ever later input rows,
// so each input row is filtered once and the memory stays a few rows.
class RowCache {
public:
    RowCache(const QImage& src, const Taps& tx, int x0, int ow, int ring)
        : src_(src),
          tx_(tx),
          x0_(x0),
          ow_(ow),
          slots_(ring),
          width_(ow * 4),
          rows_(static_cast<std::size_t>(ring) * width_),
          owner_(ring, -1),
          scratch_(static_cast<std::size_t>(src.width()) * 4) {}

    const float* row(int y) {
        const int slot = y % slots_;
        float* out = &rows_[static_cast<std::size_t>(slot) * width_];
        if (owner_[slot] != y) {
            premultiply_row(src_, y, scratch_.data());
            horizontal(scratch_.data(), out, tx_, x0_, ow_);
            owner_[slot] = y;
        }
        return out;
    }

private:
    const QImage& src_;
    const Taps& tx_;
    int x0_;
    int ow_;
    int slots_;
    int width_;
    std::vector<float> rows_;
    std::vector<int> owner_;
    std::vector<float> scratch_;
};

// Vertical pass for one output row, straight back to 8-bit colour. The
// taps are summed in order from zero for every channel, pixel by pixel;
// four pixels go together so each weight is fetched once per four.
void vertical(const float* const* rows, const Pixel4* w, int n, int ow, bool swap, uchar* out) {
    int x = 0;
    for (; x + 4 <= ow; x += 4) {
        Pixel4 a0 = Pixel4::zero(), a1 = a0, a2 = a0, a3 = a0;
        const std::size_t at = static_cast<std::size_t>(x) * 4;
        for (int k = 0; k < n; ++k) {
            const float* r = rows[k] + at;
            a0 = a0 + Pixel4::load(r) * w[k];
            a1 = a1 + Pixel4::load(r + 4) * w[k];
            a2 = a2 + Pixel4::load(r + 8) * w[k];
            a3 = a3 + Pixel4::load(r + 12) * w[k];
        }
        a0.unpremultiply(out + 4 * x, swap);
        a1.unpremultiply(out + 4 * x + 4, swap);
        a2.unpremultiply(out + 4 * x + 8, swap);
        a3.unpremultiply(out + 4 * x + 12, swap);
    }
    for (; x < ow; ++x) {
        Pixel4 a = Pixel4::zero();
        for (int k = 0; k < n; ++k)
            a = a + Pixel4::load(rows[k] + static_cast<std::size_t>(x) * 4) * w[k];
        a.unpremultiply(out + 4 * x, swap);
    }
}

// At its own size the filter is the identity: the centre tap weighs 1 and
// every other one falls on a zero of the kernel, far too small to move a
// byte. Only the colour of fully transparent pixels is lost, as
// premultiplying loses it. The shipped pictures come at the size the window
// shows them, so this is their path.
void same_size_rows(const QImage& in, QRect window, bool swap, const RowSink& sink) {
    const int red = swap ? 2 : 0;
    std::vector<uchar> out(static_cast<std::size_t>(window.width()) * 4);
    for (int y = window.top(); y <= window.bottom(); ++y) {
        const uchar* p = in.constScanLine(y) + static_cast<std::size_t>(window.x()) * 4;
        if (in.format() == QImage::Format_RGB32) {
            // B, G, R and an unused byte: opaque, only the order changes.
            raster::swap_red_blue_opaque(p, out.data(), window.width());
        } else {
            uchar* d = out.data();
            for (int x = 0; x < window.width(); ++x, p += 4, d += 4) {
                const uchar a = p[3];
                if (a == 0) {
                    std::memset(d, 0, 4);
                    continue;
                }
                d[0] = p[red];
                d[1] = p[1];
                d[2] = p[2 - red];
                d[3] = a;
            }
        }
        sink(y - window.top(), out.data());
    }
}

// The window to compute, the whole image when none is given.
QRect checked_window(const QImage& src, int w, int h, QRect window) {
    if (src.isNull() || src.width() <= 0 || src.height() <= 0 || w <= 0 || h <= 0) {
        throw std::invalid_argument("cannot resize an empty image");
    }
    if (window.isNull()) window = QRect(0, 0, w, h);
    if (window.isEmpty() || !QRect(0, 0, w, h).contains(window)) {
        throw std::invalid_argument("window outside the resized image");
    }
    return window;
}

}  // namespace

void lanczos_rows(const QImage& src, int w, int h, QRect window, const RowSink& sink) {
    window = checked_window(src, w, h, window);
    const QImage in = readable(src);
    if (in.width() == w && in.height() == h) {
        same_size_rows(in, window, blue_first(in), sink);
        return;
    }
    const Taps tx = make_taps(in.width(), w);
    const Taps ty = make_taps(in.height(), h);
    const int ow = window.width();
    RowCache cache(in, tx, window.x(), ow, ty.width);
    const bool swap = blue_first(in);
    std::vector<const float*> rows(ty.width);
    std::vector<uchar> out(static_cast<std::size_t>(ow) * 4);
    for (int o = window.top(); o <= window.bottom(); ++o) {
        const int n = ty.count[o];
        for (int k = 0; k < n; ++k) rows[k] = cache.row(ty.first[o] + k);
        vertical(rows.data(), &ty.splat[static_cast<std::size_t>(o) * ty.width], n, ow, swap,
                 out.data());
        sink(o - window.top(), out.data());
    }
}

QImage lanczos_resize(const QImage& src, int w, int h, QRect window) {
    window = checked_window(src, w, h, window);
    QImage result(window.size(), QImage::Format_RGBA8888);
    lanczos_rows(src, w, h, window, [&](int y, const uchar* rgba) {
        std::memcpy(result.scanLine(y), rgba, static_cast<std::size_t>(window.width()) * 4);
    });
    return result;
}

}  // namespace corvath::skin
