// Whether a standard stream is shown to a person, so that a tool draws its
// progress line there and nowhere else (not into a log file or a pipe).
#pragma once

#include <cstdio>

namespace corvath::platform {

// True when `stream` writes to a terminal (on Windows: a console).
bool is_terminal(std::FILE* stream);

}  // namespace corvath::platform
