// Room left on the drive that holds a folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

namespace corvath::platform {

// The bytes this process may still write on the drive that holds `path`
// (GetDiskFreeSpaceExW's "available to the caller"; statvfs's blocks for
// unprivileged users). A path that does not exist yet is measured at its
// nearest existing parent. Nothing when the system cannot tell.
std::optional<std::uint64_t> free_space(const std::filesystem::path& path);

}  // namespace corvath::platform
