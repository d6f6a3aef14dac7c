#ifndef _WIN32

#include "corvath/platform/replace_file.h"

namespace corvath::platform {

// rename(2) replaces an existing target atomically.
void replace_file(const std::filesystem::path& from, const std::filesystem::path& to) {
    std::filesystem::rename(from, to);
}

}  // namespace corvath::platform

#endif  // !_WIN32
