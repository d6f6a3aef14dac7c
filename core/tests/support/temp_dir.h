// Temporary folders and the files in them: a fresh folder under the
// system's temporary folder, removed with its contents when the object goes
// away, and the helpers that fill and read it.
#pragma once

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace corvath::testing {

class TempDir {
public:
    // How the folder is named: "corvath-test-N", or with a space and Chinese
    // characters as a player's client folder may be ("corvath 测试 N").
    enum class Name { plain, like_a_client };

    explicit TempDir(Name name = Name::plain);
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

// A path from UTF-8 text, and back.
std::filesystem::path u8(std::string_view utf8);
std::string to_utf8(const std::filesystem::path& p);

std::string read_file(const std::filesystem::path& p);
// Creates or empties the file `p` (not its folder) and writes `content`.
void write_file(const std::filesystem::path& p, std::string_view content);

// A C stream closed when it goes out of scope.
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Every file below `root`, by its path relative to `root` with "/" (UTF-8),
// with its content; a link, not followed, as "link". Reads folders at any
// depth, past 260 characters on Windows too.
std::map<std::string, std::string> files_below(const std::filesystem::path& root);

// Removes `folder` and everything below it, links themselves and not what
// they lead to, as std::filesystem::remove_all would if it could see past 260
// characters under MinGW-w64. What cannot be removed stays; false then, or
// when the folder cannot be read.
bool remove_tree(const std::filesystem::path& folder) noexcept;

// `n` bytes that look random and are the same for the same seed.
std::string bytes(std::size_t n, unsigned seed = 1);

}  // namespace corvath::testing
