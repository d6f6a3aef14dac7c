#include "corvath/launcher/modal.h"

#include <filesystem>

#include <QCloseEvent>
#include <QFrame>
#include <QIcon>
#include <QTimer>
#include <QVBoxLayout>

#include "corvath/skin/dirs.h"
#include "corvath/skin/layout.h"

namespace corvath::launcher {

namespace {

// Over the launcher's content area: centred across the window, 70 px down.
// Not clamped to the screen.
QPoint dialog_position(const QWidget* owner, int w) {
    const QPoint content = owner->geometry().topLeft();
    return {content.x() + (skin::W - w) / 2, content.y() + 70};
}

void set_icon(QWidget* window) {
    const auto icon = skin::ASSETS / "app.ico";
    std::error_code ec;
    if (std::filesystem::exists(icon, ec))
        window->setWindowIcon(QIcon(QString::fromStdU16String(icon.u16string())));
}

}  // namespace

Modal::Modal(QWidget* owner, int w, int h, const QString& title) : QDialog(owner) {
    setWindowTitle(QStringLiteral("Corvath · ") + title);
    // A palette, not a style sheet: palettes stop at child windows, so the
    // message boxes this dialog opens keep the platform's readable look.
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(QString::fromUtf8(DIALOG_BG)));
    setPalette(pal);
    setAutoFillBackground(true);
    setFixedSize(w, h);
    move(dialog_position(owner, w));
    set_icon(this);
    // Application-modal through show(): open() would quietly make it
    // window-modal on this platform. The parent makes it transient.
    setWindowModality(Qt::ApplicationModal);
    show();
    QTimer::singleShot(10, this, [this] { _grab(); });
}

QVBoxLayout* Modal::_body(int side, int top) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(side, top, side, top);
    auto* frame = new QFrame;
    frame->setStyleSheet(QStringLiteral("background: %1;").arg(DIALOG_BG));
    outer->addWidget(frame);
    auto* body = new QVBoxLayout(frame);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    return body;
}

void Modal::_grab() {
    // The input hold itself came with show(); a window manager that refuses
    // the raise or the focus leaves the dialog open and modal all the same.
    if (closing_) return;
    raise();
    activateWindow();
    if (focusWidget() == nullptr) setFocus(Qt::ActiveWindowFocusReason);
}

void Modal::_close() {
    if (closing_) return;
    closing_ = true;
    hide();  // ends the modal hold on the launcher window
    deleteLater();
}

void Modal::reject() { _close(); }

void Modal::closeEvent(QCloseEvent* event) {
    event->ignore();
    _close();
}

}  // namespace corvath::launcher
