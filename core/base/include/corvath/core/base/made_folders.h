// Folders the engine makes on the way to the files it writes. A folder that
// was there before the launcher (a data folder a player moved to another
// drive, leaving a link or junction in its place) is used as it is; a folder
// the engine made itself must still be a plain folder whenever the engine
// writes below it, so that a link put in its place meanwhile is never
// written through. Downloads running at once share one.
#pragma once

#include <filesystem>
#include <mutex>
#include <set>

namespace corvath::core {

class MadeFolders {
public:
    // Creates `dir` with its missing parents and remembers those it made.
    // Throws std::filesystem::filesystem_error.
    void create(const std::filesystem::path& dir);
    // Throws std::filesystem::filesystem_error when a folder made on the way
    // to `path` is now a link, a junction or no folder at all.
    void check(const std::filesystem::path& path) const;

private:
    std::set<std::filesystem::path> made_;
    mutable std::mutex mutex_;
};

}  // namespace corvath::core
