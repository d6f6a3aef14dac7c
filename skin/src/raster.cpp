#include "raster.h"

#include <QPainter>
#include <QPen>
#include <algorithm>
#include <cmath>
#include <vector>

namespace corvath::skin::raster {

namespace {

QRgba64 rgba64(QColor c) { return c.rgba64(); }

// Writes `c` into columns [xa, xb] of row y, clipped to the image.
void span(QImage& img, int y, int xa, int xb, QRgba64 c) {
    if (y < 0 || y >= img.height()) return;
    xa = std::max(xa, 0);
    xb = std::min(xb, img.width() - 1);
    auto* row = reinterpret_cast<QRgba64*>(img.scanLine(y));
    for (int x = xa; x <= xb; ++x) row[x] = c;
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
        if (fill && i) span(img, y, i->first, i->last, rgba64(*fill));
        if (!outline) continue;
        if (!i) {
            span(img, y, o->first, o->last, rgba64(*outline));
            continue;
        }
        span(img, y, o->first, i->first - 1, rgba64(*outline));
        span(img, y, i->last + 1, o->last, rgba64(*outline));
    }
}

}  // namespace

std::optional<std::pair<int, int>> rounded_span(IBox b, int r, int y) {
    auto row = rounded_row(b, r, y);
    if (!row) return std::nullopt;
    return std::make_pair(row->first, row->last);
}

QImage canvas(int w, int h, QColor fill) {
    QImage img(w, h, QImage::Format_RGBA64);
    img.fill(fill);
    return img;
}

void fill_rect(QImage& img, IBox b, QColor c) {
    for (int y = b.y0; y <= b.y1; ++y) span(img, y, b.x0, b.x1, rgba64(c));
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
        fill_rect(img, {a.x() - lean, std::min(a.y(), b.y()), a.x() - lean + width - 1,
                        std::max(a.y(), b.y())}, c);
        return;
    }
    if (a.y() == b.y()) {
        fill_rect(img, {std::min(a.x(), b.x()), a.y() - lean, std::max(a.x(), b.x()),
                        a.y() - lean + width - 1}, c);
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

// Reads a source row as 16-bit straight RGBA: the 8-bit images the makers
// return and working canvases are read in place, anything else converted.
class Rows {
public:
    explicit Rows(const QImage& src) : img_(src) {
        if (img_.format() != QImage::Format_RGBA64 && img_.format() != QImage::Format_RGBA8888) {
            img_ = img_.convertToFormat(QImage::Format_RGBA64);
        }
        wide_ = img_.format() == QImage::Format_RGBA64;
        row_.resize(static_cast<std::size_t>(img_.width()));
    }
    int width() const { return img_.width(); }
    int height() const { return img_.height(); }
    const QRgba64* row(int y) {
        if (wide_) return reinterpret_cast<const QRgba64*>(img_.constScanLine(y));
        const uchar* p = img_.constScanLine(y);
        for (auto& px : row_) {
            px = QRgba64::fromRgba(p[0], p[1], p[2], p[3]);
            p += 4;
        }
        return row_.data();
    }

private:
    QImage img_;
    bool wide_ = false;
    std::vector<QRgba64> row_;
};

// The part of a source placed at (x, y) that lands inside dst.
struct Overlap {
    int sx0, sx1, sy0, sy1;
};

Overlap overlap(const QImage& dst, int w, int h, int x, int y) {
    return {std::max(0, -x), std::min(w, dst.width() - x), std::max(0, -y), std::min(h, dst.height() - y)};
}

quint16 mix(quint16 a, quint16 b, unsigned k) {
    return static_cast<quint16>((a * k + b * (255 - k) + 127) / 255);
}

// Straight-alpha "over" on 16-bit channels.
QRgba64 over(QRgba64 s, QRgba64 d) {
    if (s.alpha() == 65535 || d.alpha() == 0) return s;
    const double as = s.alpha() / 65535.0;
    const double ad = d.alpha() / 65535.0 * (1 - as);
    const double ao = as + ad;
    auto ch = [&](quint16 cs, quint16 cd) {
        return static_cast<quint16>((cs * as + cd * ad) / ao + 0.5);
    };
    // Over an opaque pixel the result is opaque, whatever the rounding.
    const quint16 alpha = d.alpha() == 65535 ? 65535 : static_cast<quint16>(ao * 65535 + 0.5);
    return QRgba64::fromRgba64(ch(s.red(), d.red()), ch(s.green(), d.green()), ch(s.blue(), d.blue()),
                               alpha);
}

}  // namespace

void paste(QImage& dst, const QImage& src, int x, int y, const QImage* mask) {
    Rows s(src);
    const QImage m = mask ? mask->convertToFormat(QImage::Format_Grayscale8) : QImage();
    const Overlap o = overlap(dst, s.width(), s.height(), x, y);
    for (int sy = o.sy0; sy < o.sy1; ++sy) {
        const QRgba64* srow = s.row(sy);
        const uchar* mrow = mask ? m.constScanLine(sy) : nullptr;
        auto* drow = reinterpret_cast<QRgba64*>(dst.scanLine(y + sy)) + x;
        for (int sx = o.sx0; sx < o.sx1; ++sx) {
            const unsigned k = mrow ? mrow[sx] : 255u;
            if (k == 255) {
                drow[sx] = srow[sx];
            } else if (k != 0) {
                const QRgba64 d = drow[sx];
                const QRgba64 c = srow[sx];
                drow[sx] = QRgba64::fromRgba64(mix(c.red(), d.red(), k), mix(c.green(), d.green(), k),
                                               mix(c.blue(), d.blue(), k), mix(c.alpha(), d.alpha(), k));
            }
        }
    }
}

void composite(QImage& dst, const QImage& src, int x, int y) {
    Rows s(src);
    const Overlap o = overlap(dst, s.width(), s.height(), x, y);
    for (int sy = o.sy0; sy < o.sy1; ++sy) {
        const QRgba64* srow = s.row(sy);
        auto* drow = reinterpret_cast<QRgba64*>(dst.scanLine(y + sy)) + x;
        for (int sx = o.sx0; sx < o.sx1; ++sx) {
            if (srow[sx].alpha() != 0) drow[sx] = over(srow[sx], drow[sx]);
        }
    }
}

QImage to_rgba8888(const QImage& img) { return img.convertToFormat(QImage::Format_RGBA8888); }

}  // namespace corvath::skin::raster
