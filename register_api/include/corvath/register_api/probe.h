// The connectivity probe of the registration interface: one request in the
// registration format for an account that the server's name rule refuses,
// so that no account can come of it.
#pragma once

#include <cstddef>
#include <string>

namespace corvath::register_api {

// The account name and password the probe sends: "@@bad" breaks the name
// rule, and the password is one character long. Neither is a player's.
inline constexpr const char* PROBE_USERNAME = "@@bad";
inline constexpr const char* PROBE_PASSWORD = "x";

// The probe reads no more of an answer's body than this.
inline constexpr std::size_t PROBE_BODY_LIMIT = 64 * 1024;

struct ProbeAnswer {
    long status = 0;
    std::string body;  // as sent, not decoded; its first PROBE_BODY_LIMIT bytes
    bool cut = false;  // the body went on past PROBE_BODY_LIMIT bytes
};

// POSTs the probe body to `url` (https:// or http://) with the interface's
// headers and `timeout` seconds for connecting and for each wait for data.
// HTTPS verifies the server against the system's roots plus `ca_file` when
// that is not empty. Any status is an answer, a long one too (read up to the
// limit); throws std::exception when no complete answer arrives.
ProbeAnswer probe(const std::string& url, const std::string& ca_file, double timeout);

}  // namespace corvath::register_api
