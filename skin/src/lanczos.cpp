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

// Premultiplied RGBA as floats, four per pixel.
std::vector<float> premultiplied(const QImage& src) {
    QImage s = src.convertToFormat(QImage::Format_RGBA8888);
    std::vector<float> out(static_cast<std::size_t>(s.width()) * s.height() * 4);
    float* o = out.data();
    for (int y = 0; y < s.height(); ++y) {
        const uchar* p = s.constScanLine(y);
        for (int x = 0; x < s.width(); ++x, p += 4, o += 4) {
            float a = p[3] / 255.0f;
            o[0] = p[0] * a;
            o[1] = p[1] * a;
            o[2] = p[2] * a;
            o[3] = p[3];
        }
    }
    return out;
}

// Horizontal pass: each row of `iw` pixels becomes a row of `t.first.size()`.
void horizontal(const float* in, float* out, int rows, int iw, const Taps& t) {
    const int ow = static_cast<int>(t.first.size());
    for (int y = 0; y < rows; ++y) {
        const float* src = in + static_cast<std::size_t>(y) * iw * 4;
        float* dst = out + static_cast<std::size_t>(y) * ow * 4;
        for (int o = 0; o < ow; ++o) {
            const float* w = &t.weights[static_cast<std::size_t>(o) * t.width];
            const float* p = src + static_cast<std::size_t>(t.first[o]) * 4;
            float acc[4] = {0, 0, 0, 0};
            for (int k = 0; k < t.count[o]; ++k, p += 4) {
                for (int c = 0; c < 4; ++c) acc[c] += p[c] * w[k];
            }
            for (int c = 0; c < 4; ++c) dst[o * 4 + c] = acc[c];
        }
    }
}

// Vertical pass, whole rows at a time so the inner loop runs over
// contiguous memory.
void vertical(const float* in, float* out, int row_floats, const Taps& t) {
    const int oh = static_cast<int>(t.first.size());
    for (int o = 0; o < oh; ++o) {
        float* dst = out + static_cast<std::size_t>(o) * row_floats;
        std::fill(dst, dst + row_floats, 0.0f);
        const float* w = &t.weights[static_cast<std::size_t>(o) * t.width];
        for (int k = 0; k < t.count[o]; ++k) {
            const float* src = in + static_cast<std::size_t>(t.first[o] + k) * row_floats;
            const float wk = w[k];
            for (int i = 0; i < row_floats; ++i) dst[i] += src[i] * wk;
        }
    }
}

uchar clamp8(float v) { return static_cast<uchar>(std::clamp(std::lround(v), 0L, 255L)); }

}  // namespace

QImage lanczos_resize(const QImage& src, int w, int h) {
    if (src.isNull() || src.width() <= 0 || src.height() <= 0 || w <= 0 || h <= 0) {
        throw std::invalid_argument("cannot resize an empty image");
    }
    const int iw = src.width();
    const int ih = src.height();
    std::vector<float> in = premultiplied(src);
    Taps tx = taps(iw, w);
    Taps ty = taps(ih, h);
    std::vector<float> mid(static_cast<std::size_t>(w) * ih * 4);
    horizontal(in.data(), mid.data(), ih, iw, tx);
    std::vector<float> out(static_cast<std::size_t>(w) * h * 4);
    vertical(mid.data(), out.data(), w * 4, ty);
    QImage result(w, h, QImage::Format_RGBA8888);
    const float* o = out.data();
    for (int y = 0; y < h; ++y) {
        uchar* p = result.scanLine(y);
        for (int x = 0; x < w; ++x, p += 4, o += 4) {
            uchar a = clamp8(o[3]);
            p[3] = a;
            float k = a ? 255.0f / o[3] : 0.0f;
            for (int c = 0; c < 3; ++c) p[c] = a ? clamp8(o[c] * k) : 0;
        }
    }
    return result;
}

}  // namespace corvath::skin
