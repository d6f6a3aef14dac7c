#ifndef _WIN32

#include "corvath/launcher/dpi.h"

namespace corvath::launcher {

// Only Windows scales windows of programs that do not declare DPI awareness.
void _set_dpi_aware() {}

}  // namespace corvath::launcher

#endif  // !_WIN32
