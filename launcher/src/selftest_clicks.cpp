// The modes that open both dialogs through the side-button handler, as a
// click does, and check that each opens once and is shown: with screen
// captures on standard output, or without them into a log.
#include <string>
#include <vector>

#include <QWidget>

#include "corvath/launcher/dpi.h"
#include "corvath/launcher/launcher.h"
#include "corvath/launcher/modal.h"
#include "corvath/skin/layout.h"
#include "selftest.h"
#include "selftest_fatal.h"
#include "selftest_log.h"
#include "selftest_support.h"

namespace corvath::launcher {

using namespace selftest;

void SelfTests::side_click(Launcher& launcher, const std::string& key) {
    launcher._side_click(key);
}

void SelfTests::close(Modal& dialog) { dialog._close(); }

void SelfTests::_clicktest() {
    _set_dpi_aware();
    auto launcher = open_launcher(true);
    QWidget* root = launcher->root();
    cycles(30, 0.02);
    set_on_top(root, false);
    const QPoint at = content_position(root);
    const int left = at.x() - 10, top = at.y() - 10;
    const int right = at.x() + skin::W + 10, bottom = at.y() + skin::H + 10;
    const auto dir = app_dir_path();

    // One side button: how many dialogs it opened and whether the first is
    // shown, then a capture of the window with its surroundings.
    auto check = [&](const std::string& key, const char* label, const char* file) {
        side_click(*launcher, key);
        cycles(25, 0.02);
        const std::vector<Modal*> open = open_dialogs(root);
        say(format("%s:弹窗数=%d viewable=%s", label, static_cast<int>(open.size()),
                   open.empty() ? "无" : (viewable(open.front()) ? "1" : "0")));
        capture(left, top, right, bottom, dir / file);
        for (Modal* dialog : open) close(*dialog);
    };
    check("register", "注册", "_click_register.png");
    cycles(10, 0.02);
    check("qq", "QQ", "_click_qq.png");
    cycle();
    say("CLICKTEST DONE");
    launcher.reset();
}

void SelfTests::_dlgtest() {
    const ModeLog log(app_dir_path() / "_dlgtest.txt");
    _set_dpi_aware();
    std::string step = "build the launcher";
    const FatalToLog fatal(log, step);
    try {
        auto launcher = open_launcher(true);
        cycles(30, 0.02);
        for (const std::string key : {"register", "qq"}) {
            step = "open the " + key + " dialog";
            side_click(*launcher, key);
            cycles(25, 0.02);
            const std::vector<Modal*> open = open_dialogs(launcher->root());
            log.add(format("%s: count=%d viewable=%s", key.c_str(), static_cast<int>(open.size()),
                           open.empty() ? "none" : (viewable(open.front()) ? "1" : "0")));
            step = "close the " + key + " dialog";
            for (Modal* dialog : open) close(*dialog);
            cycles(10, 0.02);
        }
        log.add("DLGTEST OK");
        step = "destroy the launcher";
        launcher.reset();
    } catch (const LogError&) {
        throw;
    } catch (...) {
        log.add_failure(describe_current_failure(step));
    }
}

}  // namespace corvath::launcher
