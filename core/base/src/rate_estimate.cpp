#include "corvath/core/base/rate_estimate.h"

#include <cmath>

namespace corvath::core {

namespace {

// A hundred hours and more is no estimate anyone can use.
constexpr double LONGEST = 100.0 * 3600;

}  // namespace

void RateEstimate::restart() { samples_.clear(); }

void RateEstimate::add(Clock::time_point now, std::uint64_t received) {
    if (!samples_.empty() && received < samples_.back().received) samples_.clear();
    samples_.push_back({now, received});
    // The oldest sample kept is the last one at least WINDOW old, so the
    // average spans the whole window once the download has run that long.
    while (samples_.size() > 2 && samples_[1].at <= now - WINDOW) samples_.pop_front();
}

std::optional<double> RateEstimate::rate(Clock::time_point now) const {
    if (samples_.empty()) return std::nullopt;
    // From the last sample at least WINDOW before `now`, or the oldest.
    const Sample* from = &samples_.front();
    for (const Sample& s : samples_)
        if (s.at <= now - WINDOW) from = &s;
    const std::chrono::duration<double> span = now - from->at;
    const std::uint64_t got = samples_.back().received - from->received;
    if (span < MIN_SPAN || got == 0) return std::nullopt;
    const double r = static_cast<double>(got) / span.count();
    return std::isfinite(r) && r > 0 ? std::optional<double>(r) : std::nullopt;
}

std::optional<std::uint64_t> RateEstimate::seconds_left(Clock::time_point now,
                                                        std::uint64_t left) const {
    const std::optional<double> r = rate(now);
    if (!r) return std::nullopt;
    const double s = std::ceil(static_cast<double>(left) / *r);
    if (!std::isfinite(s) || s < 0 || s >= LONGEST) return std::nullopt;
    return static_cast<std::uint64_t>(s);
}

}  // namespace corvath::core
