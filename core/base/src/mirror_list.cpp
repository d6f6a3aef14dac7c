/*
 * Builds the ordered list of mirror URLs. Unlike a setting where one source wins, the environment,
 * updater.ini and the built-in list are all added in that order, and add_mirrors keeps the first
 * of any duplicates. Entries that is_mirror_url refuses are dropped without an error, leaving the
 * rest in use.
 */
#include "corvath/core/base/mirror_list.h"

#include <algorithm>
#include <filesystem>

#include "corvath/core/base/ini.h"
#include "corvath/core/base/paths.h"
#include "corvath/core/base/utf8_path.h"
#include "corvath/platform/environment.h"
#include "corvath/settings.h"
#include "corvath/text/text.h"

namespace corvath::core {

bool is_mirror_url(std::string_view url) {
    // Eight characters cover the longer scheme, so its letter case does not matter and the rest of
    // the URL is not copied.
    const std::string lower =
        text::lower_ascii(url.substr(0, std::min<std::size_t>(url.size(), 8)));
    std::size_t host = 0;
    if (lower.starts_with("https://"))
        host = 8;
    else if (lower.starts_with("http://"))
        host = 7;
    else
        return false;
    if (host >= url.size() || url[host] == '/' || url[host] == '?' || url[host] == '#')
        return false;
    return std::none_of(url.begin(), url.end(), [](char c) {
        // Without the cast, bytes of non-ASCII text could be negative where char is signed and
        // would be refused as control characters.
        const auto u = static_cast<unsigned char>(c);
        return u <= 0x20 || u == 0x7f;
    });
}

void add_mirrors(std::vector<std::string>& into, const std::vector<std::string>& more) {
    for (const std::string& url : more)
        if (std::find(into.begin(), into.end(), url) == into.end()) into.push_back(url);
}

std::vector<std::string> parse_mirror_list(std::string_view list) {
    std::vector<std::string> urls;
    for (;;) {
        const std::size_t comma = list.find(',');
        // When no comma is left, substr takes the whole rest. Slashes go before the duplicate
        // test, so entries differing only in a trailing slash become one.
        std::string entry(text::trim(list.substr(0, comma)));
        while (!entry.empty() && entry.back() == '/') entry.pop_back();
        if (is_mirror_url(entry)) add_mirrors(urls, {entry});
        if (comma == std::string_view::npos) break;
        list.remove_prefix(comma + 1);
    }
    return urls;
}

std::vector<std::string> load_mirrors_from(const char* env_value, const std::string& ini_dir,
                                           std::string_view built_in) {
    std::vector<std::string> urls;
    if (env_value) urls = parse_mirror_list(env_value);
    const std::filesystem::path ini_path = utf8_path(ini_dir) / "updater.ini";
    std::error_code ec;
    if (std::filesystem::exists(ini_path, ec)) {
        if (auto ini = IniFile::load(path_utf8(ini_path)))
            add_mirrors(urls, parse_mirror_list(ini->get("updater", "mirrors").value_or("")));
    }
    add_mirrors(urls, parse_mirror_list(built_in));
    return urls;
}

std::vector<std::string> load_mirrors() {
    const auto env = platform::env_utf8("CORVATH_UPDATER_MIRRORS");
    return load_mirrors_from(env ? env->c_str() : nullptr, app_dir(), settings::MIRRORS);
}

}  // namespace corvath::core
