// Listing a folder, and removing one with all it holds, at any depth the
// file system allows.
#pragma once

#include <filesystem>
#include <vector>

namespace corvath::platform {

struct FolderEntry {
    enum class Kind { file, folder, link, other };

    std::filesystem::path name;  // the entry's own name, without the folder
    Kind kind = Kind::other;     // a link is reported as such, not followed
};

// The entries of `folder` other than "." and "..", in the order the file
// system gives them. Windows reads the folder by its "\\?\" form, so a path
// past 260 characters lists like any other (std::filesystem's iterators under
// MinGW-w64 find nothing there); a junction counts as a link. Throws
// std::filesystem::filesystem_error when the folder cannot be read.
std::vector<FolderEntry> list_folder(const std::filesystem::path& folder);

// Removes `folder` and everything below it, links themselves and not what
// they lead to, as std::filesystem::remove_all would if it could see past 260
// characters under MinGW-w64. What cannot be removed stays; false then, or
// when the folder cannot be read.
bool remove_tree(const std::filesystem::path& folder) noexcept;

}  // namespace corvath::platform
