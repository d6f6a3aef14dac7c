// The registration interface of the demo web site: POST
// /api/account/register with {"username", "password"}, answered with
// {"ok": true, "username"} or {"ok": false, "error"} and a fitting status.
#pragma once

#include <string>

#include "account_store.h"
#include "rate_limiter.h"

namespace httplib {
class Server;
}

namespace corvath::register_server {

inline constexpr const char* REGISTER_PATH = "/api/account/register";

struct Answer {
    int status = 200;
    std::string body;  // JSON
};

class RegisterService {
public:
    RegisterService(AccountStore& store, RateLimiter& limiter);

    // One request: its body and the peer's address.
    Answer handle(const std::string& body, const std::string& address);
    // Serves handle() at REGISTER_PATH.
    void mount(httplib::Server& server);

private:
    Answer create(const std::string& username, std::string& password);

    AccountStore& store_;
    RateLimiter& limiter_;
};

}  // namespace corvath::register_server
