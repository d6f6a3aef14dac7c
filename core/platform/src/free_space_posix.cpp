/*
 * Asks statvfs for the space left to unprivileged users, giving nothing when the call fails.
 */
#ifndef _WIN32

#include <sys/statvfs.h>

#include "free_space_of.h"

namespace corvath::platform::detail {

std::optional<std::uint64_t> free_space_of(const std::filesystem::path& existing) {
    struct statvfs s {};
    if (::statvfs(existing.c_str(), &s) != 0) return std::nullopt;
    // f_bavail counts blocks of f_frsize bytes: 1000 blocks of 4096 give 4096000. The cast comes
    // first so the product is 64 bits wide.
    return static_cast<std::uint64_t>(s.f_bavail) * s.f_frsize;
}

}  // namespace corvath::platform::detail

#endif  // !_WIN32
