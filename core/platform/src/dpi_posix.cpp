#ifndef _WIN32

#include "corvath/platform/dpi.h"

namespace corvath::platform {

// Only Windows scales the windows of programs that do not declare DPI
// awareness.
DpiCall set_dpi_aware() { return DpiCall::none; }

}  // namespace corvath::platform

#endif  // !_WIN32
