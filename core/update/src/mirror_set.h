// The patch server's base URL and its mirrors during one run: which of them
// still serve, how fast each was, and which to ask next for a file.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace corvath::core::detail {

class MirrorSet {
public:
    // The base URL first, then the others in the order given, each once.
    explicit MirrorSet(std::string base_url, const std::vector<std::string>& mirrors = {});

    void add(const std::vector<std::string>& mirrors);
    std::size_t size() const { return mirrors_.size(); }
    const std::string& base(std::size_t i) const { return mirrors_[i].base; }

    // The mirror to ask next for a file, none of `tried`: one not dropped,
    // those that failed least in a row first, then the fastest measured,
    // then the first listed. None when every mirror is tried or dropped.
    std::optional<std::size_t> pick(const std::vector<bool>& tried) const;
    // While `current` serves at `rate` bytes a second: a mirror likely to do
    // much better, none of `tried`, or none. A mirror not yet measured counts
    // as one to find out about, unless it failed before.
    std::optional<std::size_t> better_than(std::size_t current, double rate,
                                           const std::vector<bool>& tried) const;

    // It served bytes that are not the file: not asked again in this run,
    // unless it is the last one left (then a cache on the way may have
    // served an old copy, and asking past it may still help).
    void drop(std::size_t i);
    bool dropped(std::size_t i) const { return mirrors_[i].dropped; }
    // It refused, broke off, stalled or answered with a failure.
    void failed(std::size_t i) { ++mirrors_[i].failures; }
    // It served `bytes` in `seconds`.
    void measured(std::size_t i, double bytes, double seconds);

private:
    struct Mirror {
        std::string base;
        bool dropped = false;
        int failures = 0;  // in a row; a transfer that served resets it
        double rate = -1;  // bytes a second; below 0 until measured
    };
    std::vector<Mirror> mirrors_;
};

// The transfer is given up for a mirror that serves much faster; the partial
// file keeps what arrived, and the next mirror resumes it.
class MirrorTooSlow : public std::runtime_error {
public:
    MirrorTooSlow(std::size_t next) : std::runtime_error("slow mirror"), next(next) {}
    std::size_t next;
};

// Watches one transfer from one mirror: measures it window by window and
// throws MirrorTooSlow when another mirror promises much better.
class MirrorPace {
public:
    using Clock = std::chrono::steady_clock;
    // `window` seconds between looks; no switch when `may_switch` is false.
    MirrorPace(MirrorSet& set, std::size_t current, const std::vector<bool>& tried, double window,
               bool may_switch);
    // Counts the bytes; at each window's end the mirror's rate is recorded
    // and the switch considered.
    void arrived(std::size_t n);
    // The transfer ended: what is left of the window is recorded.
    void finished();

private:
    MirrorSet& set_;
    std::size_t current_;
    const std::vector<bool>& tried_;
    double window_;
    bool may_switch_;
    bool started_ = false;
    Clock::time_point window_start_;
    std::uint64_t window_bytes_ = 0;
};

}  // namespace corvath::core::detail
