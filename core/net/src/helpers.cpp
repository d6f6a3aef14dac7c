// Conveniences over perform for the common shapes of a request.
#include "corvath/net/http.h"

namespace corvath::net {

Response fetch(const Request& req, const BodyHandler& on_body, const HeadHandler& on_head) {
    return perform(
        req,
        [&](const Response& r) {
            // Throwing here ends the transfer before any body piece is handed over, so a 404's
            // page never reaches on_body.
            if (r.status < 200 || r.status > 299) throw HttpError(r.status, r.reason);
            if (on_head) on_head(r);
        },
        on_body);
}

namespace {

BodyHandler append_to(std::string& out, std::size_t max_bytes) {
    return [&out, max_bytes](const char* data, std::size_t size) {
        // Checked before appending, so `out` never passes the limit: holding 8 of 10 bytes, a
        // piece of 3 throws and one of 2 fits.
        if (out.size() + size > max_bytes)
            throw Error("answer longer than " + std::to_string(max_bytes) + " bytes");
        out.append(data, size);
    };
}

}  // namespace

// Unlike fetch_string, this checks no status: a 404 is returned with its body.
Collected collect(const Request& req, std::size_t max_bytes) {
    Collected c;
    c.response = perform(req, {}, append_to(c.body, max_bytes));
    return c;
}

std::string fetch_string(const Request& req, std::size_t max_bytes) {
    std::string body;
    fetch(req, append_to(body, max_bytes));
    return body;
}

}  // namespace corvath::net
