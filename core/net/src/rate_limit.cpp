// The cap as a token bucket kept by one time: when the bytes taken so far
// are paid for at the cap. A piece moves that time on by its own length's
// worth; whoever would run more than a short burst ahead of the clock sleeps
// the difference.
#include "corvath/net/rate_limit.h"

#include <algorithm>
#include <thread>

namespace corvath::net {

namespace {

// How far ahead of the cap a run of pieces may go after a pause before the
// pieces are held back: a tenth of a second's worth.
constexpr std::chrono::milliseconds BURST{100};
constexpr std::size_t MIN_PIECE = 1024;
constexpr std::size_t MAX_PIECE = 512 * 1024;

}  // namespace

RateLimit::RateLimit(std::uint64_t bytes_per_second, Now now, Sleep sleep)
    : bytes_per_second_(std::max<std::uint64_t>(bytes_per_second, 1)),
      now_(std::move(now)),
      sleep_(sleep ? std::move(sleep)
                   : Sleep([](Clock::duration d) { std::this_thread::sleep_for(d); })) {}

void RateLimit::take(std::size_t n) {
    Clock::duration wait{};
    {
        std::lock_guard lock(mutex_);
        const Clock::time_point now = now_();
        const std::chrono::duration<double> cost(static_cast<double>(n) /
                                                 static_cast<double>(bytes_per_second_));
        // Time unused while nobody took anything is not saved up beyond the
        // burst: the bucket starts from now.
        paid_until_ =
            std::max(paid_until_, now) + std::chrono::duration_cast<Clock::duration>(cost);
        wait = paid_until_ - now - BURST;
    }
    if (wait > Clock::duration::zero()) sleep_(wait);
}

std::size_t RateLimit::piece() const {
    return static_cast<std::size_t>(
        std::clamp<std::uint64_t>(bytes_per_second_ / 4, MIN_PIECE, MAX_PIECE));
}

}  // namespace corvath::net
