#include "temp_dir.h"

#include <cstdint>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

#include "corvath/core/base/utf8_path.h"
#include "corvath/platform/list_folder.h"

namespace fs = std::filesystem;

namespace corvath::testing {

namespace {

using Kind = corvath::platform::FolderEntry::Kind;

void collect(const fs::path& folder, const std::string& prefix,
             std::map<std::string, std::string>& files) {
    for (const auto& e : corvath::platform::list_folder(folder)) {
        const std::string rel = prefix + corvath::core::path_utf8(e.name);
        if (e.kind == Kind::folder)
            collect(folder / e.name, rel + "/", files);
        else if (e.kind == Kind::link)
            files[rel] = "link";
        else if (e.kind == Kind::file)
            files[rel] = read_file(folder / e.name);
    }
}

}  // namespace

TempDir::TempDir() {
    std::random_device rd;
    for (int attempt = 0; attempt < 100; ++attempt) {
        fs::path candidate = fs::temp_directory_path() / ("corvath-test-" + std::to_string(rd()));
        if (fs::create_directory(candidate)) {
            path_ = candidate;
            return;
        }
    }
    throw std::runtime_error("cannot create a temporary folder");
}

TempDir::~TempDir() { corvath::platform::remove_tree(path_); }

fs::path TempDir::write(const std::string& rel, std::string_view content) const {
    fs::path p = path_ / corvath::core::utf8_path(rel);
    fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    if (!out) throw std::runtime_error("cannot write " + p.string());
    return p;
}

std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::map<std::string, std::string> files_below(const fs::path& root) {
    std::map<std::string, std::string> files;
    collect(root, "", files);
    return files;
}

std::string bytes(std::size_t n, unsigned seed) {
    std::string s(n, '\0');
    std::uint32_t x = seed * 2654435761u + 1;
    for (auto& c : s) {
        x = x * 1664525u + 1013904223u;
        c = static_cast<char>(x >> 24);
    }
    return s;
}

}  // namespace corvath::testing
