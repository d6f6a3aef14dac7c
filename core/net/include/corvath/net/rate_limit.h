// A bandwidth cap that every transfer of the process shares: one object,
// handed to each request that is to count against it. libcurl's own limit is
// per handle, so transfers side by side would each get the whole cap.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>

namespace corvath::net {

class RateLimit {
public:
    using Clock = std::chrono::steady_clock;
    using Now = std::function<Clock::time_point()>;
    using Sleep = std::function<void(Clock::duration)>;

    // At most `bytes_per_second` (at least 1) over time. Tests bring their
    // own clock and a sleep that moves it.
    explicit RateLimit(std::uint64_t bytes_per_second, Now now = Clock::now, Sleep sleep = {});

    std::uint64_t bytes_per_second() const { return bytes_per_second_; }
    // Waits, on the calling thread, until `n` more bytes fit under the cap.
    // Callers on several threads are served in the order they asked.
    void take(std::size_t n);
    // The largest piece a transfer should read at once: a quarter of a
    // second's worth, so that no second goes far past the cap.
    std::size_t piece() const;

private:
    const std::uint64_t bytes_per_second_;
    Now now_;
    Sleep sleep_;
    std::mutex mutex_;
    // When every byte taken so far will have been paid for at the cap.
    Clock::time_point paid_until_{};
};

}  // namespace corvath::net
