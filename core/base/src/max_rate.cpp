/*
 * Settles the download speed limit from the first source that gives one: command line,
 * environment, then updater.ini. decide turns the chosen text into a rate through parse_rate, or
 * into rate 0 with a message for the player. A refused value does not fall back to the next
 * source.
 */
#include "corvath/core/base/max_rate.h"

#include <filesystem>
#include <limits>

#include "corvath/core/base/ini.h"
#include "corvath/core/base/paths.h"
#include "corvath/core/base/utf8_path.h"
#include "corvath/platform/environment.h"
#include "corvath/text/text.h"

namespace corvath::core {

namespace {

// What the player reads when a value is refused: where it came from and
// what it said.
std::string refusal(std::string_view source, std::string_view value) {
    return "限速设置无效(" + std::string(source) + "=" + std::string(value) + "),本次下载不限速";
}

MaxRate decide(std::string_view source, std::string_view value) {
    if (const auto rate = parse_rate(value)) return {*rate, {}};
    return {0, refusal(source, value)};
}

std::optional<std::string> ini_value(const std::string& ini_dir) {
    const std::filesystem::path path = utf8_path(ini_dir) / "updater.ini";
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) return std::nullopt;
    const auto ini = IniFile::load(path_utf8(path));
    if (!ini) return std::nullopt;  // unreadable: like a missing file
    const auto value = ini->get("updater", "max_rate");
    if (!value || text::trim(*value).empty()) return std::nullopt;
    return std::string(text::trim(*value));
}

}  // namespace

// The suffixes count in steps of 1024: "512k" gives 524288 and "2M" gives 2097152.
std::optional<std::uint64_t> parse_rate(std::string_view text) {
    text = text::trim(text);
    std::uint64_t unit = 1;
    if (!text.empty() && (text.back() == 'K' || text.back() == 'k')) unit = 1024;
    if (!text.empty() && (text.back() == 'M' || text.back() == 'm')) unit = 1024 * 1024;
    if (unit != 1) text.remove_suffix(1);
    const auto n = text::whole_number(text);
    // Dividing the limit by the unit tests for overflow before the multiplication, which would
    // otherwise wrap round to a small rate.
    if (!n || *n > std::numeric_limits<std::uint64_t>::max() / unit) return std::nullopt;
    return *n * unit;
}

MaxRate load_max_rate_from(const std::optional<std::string>& command_line,
                           const std::optional<std::string>& env_value,
                           const std::string& ini_dir) {
    // An option that is present but empty still counts as given and goes to decide, whereas an
    // empty environment value is passed over as unset.
    if (command_line) return decide("--max-rate", *command_line);
    if (env_value && !env_value->empty()) return decide(MAX_RATE_ENV, *env_value);
    if (const auto value = ini_value(ini_dir)) return decide("updater.ini max_rate", *value);
    return {};
}

MaxRate load_max_rate(const std::optional<std::string>& command_line) {
    return load_max_rate_from(command_line, platform::env_utf8(MAX_RATE_ENV), app_dir());
}

}  // namespace corvath::core
