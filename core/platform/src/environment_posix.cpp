#ifndef _WIN32

#include <cstdlib>

#include "corvath/platform/environment.h"

namespace corvath::platform {

// POSIX systems hand the program its bytes unchanged; UTF-8 locales are the
// norm, and the launcher passes the bytes on as they are.
std::optional<std::string> env_utf8(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

std::vector<std::string> utf8_args(int argc, char** argv) {
    std::vector<std::string> args;
    for (int i = 0; i < argc; ++i) args.emplace_back(argv[i]);
    return args;
}

}  // namespace corvath::platform

#endif  // !_WIN32
