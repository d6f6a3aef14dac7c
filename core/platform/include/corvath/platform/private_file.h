// Writing a secret (a private key) to a new file only its owner can read.
#pragma once

#include <filesystem>
#include <string_view>

namespace corvath::platform {

// Creates `path` with `bytes`, readable and writable by the owner alone (mode
// 0600; on Windows an ACL granting the owner only). Never replaces anything:
// an existing file or link fails with errc::file_exists. A file left half
// written is removed. Throws std::filesystem::filesystem_error.
void write_private_file(const std::filesystem::path& path, std::string_view bytes);

}  // namespace corvath::platform
