#ifndef _WIN32

#include <fontconfig/fontconfig.h>

#include <memory>

#include "corvath/skin/font_config.h"

namespace corvath::skin {

// The toolkit's own first call finds the configuration in place. A failure
// here is the toolkit's to meet, as it would without this call.
void preload_font_config() { FcInit(); }

bool font_family_missing(const char* family) {
    const std::unique_ptr<FcPattern, decltype(&FcPatternDestroy)> pattern(FcPatternCreate(),
                                                                          &FcPatternDestroy);
    const std::unique_ptr<FcObjectSet, decltype(&FcObjectSetDestroy)> objects(
        FcObjectSetBuild(FC_FAMILY, nullptr), &FcObjectSetDestroy);
    // Without the memory to ask, nothing is known to be missing.
    if (!pattern || !objects ||
        !FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(family)))
        return false;
    const std::unique_ptr<FcFontSet, decltype(&FcFontSetDestroy)> fonts(
        FcFontList(nullptr, pattern.get(), objects.get()), &FcFontSetDestroy);
    return fonts && fonts->nfont == 0;
}

}  // namespace corvath::skin

#endif  // !_WIN32
