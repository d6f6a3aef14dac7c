// What publishing keeps of earlier releases so that it can make patches from
// them: under OUT_DIR/history/, the list of the last releases (each large
// file's key and digest, in releases.json) and, in files/<sha256>, the bytes
// of every version one of them names. Only what the patch depth still needs
// is kept; the list is rewritten and the rest removed once the new manifest
// is in place.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace corvath::tools {

class PatchHistory {
public:
    // Reads the list of `out`; keeps `depth` releases in all. A missing or
    // unreadable list counts as no earlier release.
    PatchHistory(const std::filesystem::path& out, unsigned depth);

    // The versions of `key` in the kept releases, newest first, each once,
    // `now` (the new version) left out, and only those whose bytes are here.
    std::vector<std::string> earlier(const std::string& key, const std::string& now) const;
    std::filesystem::path stored(const std::string& sha256) const;

    // Notes `key` at `sha256` in the release being published and keeps its
    // bytes, published at `placed`, for the patches of later releases: a
    // hard link where the drive allows one, else a copy.
    void add(const std::string& key, const std::string& sha256,
             const std::filesystem::path& placed);

    // Records the new release and drops what no kept release names.
    void commit(std::uint64_t serial);

private:
    using Release = std::map<std::string, std::string>;  // key → digest

    std::filesystem::path dir_;
    unsigned depth_;
    std::vector<std::pair<std::uint64_t, Release>> releases_;  // oldest first
    Release now_;
};

}  // namespace corvath::tools
