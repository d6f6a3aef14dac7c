#include "corvath/core/base/download_meter.h"

#include <cmath>

namespace corvath::core {

DownloadMeter::DownloadMeter(std::shared_ptr<ProgressQueue> q, Now now)
    : q_(std::move(q)), now_(std::move(now)) {}

void DownloadMeter::total(std::uint64_t bytes) {
    q_->put(ProgressMessage::total(bytes));
    // The count goes on from where a piece opened before the total left it.
    total_ = bytes;
    received_ = 0;
    started_ = now_();
    estimate_.restart();
    estimate_.add(started_, received_);
    rated_.reset();
}

void DownloadMeter::resume_at(std::uint64_t count) {
    count_ = count;
    estimate_.add(now_(), received_);
}

void DownloadMeter::progress(std::uint64_t count) {
    q_->put(ProgressMessage::progress(count));
    // A count that falls back (a file started over) received nothing new.
    if (count > count_) received_ += count - count_;
    count_ = count;
    const Clock::time_point now = now_();
    estimate_.add(now, received_);
    if (now - started_ < QUIET || (rated_ && now - *rated_ < EVERY)) return;
    const std::optional<double> rate = estimate_.rate(now);
    if (!rate) return;
    const auto per_second = static_cast<std::uint64_t>(std::llround(*rate));
    if (per_second == 0) return;
    const std::uint64_t left = total_ > count ? total_ - count : 0;
    rated_ = now;
    q_->put(ProgressMessage::rate(per_second, estimate_.seconds_left(now, left)));
}

}  // namespace corvath::core
