/*
 * Lists the regular files below the client folder with their slash-separated keys, sorted by key.
 * Walker goes down depth first, following links that stay within the root and refusing those that
 * leave it or lead back into a folder still being walked. The root is made canonical first because
 * both checks compare paths by their spelling.
 */
#include <algorithm>
#include <set>
#include <stdexcept>

#include "corvath/core/base/utf8_path.h"
#include "corvath/platform/list_folder.h"
#include "publish.h"

namespace corvath::tools {

namespace fs = std::filesystem;

namespace {

// Compares names part by part without asking the disk: for root /a/b the path /a/bc gives ../bc
// and is outside, while the root itself gives "." and is inside.
bool inside(const fs::path& p, const fs::path& root) {
    auto rel = p.lexically_relative(root);
    return !rel.empty() && *rel.begin() != "..";
}

class Walker {
public:
    explicit Walker(fs::path root) : root_(std::move(root)) {}

    void walk(const fs::path& dir, const std::string& prefix, std::set<fs::path>& open_dirs) {
        open_dirs.insert(dir);
        // Not std::filesystem's iterator: under MinGW-w64 it lists nothing in a
        // folder past 260 characters.
        for (const auto& entry : platform::list_folder(dir)) {
            // UTF-8 whatever the local code page: the manifest's keys are UTF-8.
            const std::string key = prefix + core::path_utf8(entry.name);
            fs::path real = dir / entry.name;
            if (entry.kind == platform::FolderEntry::Kind::link) {
                real = fs::canonical(real);
                if (!inside(real, root_))
                    throw std::runtime_error("refusing to follow " + key + " -> " +
                                             core::path_utf8(real) +
                                             ": it leads out of the client folder");
            }
            if (fs::is_directory(real)) {
                if (open_dirs.count(real))
                    throw std::runtime_error("refusing to follow " + key + " -> " +
                                             core::path_utf8(real) +
                                             ": it leads back into its own folder");
                walk(real, key + "/", open_dirs);
            } else if (fs::is_regular_file(real)) {
                files_.push_back({key, real});
            }
        }
        // Only folders on the current way down stay in the set, so a folder reached by two
        // separate links is listed under both keys.
        open_dirs.erase(dir);
    }

    // Moves the list out, so it is meant to be called once, after the walk.
    std::vector<ClientFile> take() {
        std::sort(files_.begin(), files_.end(), [](auto& a, auto& b) { return a.key < b.key; });
        return std::move(files_);
    }

private:
    fs::path root_;
    std::vector<ClientFile> files_;
};

}  // namespace

std::vector<ClientFile> list_client_files(const fs::path& client) {
    fs::path root = fs::canonical(client);
    Walker walker(root);
    std::set<fs::path> open_dirs;
    walker.walk(root, "", open_dirs);
    return walker.take();
}

}  // namespace corvath::tools
