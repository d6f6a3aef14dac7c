// An HTTP (or HTTPS) server inside the test process, on a free loopback port.
// It records every request it receives and answers from a script: canned
// status and body, byte ranges, a connection cut after so many bytes, a stall
// before the answer or in the middle of the body.
#pragma once

#include <cstddef>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "temp_dir.h"

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace corvath::testing {

// The wait for data a test gives requests that are not about time-outs: long
// enough for any answer on a machine busy with other builds. Only a test of a
// stall sets a short one.
inline constexpr double ORDINARY_WAIT = 30;

struct RecordedRequest {
    std::string method;
    std::string path;    // decoded path, without the query
    std::string target;  // the request target as sent
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;

    // First header of that name, compared without regard to case.
    std::optional<std::string> header(const std::string& name) const;
};

// One answer. A plain 200 answers "Range: bytes=N-" itself with 206 (or 416
// past the end) unless honour_range is false.
struct Reply {
    int status = 200;
    std::string body;
    std::string content_type = "application/octet-stream";
    std::vector<std::pair<std::string, std::string>> headers;
    bool honour_range = true;
    // Send no Content-Length and end the body by closing the connection.
    bool no_length = false;
    // Announce the whole length, send this many body bytes, then close.
    std::optional<std::size_t> cut_after;
    // Wait this long before sending anything at all.
    double delay_seconds = 0;
    // Wait stall_seconds after stall_after body bytes, then go on.
    double stall_seconds = 0;
    std::size_t stall_after = 0;

    static Reply ok(std::string body);
    static Reply with_status(int status, std::string body = {});
    static Reply json(int status, std::string body);
    static Reply redirect(int status, std::string location);
};

class FakeServer {
public:
    struct Options {
        bool tls = false;
        // Names the certificate is made for: "IP:..." and "DNS:..." entries.
        std::string cert_names = "IP:127.0.0.1,DNS:localhost";
        bool cert_expired = false;
    };

    FakeServer();
    explicit FakeServer(Options options);
    ~FakeServer();
    FakeServer(const FakeServer&) = delete;
    FakeServer& operator=(const FakeServer&) = delete;

    int port() const { return port_; }
    // "http://127.0.0.1:PORT" or "https://127.0.0.1:PORT", no trailing "/".
    std::string url() const;
    // PEM file of the self-signed certificate (TLS only): trust it to connect.
    std::string ca_file() const;

    // The standing answer for `path`, used whenever nothing is queued.
    void set(const std::string& path, Reply reply);
    // One-off answers for `path`, taken in order before the standing one.
    void queue(const std::string& path, Reply reply);
    // Unknown paths get 404.

    std::vector<RecordedRequest> requests() const;
    std::vector<RecordedRequest> requests_to(const std::string& path) const;
    void clear_requests();

private:
    void serve(const httplib::Request& req, httplib::Response& res);
    Reply take_reply(const std::string& path);
    bool wait_or_stop(double seconds);
    void make_certificate(const Options& options);

    struct Route {
        std::deque<Reply> queued;
        std::optional<Reply> standing;
    };

    TempDir dir_;
    bool tls_ = false;
    std::unique_ptr<httplib::Server> server_;
    std::jthread thread_;
    int port_ = 0;

    mutable std::mutex mutex_;
    std::map<std::string, Route> routes_;
    std::vector<RecordedRequest> requests_;

    struct StopSignal;
    std::shared_ptr<StopSignal> stop_;
};

}  // namespace corvath::testing
