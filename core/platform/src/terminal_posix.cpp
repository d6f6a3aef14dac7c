/*
 * Tells whether a C stream is attached to a terminal, using isatty.
 */
#ifndef _WIN32

#include <unistd.h>

#include "corvath/platform/terminal.h"

namespace corvath::platform {

bool is_terminal(std::FILE* stream) { return ::isatty(::fileno(stream)) == 1; }

}  // namespace corvath::platform

#endif  // !_WIN32
