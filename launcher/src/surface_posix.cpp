/*
 * Sizes a window's backing store and fills it with one colour ahead of the first paint.
 */
#ifndef _WIN32

#include <QBackingStore>
#include <QColor>
#include <QImage>
#include <QRect>
#include <QWidget>

#include "surface.h"

namespace corvath::launcher {

void ready_surface(QWidget& window, const QColor& fill) {
    QBackingStore* store = window.backingStore();
    if (!store) return;
    const QRect all(QPoint(0, 0), window.size());
    store->resize(all.size());
    store->beginPaint(all);
    // Only a store that paints into a QImage is filled; any other is just resized.
    if (auto* image = dynamic_cast<QImage*>(store->paintDevice())) image->fill(fill);
    store->endPaint();
}

}  // namespace corvath::launcher

#endif  // !_WIN32
