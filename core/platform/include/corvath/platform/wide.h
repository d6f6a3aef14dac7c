// UTF-8 inside the program, UTF-16 at every Windows call: the two
// conversions, so a Chinese folder name survives the round trip.
#pragma once

#ifdef _WIN32

#include <string>
#include <string_view>

namespace corvath::platform {

// Invalid UTF-8 becomes U+FFFD rather than an error: these feed system calls
// that report the missing file themselves.
std::wstring widen(std::string_view utf8);
std::string narrow(std::wstring_view wide);

}  // namespace corvath::platform

#endif  // _WIN32
