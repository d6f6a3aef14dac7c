#include "text.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace corvath::skin::text {

void draw(QImage& img, int x, int y, const QString& s, const QFont& f, QColor c) {
    QPainter p(&img);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    p.setFont(f);
    p.setPen(c);
    p.drawText(QPointF(x, y + QFontMetrics(f).ascent()), s);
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
