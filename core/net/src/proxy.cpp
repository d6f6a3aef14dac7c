// Which proxy the environment names for a URL, read the way libcurl reads
// it, so that a caller can shape its request for a proxy before sending it.
#include <cstdlib>
#include <string_view>

#include "corvath/net/http.h"
#include "corvath/text/text.h"

namespace corvath::net {

namespace {

std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(text::trim(v)) : std::string();
}

struct UrlParts {
    std::string scheme;  // lower case
    std::string host;    // lower case, without port, brackets or credentials
};

UrlParts url_parts(const std::string& url) {
    UrlParts p;
    const std::size_t scheme_end = url.find("://");
    if (scheme_end == std::string::npos) return p;
    p.scheme = text::lower_ascii(url.substr(0, scheme_end));
    const std::size_t begin = scheme_end + 3;
    std::size_t end = url.find_first_of("/?#", begin);
    std::string authority = url.substr(begin, end == std::string::npos ? end : end - begin);
    if (auto at = authority.rfind('@'); at != std::string::npos) authority.erase(0, at + 1);
    if (authority.starts_with("[")) {
        p.host = authority.substr(1, authority.find(']') - 1);
    } else {
        p.host = authority.substr(0, authority.find(':'));
    }
    p.host = text::lower_ascii(p.host);
    return p;
}

// "*" or a comma-separated list of host names, domains (a leading dot is
// optional) and addresses.
bool listed_in_no_proxy(const std::string& host, const std::string& list) {
    if (text::trim(list) == "*") return true;
    std::size_t pos = 0;
    while (pos <= list.size()) {
        std::size_t comma = list.find(',', pos);
        if (comma == std::string::npos) comma = list.size();
        std::string entry =
            text::lower_ascii(text::trim(std::string_view(list).substr(pos, comma - pos)));
        if (entry.starts_with(".")) entry.erase(0, 1);
        if (!entry.empty() &&
            (host == entry || (host.size() > entry.size() && host.ends_with("." + entry))))
            return true;
        pos = comma + 1;
    }
    return false;
}

}  // namespace

std::string environment_proxy(const std::string& url) {
    const UrlParts p = url_parts(url);
    std::string proxy;
    if (p.scheme == "http") proxy = env("http_proxy");
    if (p.scheme == "https") {
        proxy = env("https_proxy");
        if (proxy.empty()) proxy = env("HTTPS_PROXY");
    }
    if (proxy.empty()) proxy = env("all_proxy");
    if (proxy.empty()) proxy = env("ALL_PROXY");
    if (proxy.empty()) return {};
    std::string no_proxy = env("no_proxy");
    if (no_proxy.empty()) no_proxy = env("NO_PROXY");
    return listed_in_no_proxy(p.host, no_proxy) ? std::string() : proxy;
}

}  // namespace corvath::net
