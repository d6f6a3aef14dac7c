#include "corvath/register_api/probe.h"

#include <corvath/net/http.h>

#include <algorithm>

#include "register_at.h"
#include "request_body.h"

namespace corvath::register_api {

namespace {

struct Enough {};

}  // namespace

ProbeAnswer probe(const std::string& url, const std::string& ca_file, double timeout) {
    // validate is left out on purpose: the refused name must reach the
    // server for it to answer.
    const detail::SecretString body = detail::request_body(PROBE_USERNAME, PROBE_PASSWORD);
    const net::Request req = detail::make_request({url, ca_file}, body, timeout);
    ProbeAnswer answer;
    auto on_head = [&](const net::Response& r) { answer.status = r.status; };
    auto on_body = [&](const char* data, std::size_t size) {
        const std::size_t room = PROBE_BODY_LIMIT - answer.body.size();
        answer.body.append(data, std::min(size, room));
        if (size > room) {
            answer.cut = true;
            throw Enough{};  // the rest is not needed to tell that it answered
        }
    };
    try {
        answer.status = net::perform(req, on_head, on_body).status;
    } catch (const Enough&) {
    }
    return answer;
}

}  // namespace corvath::register_api
