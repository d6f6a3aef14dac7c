// Shows the install question over the launcher and both dialogs, capturing
// the whole screen each time; run by hand under Xvfb:
//   xvfb-run -s "-screen 0 1280x800x24" dialog_screens OUT_DIR
#include <cstdio>

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "corvath/launcher/launcher.h"
#include "corvath/launcher/qq_dialog.h"
#include "corvath/launcher/register_dialog.h"
#include "corvath/launcher/translations.h"
#include "launcher_access.h"

using namespace corvath::launcher;

namespace {

QDir out;

void shot(const char* name) {
    QTest::qWait(300);
    QGuiApplication::primaryScreen()->grabWindow(0).save(out.filePath(name));
    std::printf("%s\n", qPrintable(out.filePath(name)));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUT_DIR\n", argv[0]);
        return 2;
    }
    out = QDir(argv[1]);
    QTemporaryDir empty_root;  // no client: the start flow asks
    qputenv("CORVATH_CLIENT_ROOT", empty_root.path().toUtf8());
    QApplication app(argc, argv);
    load_qt_translations(app);
    Hooks hooks = default_hooks();
    hooks.dialogs.register_account = [](const std::string&, const std::string&) {
        return corvath::register_api::Result{
            false,
            "<b>该账号名已被注册</b>，请换一个账号名后重试；如果这是你的账号，请直接登录游戏。"};
    };
    hooks.ask_yes_no = [](QWidget* owner, const QString& title, const QString& text) {
        QTimer::singleShot(300, [] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box == nullptr) return;
            box->raise();  // without a window manager it may open beneath
            shot("install_question.png");
            box->reject();
        });
        return default_hooks().ask_yes_no(owner, title, text);
    };
    Launcher l(false, hooks);
    QTest::qWait(800);  // the start flow asks at 250 ms

    LauncherAccess::side_click(l, "register");
    shot("register_empty.png");
    auto* reg = l.root()->findChild<RegisterDialog*>();
    const auto entries = reg->findChildren<QLineEdit*>();
    entries[0]->setText("corvath_fan");
    entries[1]->setText("secret1");
    entries[2]->setText("secret1");
    reg->findChild<QPushButton*>()->click();
    QTest::qWait(200);
    entries[1]->setFocus();
    shot("register_error.png");
    reg->reject();

    LauncherAccess::side_click(l, "qq");
    shot("qq.png");
    return 0;
}
