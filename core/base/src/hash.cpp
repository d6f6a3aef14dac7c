/*
 * Streams a file through Sha256Stream and returns its hex digest; a zero buffer size means CHUNK.
 */
#include "corvath/core/base/hash.h"

#include "corvath/core/base/sha256_stream.h"
#include "corvath/core/base/utf8_path.h"

namespace corvath::core {

std::string sha256_file(const std::string& path, std::size_t buf) {
    Sha256Stream sha;
    sha.update_from_file(utf8_path(path), buf == 0 ? CHUNK : buf);
    return sha.hex();
}

}  // namespace corvath::core
