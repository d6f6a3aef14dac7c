/*
 * Turns counts and elapsed time into the text of a progress line. measure_of picks the gauge that
 * drives the percentage, the rate and the time left, and progress_text joins these with the files
 * and bytes that are set. A rate given in the counts replaces the computed average. Unknown
 * figures become dashes, so the line keeps its parts from the first drawing on.
 */
#include "progress_text.h"

#include <cmath>
#include <cstdio>

namespace corvath::tools {

namespace {

using Seconds = std::chrono::duration<double>;

// Below this there is too little to measure a rate from.
constexpr Seconds MIN_ELAPSED{0.5};
constexpr const char* UNKNOWN_TIME = "--:--";

// snprintf cuts off what does not fit in the 64 bytes, so this is for single figures; the whole
// line is joined as a std::string.
std::string format(const char* pattern, auto... values) {
    char buf[64];
    std::snprintf(buf, sizeof buf, pattern, values...);
    return buf;
}

std::string percent_text(const Gauge& g) {
    // The comparison also covers a total of 0, which must not reach the division. The division
    // rounds down: 199 of 200 shows 99%, not 100%.
    const std::uint64_t percent = g.done >= g.total ? 100 : g.done * 100 / g.total;
    return format("%3llu%%", static_cast<unsigned long long>(percent));
}

std::string count_text(std::uint64_t n) {
    return format("%llu", static_cast<unsigned long long>(n));
}

// Units per second, or nothing while there is too little to go on.
std::optional<double> rate_of(const Measure& m, std::uint64_t done_at_start, Seconds elapsed) {
    // Ruling out done <= done_at_start keeps the unsigned subtraction below from wrapping and
    // makes every rate returned here greater than zero.
    if (elapsed < MIN_ELAPSED || m.gauge.done <= done_at_start) return std::nullopt;
    return static_cast<double>(m.gauge.done - done_at_start) / elapsed.count();
}

std::string rate_text(const Measure& m, std::optional<double> rate) {
    if (m.in_bytes)
        return (rate ? human_bytes(static_cast<std::uint64_t>(*rate)) : std::string("--")) + "/s";
    if (!rate) return "-- files/s";
    return format(*rate < 10 ? "%.1f files/s" : "%.0f files/s", *rate);
}

std::string time_left_text(const Gauge& g, std::optional<double> rate) {
    if (g.done >= g.total) return clock_text(std::chrono::seconds(0));
    if (!rate) return UNKNOWN_TIME;
    // Rounded up so that unfinished work does not show 0:00: one file left at 3 files/s gives
    // 0:01.
    const double left = std::ceil(static_cast<double>(g.total - g.done) / *rate);
    // Checked before the cast, because a double too large for int64_t has no defined conversion. A
    // given rate of 0 makes `left` infinite and ends here too.
    if (left >= 100 * 3600) return UNKNOWN_TIME;
    return clock_text(std::chrono::seconds(static_cast<std::int64_t>(left)));
}

}  // namespace

Measure measure_of(const ProgressCounts& counts) {
    // A bytes total of 0 gives way to the files, but is still used when there are no files to
    // measure by.
    if (counts.bytes && (counts.bytes->total > 0 || !counts.files)) return {*counts.bytes, true};
    if (counts.files) return {*counts.files, false};
    return {};
}

std::string progress_text(const ProgressCounts& counts, std::chrono::duration<double> elapsed) {
    const Measure m = measure_of(counts);
    const auto rate = counts.rate ? counts.rate : rate_of(m, counts.done_at_start, elapsed);
    std::string text = percent_text(m.gauge);
    if (counts.files)
        text += "  " + count_text(counts.files->done) + "/" + count_text(counts.files->total) +
                " files";
    if (counts.bytes)
        text += "  " + human_bytes(counts.bytes->done) + "/" + human_bytes(counts.bytes->total);
    // The given seconds count only together with a given rate; otherwise the time left is worked
    // out from the gauge.
    const std::string left =
        counts.rate && counts.seconds_left
            ? clock_text(std::chrono::seconds(static_cast<std::int64_t>(*counts.seconds_left)))
            : time_left_text(m.gauge, rate);
    text += "  " + rate_text(m, rate) + "  " + left + " left";
    return text;
}

std::string human_bytes(std::uint64_t bytes) {
    static const char* const UNITS[] = {"KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
    if (bytes < 1024) return count_text(bytes) + " B";
    double value = static_cast<double>(bytes) / 1024;
    // The first division is already done, so unit 0 is KiB. The bound in the loop stops at EiB,
    // where the largest 64-bit count reads 16.0.
    std::size_t unit = 0;
    // 1023.96 KiB would print as "1024.0 KiB": that is "1.0 MiB".
    while (std::round(value * 10) >= 1024 * 10 && unit + 1 < std::size(UNITS)) {
        value /= 1024;
        ++unit;
    }
    return format("%.1f %s", value, UNITS[unit]);
}

std::string clock_text(std::chrono::seconds duration) {
    const auto s = duration.count();
    if (s < 0 || s >= 100 * 3600) return UNKNOWN_TIME;
    if (s < 3600)
        return format("%lld:%02lld", static_cast<long long>(s / 60),
                      static_cast<long long>(s % 60));
    // 3999 s is 1 hour, 66 % 60 = 6 minutes and 39 seconds: 1:06:39.
    return format("%lld:%02lld:%02lld", static_cast<long long>(s / 3600),
                  static_cast<long long>(s / 60 % 60), static_cast<long long>(s % 60));
}

}  // namespace corvath::tools
