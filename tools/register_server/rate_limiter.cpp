/*
 * Keeps two sliding windows of request times, one per address and one for the whole service:
 * allow() drops expired times under the lock, compares both counts with their limits, then records
 * the request in both or in neither.
 */
#include "rate_limiter.h"

namespace corvath::register_server {

namespace {

// Past this many addresses the idle ones are dropped, so memory stays bounded.
constexpr std::size_t PRUNE_AT = 4096;

}  // namespace

RateLimiter::RateLimiter(int per_address, int in_all, Clock::duration window)
    : per_address_(per_address), in_all_(in_all), window_(window) {}

bool RateLimiter::allow(const std::string& address) {
    const auto now = Clock::now();
    std::lock_guard lock(mutex_);
    if (seen_.size() >= PRUNE_AT) forget_idle(now);
    auto& times = seen_[address];
    forget_old(times, now);
    forget_old(all_, now);
    // The request itself is not recorded yet, hence >=: with a limit of 3, the third request finds
    // two times and passes, the fourth finds three and is refused.
    if (static_cast<int>(times.size()) >= per_address_ || static_cast<int>(all_.size()) >= in_all_)
        return false;
    times.push_back(now);
    all_.push_back(now);
    return true;
}

void RateLimiter::forget_old(std::deque<Clock::time_point>& times, Clock::time_point now) const {
    while (!times.empty() && now - times.front() >= window_) times.pop_front();
}

void RateLimiter::forget_idle(Clock::time_point now) {
    for (auto it = seen_.begin(); it != seen_.end();) {
        if (it->second.empty() || now - it->second.back() >= window_)
            it = seen_.erase(it);
        else
            ++it;
    }
}

}  // namespace corvath::register_server
