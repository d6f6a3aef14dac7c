// The registration call against a given endpoint. register_account uses the
// endpoint fixed at build time; tests point it at their own server.
#pragma once

#include <string>

#include "corvath/register_api/register.h"
#include "secret_string.h"

namespace corvath::net {
struct Request;
}  // namespace corvath::net

namespace corvath::register_api::detail {

struct Endpoint {
    std::string url;  // must be https://
    // PEM file of one more trusted authority beside the system's roots, or
    // empty. Only tests and the demo build set it.
    std::string ca_file;
};

// The POST of `body` to the endpoint with the interface's two headers,
// `timeout` seconds for connecting and for each wait for data, no redirect.
net::Request make_request(const Endpoint& endpoint, const SecretString& body, double timeout);

// `total` bounds the whole exchange in seconds.
Result register_at(const Endpoint& endpoint, const std::string& username,
                   const std::string& password, double timeout, double total = EXCHANGE_TIMEOUT);

}  // namespace corvath::register_api::detail
