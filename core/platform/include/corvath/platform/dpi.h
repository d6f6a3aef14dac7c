// Process DPI awareness: without it Windows scales the window of a program
// and its captures stop matching the window's own pixels.
#pragma once

namespace corvath::platform {

// Which call set_dpi_aware made.
enum class DpiCall { none, shcore, user32 };

// SetProcessDpiAwareness(1) of shcore; SetProcessDPIAware of user32 only when
// the shcore call cannot be made at all. Result codes are not examined: a
// refusal (awareness already set) is accepted. `none` elsewhere than on
// Windows. Never fails.
DpiCall set_dpi_aware();

#ifdef _WIN32
// The same with the two libraries named, so tests can take shcore away.
DpiCall set_dpi_aware_from(const wchar_t* shcore_dll, const wchar_t* user32_dll);
#endif

}  // namespace corvath::platform
