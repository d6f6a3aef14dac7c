/*
 * Finds the folder that holds the game by testing for the game program under the element folder.
 * An environment value is taken unchecked; otherwise the search climbs from the program's own
 * folder. When nothing is found the start folder comes back, so a caller must use client_present
 * to tell success from failure.
 */
#include <filesystem>
#include <string>

#include "corvath/core/base/constants.h"
#include "corvath/core/base/paths.h"
#include "corvath/core/base/utf8_path.h"
#include "corvath/platform/environment.h"

namespace corvath::core {

namespace fs = std::filesystem;

namespace {

bool holds_game(const fs::path& folder) {
    std::error_code ec;
    fs::path exe = folder / ELEMENT_SUBDIR / GAME_EXE;
    // Any entry of that name counts, even a dangling link.
    return fs::exists(fs::symlink_status(exe, ec));
}

}  // namespace

std::string game_exe_path(const std::string& client_root) {
    std::string out = client_root;
    if (!out.empty() && out.back() != SEP && out.back() != '/') out.push_back(SEP);
    return out + ELEMENT_SUBDIR + SEP + GAME_EXE;
}

bool client_present(const std::string& client_root) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(utf8_path(game_exe_path(client_root)), ec));
}

std::string find_client_root(const std::string& start) {
    std::error_code ec;
    fs::path current = fs::absolute(utf8_path(start), ec);
    if (ec) return start;
    current = current.lexically_normal();
    // A path such as "/games/cv/" has an empty last name; its first parent_path would be the same
    // folder again and waste one of the five tries.
    if (current.has_filename() == false && current != current.root_path())
        current = current.parent_path();  // drop a trailing separator
    for (int i = 0; i < 5; ++i) {
        if (holds_game(current)) return path_utf8(current);
        fs::path parent = current.parent_path();
        if (parent == current) break;
        current = parent;
    }
    return start;
}

std::string locate_client_root() {
    const auto env = platform::env_utf8("CORVATH_CLIENT_ROOT");
    if (env && !env->empty()) return *env;
    return find_client_root(app_dir());
}

}  // namespace corvath::core
