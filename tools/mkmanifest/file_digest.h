// A file's size and SHA-256 from one reading, so the two always describe the
// same bytes, with a report after every piece for a progress display.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

namespace corvath::tools {

struct FileDigest {
    std::uint64_t size = 0;
    std::string sha256;  // lower-case hex
};

// Reads the file from its start to its end in pieces of core::CHUNK bytes,
// handing each to `piece`. Throws std::system_error when the file cannot be
// opened or read.
void read_pieces(const std::filesystem::path& path,
                 const std::function<void(const char*, std::size_t)>& piece);

// `read` is told how many bytes each piece held. Throws std::system_error
// when the file cannot be opened or read.
FileDigest digest_file(const std::filesystem::path& path,
                       const std::function<void(std::uint64_t)>& read = {});

}  // namespace corvath::tools
