#ifdef _WIN32

#include <cstdio>
#include <cstring>
#include <string>

#include "corvath/platform/open_file.h"

namespace corvath::platform {

std::FILE* open_file(const std::filesystem::path& path, const char* mode) {
    // Modes are ASCII: widening byte by byte is exact.
    const std::wstring wide_mode(mode, mode + std::strlen(mode));
    return _wfopen(path.c_str(), wide_mode.c_str());
}

}  // namespace corvath::platform

#endif  // _WIN32
