/*
 * Builds unused sibling names for files, deletes the files that carry such names, and tells
 * whether a folder lies within the client. Naming and deleting are tied only by SET_ASIDE_SUFFIX,
 * so both must keep using it.
 */
#include "corvath/core/base/set_aside.h"

#include <string>
#include <system_error>

#include "corvath/core/base/reserved_names.h"
#include "corvath/core/base/utf8_path.h"
#include "corvath/platform/list_folder.h"
#include "corvath/text/text.h"

namespace corvath::core {

namespace fs = std::filesystem;

fs::path set_aside_path(const fs::path& file) {
    const std::string base = path_utf8(file.filename());
    for (unsigned n = 1;; ++n) {
        fs::path aside =
            file.parent_path() / utf8_path(base + "." + std::to_string(n) + SET_ASIDE_SUFFIX);
        std::error_code ec;
        // symlink_status doesn't follow links, so a dangling link still counts as a taken name.
        if (!fs::exists(fs::symlink_status(aside, ec))) return aside;
    }
}

// Returns how many matching files could not be deleted; one failure doesn't stop the rest.
std::size_t remove_set_aside(const fs::path& folder, const RemoveFile& remove) {
    std::size_t left = 0;
    try {
        for (const platform::FolderEntry& entry : platform::list_folder(folder)) {
            if (entry.kind != platform::FolderEntry::Kind::file) continue;
            if (!text::lower_ascii(path_utf8(entry.name)).ends_with(SET_ASIDE_SUFFIX)) continue;
            const fs::path path = folder / entry.name;
            std::error_code ec;
            if (remove) {
                if (!remove(path)) ++left;
            } else if (fs::remove(path, ec); ec) {
                ++left;
            }
        }
    } catch (const std::exception&) {
        // An unreadable folder: whatever is there waits for the next start.
    }
    return left;
}

bool within_client(const fs::path& folder, const fs::path& client_root) {
    std::error_code ec;
    // Resolves links in the part that exists, so a link leading out of the client is judged by its
    // target.
    const fs::path real_folder = fs::weakly_canonical(folder, ec);
    if (ec) return false;
    const fs::path real_root = fs::weakly_canonical(client_root, ec);
    if (ec) return false;
    const fs::path rel = real_folder.lexically_relative(real_root);
    // The root itself gives "." and counts as within; a path on another drive gives an empty
    // result and doesn't.
    return !rel.empty() && *rel.begin() != "..";
}

}  // namespace corvath::core
