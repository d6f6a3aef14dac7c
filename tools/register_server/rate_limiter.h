// At most so many requests per address, and so many in all, within a sliding
// window. The overall limit holds however many addresses a sender has
// (127.0.0.2, .3, … on loopback; a whole network block elsewhere).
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

    RateLimiter(int per_address, int in_all, Clock::duration window);

    // Counts one request from `address`; false when it is one too many for
    // that address or for the service. A refused request counts against
    // neither, so one busy sender does not use up the others' allowance.
    bool allow(const std::string& address);

private:
    void forget_idle(Clock::time_point now);
    void forget_old(std::deque<Clock::time_point>& times, Clock::time_point now) const;

    const int per_address_;
    const int in_all_;
    const Clock::duration window_;
    std::mutex mutex_;
    std::map<std::string, std::deque<Clock::time_point>> seen_;
    std::deque<Clock::time_point> all_;
};

}  // namespace corvath::register_server
