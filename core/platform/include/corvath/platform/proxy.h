// The user's proxy settings for libcurl, which reads only environment
// variables by itself. Windows keeps them in the Internet Options (the "IE"
// settings); elsewhere the environment is the system setting.
#pragma once

#include <optional>
#include <string>

namespace corvath::platform {

// What libcurl wants: CURLOPT_PROXY and CURLOPT_NOPROXY.
struct CurlProxy {
    std::string proxy;     // "host:port", or empty for no proxy
    std::string no_proxy;  // comma-separated hosts and domains, may be empty
};

// The Internet Options' manual proxy for a request of `scheme` ("http" or
// "https"), read once per process. Nothing when no manual proxy is set, when
// an environment proxy variable applies (libcurl honours it by itself), and
// always elsewhere than on Windows. Automatic configuration (WPAD, PAC
// scripts) is not evaluated.
std::optional<CurlProxy> system_proxy(const std::string& scheme);

// Translates the Internet Options' strings. `proxy_list` is "host:port" or
// "http=host:port;https=host:port;..." (entries split by ';' or white
// space); `bypass` is "*.corp.example;<local>;10.1.2.3" and the like.
// Wildcard patterns become domain suffixes; "<local>" (plain names without a
// dot) has no libcurl equivalent and becomes the loopback names; other
// wildcards cannot be expressed and are dropped.
std::optional<CurlProxy> curl_proxy_from_ie(const std::string& proxy_list,
                                            const std::string& bypass, const std::string& scheme);

}  // namespace corvath::platform
