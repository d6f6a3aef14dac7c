#include "rate_limiter.h"

namespace corvath::register_server {

namespace {

// Past this many addresses the idle ones are dropped, so memory stays bounded.
constexpr std::size_t PRUNE_AT = 4096;

}  // namespace

RateLimiter::RateLimiter(int max_requests, Clock::duration window)
    : max_requests_(max_requests), window_(window) {}

bool RateLimiter::allow(const std::string& address) {
    const auto now = Clock::now();
    std::lock_guard lock(mutex_);
    if (seen_.size() >= PRUNE_AT) forget_idle(now);
    auto& times = seen_[address];
    while (!times.empty() && now - times.front() >= window_) times.pop_front();
    if (static_cast<int>(times.size()) >= max_requests_) return false;
    times.push_back(now);
    return true;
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
