/*
 * Asks Windows for the free bytes on the volume that holds the folder, giving nothing when the
 * call fails.
 */
#ifdef _WIN32

#include <windows.h>

#include "free_space_of.h"

namespace corvath::platform::detail {

std::optional<std::uint64_t> free_space_of(const std::filesystem::path& existing) {
    ULARGE_INTEGER available{};
    // This output is what the calling user may still use, so a disk quota lowers it.
    if (!GetDiskFreeSpaceExW(existing.c_str(), &available, nullptr, nullptr)) return std::nullopt;
    return available.QuadPart;
}

}  // namespace corvath::platform::detail

#endif  // _WIN32
