// Putting a finished download in place: one rename that replaces the target.
#pragma once

#include <filesystem>

namespace corvath::platform {

// Renames `from` over `to`, replacing a file that exists there, in one step
// (rename(2); MoveFileExW with MOVEFILE_REPLACE_EXISTING on Windows, where a
// plain rename refuses an existing target). Throws std::filesystem_error.
void replace_file(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace corvath::platform
