// The text of a tool's progress line: how much is done of how much, how fast
// it goes and how long it will still take. A pure function of the counts and
// the time since the counting started, so it is tested without a terminal.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace corvath::tools {

struct Gauge {
    std::uint64_t done = 0;
    std::uint64_t total = 0;
};

struct ProgressCounts {
    std::optional<Gauge> files;  // shown when set
    std::optional<Gauge> bytes;  // shown when set
    // How much of the measure (below) was done already when the clock
    // started, such as the bytes a resumed download had: not part of the rate.
    std::uint64_t done_at_start = 0;
    // The worker's own smoothed measure, when it gave one ("rate" records):
    // shown instead of the average since the start.
    std::optional<double> rate{};
    std::optional<std::uint64_t> seconds_left{};
};

// The gauge that the percentage, the rate and the time left are taken from:
// the bytes when they are counted and there are any, else the files.
struct Measure {
    Gauge gauge;
    bool in_bytes = false;
};
Measure measure_of(const ProgressCounts& counts);

// "37%  120/3456 files  12.3 MiB/1.2 GiB  4.5 MiB/s  0:42 left". The rate and
// the time left read "--" until half a second has passed with something done.
std::string progress_text(const ProgressCounts& counts, std::chrono::duration<double> elapsed);

// "0 B", "1023 B", "1.0 KiB", "12.3 MiB": binary units, one decimal.
std::string human_bytes(std::uint64_t bytes);

// "0:42", "12:05", "1:02:03"; "--:--" from a hundred hours up.
std::string clock_text(std::chrono::seconds duration);

}  // namespace corvath::tools
