#include "mirror_set.h"

#include <algorithm>

#include "corvath/core/base/mirror_list.h"

namespace corvath::core::detail {

namespace {

// How much faster a measured mirror must have been before a running transfer
// is moved to it: enough that the reconnect pays, and that two mirrors of
// about the same speed do not trade a file back and forth.
constexpr double SWITCH_FACTOR = 2.0;
// A window shorter than this, and smaller than the bytes below, says little
// about a mirror's speed: a small file's time is mostly the request's. A
// larger file that came in less time still counts, at that short time's
// rate at least.
constexpr double SHORTEST_MEASURE = 0.05;
constexpr double FEWEST_MEASURED_BYTES = 256 * 1024;

}  // namespace

MirrorSet::MirrorSet(std::string base_url, const std::vector<std::string>& mirrors) {
    mirrors_.push_back(Mirror{std::move(base_url)});
    add(mirrors);
}

void MirrorSet::add(const std::vector<std::string>& mirrors) {
    std::lock_guard lock(mutex_);
    std::vector<std::string> known;
    for (const Mirror& m : mirrors_) known.push_back(m.base);
    add_mirrors(known, mirrors);
    for (std::size_t i = mirrors_.size(); i < known.size(); ++i)
        mirrors_.push_back(Mirror{known[i]});
}

std::optional<std::size_t> MirrorSet::pick(const std::vector<bool>& tried) const {
    std::lock_guard lock(mutex_);
    return best(tried);
}

std::optional<std::size_t> MirrorSet::best(const std::vector<bool>& tried) const {
    if (auto i = best(tried, true)) return i;
    return best(tried, false);
}

std::optional<std::size_t> MirrorSet::best(const std::vector<bool>& tried,
                                           bool unproven_once) const {
    std::optional<std::size_t> best;
    for (std::size_t i = 0; i < mirrors_.size(); ++i) {
        const Mirror& m = mirrors_[i];
        if (m.dropped || (i < tried.size() && tried[i])) continue;
        if (unproven_once && !m.proven && m.running > 0) continue;
        if (!best) {
            best = i;
            continue;
        }
        const Mirror& b = mirrors_[*best];
        if (m.failures != b.failures) {
            if (m.failures < b.failures) best = i;
        } else if (m.running != b.running) {
            if (m.running < b.running) best = i;
        } else if (m.rate > b.rate) {
            best = i;
        }
    }
    return best;
}

std::optional<std::size_t> MirrorSet::better_than(std::size_t current, double rate,
                                                  const std::vector<bool>& tried) const {
    std::lock_guard lock(mutex_);
    std::optional<std::size_t> faster;
    std::optional<std::size_t> unknown;
    for (std::size_t i = 0; i < mirrors_.size(); ++i) {
        const Mirror& m = mirrors_[i];
        if (i == current || m.dropped || m.failures > 0 || (i < tried.size() && tried[i])) continue;
        if (!m.proven && m.running > 0) continue;
        if (m.rate < 0) {
            if (!unknown) unknown = i;
        } else if (m.rate > SWITCH_FACTOR * rate && (!faster || m.rate > mirrors_[*faster].rate)) {
            faster = i;
        }
    }
    return faster ? faster : unknown;
}

void MirrorSet::drop(std::size_t i) {
    std::lock_guard lock(mutex_);
    for (std::size_t j = 0; j < mirrors_.size(); ++j) {
        if (j != i && !mirrors_[j].dropped) {
            mirrors_[i].dropped = true;
            return;
        }
    }
}

bool MirrorSet::dropped(std::size_t i) const {
    std::lock_guard lock(mutex_);
    return mirrors_[i].dropped;
}

std::size_t MirrorSet::usable() const {
    std::lock_guard lock(mutex_);
    std::size_t n = 0;
    for (const Mirror& m : mirrors_) n += m.dropped ? 0 : 1;
    return n;
}

void MirrorSet::served_whole(std::size_t i) {
    std::lock_guard lock(mutex_);
    mirrors_[i].proven = true;
}

void MirrorSet::failed(std::size_t i) {
    std::lock_guard lock(mutex_);
    ++mirrors_[i].failures;
}

std::optional<std::size_t> MirrorSet::take(const std::vector<bool>& tried) {
    std::lock_guard lock(mutex_);
    const std::optional<std::size_t> i = best(tried);
    if (i) ++mirrors_[*i].running;
    return i;
}

void MirrorSet::hold(std::size_t i) {
    std::lock_guard lock(mutex_);
    ++mirrors_[i].running;
}

void MirrorSet::release(std::size_t i) {
    std::lock_guard lock(mutex_);
    --mirrors_[i].running;
}

void MirrorSet::measured(std::size_t i, double bytes, double seconds) {
    std::lock_guard lock(mutex_);
    Mirror& m = mirrors_[i];
    if (bytes > 0) m.failures = 0;
    if (seconds < SHORTEST_MEASURE && bytes < FEWEST_MEASURED_BYTES) return;
    const double rate = bytes / std::max(seconds, 0.001);
    // Half the weight on the newest window: a mirror that slows down is
    // noticed within a few windows, one short dip does not bury it.
    m.rate = m.rate < 0 ? rate : (m.rate + rate) / 2;
}

MirrorPace::MirrorPace(MirrorSet& set, std::size_t current, const std::vector<bool>& tried,
                       double window, bool may_switch)
    : set_(set), current_(current), tried_(tried), window_(window), may_switch_(may_switch) {}

void MirrorPace::arrived(std::size_t n) {
    const Clock::time_point now = Clock::now();
    if (!started_) {
        // Measured from the first byte of the body: the time to connect and
        // to answer is not the rate at which a mirror serves.
        started_ = true;
        window_start_ = now;
    }
    window_bytes_ += n;
    const double seconds = std::chrono::duration<double>(now - window_start_).count();
    if (seconds < window_) return;
    const double bytes = static_cast<double>(window_bytes_);
    set_.measured(current_, bytes, seconds);
    window_start_ = now;
    window_bytes_ = 0;
    if (!may_switch_) return;
    if (auto next = set_.better_than(current_, bytes / seconds, tried_)) throw MirrorTooSlow(*next);
}

void MirrorPace::finished() {
    if (!started_) return;
    const double seconds = std::chrono::duration<double>(Clock::now() - window_start_).count();
    set_.measured(current_, static_cast<double>(window_bytes_), seconds);
}

}  // namespace corvath::core::detail
