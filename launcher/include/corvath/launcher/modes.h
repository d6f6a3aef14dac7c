// The diagnostic modes behind the command-line switches.
#pragma once

#include <string_view>

namespace corvath::launcher {

// Runs the mode of `switch_name` (one of SWITCHES) and returns the exit status.
int run_mode(std::string_view switch_name, int& argc, char** argv);

}  // namespace corvath::launcher
