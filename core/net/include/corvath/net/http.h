// The one place where the program speaks HTTP. Every request of the update
// engine, the installer and the registration client goes through here, so
// libcurl is set up in exactly one way: HTTP/1.1, "Accept-Encoding: identity",
// "Connection: close", the caller's headers, a connect time-out and a time-out
// for each single wait for data, and bodies handed over in bounded pieces.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace corvath::net {

class RateLimit;

// Header names and values as sent; the map keeps one value per name.
using Headers = std::map<std::string, std::string>;

// What a request gets unless its caller says otherwise.
inline constexpr double DEFAULT_TIMEOUT = 60;          // seconds
inline constexpr std::size_t DEFAULT_CHUNK = 1 << 20;  // bytes per body piece

// Any failure of a request: the base of the two kinds below.
class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The server answered with a status outside 200-299 (after redirects).
class HttpError : public Error {
public:
    HttpError(long status, const std::string& reason);
    long status() const { return status_; }

private:
    long status_;
};

// No usable answer: name resolution, connecting, TLS, a broken or stalled
// connection, a body shorter than announced.
class NetError : public Error {
public:
    NetError(const std::string& message, bool timed_out);
    // True when the connect time-out or the per-wait time-out ran out.
    bool timed_out() const { return timed_out_; }

private:
    bool timed_out_;
};

// The whole exchange took longer than Request::total_timeout allows.
class OverrunError : public NetError {
public:
    explicit OverrunError(const std::string& message) : NetError(message, true) {}
};

struct Request {
    std::string method = "GET";  // "GET" or "POST"
    std::string url;
    // Sent as given. A "Host" entry replaces the host that the URL names.
    Headers headers;
    // POST only: sent with Content-Length, never chunked.
    std::string body;
    // libcurl CONNECT_TO entries, "HOST:PORT:CONNECT-TO-HOST:CONNECT-TO-PORT":
    // a request for HOST:PORT goes to the other address instead.
    std::vector<std::string> connect_to;
    // The proxy to go through ("http://host:port"); empty: none at all.
    // Unset: libcurl's own choice from the environment's proxy variables.
    std::optional<std::string> proxy;
    // A PEM file of further trusted certificates, added to the system's roots
    // (tests use it for their own certificate authority).
    std::string ca_file;
    // Seconds allowed for connecting (TLS handshake included) and for each
    // single wait for data once connected; neither bounds the whole transfer.
    double connect_timeout = DEFAULT_TIMEOUT;
    double wait_timeout = DEFAULT_TIMEOUT;
    // Seconds allowed for the whole exchange, from the start of connecting
    // to the last body byte; 0 leaves it unbounded. Running past it throws
    // OverrunError.
    double total_timeout = 0;
    // Redirects are followed for GET only; a POST answer is taken as it is.
    bool follow_redirects = true;
    // Largest piece handed to the body callback. The body arrives in pieces of
    // exactly this size except the last one.
    std::size_t chunk = DEFAULT_CHUNK;
    // Optional: sees every body byte of the final answer as soon as it
    // arrives, in libcurl's own smaller pieces and before the body callback
    // gets them, for work best done while the bytes are still in the cache
    // (hashing). May throw like the body callback.
    std::function<void(const char* data, std::size_t size)> tap;
    // Optional: the cap this request's body counts against, shared with
    // every other request given the same one (rate_limit.h). The transfer
    // reads in pieces no larger than the cap allows and waits before each.
    std::shared_ptr<RateLimit> rate_limit;
};

// Status line and headers of the final answer.
struct Response {
    long status = 0;
    std::string reason;  // reason phrase of the status line, may be empty
    std::string url;     // the URL finally answered, after redirects
    // Header names in lower case; a repeated header keeps its last value.
    std::map<std::string, std::string> headers;

    std::optional<std::string> header(std::string_view name) const;
    // Content-Length as a number, nullopt when absent or not a number.
    std::optional<std::uint64_t> content_length() const;
};

// Called once with the final answer's status and headers, before any body
// piece. May throw to abandon the transfer; the exception reaches the caller.
using HeadHandler = std::function<void(const Response&)>;
// Called with each body piece (at most Request::chunk bytes). May throw to
// abandon the transfer; the exception reaches the caller.
using BodyHandler = std::function<void(const char* data, std::size_t size)>;

// The proxy that the environment names for `url`, as libcurl reads it:
// "http_proxy" (lower case only) for http://, "https_proxy" or "HTTPS_PROXY"
// for https://, else "all_proxy" or "ALL_PROXY"; none when "no_proxy" or
// "NO_PROXY" is "*" or lists the URL's host or one of its domains. Empty
// when there is none.
std::string environment_proxy(const std::string& url);

// Sends the request and streams the answer, whatever its status. Throws
// NetError when no complete answer arrives; bytes that did arrive before a
// break have been handed to on_body.
Response perform(const Request& req, const HeadHandler& on_head, const BodyHandler& on_body);

// Like perform, but a status outside 200-299 throws HttpError before any body
// piece is handed over; on_head sees successful answers only.
Response fetch(const Request& req, const BodyHandler& on_body, const HeadHandler& on_head = {});

struct Collected {
    Response response;
    std::string body;
};

// The whole answer in memory, whatever its status. A body longer than
// max_bytes throws Error.
Collected collect(const Request& req, std::size_t max_bytes = 64u << 20);

// The whole body of a successful answer; HttpError otherwise.
std::string fetch_string(const Request& req, std::size_t max_bytes = 64u << 20);

}  // namespace corvath::net
