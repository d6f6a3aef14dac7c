#include "lanczos.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>
#include <vector>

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
    std::vector<float> weights;  // `width` per output position
    int width = 0;
};

Taps taps(int in_size, int out_size) {
    double scale = static_cast<double>(in_size) / out_size;
    double filter_scale = std::max(scale, 1.0);
    double support = LOBES * filter_scale;
    Taps t;
    t.width = static_cast<int>(std::ceil(support)) * 2 + 1;
    t.first.resize(out_size);
    t.count.resize(out_size);
    t.weights.assign(static_cast<std::size_t>(out_size) * t.width, 0.0f);
    for (int o = 0; o < out_size; ++o) {
        double centre = (o + 0.5) * scale;
        int lo = std::max(static_cast<int>(centre - support + 0.5), 0);
        int hi = std::min(static_cast<int>(centre + support + 0.5), in_size);
        int n = std::min(hi - lo, t.width);
        std::vector<double> w(n);
        double total = 0;
        for (int k = 0; k < n; ++k) {
            w[k] = lanczos((lo + k - centre + 0.5) / filter_scale);
            total += w[k];
        }
        t.first[o] = lo;
        t.count[o] = n;
        for (int k = 0; k < n; ++k) {
            t.weights[static_cast<std::size_t>(o) * t.width + k] =
                static_cast<float>(total != 0 ? w[k] / total : 0);
        }
    }
    return t;
}

// One source row as premultiplied floats, four per pixel. RGBA8888 is read
// byte by byte, the 32-bit RGB formats as whole words.
void premultiply_row(const QImage& img, int y, float* out) {
    const int w = img.width();
    if (img.format() == QImage::Format_RGBA8888) {
        const uchar* p = img.constScanLine(y);
        for (int x = 0; x < w; ++x, p += 4, out += 4) {
            const float a = p[3] / 255.0f;
            out[0] = p[0] * a;
            out[1] = p[1] * a;
            out[2] = p[2] * a;
            out[3] = p[3];
        }
        return;
    }
    const auto* p = reinterpret_cast<const QRgb*>(img.constScanLine(y));
    for (int x = 0; x < w; ++x, out += 4) {
        const QRgb c = p[x];
        const float a = qAlpha(c) / 255.0f;
        out[0] = qRed(c) * a;
        out[1] = qGreen(c) * a;
        out[2] = qBlue(c) * a;
        out[3] = qAlpha(c);
    }
}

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

// Horizontal pass over one premultiplied row, for output columns
// [x0, x0 + ow).
void horizontal(const float* src, float* dst, const Taps& t, int x0, int ow) {
    for (int o = x0; o < x0 + ow; ++o) {
        const float* w = &t.weights[static_cast<std::size_t>(o) * t.width];
        const float* p = src + static_cast<std::size_t>(t.first[o]) * 4;
        float acc[4] = {0, 0, 0, 0};
        for (int k = 0; k < t.count[o]; ++k, p += 4) {
            for (int c = 0; c < 4; ++c) acc[c] += p[c] * w[k];
        }
        for (int c = 0; c < 4; ++c) dst[(o - x0) * 4 + c] = acc[c];
    }
}

uchar to8(float v) { return static_cast<uchar>(std::clamp(v, 0.0f, 255.0f) + 0.5f); }

// Back to straight 8-bit colour.
void unpremultiply_row(const float* in, int w, uchar* p) {
    for (int x = 0; x < w; ++x, p += 4, in += 4) {
        const uchar a = to8(in[3]);
        p[3] = a;
        const float k = a ? 255.0f / in[3] : 0.0f;
        for (int c = 0; c < 3; ++c) p[c] = a ? to8(in[c] * k) : 0;
    }
}

// Horizontally filtered source rows, kept for as long as the vertical
// kernel can still reach them. Output rows draw on ever later input rows,
// so each input row is filtered once and the memory stays a few rows.
class RowCache {
public:
    RowCache(const QImage& src, const Taps& tx, int x0, int ow, int ring)
        : src_(src), tx_(tx), x0_(x0), ow_(ow), slots_(ring), width_(ow * 4),
          rows_(static_cast<std::size_t>(ring) * width_), owner_(ring, -1),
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

}  // namespace

QImage lanczos_resize(const QImage& src, int w, int h, QRect window) {
    if (src.isNull() || src.width() <= 0 || src.height() <= 0 || w <= 0 || h <= 0) {
        throw std::invalid_argument("cannot resize an empty image");
    }
    if (window.isNull()) window = QRect(0, 0, w, h);
    if (window.isEmpty() || !QRect(0, 0, w, h).contains(window)) {
        throw std::invalid_argument("window outside the resized image");
    }
    const QImage in = readable(src);
    const Taps tx = taps(in.width(), w);
    const Taps ty = taps(in.height(), h);
    const int ow = window.width();
    RowCache cache(in, tx, window.x(), ow, ty.width);
    std::vector<float> acc(static_cast<std::size_t>(ow) * 4);
    QImage result(ow, window.height(), QImage::Format_RGBA8888);
    for (int o = window.top(); o <= window.bottom(); ++o) {
        std::fill(acc.begin(), acc.end(), 0.0f);
        const float* wy = &ty.weights[static_cast<std::size_t>(o) * ty.width];
        for (int k = 0; k < ty.count[o]; ++k) {
            const float* row = cache.row(ty.first[o] + k);
            const float wk = wy[k];
            for (std::size_t i = 0; i < acc.size(); ++i) acc[i] += row[i] * wk;
        }
        unpremultiply_row(acc.data(), ow, result.scanLine(o - window.top()));
    }
    return result;
}

}  // namespace corvath::skin
