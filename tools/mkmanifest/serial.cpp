/*
 * Chooses the serial of the next manifest from the one already in the output folder.
 * published_serial reads the old value and throws if the manifest cannot be read or understood;
 * next_serial adds one to it, or checks an operator's own number against it. Neither writes
 * anything.
 */
#include "serial.h"

#include <fstream>
#include <iterator>
#include <limits>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <system_error>

namespace corvath::tools {

namespace fs = std::filesystem;

std::uint64_t published_serial(const fs::path& out) {
    const fs::path path = out / "manifest.json";
    std::error_code ec;
    // Only a definite absence counts as unpublished. If the check itself fails, the code goes on
    // to open the file.
    if (!fs::exists(path, ec) && !ec) return 0;
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    const auto manifest =
        nlohmann::json::parse(std::istreambuf_iterator<char>(in), {}, nullptr, false);
    // Parsing without exceptions yields a discarded value on bad input, which is no object either,
    // so one test catches both.
    if (!manifest.is_object()) throw std::runtime_error(path.string() + " is damaged: not JSON");
    const auto serial = manifest.find("serial");
    // A manifest without a serial counts as 0, so its successor gets 1.
    if (serial == manifest.end()) return 0;
    // Rejects -1, 1.5 and "7" alike.
    if (!serial->is_number_unsigned())
        throw std::runtime_error(path.string() +
                                 " is damaged: its serial is not a non-negative whole number");
    return serial->get<std::uint64_t>();
}

std::uint64_t next_serial(const fs::path& out, std::optional<std::uint64_t> given, bool force) {
    if (given) {
        // A damaged manifest gives nothing to compare with: the given serial
        // is what the operator asked for to get past it.
        std::optional<std::uint64_t> published;
        try {
            published = published_serial(out);
        } catch (const std::runtime_error&) {
        }
        // With 7 published, 7 is refused and 8 accepted.
        if (published && *published > 0 && *given <= *published && !force)
            throw std::runtime_error(
                "--serial " + std::to_string(*given) + " is not above the published serial " +
                std::to_string(*published) + " in " + (out / "manifest.json").string() +
                ": launchers that took it refuse the new manifest as older; give a higher "
                "serial, or add --force if no launcher has seen it");
        return *given;
    }
    std::uint64_t serial = 0;
    try {
        serial = published_serial(out);
    } catch (const std::runtime_error& e) {
        throw std::runtime_error(std::string(e.what()) +
                                 "; give the new manifest's serial with --serial N, above any "
                                 "serial published before");
    }
    // Adding one here would wrap round to 0.
    if (serial == std::numeric_limits<std::uint64_t>::max())
        throw std::runtime_error(
            "the published serial is the highest there is; give one with "
            "--serial N");
    return serial + 1;
}

}  // namespace corvath::tools
