#include "fake_server.h"

#include <httplib.h>

#include <strings.h>
#include <algorithm>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <stdexcept>

#include "test_certificate.h"

namespace corvath::testing {

struct FakeServer::StopSignal {
    std::mutex mutex;
    std::condition_variable cv;
    bool stopping = false;

    // False when the server stops before the time is up.
    bool wait(double seconds) {
        std::unique_lock lock(mutex);
        // wait_for returns the predicate's value, hence the negation. As the predicate is also
        // checked before sleeping, a stop signalled earlier ends the wait at once.
        return !cv.wait_for(lock, std::chrono::duration<double>(seconds), [&] { return stopping; });
    }
};

std::optional<std::string> RecordedRequest::header(const std::string& name) const {
    for (const auto& [k, v] : headers)
        if (strcasecmp(k.c_str(), name.c_str()) == 0) return v;
    return std::nullopt;
}

Reply Reply::ok(std::string body) {
    Reply r;
    r.body = std::move(body);
    return r;
}

Reply Reply::with_status(int status, std::string body) {
    Reply r;
    r.status = status;
    r.body = std::move(body);
    r.content_type = "text/plain";
    return r;
}

Reply Reply::json(int status, std::string body) {
    Reply r = with_status(status, std::move(body));
    r.content_type = "application/json";
    return r;
}

Reply Reply::redirect(int status, std::string location) {
    Reply r = with_status(status);
    r.headers.emplace_back("Location", std::move(location));
    return r;
}

namespace {

// cpp-httplib adds these to the request's headers itself; the client did not send them.
bool is_address_header(const std::string& name) {
    return name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" ||
           name == "LOCAL_PORT";
}

RecordedRequest record(const httplib::Request& req) {
    RecordedRequest r{req.method, req.path, req.target, {}, req.body};
    for (const auto& [k, v] : req.headers)
        if (!is_address_header(k)) r.headers.emplace_back(k, v);
    return r;
}

// "bytes=N-" or "bytes=N-M"; anything else is no range.
std::optional<std::pair<std::size_t, std::optional<std::size_t>>> parse_range(
    const std::string& v) {
    if (v.rfind("bytes=", 0) != 0) return std::nullopt;
    // Index 6 is the first character after "bytes=". A dash there means a suffix range such as
    // "bytes=-500", and a comma several ranges; both count as no range, so the full answer is
    // sent.
    auto dash = v.find('-', 6);
    if (dash == std::string::npos || dash == 6 || v.find(',') != std::string::npos)
        return std::nullopt;
    try {
        std::size_t first = std::stoull(v.substr(6, dash - 6));
        // A dash at the very end, as in "bytes=100-", leaves the end open.
        if (dash + 1 == v.size()) return std::make_pair(first, std::optional<std::size_t>());
        return std::make_pair(first, std::optional<std::size_t>(std::stoull(v.substr(dash + 1))));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

bool text_equal_ignoring_case(const std::string& a, const std::string& b) {
    // The sizes are compared first because std::equal reads as many characters of `b` as `a` has.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

std::string reply_header(const Reply& r, const std::string& name) {
    for (const auto& [k, v] : r.headers)
        if (text_equal_ignoring_case(k, name)) return v;
    return {};
}

// If-Range holds the ETag or the Last-Modified of the answer the client has
// part of; the range applies only while that is still what is offered.
bool if_range_holds(const httplib::Request& req, const Reply& r) {
    if (!req.has_header("If-Range")) return true;
    const std::string v = req.get_header_value("If-Range");
    return v == reply_header(r, "ETag") || v == reply_header(r, "Last-Modified");
}

// Turns a full 200 answer into the 206 or 416 answer for the request's range.
void apply_range(const httplib::Request& req, Reply& r) {
    auto range = parse_range(req.get_header_value("Range"));
    if (!range || !if_range_holds(req, r)) return;
    const std::size_t size = r.body.size();
    auto [first, last] = *range;
    // An empty body ends here too, whatever the range.
    if (first >= size) {
        r.status = 416;
        r.body.clear();
        r.headers.emplace_back("Content-Range", "bytes */" + std::to_string(size));
        return;
    }
    // The range's last byte is inclusive, `end` is not. With 1000 bytes, "bytes=900-1999" gives
    // end = 1000, the header "bytes 900-999/1000" and a body of 100 bytes.
    std::size_t end = last ? std::min(*last + 1, size) : size;
    r.status = 206;
    r.headers.emplace_back("Content-Range", "bytes " + std::to_string(first) + "-" +
                                                std::to_string(end - 1) + "/" +
                                                std::to_string(size));
    r.body = r.body.substr(first, end - first);
    // cut_after counts from the start of the full body and is moved to the part sent: a cut at 500
    // with a range from 200 becomes 300, and a cut at or before the range's start becomes 0.
    if (r.cut_after) r.cut_after = *r.cut_after > first ? *r.cut_after - first : 0;
}

}  // namespace

FakeServer::FakeServer() : FakeServer(Options{}) {}

FakeServer::FakeServer(Options options) : tls_(options.tls), stop_(std::make_shared<StopSignal>()) {
    if (tls_) {
        auto files = make_self_signed(dir_.path(), options.cert_names, options.cert_expired);
        server_ = std::make_unique<httplib::SSLServer>(files.cert_pem.string().c_str(),
                                                       files.key_pem.string().c_str());
    } else {
        server_ = std::make_unique<httplib::Server>();
    }
    if (!server_->is_valid()) throw std::runtime_error("fake server: cannot set up");
    auto handler = [this](const httplib::Request& req, httplib::Response& res) { serve(req, res); };
    server_->Get(".*", handler);
    server_->Post(".*", handler);
    // Bound before the thread starts, so url() has its port as soon as the constructor returns.
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("fake server: cannot bind");
    thread_ = std::jthread([this] { server_->listen_after_bind(); });
    // Waits for up to 5000 steps of at least 1 ms, so that a first request or an early stop()
    // meets a running server.
    for (int i = 0; i < 5000 && !server_->is_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

FakeServer::~FakeServer() {
    {
        // Setting the flag under the mutex keeps a waiter from missing it between its check and
        // its sleep. This comes before stop() and join(), which would otherwise have to sit out
        // the delays of answers in progress.
        std::lock_guard lock(stop_->mutex);
        stop_->stopping = true;
    }
    stop_->cv.notify_all();
    server_->stop();
    if (thread_.joinable()) thread_.join();
}

std::string FakeServer::url() const {
    return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_);
}

// A self-signed certificate is its own authority, so a client given this file can verify the
// server. Without TLS no certificate is made.
std::string FakeServer::ca_file() const { return (dir_.path() / "cert.pem").string(); }

void FakeServer::set(const std::string& path, Reply reply) {
    std::lock_guard lock(mutex_);
    routes_[path].standing = std::move(reply);
}

void FakeServer::queue(const std::string& path, Reply reply) {
    std::lock_guard lock(mutex_);
    routes_[path].queued.push_back(std::move(reply));
}

std::vector<RecordedRequest> FakeServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

std::vector<RecordedRequest> FakeServer::requests_to(const std::string& path) const {
    std::lock_guard lock(mutex_);
    std::vector<RecordedRequest> out;
    std::copy_if(requests_.begin(), requests_.end(), std::back_inserter(out),
                 [&](const RecordedRequest& r) { return r.path == path; });
    return out;
}

void FakeServer::clear_requests() {
    std::lock_guard lock(mutex_);
    requests_.clear();
}

// Queued replies are used once each, in order, before the standing one, which serves any number of
// requests. With a 503 queued and a 200 set, the first request gets 503 and later ones 200.
Reply FakeServer::take_reply(const std::string& path) {
    std::lock_guard lock(mutex_);
    auto it = routes_.find(path);
    if (it == routes_.end()) return Reply::with_status(404, "not found");
    Route& route = it->second;
    if (!route.queued.empty()) {
        Reply r = std::move(route.queued.front());
        route.queued.pop_front();
        return r;
    }
    return route.standing ? *route.standing : Reply::with_status(404, "not found");
}

bool FakeServer::wait_or_stop(double seconds) { return stop_->wait(seconds); }

void FakeServer::serve(const httplib::Request& req, httplib::Response& res) {
    {
        // Recorded before any delay, so a test can see a request that is still waiting for its
        // answer. The lock ends with this block because take_reply takes it again.
        std::lock_guard lock(mutex_);
        requests_.push_back(record(req));
    }
    Reply r = take_reply(req.path);
    // cpp-httplib would cut the body to the request's range on its own, even
    // for answers meant to ignore the range; ranges are answered here instead.
    const_cast<httplib::Request&>(req).ranges.clear();
    if (r.delay_seconds > 0 && !wait_or_stop(r.delay_seconds)) return;
    if (r.status == 200 && r.honour_range) apply_range(req, r);

    res.status = r.status;
    for (const auto& [k, v] : r.headers) res.set_header(k, v);
    if (!r.cut_after && r.stall_seconds <= 0 && !r.no_length) {
        res.set_content(r.body, r.content_type);
        return;
    }
    // The providers run after serve() has returned, so they share ownership of the body.
    auto body = std::make_shared<std::string>(std::move(r.body));
    // With no_length, cut_after and the stall have no effect: the body goes out in one piece and
    // done() marks its end.
    if (r.no_length) {
        res.set_content_provider(r.content_type, [body](std::size_t offset,
                                                        httplib::DataSink& sink) {
            if (offset < body->size() && !sink.write(body->data() + offset, body->size() - offset))
                return false;
            sink.done();
            return true;
        });
        return;
    }
    const std::size_t limit = std::min(body->size(), r.cut_after.value_or(body->size()));
    // A value past `limit` is never reached and so means no stall. For 1000 bytes cut after 600
    // with a stall after 200, bytes 0 to 199 go out, then the pause, then 200 to 599, and the
    // connection drops.
    const std::size_t stall_at = r.stall_seconds > 0 ? std::min(r.stall_after, limit) : limit + 1;
    // Shared, so that the flag outlasts a single call of the provider and the pause happens once.
    auto stalled = std::make_shared<bool>(false);
    res.set_content_provider(
        body->size(), r.content_type,
        [=, stop = stop_](std::size_t offset, std::size_t, httplib::DataSink& sink) {
            if (offset == stall_at && !*stalled) {
                *stalled = true;
                // A server that stops during the pause ends the answer here instead of sending the
                // rest.
                if (!stop->wait(r.stall_seconds)) return false;
            }
            if (offset >= limit) return false;  // drop the connection mid-body
            // A piece sent before the stall ends exactly at stall_at, or the equality test above
            // would be skipped over. With stall_at = 100000 the pieces are 65536 and 34464 bytes,
            // and the next call pauses.
            std::size_t end = std::min(offset < stall_at ? stall_at : limit, limit);
            std::size_t n = std::min<std::size_t>(end - offset, 64 * 1024);
            return sink.write(body->data() + offset, n);
        });
}

}  // namespace corvath::testing
