#include "raster.h"

#include <QPainter>
#include <QPen>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "pixel4.h"

namespace corvath::skin::raster {

namespace {

// A colour as the four bytes of one RGBA8888 pixel.
quint32 pack(QColor c) {
    const uchar b[4] = {static_cast<uchar>(c.red()), static_cast<uchar>(c.green()),
                        static_cast<uchar>(c.blue()), static_cast<uchar>(c.alpha())};
    quint32 v;
    std::memcpy(&v, b, 4);
    return v;
}

// Writes `c` into columns [xa, xb] of row y, clipped to the image.
void span(QImage& img, int y, int xa, int xb, QColor c) {
    if (y < 0 || y >= img.height()) return;
    xa = std::max(xa, 0);
    xb = std::min(xb, img.width() - 1);
    if (xa > xb) return;
    auto* row = reinterpret_cast<quint32*>(img.scanLine(y));
    std::fill(row + xa, row + xb + 1, pack(c));
}

// Horizontal extent, as [first, last] pixel columns, of a shape's row y.
// Shapes are continuous regions over [x0, x1 + 1] × [y0, y1 + 1] and a pixel
// belongs to one when its centre does, which keeps them symmetric.
struct Span {
    int first;
    int last;
};

std::optional<Span> pixels_between(double left, double right) {
    int first = static_cast<int>(std::ceil(left - 0.5));
    int last = static_cast<int>(std::floor(right - 0.5));
    if (last < first) return std::nullopt;
    return Span{first, last};
}

std::optional<Span> rounded_row(IBox b, double r, int y) {
    double w = b.x1 + 1 - b.x0;
    double h = b.y1 + 1 - b.y0;
    if (w <= 0 || h <= 0 || y < b.y0 || y > b.y1) return std::nullopt;
    r = std::clamp(r, 0.0, std::min(w, h) / 2);
    double cy = y + 0.5;
    double dy = 0;
    if (cy < b.y0 + r) dy = b.y0 + r - cy;
    if (cy > b.y1 + 1 - r) dy = cy - (b.y1 + 1 - r);
    double inset = r - std::sqrt(std::max(0.0, r * r - dy * dy));
    return pixels_between(b.x0 + inset, b.x1 + 1 - inset);
}

std::optional<Span> ellipse_row(IBox b, int y) {
    double a = (b.x1 + 1 - b.x0) / 2.0;
    double bb = (b.y1 + 1 - b.y0) / 2.0;
    if (a <= 0 || bb <= 0) return std::nullopt;
    double cx = b.x0 + a;
    double dy = (y + 0.5 - (b.y0 + bb)) / bb;
    if (std::abs(dy) > 1) return std::nullopt;
    double dx = a * std::sqrt(1 - dy * dy);
    return pixels_between(cx - dx, cx + dx);
}

IBox inset(IBox b, int n) { return {b.x0 + n, b.y0 + n, b.x1 - n, b.y1 - n}; }

// Fills a shape given by its row function: the outline (outer minus inner)
// in `outline`, the inner part in `fill`.
template <typename Outer, typename Inner>
void shape(QImage& img, IBox b, Outer outer, Inner inner, std::optional<QColor> fill,
           std::optional<QColor> outline) {
    for (int y = b.y0; y <= b.y1; ++y) {
        auto o = outer(y);
        if (!o) continue;
        auto i = outline ? inner(y) : o;
        if (fill && i) span(img, y, i->first, i->last, *fill);
        if (!outline) continue;
        if (!i) {
            span(img, y, o->first, o->last, *outline);
            continue;
        }
        span(img, y, o->first, i->first - 1, *outline);
        span(img, y, i->last + 1, o->last, *outline);
    }
}

}  // namespace

std::optional<std::pair<int, int>> rounded_span(IBox b, int r, int y) {
    auto row = rounded_row(b, r, y);
    if (!row) return std::nullopt;
    return std::make_pair(row->first, row->last);
}

QImage canvas(int w, int h, QColor fill) {
    QImage img(w, h, QImage::Format_RGBA8888);
    img.fill(pack(fill));
    return img;
}

void fill_rect(QImage& img, IBox b, QColor c) {
    for (int y = b.y0; y <= b.y1; ++y) span(img, y, b.x0, b.x1, c);
}

void rounded_rect(QImage& img, IBox b, int r, std::optional<QColor> fill,
                  std::optional<QColor> outline, int width) {
    IBox in = inset(b, width);
    auto outer = [&](int y) { return rounded_row(b, r, y); };
    auto inner = [&](int y) { return rounded_row(in, std::max(0, r - width), y); };
    shape(img, b, outer, inner, fill, outline);
}

void ellipse(QImage& img, IBox b, std::optional<QColor> fill, std::optional<QColor> outline,
             int width) {
    IBox in = inset(b, width);
    auto outer = [&](int y) { return ellipse_row(b, y); };
    auto inner = [&](int y) { return ellipse_row(in, y); };
    shape(img, b, outer, inner, fill, outline);
}

void line(QImage& img, QPoint a, QPoint b, QColor c, int width) {
    int lean = width / 2;
    if (a.x() == b.x()) {
        fill_rect(img,
                  {a.x() - lean, std::min(a.y(), b.y()), a.x() - lean + width - 1,
                   std::max(a.y(), b.y())},
                  c);
        return;
    }
    if (a.y() == b.y()) {
        fill_rect(img,
                  {std::min(a.x(), b.x()), a.y() - lean, std::max(a.x(), b.x()),
                   a.y() - lean + width - 1},
                  c);
        return;
    }
    QPainter p(&img);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.setRenderHint(QPainter::Antialiasing, false);
    QPen pen(c, width, Qt::SolidLine, Qt::FlatCap);
    p.setPen(pen);
    // Pixel centres lie at half coordinates; the line joins the centres.
    p.drawLine(QPointF(a) + QPointF(0.5, 0.5), QPointF(b) + QPointF(0.5, 0.5));
}

void polygon(QImage& img, const QPolygon& pts, QColor c) {
    QPainter p(&img);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    QPolygonF centred;
    for (QPoint q : pts) centred << QPointF(q) + QPointF(0.5, 0.5);
    p.drawPolygon(centred);
}

namespace {

// The part of a source placed at (x, y) that lands inside dst.
struct Overlap {
    int sx0, sx1, sy0, sy1;
};

Overlap overlap(const QImage& dst, const QImage& src, int x, int y) {
    return {std::max(0, -x), std::min(src.width(), dst.width() - x), std::max(0, -y),
            std::min(src.height(), dst.height() - y)};
}

QImage straight(const QImage& src) {
    return src.format() == QImage::Format_RGBA8888 ? src
                                                   : src.convertToFormat(QImage::Format_RGBA8888);
}

}  // namespace

void over(const uchar* s, uchar* d) {
    if (s[3] == 255 || d[3] == 0) {
        std::memcpy(d, s, 4);
        return;
    }
    const float as = s[3] / 255.0f;
    const float ad = d[3] / 255.0f * (1 - as);
    const float ao = as + ad;
    for (int c = 0; c < 3; ++c) d[c] = static_cast<uchar>((s[c] * as + d[c] * ad) / ao + 0.5f);
    // Over an opaque pixel the result is opaque, whatever the rounding.
    if (d[3] != 255) d[3] = static_cast<uchar>(ao * 255 + 0.5f);
}

void paste_row(QImage& dst, int x, int y, const uchar* src, const uchar* mask, int n) {
    if (y < 0 || y >= dst.height()) return;
    const int width = dst.width();
    const int first = std::max(0, -x);
    const int end = std::min(n, width - x);
    if (first >= end) return;
    uchar* d = dst.scanLine(y) + 4 * static_cast<std::ptrdiff_t>(x);
    if (!mask) {
        std::memcpy(d + 4 * first, src + 4 * first, 4 * static_cast<std::size_t>(end - first));
        return;
    }
    for (int i = first; i < end; ++i) {
        const unsigned k = mask[i];
        // The blend gives the source itself at 255 and leaves dst at 0;
        // cards are masks of long runs of those two.
        if (k == 0) continue;
        if (k == 255) {
            int run = i + 1;
            while (run < end && mask[run] == 255) ++run;
            std::memcpy(d + 4 * i, src + 4 * i, 4 * static_cast<std::size_t>(run - i));
            i = run - 1;
            continue;
        }
        for (int c = 0; c < 4; ++c) {
            uchar& v = d[4 * i + c];
            v = static_cast<uchar>((src[4 * i + c] * k + v * (255 - k) + 127) / 255);
        }
    }
}

void paste(QImage& dst, const QImage& src, int x, int y, const QImage* mask) {
    const QImage s = straight(src);
    const QImage m = mask ? mask->convertToFormat(QImage::Format_Grayscale8) : QImage();
    const Overlap o = overlap(dst, s, x, y);
    for (int sy = o.sy0; sy < o.sy1; ++sy) {
        paste_row(dst, x, y + sy, s.constScanLine(sy), mask ? m.constScanLine(sy) : nullptr,
                  s.width());
    }
}

void composite(QImage& dst, const QImage& src, int x, int y) {
    const QImage s = straight(src);
    const Overlap o = overlap(dst, s, x, y);
    for (int sy = o.sy0; sy < o.sy1; ++sy) {
        const uchar* srow = s.constScanLine(sy);
        uchar* drow = dst.scanLine(y + sy) + 4 * x;
        for (int sx = o.sx0; sx < o.sx1; ++sx) {
            if (srow[4 * sx + 3] != 0) over(srow + 4 * sx, drow + 4 * sx);
        }
    }
}

void composite_fill(QImage& dst, IBox b, QColor c) {
    const quint32 colour = pack(c);
    if (c.alpha() == 0) return;
    const auto* s = reinterpret_cast<const uchar*>(&colour);
    const int x0 = std::max(b.x0, 0);
    const int x1 = std::min(b.x1, dst.width() - 1);
#ifdef CORVATH_SKIN_SSE2
    // over() onto an opaque pixel, its three colours side by side: the same
    // operations on the same floats, so the same bytes (a mix of two bytes
    // needs none of round_to's clamp). The scrim lies over the opaque hero.
    const float as = s[3] / 255.0f;
    const float ad = 255 / 255.0f * (1 - as);
    const Pixel4 lit = Pixel4::bytes(s) * Pixel4::splat(as);
    const Pixel4 keep = Pixel4::splat(ad);
    const Pixel4 total = Pixel4::splat(as + ad);
#endif
    for (int y = std::max(b.y0, 0); y <= std::min(b.y1, dst.height() - 1); ++y) {
        uchar* row = dst.scanLine(y);
        for (int x = x0; x <= x1; ++x) {
            uchar* d = row + 4 * x;
#ifdef CORVATH_SKIN_SSE2
            if (s[3] != 255 && d[3] == 255) {
                uchar mixed[4];
                ((lit + Pixel4::bytes(d) * keep) / total).round_to(mixed);
                std::memcpy(d, mixed, 3);
                continue;
            }
#endif
            over(s, d);
        }
    }
}

QImage to_rgba8888(const QImage& img) { return straight(img); }

void swap_red_blue_opaque(const uchar* src, uchar* dst, int n) {
    // Bytes b0, b1, b2, b3 read as one little-endian word put b0 lowest and
    // b2 sixteen bits above it: each shifted by 16 and masked, they trade
    // places while b1 stays and b3 becomes 255.
    int x = 0;
#ifdef CORVATH_SKIN_SSE2
    const __m128i green = _mm_set1_epi32(0xff00);
    const __m128i red_blue = _mm_set1_epi32(0xff00ff);
    const __m128i alpha = _mm_set1_epi32(static_cast<int>(0xff000000u));
    for (; x + 4 <= n; x += 4, src += 16, dst += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
        const __m128i rb = _mm_and_si128(v, red_blue);
        const __m128i swapped = _mm_or_si128(_mm_slli_epi32(rb, 16), _mm_srli_epi32(rb, 16));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst),
                         _mm_or_si128(_mm_or_si128(swapped, _mm_and_si128(v, green)), alpha));
    }
#endif
    for (; x < n; ++x, src += 4, dst += 4) {
        const uchar first = src[0];
        dst[0] = src[2];
        dst[1] = src[1];
        dst[2] = first;
        dst[3] = 255;
    }
}

}  // namespace corvath::skin::raster
