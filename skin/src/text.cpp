#include "text.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <cstring>

namespace corvath::skin::text {

namespace {

// Every pixel the text can ink, with room to spare: the glyphs' boxes as the
// font reports them, joined with the line box, and a margin. Outlining the
// glyphs (measure) would cost more than the whole drawing; a wider area only
// carries a few untouched pixels through the copy and back.
QRect reach(int x, int y, const QString& s, const QFont& f) {
    const QFontMetrics metrics(f);
    const QRect glyphs = metrics.boundingRect(s).translated(x, y + metrics.ascent());
    const QRect line(x, y, metrics.horizontalAdvance(s), metrics.height());
    const int margin = 3 + metrics.height() / 4;
    return glyphs.united(line).adjusted(-margin, -margin, margin, margin);
}

}  // namespace

void draw(QImage& img, int x, int y, const QString& s, const QFont& f, QColor c) {
    // Qt paints 8-bit straight-alpha images through premultiplied ARGB32,
    // which shifts colours and darkens glyph fringes; RGBA64 is exact. So the
    // text is drawn on a 16-bit copy of just the pixels it can touch.
    const QRect area = reach(x, y, s, f).intersected(img.rect());
    if (area.isEmpty()) return;
    QImage patch = img.copy(area).convertToFormat(QImage::Format_RGBA64);
    {
        QPainter p(&patch);
        p.setRenderHint(QPainter::TextAntialiasing, true);
        p.setFont(f);
        p.setPen(c);
        p.drawText(QPointF(x - area.x(), y - area.y() + QFontMetrics(f).ascent()), s);
    }
    const QImage back = patch.convertToFormat(img.format());
    for (int row = 0; row < area.height(); ++row) {
        std::memcpy(img.scanLine(area.y() + row) + area.x() * 4, back.constScanLine(row),
                    static_cast<std::size_t>(area.width()) * 4);
    }
}

raster::IBox measure(const QString& s, const QFont& f) {
    QPainterPath path;
    path.addText(0, QFontMetrics(f).ascent(), f, s);
    QRectF r = path.boundingRect();
    if (r.isEmpty()) return {};
    return {static_cast<int>(std::floor(r.left())), static_cast<int>(std::floor(r.top())),
            static_cast<int>(std::ceil(r.right())), static_cast<int>(std::ceil(r.bottom()))};
}

}  // namespace corvath::skin::text
