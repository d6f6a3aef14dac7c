// Opening a file with the C library by a path in the file system's own form.
#pragma once

#include <cstdio>
#include <filesystem>

namespace corvath::platform {

// std::fopen of `path` with `mode` ("rb", "wb", "ab" and the like). Windows
// takes the path in UTF-16 (_wfopen): the narrow form would pass through the
// ANSI code page, which cannot name every file. nullptr with errno set when
// the file cannot be opened.
std::FILE* open_file(const std::filesystem::path& path, const char* mode);

}  // namespace corvath::platform
