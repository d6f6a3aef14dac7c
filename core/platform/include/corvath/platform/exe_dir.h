// Where the running executable lives.
#pragma once

#include <string>

namespace corvath::platform {

// Absolute path of the running executable, UTF-8.
std::string executable_path();

// Absolute folder of the running executable, UTF-8.
std::string executable_dir();

}  // namespace corvath::platform
