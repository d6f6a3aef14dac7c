#include "corvath/launcher/modes.h"

#include <iostream>
#include <string>

namespace corvath::launcher {

// This build carries no diagnostic mode yet: each switch says so on one line.
int run_mode(std::string_view switch_name, int&, char**) {
    std::cout << std::string(switch_name) << ": 此版本不含该自检模式" << std::endl;
    return 2;
}

}  // namespace corvath::launcher
