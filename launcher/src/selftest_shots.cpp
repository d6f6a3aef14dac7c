// The modes that capture the window on the real desktop: the main window and
// both dialogs, the main window after a longer settling time, and the real
// update flow until the start button is ready.
#include <chrono>
#include <string>

#include <QGraphicsSimpleTextItem>
#include <QScreen>
#include <QWidget>

#include "corvath/launcher/dpi.h"
#include "corvath/launcher/launcher.h"
#include "corvath/launcher/qq_dialog.h"
#include "corvath/launcher/register_dialog.h"
#include "corvath/skin/layout.h"
#include "selftest.h"
#include "selftest_support.h"

namespace corvath::launcher {

using namespace selftest;

namespace {

// The launcher window's content area, W × H from `at`.
void capture_window(QPoint at, const char* name) {
    capture(at.x(), at.y(), at.x() + skin::W, at.y() + skin::H, here_dir() / name);
}

// Settles a screenshot-mode window and brings it to the front.
void settle(QWidget* root, double last_sleep) {
    cycles(20, 0.03);
    root->raise();
    cycle();
    pause(last_sleep);
}

// Opens one dialog over the window, captures its content area to `name` and
// destroys it directly.
template <class Dialog>
void dialog_shot(QWidget* owner, const char* name) {
    auto* dialog = new Dialog(owner);
    set_on_top(dialog, true);
    dialog->raise();
    cycles(15, 0.03);
    dialog->raise();
    cycle();
    pause(0.1);
    const QPoint at = content_position(dialog);
    const int w = dialog->width();
    const int h = dialog->height();
    capture(at.x(), at.y(), at.x() + w, at.y() + h, here_dir() / name);
    say(format("dialog shot ok: %s (%d, %d)", name, w, h));
    delete dialog;
}

}  // namespace

void SelfTests::_selftest() {
    _set_dpi_aware();
    auto launcher = open_launcher(true);
    QWidget* root = launcher->root();
    settle(root, 0.2);
    const QPoint at = content_position(root);
    const double dpi = root->screen()->logicalDotsPerInch();
    say(format("geom rootx/y=%d,%d  wh=%d,%d  dpi=%.0f", at.x(), at.y(), root->width(),
               root->height(), dpi));
    capture_window(at, "_live_main.png");
    say(format("main shot ok; start_ready=%s", truth(launcher->start_ready())));
    set_on_top(root, false);
    dialog_shot<RegisterDialog>(root, "_live_register.png");
    dialog_shot<QQDialog>(root, "_live_qq.png");
    launcher.reset();
    say("SELFTEST DONE");
}

void SelfTests::_shottrans() {
    _set_dpi_aware();
    auto launcher = open_launcher(true);
    settle(launcher->root(), 0.3);
    const QPoint at = content_position(launcher->root());
    capture_window(at, "_live_trans.png");
    say(format("trans shot done at %d %d", at.x(), at.y()));
    launcher.reset();
}

void SelfTests::_realtest() {
    _set_dpi_aware();
    auto launcher = open_launcher(false);
    set_on_top(launcher->root(), true);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(150);
    std::string last_status;
    // A launcher that updated itself ends its window and hands over to the
    // new build, which runs this mode again.
    while (std::chrono::steady_clock::now() < deadline && !launcher->start_ready() &&
           !launcher->destroyed()) {
        cycle();
        const std::string status = launcher->t_status()->text().toStdString();
        if (status != last_status) {
            say("status: " + status);
            last_status = status;
        }
        pause(0.05);
    }
    cycle();
    pause(0.3);
    if (!launcher->destroyed())
        capture_window(content_position(launcher->root()), "_live_real.png");
    say(format("REALTEST start_ready=%s final_status='%s'", truth(launcher->start_ready()),
               last_status.c_str()));
    launcher.reset();
}

}  // namespace corvath::launcher
