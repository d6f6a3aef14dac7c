// Listing a folder, at any depth the file system allows.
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

}  // namespace corvath::platform
