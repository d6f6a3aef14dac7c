/*
 * Builds the Fonts path under WINDIR, or under C:\Windows when that variable is not set.
 */
#include "corvath/platform/fonts_dir.h"

#include <string>

#include "corvath/platform/environment.h"

namespace corvath::platform {

std::filesystem::path windows_fonts_dir() {
    const std::string windir = env_utf8("WINDIR").value_or("C:\\Windows");
    // A char8_t string makes the path decode the bytes as UTF-8; a plain std::string would be read
    // in the active code page.
    return std::filesystem::path(std::u8string(windir.begin(), windir.end())) / "Fonts";
}

}  // namespace corvath::platform
