#ifdef _WIN32

#include <windows.h>

#include <system_error>

#include "corvath/platform/replace_file.h"

namespace corvath::platform {

void replace_file(const std::filesystem::path& from, const std::filesystem::path& to) {
    // Same volume by construction (the partial file sits beside its
    // target), so no copy fallback: a move that would copy is not one step.
    // MOVEFILE_WRITE_THROUGH returns only once the move is on the disk.
    if (!MoveFileExW(from.c_str(), to.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        const std::error_code ec(static_cast<int>(GetLastError()), std::system_category());
        throw std::filesystem::filesystem_error("cannot replace file", from, to, ec);
    }
}

// A target opened without FILE_SHARE_DELETE refuses the replacing move with
// a sharing violation or, on most systems, with "access denied"; the latter
// also means a read-only target, which no waiting cures.
bool file_in_use(const std::error_code& ec, const std::filesystem::path& to) {
    if (ec.category() != std::system_category()) return false;
    switch (ec.value()) {
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
            return true;
        case ERROR_ACCESS_DENIED: {
            const DWORD attributes = GetFileAttributesW(to.c_str());
            return attributes != INVALID_FILE_ATTRIBUTES &&
                   (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)) == 0;
        }
        default:
            return false;
    }
}

}  // namespace corvath::platform

#endif  // _WIN32
