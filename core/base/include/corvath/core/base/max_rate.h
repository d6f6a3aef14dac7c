// The player's bandwidth cap: the command line's --max-rate, else the
// environment's CORVATH_MAX_RATE, else updater.ini's "max_rate" in section
// "updater". A value is bytes per second, a whole number with an optional K
// (1024) or M (1048576) suffix: "2M", "512K", "300000". 0 asks for no cap.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace corvath::core {

// The environment variable that names a cap.
inline constexpr const char* MAX_RATE_ENV = "CORVATH_MAX_RATE";

struct MaxRate {
    std::uint64_t bytes_per_second = 0;  // 0: no cap
    // Why the value found was refused, for the player; the run then goes
    // uncapped. Empty when it was taken, or none was given.
    std::string problem;
};

// Bytes per second of a value as written above; none when it is not one.
std::optional<std::uint64_t> parse_rate(std::string_view text);

// The first source that gives a value decides; a value it cannot read is not
// passed over for the next source but refused, with the reason.
MaxRate load_max_rate_from(const std::optional<std::string>& command_line,
                           const std::optional<std::string>& env_value, const std::string& ini_dir);
// The same with the environment and the launcher's own folder.
MaxRate load_max_rate(const std::optional<std::string>& command_line = std::nullopt);

}  // namespace corvath::core
