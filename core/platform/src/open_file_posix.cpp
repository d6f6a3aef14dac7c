/*
 * Opens the path with fopen unchanged; on failure the result is null.
 */
#ifndef _WIN32

#include "corvath/platform/open_file.h"

namespace corvath::platform {

std::FILE* open_file(const std::filesystem::path& path, const char* mode) {
    return std::fopen(path.c_str(), mode);
}

}  // namespace corvath::platform

#endif  // !_WIN32
