// Process DPI awareness, for the diagnostic modes that capture the window:
// without it Windows scales the window and the captures stop matching W × H.
#pragma once

#include "corvath/platform/dpi.h"

namespace corvath::launcher {

// System DPI awareness through shcore, falling back to user32 only when the
// shcore call cannot be made. Does nothing elsewhere than on Windows; never
// fails.
inline void _set_dpi_aware() { platform::set_dpi_aware(); }

}  // namespace corvath::launcher
