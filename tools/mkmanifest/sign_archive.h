// The signed statement of a full-client archive: ZIPFILE.sig beside it, to be
// served at "<archive URL>.sig" so an install can tell the operator's archive
// from any other before unpacking it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>

#include "corvath/core/sign/archive_statement.h"

namespace corvath::tools {

// Reads the archive once for its size and SHA-256 and writes the statement
// to ZIPFILE.sig by rename. `read` is told the bytes read so far after each
// piece, and the archive's size first. Throws std::system_error when the
// archive cannot be read, std::runtime_error when the statement cannot be
// written.
core::sign::ArchiveStatement sign_archive(
    const std::filesystem::path& zip, const core::sign::SigningKey& key,
    const std::function<void(std::uint64_t done, std::uint64_t size)>& read = {});

}  // namespace corvath::tools
