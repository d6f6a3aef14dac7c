// How fast a download goes and how long it will still take, from the byte
// counts seen over the last few seconds. Pure arithmetic on the times it is
// given: tests bring their own clock and never wait.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>

namespace corvath::core {

class RateEstimate {
public:
    using Clock = std::chrono::steady_clock;

    // The span the rate is averaged over: long enough that the pieces
    // arriving in bursts even out, short enough to follow a change of line.
    static constexpr std::chrono::seconds WINDOW{5};
    // Below this span there is too little to tell a rate from.
    static constexpr std::chrono::seconds MIN_SPAN{1};

    // Forgets everything: nothing is known until bytes arrive again.
    void restart();
    // `received` bytes in all, as of `now` (a count that only grows).
    void add(Clock::time_point now, std::uint64_t received);
    // Bytes per second over the last WINDOW as of `now`, counting a stall
    // since the last count as time with nothing received; none while less
    // than MIN_SPAN has been seen or nothing arrived in the window.
    std::optional<double> rate(Clock::time_point now) const;
    // Whole seconds (rounded up) until `left` more bytes are in at that
    // rate; none when there is no rate or the wait is absurdly long.
    std::optional<std::uint64_t> seconds_left(Clock::time_point now, std::uint64_t left) const;

private:
    struct Sample {
        Clock::time_point at;
        std::uint64_t received;
    };
    // Oldest first; the first one at least WINDOW old once there is one.
    std::deque<Sample> samples_;
};

}  // namespace corvath::core
