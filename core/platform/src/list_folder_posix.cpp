/*
 * Lists a folder's direct entries with their kinds, in whatever order the system gives them. A
 * folder that cannot be opened throws filesystem_error from the iterator.
 */
#ifndef _WIN32

#include "corvath/platform/list_folder.h"

namespace corvath::platform {

std::vector<FolderEntry> list_folder(const std::filesystem::path& folder) {
    namespace fs = std::filesystem;
    std::vector<FolderEntry> entries;
    for (const auto& e : fs::directory_iterator(folder)) {
        // symlink_status looks at the entry itself, so a link to a folder is reported as a link.
        // remove_tree depends on this to stay inside its own tree.
        const fs::file_type type = e.symlink_status().type();
        FolderEntry::Kind kind = FolderEntry::Kind::other;
        if (type == fs::file_type::symlink)
            kind = FolderEntry::Kind::link;
        else if (type == fs::file_type::directory)
            kind = FolderEntry::Kind::folder;
        else if (type == fs::file_type::regular)
            kind = FolderEntry::Kind::file;
        entries.push_back({e.path().filename(), kind});
    }
    return entries;
}

}  // namespace corvath::platform

#endif  // !_WIN32
