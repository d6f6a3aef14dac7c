// The program's entry: the switch table, the mode that runs, and the end of
// the process.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvath::launcher {

// Tested in this order; the first one that equals a whole argument decides.
inline constexpr std::array<std::string_view, 7> SWITCHES = {
    "--clicktest", "--dlgtest", "--realtest", "--selftest", "--shottrans", "--testapi", "--smoke",
};

// The switch that decides for these arguments (the program name excluded),
// or none: then the launcher window runs.
std::optional<std::string_view> pick_switch(const std::vector<std::string>& args);

class Launcher;

// Runs the chosen mode and returns its exit status. Needs the standard
// streams guarded already.
int run_main(int argc, char** argv);

// Where the desktop's session bus is missing or mute, makes the toolkit give
// up on it at once: its accessibility bridge would otherwise wait on the bus
// without a bound as the first window opens, or fork a helper to start one
// that has been seen never to answer. Called first thing by every program
// that shows a window on X11, before any thread starts (it may set an
// environment variable).
void shun_silent_session_bus();

// Makes the application object (kept for the life of the process, with
// `argc`) and the launcher window, the window's pictures read and resized
// while the toolkit starts.
Launcher* open_window(int& argc, char** argv);

// Writes "CONTEXT: WHAT" for the failure being handled to standard error;
// called inside a catch block. Every failure that ends the program is
// reported this way.
void report_failure(std::string_view context);

// Flushes both streams and ends the process at once with `status`. Worker
// threads are never joined: ending here, without running static destructors
// or tearing down the toolkit, keeps a worker that is still downloading from
// racing the teardown; its partial file stays on disk for the next start.
[[noreturn]] void end_process(int status);

}  // namespace corvath::launcher
