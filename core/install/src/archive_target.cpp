/*
 * Rewrites an archive URL so that the request names one host while the connection goes to the
 * server the URL gave. The authority is split into host and port, and the result pairs the new URL
 * with a connect_to entry; an empty connect_to means the URL stays as it was.
 */
#include "corvath/core/install/cold_install.h"

#include "corvath/text/text.h"

namespace corvath::core {

namespace {

struct Authority {
    std::string host;  // as written, brackets of an IPv6 address included
    std::string port;  // empty when the URL gives none
};

Authority split_authority(const std::string& authority) {
    // Credentials before "@" take no part in where we connect.
    std::string hostport =
        authority.substr(authority.rfind('@') == std::string::npos ? 0 : authority.rfind('@') + 1);
    std::size_t colon = hostport.rfind(':');
    std::size_t bracket = hostport.rfind(']');
    // A last colon before "]" lies inside an IPv6 address, so "[::1]" has no port while
    // "[::1]:8080" has 8080.
    if (colon == std::string::npos || (bracket != std::string::npos && colon < bracket))
        return {hostport, {}};
    return {hostport.substr(0, colon), hostport.substr(colon + 1)};
}

}  // namespace

ArchiveTarget archive_target(const std::string& zip_url, const std::string& host, bool proxied) {
    std::size_t scheme_end = zip_url.find("://");
    if (scheme_end == std::string::npos || host.empty()) return {zip_url, {}};
    std::size_t auth_begin = scheme_end + 3;
    std::size_t auth_end = zip_url.find_first_of("/?#", auth_begin);
    if (auth_end == std::string::npos) auth_end = zip_url.size();

    Authority a = split_authority(zip_url.substr(auth_begin, auth_end - auth_begin));
    if (a.host.empty() || a.host == host) return {zip_url, {}};
    std::string scheme = zip_url.substr(0, scheme_end);
    if (proxied && text::lower_ascii(scheme) == "http") return {zip_url, {}};
    std::string port =
        !a.port.empty() ? a.port : (text::lower_ascii(scheme) == "https" ? "443" : "80");

    ArchiveTarget t;
    t.url = scheme + "://" + host + (a.port.empty() ? "" : ":" + a.port) + zip_url.substr(auth_end);
    t.connect_to = host + ":" + port + ":" + a.host + ":" + port;
    return t;
}

}  // namespace corvath::core
