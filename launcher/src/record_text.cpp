/*
 * Turns log text and download figures into single-line strings, and decides when a measured speed
 * is too old to show. The functions keep no state; rate_line joins the speed and the remaining
 * time, which two local helpers format separately.
 */
#include "corvath/launcher/record_text.h"

#include <algorithm>
#include <cstdio>

#include "corvath/core/base/constants.h"

namespace corvath::launcher {

// A CR LF pair counts as one break because its CR is skipped and its LF writes the two spaces:
// "a\r\nb" gives "a  b", while "a\n\nb" gets four spaces.
std::string one_line(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 8);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        if (text[i] == '\r' || text[i] == '\n') {
            out += "  ";
        } else {
            out += text[i];
        }
    }
    return out;
}

namespace {

// Units are decimal. Below 1,000,000 the 500 added before the division rounds to the nearest KB,
// so 1,500 gives "2 KB/s" and 499 gives "0 KB/s".
std::string speed_text(std::uint64_t bytes_per_second) {
    char buf[32];
    if (bytes_per_second >= 1000 * 1000)
        std::snprintf(buf, sizeof buf, "%.1f MB/s", static_cast<double>(bytes_per_second) / 1e6);
    else
        std::snprintf(buf, sizeof buf, "%llu KB/s",
                      static_cast<unsigned long long>((bytes_per_second + 500) / 1000));
    return buf;
}

// Shows the two largest units, the second padded to two digits: 3725 gives 1 小时 02 分 and drops the
// 5 seconds, 125 gives 2 分 05 秒.
std::string time_left_text(std::uint64_t s) {
    char buf[48];
    const auto h = static_cast<unsigned long long>(s / 3600);
    const auto m = static_cast<unsigned long long>(s / 60 % 60);
    const auto sec = static_cast<unsigned long long>(s % 60);
    if (s >= 3600)
        std::snprintf(buf, sizeof buf, "剩余 %llu 小时 %02llu 分", h, m);
    else if (s >= 60)
        std::snprintf(buf, sizeof buf, "剩余 %llu 分 %02llu 秒", m, sec);
    else
        std::snprintf(buf, sizeof buf, "剩余 %llu 秒", sec);
    return buf;
}

}  // namespace

std::string rate_line(std::uint64_t bytes_per_second, std::uint64_t seconds_left) {
    std::string line = speed_text(bytes_per_second);
    // Zero means there is no estimate to show, so the line is the speed alone.
    if (seconds_left > 0) line += " · " + time_left_text(seconds_left);
    return line;
}

// The limit grows as the speed falls: if one piece takes 4 seconds, the rate is stale after 13. A
// speed of 0 is counted as 1 to keep the division finite.
bool rate_is_stale(std::chrono::steady_clock::duration age, std::uint64_t bytes_per_second) {
    // Twice the time one piece takes at that speed, and some seconds more.
    const double piece = static_cast<double>(core::CHUNK) /
                         static_cast<double>(std::max<std::uint64_t>(bytes_per_second, 1));
    return std::chrono::duration<double>(age).count() > 5.0 + 2.0 * piece;
}

}  // namespace corvath::launcher
