#include "corvath/launcher/program.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <memory>
#include <string>

#include <QApplication>

#include "corvath/launcher/launcher.h"
#include "corvath/launcher/modes.h"
#include "corvath/launcher/translations.h"
#include "corvath/platform/environment.h"
#include "corvath/platform/session_bus.h"
#include "corvath/skin/composer.h"

namespace corvath::launcher {

std::optional<std::string_view> pick_switch(const std::vector<std::string>& args) {
    for (std::string_view sw : SWITCHES) {
        if (std::find(args.begin(), args.end(), sw) != args.end()) return sw;
    }
    return std::nullopt;
}

void shun_silent_session_bus() {
    // A live bus answers within a millisecond.
    constexpr std::chrono::milliseconds wait{1000};
    platform::shun_silent_session_bus(wait);
}

int run_main(int argc, char** argv) {
    shun_silent_session_bus();
    // UTF-8 on every platform (Windows: from the wide command line).
    std::vector<std::string> args = platform::utf8_args(argc, argv);
    if (!args.empty()) args.erase(args.begin());
    if (const auto sw = pick_switch(args)) return run_mode(*sw, argc, argv);

    try {
        open_window(argc, argv)->run();
    } catch (...) {
        report_failure("corvath");
        return 1;
    }
    return 0;
}

Launcher* open_window(int& argc, char** argv) {
    // Started before the application object: reading and resizing the
    // pictures needs no toolkit, and takes about as long as starting it.
    auto composer = std::make_unique<skin::Composer>(BG);
    // Never destroyed: the process ends through end_process.
    auto* app = new QApplication(argc, argv);
    app->setQuitOnLastWindowClosed(false);
    load_qt_translations(*app);
    return new Launcher(false, default_hooks(), std::move(composer));
}

void report_failure(std::string_view context) {
    std::string what = "unknown failure";
    try {
        throw;
    } catch (const std::exception& e) {
        what = e.what();
    } catch (...) {
    }
    std::cerr << context << ": " << what << std::endl;
}

void end_process(int status) {
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    std::_Exit(status);
}

}  // namespace corvath::launcher
