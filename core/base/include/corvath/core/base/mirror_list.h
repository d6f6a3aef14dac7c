// Mirror base URLs: the lists an operator gives (build setting, updater.ini,
// environment, the signed manifest) and the check every listed URL passes
// before the engine asks it for anything.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace corvath::core {

// An absolute http:// or https:// URL with a host, and nothing a request line
// cannot carry as it stands (white space, control characters). Any other
// scheme (file://, ftp://) is refused: a mirror is only ever asked over HTTP.
bool is_mirror_url(std::string_view url);

// A comma-separated list: each entry trimmed and stripped of trailing "/";
// empty entries, entries that are not is_mirror_url and repeats dropped.
std::vector<std::string> parse_mirror_list(std::string_view list);

// The mirrors to fall back on: those of the environment value, of the key
// "mirrors" of updater.ini's section "updater" in `ini_dir`, and of the
// build's list, in that order, each URL once. An unreadable updater.ini adds
// none, as it gives no base URL either.
std::vector<std::string> load_mirrors_from(const char* env_value, const std::string& ini_dir,
                                           std::string_view built_in);

// The same with CORVATH_UPDATER_MIRRORS, the launcher's folder and the build
// setting CORVATH_MIRRORS.
std::vector<std::string> load_mirrors();

// `more` appended to `into`, leaving out URLs already there.
void add_mirrors(std::vector<std::string>& into, const std::vector<std::string>& more);

}  // namespace corvath::core
