// Creates a game account through the web site's registration interface:
// a local check of name and password, and the one HTTPS request.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "corvath/settings.h"

namespace corvath::register_api {

// The registration interface; registration only ever uses the HTTPS one.
inline constexpr const char* API_HTTPS = settings::API_HTTPS;
// The same path over plain HTTP, for the connectivity self-test only.
inline constexpr const char* API_HTTP = settings::API_HTTP;
// Seconds for connecting and for each wait for data.
inline constexpr double DEFAULT_TIMEOUT = 15;
// Seconds for the whole exchange: a server that keeps sending a byte now and
// then cannot hold a registration open for longer.
inline constexpr double EXCHANGE_TIMEOUT = 60;

// (ok, msg): on success msg is the account name, otherwise the reason to
// show to the player.
using Result = std::pair<bool, std::string>;

// Nothing when both are acceptable, otherwise the message for the first rule
// broken: the name is 3 to 16 ASCII letters, digits or underscores (checked
// first), the password 6 to 32 code points of UTF-8. Trims nothing.
std::optional<std::string> validate(std::string_view username, std::string_view password);

// Sends one POST to API_HTTPS and turns every outcome into a pair; never
// throws. The exchange ends after EXCHANGE_TIMEOUT seconds at most. Keeps no copy of the password
// once it returns.
Result register_account(const std::string& username, const std::string& password,
                        double timeout = DEFAULT_TIMEOUT);

}  // namespace corvath::register_api
