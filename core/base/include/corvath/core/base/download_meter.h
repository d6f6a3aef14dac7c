// A download phase's records: its "total", the "progress" of every piece,
// and now and then a "rate" with the speed and the time the whole phase
// still needs. Every download of a worker (patch files, delta rebuilds,
// the client archive) counts through its worker's one meter.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "corvath/core/base/progress.h"
#include "corvath/core/base/rate_estimate.h"

namespace corvath::core {

class DownloadMeter {
public:
    using Clock = RateEstimate::Clock;
    using Now = std::function<Clock::time_point()>;

    // A download shorter than this never shows a rate: by the time it was
    // known the download would be over.
    static constexpr std::chrono::seconds QUIET{2};
    // At most two "rate" records a second, so the window's line does not
    // flicker.
    static constexpr std::chrono::milliseconds EVERY{500};

    explicit DownloadMeter(std::shared_ptr<ProgressQueue> q, Now now = Clock::now);

    // Puts "total": a new phase of `bytes` to fetch begins, measured afresh.
    void total(std::uint64_t bytes);
    // A piece of the phase will count on from `count` (a resumed partial
    // file, the next file): what is there already was not received now.
    void resume_at(std::uint64_t count);
    // Puts "progress" with `count`, and a "rate" when one is due.
    void progress(std::uint64_t count);

private:
    std::shared_ptr<ProgressQueue> q_;
    Now now_;
    RateEstimate estimate_;
    std::uint64_t total_ = 0;
    std::uint64_t count_ = 0;     // the latest count
    std::uint64_t received_ = 0;  // bytes that came in this phase
    Clock::time_point started_{};
    std::optional<Clock::time_point> rated_;  // when the last "rate" went
};

}  // namespace corvath::core
