#ifdef _WIN32

#include <windows.h>

#include <system_error>

#include "corvath/platform/copy_file.h"

namespace corvath::platform {

// CopyFileW lets the file system do what it can (ReFS clones blocks on its
// own, SMB copies on the server side). Wide paths throughout.
void copy_file_bytes(const std::filesystem::path& source, const std::filesystem::path& to) {
    if (!CopyFileW(source.c_str(), to.c_str(), FALSE)) {
        const std::error_code ec(static_cast<int>(GetLastError()), std::system_category());
        throw std::filesystem::filesystem_error("cannot copy", source, to, ec);
    }
}

}  // namespace corvath::platform

#endif  // _WIN32
