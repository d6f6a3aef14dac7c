/*
 * Shows a modal dialog with a QR picture, a caption and a button that puts the group number on the
 * clipboard. The constructor stacks them in the body layout it gets from Modal, so the order of
 * its calls is the order on screen. The picture is decoded and scaled before its label is made,
 * and a placeholder text takes its place when load_qr returns a null image. A click on the button
 * runs _copy, which reports through the inform hook.
 */
#include "corvath/launcher/qq_dialog.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImageReader>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

#include "corvath/settings.h"
#include "corvath/skin/dirs.h"
#include "corvath/skin/layout.h"
#include "corvath/skin/primitives.h"
#include "ui_font.h"

namespace corvath::launcher {

namespace {

constexpr int WIDTH = 300;
constexpr int HEIGHT = 548;
// Leaves 300 - 2 * 18 = 264 pixels of width for the body.
constexpr int SIDE = 18;  // the body's space left and right
constexpr const char* TEXT_COLOUR = "#d8c4a0";

QString hex(skin::Rgb c) { return QString::fromStdString(c.hex()); }

QString label_style() {
    return QStringLiteral("color: %1; background: %2;").arg(TEXT_COLOUR, DIALOG_BG);
}

QString button_style() {
    return QStringLiteral(
               "QPushButton { background: %1; color: white; border: none; outline: none;"
               " padding: 5px 18px; }"
               "QPushButton:pressed { background: %2; color: white; }")
        .arg(hex(skin::JADE), hex(skin::JADE_D));
}

}  // namespace

// Scales the picture to fit QR_WIDTH by QR_HEIGHT with its proportions kept. A square one first
// gets w = QR_HEIGHT; if that exceeds QR_WIDTH, both sides become QR_WIDTH. A null image means
// there is nothing to show.
QImage load_qr(const std::filesystem::path& path) {
    QImageReader reader(QString::fromStdU16String(path.u16string()));
    // The file's bytes choose the decoder, not its extension, so a PNG named .jpg still loads.
    reader.setDecideFormatFromContent(true);
    const QImage decoded = reader.read();
    if (decoded.isNull()) return {};
    const double dw = decoded.width(), dh = decoded.height();
    // As high as the body allows; a picture that would then be wider than
    // the body is fitted to its width instead, so nothing of a code is cut.
    int w = static_cast<int>(dw * QR_HEIGHT / dh);
    int h = QR_HEIGHT;
    if (w > QR_WIDTH) {
        w = QR_WIDTH;
        h = static_cast<int>(dh * QR_WIDTH / dw);
    }
    // Truncation can bring a side down to 0: when dh is more than QR_HEIGHT times dw, w is 0. Such
    // a picture is treated like an unreadable one.
    if (w < 1 || h < 1) return {};
    return skin::lanczos_rgb(decoded, w, h);
}

std::filesystem::path default_qr_path() { return skin::ASSETS / "qq_qr.jpg"; }

QQDialog::QQDialog(QWidget* owner, DialogHooks hooks, const std::filesystem::path& qr)
    : Modal(owner, WIDTH, HEIGHT, QStringLiteral("官方 QQ 群")), hooks_(std::move(hooks)) {
    QVBoxLayout* body = _body(SIDE, 14);

    _add_picture(body, qr);

    auto* caption = new QLabel(QStringLiteral("扫一扫二维码，加入官方 QQ 群"));
    caption->setTextFormat(Qt::PlainText);
    caption->setFont(ui_font(10));
    caption->setStyleSheet(label_style());
    body->addSpacing(10);
    body->addWidget(caption, 0, Qt::AlignHCenter);
    body->addSpacing(6);

    auto* copy = new QPushButton(QStringLiteral("复制群号"));
    copy->setFont(ui_font(10, QFont::Bold));
    copy->setStyleSheet(button_style());
    copy->setCursor(Qt::PointingHandCursor);
    copy->setFocusPolicy(Qt::TabFocus);  // a click leaves no focus band on it
    // Keeps Return from pressing the button through the dialog's default-button handling.
    copy->setAutoDefault(false);
    connect(copy, &QPushButton::clicked, this, [this] { _copy(); });
    body->addSpacing(10);
    body->addWidget(copy, 0, Qt::AlignHCenter);
    body->addStretch(1);
}

void QQDialog::_add_picture(QVBoxLayout* body, const std::filesystem::path& qr) {
    _qr = load_qr(qr);
    if (_qr.isNull()) {
        auto* placeholder = new QLabel(QStringLiteral("[二维码]"));
        placeholder->setTextFormat(Qt::PlainText);
        placeholder->setStyleSheet(label_style());
        body->addSpacing(40);
        body->addWidget(placeholder, 0, Qt::AlignHCenter);
        body->addSpacing(40);
        return;
    }
    // The picture fits the body whole, centred at its own size.
    auto* picture = new QLabel;
    picture->setPixmap(QPixmap::fromImage(_qr));
    picture->setAlignment(Qt::AlignCenter);
    picture->setStyleSheet(QStringLiteral("background: %1; border: none;").arg(DIALOG_BG));
    // The label takes exactly the scaled size, so the layout can neither stretch nor clip the
    // code.
    picture->setFixedSize(_qr.size());
    body->addWidget(picture, 0, Qt::AlignHCenter);
}

void QQDialog::_copy() {
    const QString number = QString::fromUtf8(settings::QQ_GROUP);
    if (QClipboard* clipboard = QGuiApplication::clipboard()) {
        clipboard->clear();
        clipboard->setText(number);
    }
    hooks_.inform(this, QStringLiteral("Corvath"), QStringLiteral("群号已复制：%1").arg(number));
}

}  // namespace corvath::launcher
