/*
 * Picks the server's base URL from the first source that has one: the environment value, then
 * updater.ini in the given folder, then the built-in default. Whichever wins goes through
 * strip_trailing_slashes, so the result does not end in a slash.
 */
#include "corvath/core/base/base_url.h"

#include <cstdlib>
#include <filesystem>

#include "corvath/core/base/constants.h"
#include "corvath/core/base/ini.h"
#include "corvath/core/base/paths.h"
#include "corvath/core/base/utf8_path.h"
#include "corvath/platform/environment.h"
#include "corvath/text/text.h"

namespace corvath::core {

namespace {

std::string strip_trailing_slashes(std::string s) {
    while (!s.empty() && s.back() == '/') s.pop_back();
    return s;
}

}  // namespace

std::string load_base_url_from(const char* env_value, const std::string& ini_dir) {
    // The environment wins as given: only the trailing slashes go.
    if (env_value && *env_value) return strip_trailing_slashes(env_value);

    std::filesystem::path ini_path = utf8_path(ini_dir) / "updater.ini";
    std::error_code ec;
    if (std::filesystem::exists(ini_path, ec)) {
        if (auto ini = IniFile::load(path_utf8(ini_path))) {
            // A missing key and a blank value both come out empty here and fall through to the
            // default, as does a file that IniFile::load refuses.
            std::string value(text::trim(ini->get("updater", "base_url").value_or("")));
            if (!value.empty()) return strip_trailing_slashes(value);
        }
    }
    return strip_trailing_slashes(DEFAULT_BASE_URL);
}

std::string load_base_url() {
    const auto env = platform::env_utf8("CORVATH_UPDATER_BASE_URL");
    return load_base_url_from(env ? env->c_str() : nullptr, app_dir());
}

}  // namespace corvath::core
