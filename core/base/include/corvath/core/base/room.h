// Whether what a worker is about to write fits on the client's drive, asked
// before anything is written, so a short disk ends the run with one clear
// error instead of a file failing half-way.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

namespace corvath::core {

// The bytes free on the drive that holds a folder (UTF-8); nothing when the
// system cannot tell. Workers take one as a knob, platform::free_space by
// default.
using FreeSpace = std::function<std::optional<std::uint64_t>(const std::string& folder)>;

FreeSpace real_free_space();

// Not enough room: its text says how much is needed and how much is free,
// "磁盘空间不足:需要 2.61 GB,可用 1.20 GB".
class NoRoom : public std::runtime_error {
public:
    NoRoom(std::uint64_t needed, std::uint64_t free);
};

// Throws NoRoom when `needed` bytes exceed what `free_space` reports for
// `folder`. A drive that cannot be measured is not refused.
void ensure_room(const FreeSpace& free_space, const std::string& folder, std::uint64_t needed);

// A size for the player, in decimal megabytes or, from 1 GB, gigabytes; the
// last digit is rounded up or down as asked, so a need never shows as no
// more than the room it lacks.
std::string size_text(std::uint64_t bytes, bool round_up);

}  // namespace corvath::core
