#ifndef _WIN32

#include "corvath/platform/exe_dir.h"
#include "corvath/platform/replace_file.h"
#include "flush_file_of.h"

namespace corvath::platform {

// rename(2) replaces an existing target atomically. It reaches the disk with
// the folder's next sync, which is asked for at once.
void replace_file(const std::filesystem::path& from, const std::filesystem::path& to) {
    replace_file_unsynced(from, to);
    detail::sync_folder(to.parent_path());
}

void replace_file_unsynced(const std::filesystem::path& from, const std::filesystem::path& to) {
    std::filesystem::rename(from, to);
}

void FolderSync::replace_file(const std::filesystem::path& from, const std::filesystem::path& to) {
    replace_file_unsynced(from, to);
    folders_.insert(to.parent_path());
}

void FolderSync::sync() {
    for (const std::filesystem::path& folder : folders_) detail::sync_folder(folder);
    folders_.clear();
}

// An open file never stops a rename here; a target in use by the system
// (a mount point) does, until it is released.
bool file_in_use(const std::error_code& ec, const std::filesystem::path&) {
    return ec == std::errc::device_or_resource_busy;
}

// Only the executable counts: libraries come from the system, and a rename
// never disturbs a file that is mapped anyway.
bool held_by_running_program(const std::filesystem::path& path) {
    std::error_code ec;
    return std::filesystem::equivalent(path, executable_path(), ec);
}

}  // namespace corvath::platform

#endif  // !_WIN32
