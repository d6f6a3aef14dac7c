// The patch server's base URL and its mirrors during one run: which of them
// still serve, how fast each was, and which to ask next for a file. Shared by
// the downloads that run at once, hence guarded; the list itself is complete
// before the first file's download starts.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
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
    // those that failed least in a row first, then those with the fewest
    // transfers running, then the fastest measured, then the first listed.
    // One that never served a whole file serves one at a time while another
    // is left: were it to alter bytes, that would cost one file only. None when every mirror
    // is tried or dropped.
    std::optional<std::size_t> pick(const std::vector<bool>& tried) const;
    // pick(), and the mirror held at once (hold()).
    std::optional<std::size_t> take(const std::vector<bool>& tried);
    // One more transfer from mirror `i` runs until release(i).
    void hold(std::size_t i);
    void release(std::size_t i);
    // While `current` serves at `rate` bytes a second: a mirror likely to do
    // much better, none of `tried`, or none. A mirror not yet measured counts
    // as one to find out about, unless it failed before.
    std::optional<std::size_t> better_than(std::size_t current, double rate,
                                           const std::vector<bool>& tried) const;

    // It served bytes that are not the file: not asked again in this run,
    // unless it is the last one left (then a cache on the way may have
    // served an old copy, and asking past it may still help).
    void drop(std::size_t i);
    bool dropped(std::size_t i) const;
    // How many are not dropped.
    std::size_t usable() const;
    // It refused, broke off, stalled or answered with a failure.
    void failed(std::size_t i);
    // Bytes of a file whose digest held came from it.
    void served_whole(std::size_t i);
    // It served `bytes` in `seconds`.
    void measured(std::size_t i, double bytes, double seconds);

    // Releases a mirror taken or held when it goes.
    class Held {
    public:
        Held(MirrorSet& set, std::size_t i) : set_(set), i_(i) {}
        ~Held() { set_.release(i_); }
        Held(const Held&) = delete;
        Held& operator=(const Held&) = delete;

    private:
        MirrorSet& set_;
        std::size_t i_;
    };

private:
    struct Mirror {
        std::string base;
        bool dropped = false;
        int running = 0;      // transfers from it now
        bool proven = false;  // served a file whose digest held
        int failures = 0;     // in a row; a transfer that served resets it
        double rate = -1;     // bytes a second; below 0 until measured
    };
    // pick() with the lock held; the second one passes over a mirror that
    // never served a whole file and serves one now when `unproven_once`.
    std::optional<std::size_t> best(const std::vector<bool>& tried) const;
    std::optional<std::size_t> best(const std::vector<bool>& tried, bool unproven_once) const;

    std::vector<Mirror> mirrors_;
    mutable std::mutex mutex_;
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
