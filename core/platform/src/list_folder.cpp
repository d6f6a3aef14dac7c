/*
 * Deletes a folder depth first and carries on past failures, so that as much as possible goes; the
 * result is true only if every removal succeeded. Links are removed themselves, never entered.
 */
#include <system_error>

#include "corvath/platform/list_folder.h"

namespace corvath::platform {

bool remove_tree(const std::filesystem::path& folder) noexcept {
    bool whole = true;
    try {
        for (const auto& e : list_folder(folder)) {
            if (e.kind == FolderEntry::Kind::folder) {
                // The call stands left of && so that it still runs after an earlier failure has
                // made whole false.
                whole = remove_tree(folder / e.name) && whole;
            } else {
                std::error_code ec;
                whole = std::filesystem::remove(folder / e.name, ec) && whole;
            }
        }
    } catch (const std::exception&) {
        // list_folder throws when the folder cannot be listed; the removal below is tried even so.
        whole = false;
    }
    std::error_code ec;
    return std::filesystem::remove(folder, ec) && whole;
}

}  // namespace corvath::platform
