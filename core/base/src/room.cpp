/*
 * Refuses a write that the drive has no room for. ensure_room asks the given measuring function
 * and throws NoRoom, whose message prints both amounts through size_text.
 */
#include "corvath/core/base/room.h"

#include <cmath>
#include <cstdio>

#include "corvath/core/base/utf8_path.h"
#include "corvath/platform/free_space.h"

namespace corvath::core {

FreeSpace real_free_space() {
    return [](const std::string& folder) { return platform::free_space(utf8_path(folder)); };
}

// Rounds in whole steps before printing: 1,234,567,890 bytes is 123.46 steps, so "1.24 GB" rounded
// up and "1.23 GB" down.
std::string size_text(std::uint64_t bytes, bool round_up) {
    const bool giga = bytes >= 1'000'000'000;
    // Hundredths of a gigabyte, tenths of a megabyte.
    const double steps = static_cast<double>(bytes) / (giga ? 1e7 : 1e5);
    const double shown = round_up ? std::ceil(steps) : std::floor(steps);
    char buf[48];
    if (giga)
        std::snprintf(buf, sizeof buf, "%.2f GB", shown / 100);
    else
        std::snprintf(buf, sizeof buf, "%.1f MB", shown / 10);
    return buf;
}

// The need rounds up and the free space down, so a small shortfall doesn't print as two equal
// sizes.
NoRoom::NoRoom(std::uint64_t needed, std::uint64_t free)
    : std::runtime_error("磁盘空间不足:需要 " + size_text(needed, true) + ",可用 " +
                         size_text(free, false)) {}

void ensure_room(const FreeSpace& free_space, const std::string& folder, std::uint64_t needed) {
    if (!free_space || needed == 0) return;
    const std::optional<std::uint64_t> free = free_space(folder);
    // An unmeasurable drive lets the write go on, and an exact fit passes.
    if (free && needed > *free) throw NoRoom(needed, *free);
}

}  // namespace corvath::core
