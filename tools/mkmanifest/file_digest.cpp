/*
 * Reads a file once in pieces of limited size and hands each to a callback, from which digest_file
 * builds size and hash together.
 */
#include "file_digest.h"

#include <cerrno>
#include <fstream>
#include <system_error>
#include <vector>

#include "corvath/core/base/constants.h"
#include "corvath/core/base/sha256_stream.h"
#include "corvath/core/base/utf8_path.h"

namespace corvath::tools {

void read_pieces(const std::filesystem::path& path,
                 const std::function<void(const char*, std::size_t)>& piece) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::system_error(errno, std::generic_category(),
                                "cannot open " + core::path_utf8(path));
    std::vector<char> buf(core::CHUNK);
    while (in) {
        in.read(buf.data(), static_cast<std::streamsize>(buf.size()));
        const auto got = static_cast<std::size_t>(in.gcount());
        // A file whose length is an exact multiple of the buffer ends with a read of nothing, and
        // an empty file starts with one; neither hands on an empty piece.
        if (got == 0) break;
        piece(buf.data(), got);
    }
    // Reaching the end sets the fail bit too, so only the bad bit tells a real read error.
    if (in.bad())
        throw std::system_error(EIO, std::generic_category(),
                                "cannot read " + core::path_utf8(path));
}

FileDigest digest_file(const std::filesystem::path& path,
                       const std::function<void(std::uint64_t)>& read) {
    core::Sha256Stream sha;
    FileDigest digest;
    read_pieces(path, [&](const char* data, std::size_t n) {
        sha.update(data, n);
        digest.size += n;
        if (read) read(n);
    });
    digest.sha256 = sha.hex();
    return digest;
}

}  // namespace corvath::tools
