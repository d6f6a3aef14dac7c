#ifndef _WIN32

#include <fontconfig/fontconfig.h>

#include "corvath/skin/font_config.h"

namespace corvath::skin {

// The toolkit's own first call finds the configuration in place. A failure
// here is the toolkit's to meet, as it would without this call.
void preload_font_config() { FcInit(); }

}  // namespace corvath::skin

#endif  // !_WIN32
