#include "file_digest.h"

#include <cerrno>
#include <fstream>
#include <system_error>
#include <vector>

#include "corvath/core/base/constants.h"
#include "corvath/core/base/sha256_stream.h"

namespace corvath::tools {

FileDigest digest_file(const std::filesystem::path& path,
                       const std::function<void(std::uint64_t)>& read) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::system_error(errno, std::generic_category(), "cannot open " + path.string());
    core::detail::Sha256Stream sha;
    std::vector<char> buf(core::CHUNK);
    FileDigest digest;
    while (in) {
        in.read(buf.data(), static_cast<std::streamsize>(buf.size()));
        const auto got = static_cast<std::size_t>(in.gcount());
        if (got == 0) break;
        sha.update(buf.data(), got);
        digest.size += got;
        if (read) read(got);
    }
    if (in.bad())
        throw std::system_error(EIO, std::generic_category(), "cannot read " + path.string());
    digest.sha256 = sha.hex();
    return digest;
}

}  // namespace corvath::tools
