#include "selftest_support.h"

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <iostream>
#include <stdexcept>
#include <thread>

#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include "corvath/core/base/paths.h"
#include "corvath/core/base/utf8_path.h"
#include "corvath/launcher/launcher.h"
#include "corvath/launcher/modal.h"
#include "corvath/launcher/translations.h"
#include "corvath/platform/environment.h"
#include "corvath/skin/dirs.h"

namespace corvath::launcher::selftest {

namespace {

int* kept_argc = nullptr;
char** kept_argv = nullptr;

// The captures must hold the window's own W × H pixels. The toolkit would
// otherwise scale every window by the screen's factor (or QT_SCALE_FACTOR)
// and a capture of the window would be 1350 × 930 at 150 %; scaling the
// capture back would blur it. With the toolkit's scaling off the window is
// laid out in device pixels, as the process's own DPI awareness makes it,
// and texts given in points follow the screen's DPI by themselves.
void keep_device_pixels() {
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    qunsetenv("QT_SCALE_FACTOR");
    qunsetenv("QT_SCREEN_SCALE_FACTORS");
}

}  // namespace

void keep_args(int& argc, char** argv) {
    kept_argc = &argc;
    kept_argv = argv;
}

std::vector<std::string> program_args() {
    if (kept_argc == nullptr) return platform::utf8_args(0, nullptr);
    return platform::utf8_args(*kept_argc, kept_argv);
}

void ensure_app() {
    if (QCoreApplication::instance() != nullptr) return;
    keep_device_pixels();
    static int no_argc = 1;
    static char name[] = "corvath";
    static char* no_argv[] = {name, nullptr};
    // Never destroyed: the process ends without tearing the toolkit down.
    auto* app = kept_argc != nullptr ? new QApplication(*kept_argc, kept_argv)
                                     : new QApplication(no_argc, no_argv);
    app->setQuitOnLastWindowClosed(false);
    load_qt_translations(*app);
}

std::unique_ptr<Launcher> open_launcher(bool shot) {
    ensure_app();
    return std::make_unique<Launcher>(shot);
}

void cycle() {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    // Closed dialogs go away inside the cycle, as a destroyed window does.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void pause(double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }

void cycles(int n, double seconds) {
    for (int i = 0; i < n; ++i) {
        cycle();
        pause(seconds);
    }
}

QPoint content_position(const QWidget* window) { return window->mapToGlobal(QPoint(0, 0)); }

void set_on_top(QWidget* window, bool on) {
    const bool shown = window->isVisible();
    window->setWindowFlag(Qt::WindowStaysOnTopHint, on);
    if (shown && !window->isVisible()) window->show();
}

void capture(int left, int top, int right, int bottom, const std::filesystem::path& file) {
    // The screen that holds the rectangle's top-left corner.
    QScreen* screen = QGuiApplication::screenAt(QPoint(left, top));
    if (screen == nullptr) screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) throw std::runtime_error("no screen to capture");
    const QRect area = screen->geometry();
    const QPixmap shot =
        screen->grabWindow(0, left - area.x(), top - area.y(), right - left, bottom - top);
    if (shot.isNull())
        throw std::runtime_error(
            format("screen capture of (%d, %d, %d, %d) failed", left, top, right, bottom));
    const QImage image = shot.toImage().convertToFormat(QImage::Format_RGB888);
    if (!image.save(skin::qpath(file), "PNG"))
        throw std::runtime_error("cannot write " + core::path_utf8(file));
}

std::vector<Modal*> open_dialogs(const QWidget* owner) {
    std::vector<Modal*> dialogs;
    for (QObject* child : owner->children()) {
        if (auto* dialog = dynamic_cast<Modal*>(child)) dialogs.push_back(dialog);
    }
    return dialogs;
}

bool viewable(const QWidget* window) {
    for (const QWidget* w = window; w != nullptr; w = w->parentWidget())
        if (!w->isVisible()) return false;
    const QWindow* handle = window->windowHandle();
    return handle != nullptr && handle->isExposed();
}

const char* truth(bool value) { return value ? "True" : "False"; }

std::string format(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    va_list again;
    va_copy(again, args);
    const int n = std::vsnprintf(nullptr, 0, fmt, args);
    va_end(args);
    std::string out(n > 0 ? static_cast<std::size_t>(n) : 0, '\0');
    if (n > 0) std::vsnprintf(out.data(), out.size() + 1, fmt, again);
    va_end(again);
    return out;
}

void say(const std::string& line) { std::cout << line << std::endl; }

std::filesystem::path here_dir() { return skin::HERE; }

std::filesystem::path app_dir_path() { return core::utf8_path(core::app_dir()); }

}  // namespace corvath::launcher::selftest
