#include "text.h"

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>

namespace corvath::skin::text {

namespace {

// Every pixel the text can ink, anchor at (0, 0), with room to spare: the
// glyphs' boxes as the font reports them, joined with the line box, and a
// margin. A wider area only costs a few blank pixels.
QRect reach(const QString& s, const QFontMetrics& metrics) {
    const QRect glyphs = metrics.boundingRect(s).translated(0, metrics.ascent());
    const QRect line(0, 0, metrics.horizontalAdvance(s), metrics.height());
    const int margin = 3 + metrics.height() / 4;
    return glyphs.united(line).adjusted(-margin, -margin, margin, margin);
}

// Bounds of the non-zero pixels of an Alpha8 image, translated by -origin;
// empty when there are none.
raster::IBox inked_box(const QImage& coverage, QPoint origin) {
    int x0 = coverage.width();
    int y0 = coverage.height();
    int x1 = -1;
    int y1 = -1;
    for (int y = 0; y < coverage.height(); ++y) {
        const uchar* row = coverage.constScanLine(y);
        const uchar* end = row + coverage.width();
        const uchar* first = std::find_if(row, end, [](uchar a) { return a != 0; });
        if (first == end) continue;
        const auto last =
            std::find_if(std::make_reverse_iterator(end), std::make_reverse_iterator(first + 1),
                         [](uchar a) { return a != 0; });
        x0 = std::min(x0, static_cast<int>(first - row));
        x1 = std::max(x1, static_cast<int>(last.base() - row));
        y0 = std::min(y0, y);
        y1 = y + 1;
    }
    if (x1 < 0) return {};
    return {x0 - origin.x(), y0 - origin.y(), x1 - origin.x(), y1 - origin.y()};
}

}  // namespace

Inked::Inked(const QString& s, const QFont& f) {
    // Only the coverage is rendered: blending it ourselves keeps the colours
    // exact in straight alpha, which Qt's premultiplied 8-bit path would not.
    // Measuring what was rendered costs a scan, where outlining the glyphs
    // would cost more than rendering them; the drawing then reuses it.
    const QFontMetrics metrics(f);
    const QRect area = reach(s, metrics);
    anchor_ = -area.topLeft();
    coverage_ = QImage(area.size(), QImage::Format_Alpha8);
    coverage_.fill(0);
    {
        QPainter p(&coverage_);
        p.setRenderHint(QPainter::TextAntialiasing, true);
        p.setFont(f);
        p.setPen(Qt::black);
        p.drawText(QPointF(anchor_.x(), anchor_.y() + metrics.ascent()), s);
    }
    box_ = inked_box(coverage_, anchor_);
}

void Inked::draw(QImage& img, int x, int y, QColor c) const {
    const int left = x - anchor_.x();
    const int top = y - anchor_.y();
    for (int cy = std::max(0, -top); cy < coverage_.height(); ++cy) {
        if (top + cy >= img.height()) break;
        const uchar* cov = coverage_.constScanLine(cy);
        uchar* row = img.scanLine(top + cy);
        for (int cx = std::max(0, -left); cx < coverage_.width() && left + cx < img.width(); ++cx) {
            if (cov[cx] == 0) continue;
            const int alpha = (c.alpha() * cov[cx] + 127) / 255;
            const uchar ink[4] = {static_cast<uchar>(c.red()), static_cast<uchar>(c.green()),
                                  static_cast<uchar>(c.blue()), static_cast<uchar>(alpha)};
            raster::over(ink, row + 4 * (left + cx));
        }
    }
}

void draw(QImage& img, int x, int y, const QString& s, const QFont& f, QColor c) {
    Inked(s, f).draw(img, x, y, c);
}

raster::IBox measure(const QString& s, const QFont& f) { return Inked(s, f).box(); }

}  // namespace corvath::skin::text
