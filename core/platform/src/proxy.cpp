#include "corvath/platform/proxy.h"

#include <algorithm>
#include <cctype>
#include <mutex>
#include <string_view>
#include <vector>

#include "corvath/platform/environment.h"
#include "ie_proxy.h"

namespace corvath::platform {

namespace {

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// Pieces of `s` split at any of `separators`, empty pieces dropped.
std::vector<std::string> split(std::string_view s, std::string_view separators) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start <= s.size()) {
        std::size_t end = s.find_first_of(separators, start);
        if (end == std::string_view::npos) end = s.size();
        if (end > start) out.emplace_back(s.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

// The entry for `scheme` in "http=a:1;https=b:2", else the entry without a
// scheme; an entry naming another scheme never serves.
std::string pick_proxy(const std::string& proxy_list, const std::string& scheme) {
    std::string plain;
    for (const std::string& entry : split(proxy_list, "; \t\r\n")) {
        const std::size_t eq = entry.find('=');
        if (eq == std::string::npos) {
            if (plain.empty()) plain = entry;
        } else if (lower(entry.substr(0, eq)) == scheme) {
            return entry.substr(eq + 1);
        }
    }
    return plain;
}

// libcurl's no-proxy list knows host names, domain suffixes and addresses,
// nothing with a wildcard inside.
std::string no_proxy_from(const std::string& bypass) {
    std::vector<std::string> hosts;
    for (std::string entry : split(bypass, "; \t\r\n")) {
        entry = lower(entry);
        if (entry == "<local>") {
            hosts.insert(hosts.end(), {"localhost", "127.0.0.1", "::1"});
            continue;
        }
        if (entry == "*") return "*";
        if (entry.rfind("*.", 0) == 0) entry.erase(0, 1);  // "*.a.b" -> ".a.b"
        if (entry.find('*') != std::string::npos) continue;
        hosts.push_back(entry);
    }
    std::string out;
    for (const std::string& h : hosts) out += (out.empty() ? "" : ",") + h;
    return out;
}

// libcurl's own choice: <scheme>_proxy (http_proxy only in lower case, to
// keep CGI's HTTP_PROXY out), then all_proxy / ALL_PROXY.
bool environment_proxy_set(const std::string& scheme) {
    std::vector<std::string> names = {scheme + "_proxy", "all_proxy", "ALL_PROXY"};
    if (scheme != "http") {
        std::string upper = scheme;
        std::transform(upper.begin(), upper.end(), upper.begin(),
                       [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
        names.push_back(upper + "_PROXY");
    }
    return std::any_of(names.begin(), names.end(), [](const std::string& name) {
        auto value = env_utf8(name.c_str());
        return value && !value->empty();
    });
}

}  // namespace

std::optional<CurlProxy> curl_proxy_from_ie(const std::string& proxy_list,
                                            const std::string& bypass, const std::string& scheme) {
    std::string proxy = pick_proxy(proxy_list, lower(scheme));
    if (proxy.empty()) return std::nullopt;
    return CurlProxy{proxy, no_proxy_from(bypass)};
}

namespace detail {

std::optional<CurlProxy> choose_proxy(const std::string& scheme, const std::optional<IeProxy>& ie) {
    if (!ie || environment_proxy_set(lower(scheme))) return std::nullopt;
    return curl_proxy_from_ie(ie->proxy_list, ie->bypass, scheme);
}

}  // namespace detail

std::optional<CurlProxy> system_proxy(const std::string& scheme) {
    // Reading the settings costs a registry walk; once per run is enough.
    static std::once_flag once;
    static std::optional<detail::IeProxy> ie;
    std::call_once(once, [] { ie = detail::read_ie_proxy(); });
    return detail::choose_proxy(scheme, ie);
}

}  // namespace corvath::platform
