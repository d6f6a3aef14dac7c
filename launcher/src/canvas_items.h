// The two small widgets and items the window is made of: a top-level window
// that hands its close request to the launcher, and a canvas image that
// reports pointer enter, leave and press.
#pragma once

#include <functional>

#include <QGraphicsPixmapItem>
#include <QWidget>

namespace corvath::launcher {

class RootWindow : public QWidget {
public:
    std::function<void()> on_close_request;

protected:
    void closeEvent(QCloseEvent* event) override;
};

// An image item with a tag and three bindings. Its whole box reacts to the
// pointer, transparent corners included, like the image's own rectangle.
class BoundItem : public QGraphicsPixmapItem {
public:
    BoundItem(const QPixmap& pixmap, const QString& tag);

    QString tag() const;

    std::function<void()> on_enter;
    std::function<void()> on_leave;
    std::function<void()> on_press;

protected:
    void hoverEnterEvent(QGraphicsSceneHoverEvent* event) override;
    void hoverLeaveEvent(QGraphicsSceneHoverEvent* event) override;
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
};

}  // namespace corvath::launcher
