#include "corvath/launcher/program.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>

#include <QApplication>

#include "corvath/launcher/launcher.h"
#include "corvath/launcher/modes.h"
#include "corvath/launcher/translations.h"
#include "corvath/platform/environment.h"

namespace corvath::launcher {

std::optional<std::string_view> pick_switch(const std::vector<std::string>& args) {
    for (std::string_view sw : SWITCHES) {
        if (std::find(args.begin(), args.end(), sw) != args.end()) return sw;
    }
    return std::nullopt;
}

int run_main(int argc, char** argv) {
    // UTF-8 on every platform (Windows: from the wide command line).
    std::vector<std::string> args = platform::utf8_args(argc, argv);
    if (!args.empty()) args.erase(args.begin());
    if (const auto sw = pick_switch(args)) return run_mode(*sw, argc, argv);

    // Never destroyed: the process ends through end_process.
    auto* app = new QApplication(argc, argv);
    app->setQuitOnLastWindowClosed(false);
    load_qt_translations(*app);
    try {
        auto* launcher = new Launcher(false);
        launcher->run();
    } catch (...) {
        report_failure("corvath");
        return 1;
    }
    return 0;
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
