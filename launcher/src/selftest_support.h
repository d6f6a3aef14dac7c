// What the diagnostic modes share: the application object they create late,
// update cycles, window positions, screen captures and the printed lines.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <QPoint>

class QWidget;

namespace corvath::launcher {

class Launcher;
class Modal;

namespace selftest {

// Keeps `argc` and `argv` for the application object made by ensure_app.
void keep_args(int& argc, char** argv);

// The program's arguments as UTF-8, the program's own path first.
std::vector<std::string> program_args();

// Creates the application object once. The toolkit's own high-DPI scaling
// is switched off first, so that windows and captures are in the window's
// own pixels whatever the screen's scale.
void ensure_app();

// A Launcher, the application object made first when there is none.
std::unique_ptr<Launcher> open_launcher(bool shot);

// One update cycle: every pending event, timer, redraw and deferred
// deletion, without waiting for more.
void cycle();
// `n` rounds of one update cycle followed by a sleep of `seconds`.
void cycles(int n, double seconds);
void pause(double seconds);

// Screen position of the top-left corner of a window's content area.
QPoint content_position(const QWidget* window);

// Turns the window's stay-on-top flag on or off, showing it again where the
// toolkit hid it to apply the change.
void set_on_top(QWidget* window, bool on);

// The pixels of the screen rectangle (right and bottom excluded) as a PNG.
// Throws when the screen cannot be read or the file cannot be written.
void capture(int left, int top, int right, int bottom, const std::filesystem::path& file);

// The dialogs (Modal) that are child windows of `owner`, oldest first.
std::vector<Modal*> open_dialogs(const QWidget* owner);

// True when the window and all its ancestors are shown on the screen.
bool viewable(const QWidget* window);

// "True" or "False".
const char* truth(bool value);

// printf-style formatting into a std::string (UTF-8).
#if defined(__GNUC__)
__attribute__((format(printf, 1, 2)))
#endif
std::string
format(const char* fmt, ...);

// One line to standard output, flushed at once.
void say(const std::string& line);

// The folders the modes write into.
std::filesystem::path here_dir();
std::filesystem::path app_dir_path();

}  // namespace selftest
}  // namespace corvath::launcher
