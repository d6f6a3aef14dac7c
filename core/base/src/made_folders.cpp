/*
 * Creates folder chains level by level and remembers in made_ which levels it made itself, so that
 * check can later refuse a path that runs through one of them once it is no longer a plain folder.
 * Both methods hold mutex_ throughout. Folders that already existed are not recorded, so a link
 * among those is accepted.
 */
#include "corvath/core/base/made_folders.h"

#include <system_error>
#include <vector>

#include "corvath/platform/own_file.h"

namespace corvath::core {

namespace fs = std::filesystem;

namespace {

bool plain_folder(const fs::path& dir) {
    std::error_code ec;
    return fs::is_directory(fs::symlink_status(dir, ec)) && !platform::is_link(dir);
}

[[noreturn]] void refuse(const fs::path& dir) {
    throw fs::filesystem_error("a folder the launcher made is a link now", dir,
                               std::make_error_code(std::errc::too_many_symbolic_link_levels));
}

}  // namespace

void MadeFolders::create(const fs::path& dir) {
    const std::lock_guard lock(mutex_);
    // The missing part of the chain, nearest the root first.
    std::vector<fs::path> missing;
    std::error_code ec;
    // symlink_status does not follow links, so a dangling link counts as present and ends the
    // climb; the is_directory test below then refuses it.
    for (fs::path p = dir; !p.empty() && p != p.parent_path(); p = p.parent_path()) {
        if (fs::symlink_status(p, ec).type() != fs::file_type::not_found) break;
        missing.push_back(p);
    }
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        if (!fs::create_directory(*it)) continue;  // made by someone else meanwhile
        made_.insert(*it);
        if (!plain_folder(*it)) refuse(*it);
    }
    // Whatever was there already must lead to a folder.
    if (!fs::is_directory(dir))
        throw fs::filesystem_error("cannot create the folder", dir,
                                   std::make_error_code(std::errc::not_a_directory));
}

void MadeFolders::check(const fs::path& path) const {
    const std::lock_guard lock(mutex_);
    if (made_.empty()) return;
    // Starts at the parent: the last component of `path` itself is not examined.
    for (fs::path p = path.parent_path(); !p.empty() && p != p.parent_path(); p = p.parent_path())
        if (made_.count(p) && !plain_folder(p)) refuse(p);
}

}  // namespace corvath::core
