// A GET to the patch server with the update worker's request rules: its
// User-Agent, its connect time-out and its time-out for each wait for data.
#pragma once

#include <cstddef>
#include <exception>
#include <optional>
#include <string>

#include "corvath/core/base/constants.h"
#include "corvath/net/http.h"

namespace corvath::tools {

// libcurl's own receive size: plenty for hashing, small for many transfers
// at once, and no buffer of another size to allocate for every request.
inline constexpr std::size_t AUDIT_CHUNK = 16 * 1024;

inline net::Request patch_get(const std::string& url) {
    net::Request req;
    req.url = url;
    req.headers = core::UA;
    req.connect_timeout = core::NET_TIMEOUT;
    req.wait_timeout = core::NET_TIMEOUT;
    req.chunk = AUDIT_CHUNK;
    return req;
}

// A failed request as a report line shows it: "HTTP 404", or libcurl's text.
inline std::string failure_text(const net::Error& e) {
    if (const auto* http = dynamic_cast<const net::HttpError*>(&e))
        return "HTTP " + std::to_string(http->status());
    return e.what();
}

// Thrown by a handler to end a body that has told all it needs to.
struct StopBody {};

// Why a request that ended in `failure` counts as missing: nothing when it
// did not fail or was stopped on purpose, else as failure_text says it.
inline std::optional<std::string> failure_reason(std::exception_ptr failure) {
    if (!failure) return std::nullopt;
    try {
        std::rethrow_exception(failure);
    } catch (const StopBody&) {
        return std::nullopt;
    } catch (const net::Error& e) {
        return failure_text(e);
    } catch (const std::exception& e) {
        return std::string(e.what());
    }
}

}  // namespace corvath::tools
