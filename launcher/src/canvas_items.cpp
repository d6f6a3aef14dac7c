/*
 * Turns Qt's close, hover and press events into calls of std::function members that the owner
 * fills in; an empty one does nothing, except that closing then falls back to Qt's own handling.
 */
#include "canvas_items.h"

#include <QCloseEvent>
#include <QGraphicsSceneMouseEvent>

namespace corvath::launcher {

namespace {
constexpr int TAG_KEY = 0;
}

void RootWindow::closeEvent(QCloseEvent* event) {
    if (!on_close_request) {
        QWidget::closeEvent(event);
        return;
    }
    // The launcher decides how the window goes away.
    event->ignore();
    on_close_request();
}

BoundItem::BoundItem(const QPixmap& pixmap, const QString& tag) : QGraphicsPixmapItem(pixmap) {
    setData(TAG_KEY, tag);
    // The default shape follows the pixmap's mask, so transparent pixels would not react to the
    // pointer.
    setShapeMode(QGraphicsPixmapItem::BoundingRectShape);
    // Without this Qt delivers no hover events, and on_enter and on_leave would not run.
    setAcceptHoverEvents(true);
    setAcceptedMouseButtons(Qt::LeftButton);
}

QString BoundItem::tag() const { return data(TAG_KEY).toString(); }

void BoundItem::hoverEnterEvent(QGraphicsSceneHoverEvent*) {
    if (on_enter) on_enter();
}

void BoundItem::hoverLeaveEvent(QGraphicsSceneHoverEvent*) {
    if (on_leave) on_leave();
}

// A press acts at once; the release is not waited for.
void BoundItem::mousePressEvent(QGraphicsSceneMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    event->accept();
    if (on_press) on_press();
}

}  // namespace corvath::launcher
