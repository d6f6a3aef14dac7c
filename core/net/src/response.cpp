/*
 * Builds the text of HTTP errors and looks up an answer's headers, with the body length parsed on
 * top of that lookup.
 */
#include <charconv>

#include "corvath/net/http.h"
#include "corvath/text/text.h"

namespace corvath::net {

namespace {

std::string http_error_text(long status, const std::string& reason) {
    std::string text = "HTTP Error " + std::to_string(status);
    if (!reason.empty()) text += ": " + reason;
    return text;
}

}  // namespace

HttpError::HttpError(long status, const std::string& reason)
    : Error(http_error_text(status, reason)), status_(status) {}

NetError::NetError(const std::string& message, bool timed_out)
    : Error(message), timed_out_(timed_out) {}

std::optional<std::string> Response::header(std::string_view name) const {
    // Transfer stores header names in lower case, so lowering the asked name makes the lookup
    // ignore case.
    auto it = headers.find(text::lower_ascii(name));
    if (it == headers.end()) return std::nullopt;
    return it->second;
}

std::optional<std::uint64_t> Response::content_length() const {
    auto text = header("content-length");
    if (!text || text->empty()) return std::nullopt;
    std::uint64_t value = 0;
    const char* end = text->data() + text->size();
    auto [ptr, ec] = std::from_chars(text->data(), end, value);
    // The whole value must be digits that fit 64 bits: "12x" stops before the end and "-1" does
    // not parse, so both give nothing.
    if (ec != std::errc() || ptr != end) return std::nullopt;
    return value;
}

}  // namespace corvath::net
