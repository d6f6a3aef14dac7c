// A fresh folder under the system's temporary folder, removed afterwards,
// whose name holds a space and Chinese characters like a player's client.
#pragma once

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "corvath/platform/list_folder.h"

namespace corvath::platform::testing {

namespace fs = std::filesystem;

inline fs::path u8(const std::string& s) { return fs::path(std::u8string(s.begin(), s.end())); }

inline std::string to_utf8(const fs::path& p) {
    const std::u8string s = p.u8string();
    return std::string(s.begin(), s.end());
}

inline std::string read_all(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void write_all(const fs::path& p, const std::string& text) {
    std::ofstream(p, std::ios::binary) << text;
}

// A C stream closed when it goes out of scope.
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

class ScratchDir {
public:
    ScratchDir() {
        const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
        path_ = fs::temp_directory_path() / u8("corvath 测试 " + std::to_string(stamp));
        fs::create_directories(path_);
    }
    ~ScratchDir() { remove_tree(path_); }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

}  // namespace corvath::platform::testing
