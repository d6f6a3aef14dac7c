// Turns the server's answer into the pair the player sees.
#pragma once

#include <optional>
#include <string>

#include "corvath/register_api/register.h"

namespace corvath::register_api::detail {

// `body` is nullopt when the answer's body could not be read whole.
// `sent_name` is the account name of the request.
Result classify(long status, const std::optional<std::string>& body, const std::string& sent_name);

}  // namespace corvath::register_api::detail
