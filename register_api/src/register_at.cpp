// One POST, no retry, no other endpoint, every outcome a pair.
#include "register_at.h"

#include <corvath/net/http.h>

#include <exception>
#include <optional>

#include "messages.h"
#include "outcome.h"
#include "request_body.h"
#include "secret_string.h"

namespace corvath::register_api::detail {

namespace {

// The same text as the update engine's requests carry.
constexpr const char* USER_AGENT = "CorvathLauncher/2.0";

// More than any answer of the interface; a longer body is not read.
constexpr std::size_t MAX_ANSWER = 64 * 1024;

struct TooLong {};

struct Answer {
    long status = 0;
    std::optional<std::string> body;  // nullopt: could not be read whole
};

bool success_status(long status) { return status >= 200 && status <= 299; }

// Throws net::NetError when no answer arrives. Once the head of an error
// status has come, that status is the answer, whatever becomes of its body.
Answer send(const net::Request& req) {
    Answer answer;
    bool head = false;
    std::string body;
    try {
        auto on_head = [&](const net::Response& r) {
            answer.status = r.status;
            head = true;
        };
        auto on_body = [&](const char* data, std::size_t size) {
            if (body.size() + size > MAX_ANSWER) throw TooLong{};
            body.append(data, size);
        };
        answer.status = net::perform(req, on_head, on_body).status;
        answer.body = std::move(body);
    } catch (const TooLong&) {
        // The status is known; the body counts as unreadable.
    } catch (const net::NetError&) {
        if (!head || success_status(answer.status)) throw;
    }
    return answer;
}

}  // namespace

net::Request make_request(const Endpoint& endpoint, const SecretString& body, double timeout) {
    net::Request req;
    req.method = "POST";
    req.url = endpoint.url;
    req.ca_file = endpoint.ca_file;
    req.headers = {{"Content-Type", "application/json"}, {"User-Agent", USER_AGENT}};
    req.connect_timeout = timeout;
    req.wait_timeout = timeout;
    req.follow_redirects = false;
    req.body.reserve(body.size());  // no regrowth, so no unwiped old buffer
    req.body.assign(body.data(), body.size());
    return req;
}

Result register_at(const Endpoint& endpoint, const std::string& username,
                   const std::string& password, double timeout, double total) {
    try {
        if (auto refusal = validate(username, password)) return {false, *refusal};
        if (endpoint.url.rfind("https://", 0) != 0) return {false, NETWORK_FAILED};

        SecretString body = request_body(username, password);
        Wipe body_wipe(body);
        net::Request req = make_request(endpoint, body, timeout);
        req.total_timeout = total;
        Wipe sent_wipe(req.body);
        const Answer answer = send(req);
        return classify(answer.status, answer.body, username);
    } catch (const net::OverrunError&) {
        return {false, TIMED_OUT};
    } catch (const std::exception&) {
        return {false, NETWORK_FAILED};
    } catch (...) {
        return {false, NETWORK_FAILED};
    }
}

}  // namespace corvath::register_api::detail
