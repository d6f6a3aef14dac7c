// The local check of name and password, before anything goes on the wire.
#include <cstddef>
#include <algorithm>
#include <optional>

#include "corvath/register_api/register.h"
#include "messages.h"

namespace corvath::register_api {

namespace {

// NAME_RE spelled out: std::regex is slow to build and trips GCC's
// uninitialised-use warning under the sanitizers.
bool name_ok(std::string_view name) {
    auto allowed = [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
               c == '_';
    };
    return name.size() >= 3 && name.size() <= 16 && std::all_of(name.begin(), name.end(), allowed);
}

// Unicode code points in well-formed UTF-8; nullopt for anything else, which
// no code-point count can describe.
std::optional<std::size_t> code_points(std::string_view text) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size(); ++count) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t len = 0;
        char32_t cp = 0;
        if (lead < 0x80) {
            len = 1, cp = lead;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            len = 2, cp = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            len = 3, cp = lead & 0x0F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            len = 4, cp = lead & 0x07;
        } else {
            return std::nullopt;
        }
        if (text.size() - i < len) return std::nullopt;
        for (std::size_t k = 1; k < len; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) return std::nullopt;
            cp = (cp << 6) | (next & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
        const bool overlong = (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000);
        if (overlong || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) return std::nullopt;
        i += len;
    }
    return count;
}

}  // namespace

std::optional<std::string> validate(std::string_view username, std::string_view password) {
    if (!name_ok(username)) return std::string(detail::BAD_NAME);
    const auto length = code_points(password);
    if (!length || *length < 6 || *length > 32) return std::string(detail::BAD_PASSWORD);
    return std::nullopt;
}

}  // namespace corvath::register_api
