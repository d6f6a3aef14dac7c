// The JSON body of a registration request.
#pragma once

#include <string_view>

#include "secret_string.h"

namespace corvath::register_api::detail {

// {"username": "...", "password": "..."}: members in this order, ": " and ", "
// between them, every character outside printable ASCII escaped (short
// escapes where JSON has one, else \u with lower-case hex, surrogate pairs
// above U+FFFF), the solidus left alone. Pure ASCII. Throws on ill-formed
// UTF-8.
SecretString request_body(std::string_view username, std::string_view password);

}  // namespace corvath::register_api::detail
