/*
 * Checks how the system's proxy setting, in Internet Explorer's format, becomes a proxy and a
 * bypass list for libcurl, and when that setting gives way to environment variables. The
 * translation is tested on plain strings, the choice with variables set for one case at a time.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "corvath/platform/proxy.h"
#include "env_guard.h"
#include "ie_proxy.h"

namespace corvath::platform {
namespace {

using namespace testing;

TEST(CurlProxyFromIe, PicksTheSchemesEntryAndTranslatesTheBypassList) {
    struct Case {
        const char* list;
        const char* bypass;
        const char* scheme;
        std::optional<std::pair<std::string, std::string>> expected;
    };
    using P = std::pair<std::string, std::string>;
    // Schemes match in any case, and a space separates entries as a semicolon does. An entry
    // without a scheme serves those not listed: "ftp=f:21;plain:3128" gives plain:3128 for https.
    // In the bypass list "*.Corp.Example" becomes ".corp.example", "<local>" becomes three
    // loopback names, "192.168.*" is dropped, and a lone "*" swallows the rest.
    const Case cases[] = {
        {"proxy.corp:8080", "", "https", P{"proxy.corp:8080", ""}},
        {"http=h:80;https=s:443", "", "https", P{"s:443", ""}},
        {"http=h:80;https=s:443", "", "http", P{"h:80", ""}},
        {"HTTPS=s:443 ftp=f:21", "", "https", P{"s:443", ""}},
        {"ftp=f:21;socks=k:1080", "", "https", std::nullopt},  // nothing for this scheme
        {"ftp=f:21;plain:3128", "", "https", P{"plain:3128", ""}},
        {"", "", "https", std::nullopt},
        {"p:1", "*.Corp.Example;<local>; 10.1.2.3 ;192.168.*", "http",
         P{"p:1", ".corp.example,localhost,127.0.0.1,::1,10.1.2.3"}},
        {"p:1", "intranet;*", "http", P{"p:1", "*"}},
    };
    for (const Case& c : cases) {
        const auto got = curl_proxy_from_ie(c.list, c.bypass, c.scheme);
        // Stops on a mismatch, so past the next line both sides hold a value.
        ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.list << " / " << c.scheme;
        if (!got) continue;
        EXPECT_EQ(got->proxy, c.expected->first) << c.list;
        EXPECT_EQ(got->no_proxy, c.expected->second) << c.bypass;
    }
}

// libcurl follows these variables by itself; the system setting must not
// override them. http_proxy has no upper-case form (CGI sets HTTP_PROXY from
// a request header), so HTTP_PROXY leaves the system setting in force.
TEST(ChooseProxy, StepsAsideOnlyForAVariableLibcurlHonours) {
    struct Case {
        const char* variable;
        const char* scheme;
        bool system_setting_used;
    };
    // http_proxy counts for http alone, while all_proxy counts for either scheme.
    const Case cases[] = {
        {"https_proxy", "https", false},  {"HTTPS_PROXY", "https", false},
        {"all_proxy", "http", false},     {"ALL_PROXY", "https", false},
        {"http_proxy", "http", false},    {"http_proxy", "https", true},
        {"NO_SUCH_PROXY", "https", true},
    };
    const detail::IeProxy ie{"system.proxy:8080", ""};
    for (const Case& c : cases) {
        // Names differing in case are one variable on Windows: clear all first.
        std::vector<std::unique_ptr<EnvGuard>> cleared;
        for (const char* name :
             {"https_proxy", "HTTPS_PROXY", "http_proxy", "all_proxy", "ALL_PROXY"})
            cleared.push_back(std::make_unique<EnvGuard>(name, std::nullopt));
        // Set after the clearing, which would otherwise remove it again.
        EnvGuard guard(c.variable, "http://127.0.0.1:3128");
        const auto got = detail::choose_proxy(c.scheme, ie);
        EXPECT_EQ(got.has_value(), c.system_setting_used) << c.variable << " " << c.scheme;
        if (got) {
            EXPECT_EQ(got->proxy, "system.proxy:8080");
        }
    }
    // Without a system setting there is nothing to return, whatever the environment holds.
    EXPECT_FALSE(detail::choose_proxy("https", std::nullopt).has_value());
}

}  // namespace
}  // namespace corvath::platform
