/*
 * Runs the diagnostic mode named by a command-line switch and turns its outcome into an exit
 * status: 0 when it returns, 1 when an exception leaves it.
 */
#include "corvath/launcher/modes.h"

#include "corvath/launcher/program.h"
#include "selftest.h"
#include "selftest_support.h"

namespace corvath::launcher {

void SelfTests::run(std::string_view switch_name, int& argc, char** argv) {
    selftest::keep_args(argc, argv);
    if (switch_name == "--clicktest") return _clicktest();
    if (switch_name == "--dlgtest") return _dlgtest();
    if (switch_name == "--realtest") return _realtest();
    if (switch_name == "--selftest") return _selftest();
    if (switch_name == "--shottrans") return _shottrans();
    if (switch_name == "--testapi") return _testapi();
    if (switch_name == "--smoke") return _smoke();
}

// report_failure rethrows the current exception to read its text, so it must be called inside the
// handler.
int run_mode(std::string_view switch_name, int& argc, char** argv) {
    try {
        SelfTests::run(switch_name, argc, argv);
        return 0;
    } catch (...) {
        // A failure the mode does not handle itself ends the program.
        report_failure(switch_name);
    }
    return 1;
}

}  // namespace corvath::launcher
