#ifdef _WIN32

#include "corvath/skin/font_config.h"

namespace corvath::skin {

// The toolkit asks Windows for its fonts; there is nothing to read ahead.
void preload_font_config() {}

// Nor is it asked which faces it has: the toolkit finds what is missing.
bool font_family_missing(const char*) { return false; }

}  // namespace corvath::skin

#endif  // _WIN32
