#ifndef _WIN32

#include "corvath/platform/replace_file.h"
#include "flush_file_of.h"

namespace corvath::platform {

// rename(2) replaces an existing target atomically. It reaches the disk with
// the folder's next sync, which is asked for at once.
void replace_file(const std::filesystem::path& from, const std::filesystem::path& to) {
    std::filesystem::rename(from, to);
    detail::sync_folder(to.parent_path());
}

// An open file never stops a rename here; a target in use by the system
// (a mount point) does, until it is released.
bool file_in_use(const std::error_code& ec, const std::filesystem::path&) {
    return ec == std::errc::device_or_resource_busy;
}

}  // namespace corvath::platform

#endif  // !_WIN32
