#include "corvath/register_api/probe.h"

#include <corvath/net/http.h>

#include "register_at.h"
#include "request_body.h"

namespace corvath::register_api {

namespace {

// More than any answer of the interface.
constexpr std::size_t MAX_ANSWER = 64 * 1024;

}  // namespace

ProbeAnswer probe(const std::string& url, const std::string& ca_file, double timeout) {
    // validate is left out on purpose: the refused name must reach the
    // server for it to answer.
    const detail::SecretString body = detail::request_body(PROBE_USERNAME, PROBE_PASSWORD);
    const net::Request req = detail::make_request({url, ca_file}, body, timeout);
    net::Collected answer = net::collect(req, MAX_ANSWER);
    return {answer.response.status, std::move(answer.body)};
}

}  // namespace corvath::register_api
