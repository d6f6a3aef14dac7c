// Writing a secret (a private key) to a new file only its owner can read, and
// telling whether an existing one is open to others.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace corvath::platform {

// Creates `path` with `bytes`, readable and writable by the owner alone (mode
// 0600; on Windows an ACL granting the owner only). Never replaces anything:
// an existing file or link fails with errc::file_exists. A file left half
// written is removed. Throws std::filesystem::filesystem_error.
void write_private_file(const std::filesystem::path& path, std::string_view bytes);

// nullopt when no one but the file's owner may read `path` (a link is
// followed); otherwise who else may, and how to stop it, in one line of
// English: its mode bits on POSIX (any bit for group or others counts); on
// Windows the accounts that its access list lets read it, leaving out the
// system account and the Administrators group, which may read any file
// anyway. Throws std::filesystem::filesystem_error when that cannot be told.
std::optional<std::string> others_may_read(const std::filesystem::path& path);

}  // namespace corvath::platform
