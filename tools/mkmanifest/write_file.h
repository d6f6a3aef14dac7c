// Small files the server offers (the manifest, its signature, an archive's
// signed statement) appear whole or not at all: written under a temporary
// name beside their place and renamed into it.
#pragma once

#include <filesystem>
#include <string_view>

namespace corvath::tools {

// `path` with ".tmp" appended: where write_by_rename writes first.
std::filesystem::path temporary_name(const std::filesystem::path& path);

// Writes `text` to temporary_name(path); removes it again on failure.
// Throws std::system_error or std::filesystem::filesystem_error.
void write_temporary(const std::filesystem::path& path, std::string_view text);

// write_temporary, then the rename over `path`.
void write_by_rename(const std::filesystem::path& path, std::string_view text);

}  // namespace corvath::tools
