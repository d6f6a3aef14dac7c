// The connectivity check: does the registration interface answer at all?
#include <exception>
#include <iostream>
#include <stdexcept>
#include <string>
#include <string_view>

#include "corvath/launcher/testapi.h"
#include "corvath/register_api/probe.h"
#include "corvath/register_api/register.h"
#include "corvath/settings.h"
#include "corvath/text/text.h"
#include "selftest.h"

namespace corvath::launcher {

namespace {

constexpr double PROBE_TIMEOUT = 15;

// True when the endpoint answered and the check is over.
bool try_endpoint(const std::string& url, const std::string& ca_file, std::ostream& out) {
    std::string line;
    try {
        register_api::ProbeAnswer answer = register_api::probe(url, ca_file, PROBE_TIMEOUT);
        // A long answer is shown up to the probe's limit, ended on a whole
        // character and marked as cut.
        std::string_view shown = answer.body;
        for (int k = 0; answer.cut && k < 3 && !text::is_utf8(shown); ++k) shown.remove_suffix(1);
        if (!text::is_utf8(shown)) throw std::runtime_error("the answer is not UTF-8");
        const bool success = answer.status >= 200 && answer.status <= 299;
        line = url + (success ? " -> " : " -> HTTP ") + std::to_string(answer.status) + " " +
               std::string(shown) + (answer.cut ? "…" : "");
    } catch (const std::exception& e) {
        out << url << " -> 连接失败: " << e.what() << std::endl;
        return false;
    }
    out << line << std::endl;
    return true;
}

}  // namespace

ApiEndpoints builtin_api_endpoints() {
    return {register_api::API_HTTPS, register_api::API_HTTP, settings::API_EXTRA_CA_FILE};
}

void probe_api(const ApiEndpoints& endpoints, std::ostream& out) {
    // The plain endpoint is tried only when HTTPS gave no answer at all; a
    // refusal over HTTPS already proves the interface answers. The probe
    // carries no player's account, only a name the server refuses.
    if (try_endpoint(endpoints.https, endpoints.ca_file, out)) return;
    if (try_endpoint(endpoints.http, {}, out)) return;
    out << "TESTAPI: 两个端点都连不上" << std::endl;
}

void SelfTests::_testapi() { probe_api(builtin_api_endpoints(), std::cout); }

}  // namespace corvath::launcher
