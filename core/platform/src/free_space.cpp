/*
 * Measures the space for a path that may not exist yet, by climbing to its nearest existing
 * ancestor: for /data/new/x with only /data present, /data is measured.
 */
#include "corvath/platform/free_space.h"

#include "free_space_of.h"

namespace corvath::platform {

std::optional<std::uint64_t> free_space(const std::filesystem::path& path) {
    // Made absolute first, so that the climb ends at a root rather than at an empty path.
    std::filesystem::path at = std::filesystem::absolute(path);
    std::error_code ec;
    while (!std::filesystem::exists(at, ec) && at.has_relative_path()) at = at.parent_path();
    return detail::free_space_of(at);
}

}  // namespace corvath::platform
