// Strict base64 (RFC 4648, with padding) for keys and signatures.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace corvath::core::sign::detail {

std::string base64_encode(std::string_view bytes);
// Nothing for text that is not canonical padded base64.
std::optional<std::string> base64_decode(std::string_view text);

}  // namespace corvath::core::sign::detail
