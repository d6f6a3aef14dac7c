#ifdef _WIN32

#include <windows.h>

#include <system_error>

#include "corvath/platform/replace_file.h"

namespace corvath::platform {

void replace_file(const std::filesystem::path& from, const std::filesystem::path& to) {
    // Same volume by construction (the partial file sits beside its
    // target), so no copy fallback: a move that would copy is not one step.
    if (!MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        const std::error_code ec(static_cast<int>(GetLastError()), std::system_category());
        throw std::filesystem::filesystem_error("cannot replace file", from, to, ec);
    }
}

}  // namespace corvath::platform

#endif  // _WIN32
