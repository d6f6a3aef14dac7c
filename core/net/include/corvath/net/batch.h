// Many requests at once on the calling thread, with libcurl's multi
// interface: each is set up exactly as perform sets up one (headers, time-outs,
// redirects, trust, proxy), except that connections stay open and are reused
// from one request to the next, so that thousands of small requests to one
// server do not each pay for a connection of their own.
#pragma once

#include <cstddef>
#include <exception>
#include <functional>
#include <memory>

#include "corvath/net/http.h"

namespace corvath::net {

class Batch {
public:
    // Called once per request when it has ended, on the thread that runs the
    // batch: the final answer's status and headers (status 0 when none
    // arrived) and the failure perform would have thrown, or null. A
    // handler's own exception is that failure. It may add further requests.
    using DoneHandler = std::function<void(const Response& response, std::exception_ptr failure)>;

    struct Item {
        Request request;
        HeadHandler on_head;  // optional, as for perform
        BodyHandler on_body;  // optional
        DoneHandler on_done;
    };

    // At most `parallel` requests (at least one) are under way at a time.
    // Requests share connections: give them all the same proxy and trust
    // settings.
    explicit Batch(std::size_t parallel);
    ~Batch();
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;

    void add(Item item);
    // Runs every request added, and every one added meanwhile, to its end.
    // Throws NetError only when libcurl itself fails.
    void run();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace corvath::net
