#include "corvath/launcher/register_dialog.h"

#include <thread>
#include <utility>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "corvath/register_api/secret.h"
#include "corvath/skin/layout.h"
#include "ui_font.h"

namespace corvath::launcher {

namespace {

constexpr int WIDTH = 380;
constexpr int HEIGHT = 426;
constexpr int WRAP = 320;  // the message line's wrap width in pixels

const char* const NETWORK_FAILURE = "网络连接失败,请检查网络后重试";

QString hex(skin::Rgb c) { return QString::fromStdString(c.hex()); }

QString label_style(const char* colour) {
    return QStringLiteral("color: %1; background: %2;").arg(colour, DIALOG_BG);
}

// A one-pixel ring outside the text: dim without focus, gold with it.
QString entry_style() {
    return QStringLiteral(
               "QLineEdit { background: #1d140c; color: #f3e6cd; border: 1px solid #5a4326;"
               " padding: 5px 0px; lineedit-password-character: 42; }"
               "QLineEdit:focus { border-color: %1; }")
        .arg(hex(skin::GOLD));
}

// Flat in every state: no focus band, and the same colours while disabled.
QString button_style() {
    return QStringLiteral(
               "QPushButton { background: %1; color: white; border: none; outline: none;"
               " padding: 7px 0px; }"
               "QPushButton:pressed { background: %2; color: white; }")
        .arg(hex(skin::RED), hex(skin::RED_D));
}

QString success_text(const QString& u) {
    return QStringLiteral("账号「%1」注册成功！\n现在可以用它登录游戏了。").arg(u);
}

QLabel* add_label(QVBoxLayout* body, const QString& text, const char* colour, int points) {
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setFont(ui_font(points));
    label->setStyleSheet(label_style(colour));
    body->addSpacing(8);
    body->addWidget(label, 0, Qt::AlignLeft);
    body->addSpacing(2);
    return label;
}

}  // namespace

RegisterDialog::RegisterDialog(QWidget* owner, DialogHooks hooks)
    : Modal(owner, WIDTH, HEIGHT, QStringLiteral("注册账号")), hooks_(std::move(hooks)) {
    QVBoxLayout* body = _body(24, 16);
    _build(body);
    QTimer::singleShot(120, this, [this] {
        if (!closing()) _first_entry->setFocus(Qt::OtherFocusReason);
    });
}

void RegisterDialog::_build(QVBoxLayout* body) {
    _first_entry = _add_entry(body, QStringLiteral("账号"), "u", false);
    _add_entry(body, QStringLiteral("密码"), "p", true);
    _add_entry(body, QStringLiteral("确认密码"), "p2", true);
    add_label(body, QStringLiteral("账号 3-16 位字母/数字/下划线 · 密码 6-32 位"), "#9a8763", 8);

    msg_ = new QLabel;
    // Server texts are shown as they are: markup there is not read (an
    // <img> would load a local file).
    msg_->setTextFormat(Qt::PlainText);
    msg_->setFont(ui_font(9));
    msg_->setWordWrap(true);
    msg_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The body is 332 px wide; the margin leaves 320 px for the text.
    msg_->setContentsMargins(0, 0, WIDTH - 2 * 24 - WRAP, 0);
    body->addWidget(msg_);
    _set_msg({});

    btn_ = new QPushButton(QStringLiteral("立即注册"));
    btn_->setFont(ui_font(12, QFont::Bold));
    btn_->setStyleSheet(button_style());
    btn_->setCursor(Qt::PointingHandCursor);
    // A click leaves the focus where the player had it; Tab still reaches
    // the button.
    btn_->setFocusPolicy(Qt::TabFocus);
    // Only the button submits: Return in a field must not press it.
    btn_->setAutoDefault(false);
    btn_->setDefault(false);
    connect(btn_, &QPushButton::clicked, this, [this] { _submit(); });
    body->addSpacing(12);
    body->addWidget(btn_);
    body->addStretch(1);
}

QLineEdit* RegisterDialog::_add_entry(QVBoxLayout* body, const QString& label,
                                      const std::string& key, bool masked) {
    add_label(body, label, "#d8c4a0", 10);
    auto* entry = new QLineEdit;
    entry->setFont(ui_font(12));
    entry->setStyleSheet(entry_style());
    if (masked) entry->setEchoMode(QLineEdit::Password);
    body->addWidget(entry);
    vars_[key] = entry;
    return entry;
}

void RegisterDialog::_submit() {
    // QString::trimmed takes every Unicode space, the ideographic one too.
    const QString u = vars_.at("u")->text().trimmed();
    const QString p = vars_.at("p")->text();
    if (p != vars_.at("p2")->text()) {
        _set_msg(QStringLiteral("两次输入的密码不一致"));
        return;
    }
    std::string name = u.toStdString();
    std::string password = p.toStdString();
    if (const auto refusal = register_api::validate(name, password)) {
        register_api::wipe(password);
        _set_msg(QString::fromStdString(*refusal));
        return;
    }
    // Disabling the focused button would pass the focus on to the name entry
    // with its text selected; the dialog holds it instead until the button
    // is back.
    button_had_focus_ = btn_->hasFocus();
    if (button_had_focus_) setFocus(Qt::OtherFocusReason);
    btn_->setEnabled(false);
    btn_->setText(QStringLiteral("注册中…"));
    _set_msg(QStringLiteral("正在提交…"), false);
    // Detached: a submission never keeps the program alive at exit.
    std::thread(&RegisterDialog::_do, QPointer<RegisterDialog>(this),
                QPointer<QWidget>(parentWidget()), hooks_, std::move(name), password)
        .detach();
    register_api::wipe(password);
}

void RegisterDialog::_do(QPointer<RegisterDialog> self, QPointer<QWidget> owner, DialogHooks hooks,
                         std::string u, std::string p) {
    register_api::Result result{false, NETWORK_FAILURE};
    try {
        result = hooks.register_account(u, p);
    } catch (...) {
        // The client answers every outcome with a pair; nothing may end
        // this thread with an exception all the same.
    }
    register_api::wipe(p);
    // The dialog is looked at only on the UI thread, inside the queued call.
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr) return;
    QMetaObject::invokeMethod(
        app,
        [self = std::move(self), owner = std::move(owner), inform = std::move(hooks.inform),
         result = std::move(result), u = QString::fromStdString(u)] {
            if (self && !self->closing()) return self->_done(result.first, result.second, u);
            // The player closed the dialog meanwhile. An account that now
            // exists is still announced, over the launcher window; a failure
            // has nobody left to tell.
            if (result.first && owner) inform(owner, QStringLiteral("Corvath"), success_text(u));
        },
        Qt::QueuedConnection);
}

void RegisterDialog::_done(bool ok, const std::string& text, const QString& u) {
    if (closing()) return;
    btn_->setEnabled(true);
    btn_->setText(QStringLiteral("立即注册"));
    if (button_had_focus_ && QApplication::focusWidget() == this)
        btn_->setFocus(Qt::OtherFocusReason);
    button_had_focus_ = false;
    if (!ok) {
        _set_msg(QString::fromStdString(text));
        return;
    }
    _set_msg({}, false);
    // The box runs its own event loop: hold the hook and a guard, not `this`.
    const DialogHooks::InformCall inform = hooks_.inform;
    const QPointer<RegisterDialog> self(this);
    inform(this, QStringLiteral("Corvath"), success_text(u));
    if (self) self->_close();
}

void RegisterDialog::_set_msg(const QString& text, bool err) {
    msg_->setText(text);
    msg_->setStyleSheet(label_style(err ? MSG_ERROR : MSG_INFO));
}

}  // namespace corvath::launcher
