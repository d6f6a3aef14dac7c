// At most so many requests per address within a sliding window.
#pragma once

#include <chrono>
#include <deque>
#include <map>
#include <mutex>
#include <string>

namespace corvath::register_server {

class RateLimiter {
public:
    using Clock = std::chrono::steady_clock;

    RateLimiter(int max_requests, Clock::duration window);

    // Counts one request from `address`; false when it is one too many.
    bool allow(const std::string& address);

private:
    void forget_idle(Clock::time_point now);

    const int max_requests_;
    const Clock::duration window_;
    std::mutex mutex_;
    std::map<std::string, std::deque<Clock::time_point>> seen_;
};

}  // namespace corvath::register_server
