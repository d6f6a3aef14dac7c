// The seven diagnostic modes. Each runs once on the main thread, builds what
// it checks, drives the event loop itself in update cycles instead of
// entering it, and returns when it is done.
#pragma once

#include <string>
#include <string_view>

namespace corvath::launcher {

class Launcher;
class Modal;

class SelfTests {
public:
    // Runs the mode of `switch_name` (one of SWITCHES). `argc` and `argv`
    // reach the application object, which a mode creates only when it needs
    // one. Throws what the mode does not catch itself.
    static void run(std::string_view switch_name, int& argc, char** argv);

private:
    static void _selftest();
    static void _shottrans();
    static void _realtest();
    static void _clicktest();
    static void _dlgtest();
    static void _smoke();
    static void _testapi();

    // The launcher's side-button handler and the dialogs' own way to close,
    // the same a click and the Escape key reach.
    static void side_click(Launcher& launcher, const std::string& key);
    static void close(Modal& dialog);
};

}  // namespace corvath::launcher
