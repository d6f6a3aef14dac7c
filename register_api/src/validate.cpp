// The local check of name and password, before anything goes on the wire.
#include <algorithm>
#include <optional>

#include "corvath/register_api/register.h"
#include "corvath/text/text.h"
#include "messages.h"

namespace corvath::register_api {

namespace {

// ^[A-Za-z0-9_]{3,16}$ without std::regex, which is slow to build and trips
// GCC's uninitialised-use warning under the sanitizers.
bool name_ok(std::string_view name) {
    auto allowed = [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
               c == '_';
    };
    return name.size() >= 3 && name.size() <= 16 && std::all_of(name.begin(), name.end(), allowed);
}

}  // namespace

std::optional<std::string> validate(std::string_view username, std::string_view password) {
    if (!name_ok(username)) return std::string(detail::BAD_NAME);
    const auto length = text::code_points(password);
    if (!length || *length < 6 || *length > 32) return std::string(detail::BAD_PASSWORD);
    return std::nullopt;
}

}  // namespace corvath::register_api
