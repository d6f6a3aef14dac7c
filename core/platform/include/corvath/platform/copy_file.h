// Copying a file's bytes for publishing, as cheaply as the file system allows.
#pragma once

#include <filesystem>

namespace corvath::platform {

// Writes the bytes of `source` into `to`, created or truncated: extents
// shared with the source where the file system offers them (a Linux reflink
// costs no space, and a later write to either file parts them again), else a
// copy inside the kernel, else an ordinary copy. Never a link: `to` stays
// what it is when `source` is later changed in place. Throws
// std::system_error or std::filesystem::filesystem_error.
void copy_file_bytes(const std::filesystem::path& source, const std::filesystem::path& to);

}  // namespace corvath::platform
