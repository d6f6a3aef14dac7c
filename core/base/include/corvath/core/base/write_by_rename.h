// Small files that must appear whole or not at all (a validator, the serial
// note, a manifest's signature): written under a temporary name beside their
// place, then renamed over it in one step.
#pragma once

#include <filesystem>
#include <string_view>

namespace corvath::core {

// Writes `text` to `temporary` and waits until it is on the disk, then
// replaces `path` with it (platform::replace_file), so that after a power cut
// `path` holds the old text or the new one, never an empty file. On any
// failure `temporary` is removed again and `path` stays as it was. Throws
// std::system_error or std::filesystem::filesystem_error.
void write_by_rename(const std::filesystem::path& temporary, const std::filesystem::path& path,
                     std::string_view text);

}  // namespace corvath::core
