// A fresh folder under the system's temporary folder, removed with its
// contents when the object goes away.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <string_view>

namespace corvath::testing {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string str() const { return path_.string(); }

    // Writes `content` to `rel` below the folder, creating parent folders.
    std::filesystem::path write(const std::string& rel, std::string_view content) const;

private:
    std::filesystem::path path_;
};

std::string read_file(const std::filesystem::path& p);

// Every file below `root`, by its path relative to `root` with "/" (UTF-8),
// with its content; a link, not followed, as "link". Reads folders at any
// depth, past 260 characters on Windows too.
std::map<std::string, std::string> files_below(const std::filesystem::path& root);

// `n` bytes that look random and are the same for the same seed.
std::string bytes(std::size_t n, unsigned seed = 1);

}  // namespace corvath::testing
