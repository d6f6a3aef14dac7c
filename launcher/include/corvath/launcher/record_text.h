// How worker texts are fitted into the window's one-line detail field.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace corvath::launcher {

// Every line break ("\r\n", "\n" or "\r") replaced by two spaces.
std::string one_line(std::string_view text);

// The download's speed and time left from a "rate" record, as the window
// shows them beside the status line: "3.2 MB/s · 剩余 1 分 05 秒" (decimal
// megabytes, as the archive's "已下载 … MB" line counts them); the time is
// left out when `seconds_left` is 0 (not known).
std::string rate_line(std::uint64_t bytes_per_second, std::uint64_t seconds_left);

// A "rate" shown `age` ago, when no newer one came: the download stalled.
// Records come with the pieces, so a slow line leaves more time between them.
bool rate_is_stale(std::chrono::steady_clock::duration age, std::uint64_t bytes_per_second);

}  // namespace corvath::launcher
