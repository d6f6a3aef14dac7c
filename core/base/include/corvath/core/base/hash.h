#pragma once

#include <cstddef>
#include <string>

#include "corvath/core/base/constants.h"

namespace corvath::core {

// SHA-256 of a file as 64 lower-case hex digits, read in pieces of `buf`
// bytes. Throws std::system_error when the file cannot be opened or read.
std::string sha256_file(const std::string& path, std::size_t buf = CHUNK);

}  // namespace corvath::core
