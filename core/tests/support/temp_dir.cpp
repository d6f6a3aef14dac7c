/*
 * Makes uniquely named folders, fills them, reads them back as a map from relative path to
 * content, and deletes them. Paths cross between UTF-8 text and the native form through one pair
 * of converters. Reading and deleting both recurse over the platform's folder listing and treat a
 * link as an entry of its own, so neither leaves the tree.
 */
#include "temp_dir.h"

#include <cstdint>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include "corvath/platform/list_folder.h"

namespace fs = std::filesystem;

namespace corvath::testing {

namespace {

using corvath::platform::FolderEntry;
using Kind = FolderEntry::Kind;

// `prefix` is empty or ends in "/": file "b" in folder "a" gets the key "a/b". Folders add no key
// themselves, so an empty one leaves no trace.
void collect(const fs::path& folder, const std::string& prefix,
             std::map<std::string, std::string>& files) {
    for (const auto& e : corvath::platform::list_folder(folder)) {
        const std::string rel = prefix + to_utf8(e.name);
        if (e.kind == Kind::folder)
            collect(folder / e.name, rel + "/", files);
        else if (e.kind == Kind::link)
            files[rel] = "link";
        else if (e.kind == Kind::file)
            files[rel] = read_file(folder / e.name);
    }
}

}  // namespace

TempDir::TempDir(Name name) {
    const std::string prefix = name == Name::plain ? "corvath-test-" : "corvath 测试 ";
    std::random_device rd;
    for (int attempt = 0; attempt < 100; ++attempt) {
        fs::path candidate = fs::temp_directory_path() / u8(prefix + std::to_string(rd()));
        // create_directory returns false when the folder already exists, so a name in use leads to
        // another try and is never shared.
        if (fs::create_directory(candidate)) {
            path_ = candidate;
            return;
        }
    }
    throw std::runtime_error("cannot create a temporary folder");
}

TempDir::~TempDir() { remove_tree(path_); }

fs::path TempDir::write(const std::string& rel, std::string_view content) const {
    fs::path p = path_ / u8(rel);
    fs::create_directories(p.parent_path());
    write_file(p, content);
    return p;
}

// A char8_t string is taken as UTF-8 on every platform; a plain char string would be read in the
// native narrow encoding, which on Windows need not be UTF-8.
fs::path u8(std::string_view utf8) { return fs::path(std::u8string(utf8.begin(), utf8.end())); }

std::string to_utf8(const fs::path& p) {
    const std::u8string s = p.u8string();
    return std::string(s.begin(), s.end());
}

std::string read_file(const fs::path& p) {
    // Binary mode keeps "\r\n" as it is on Windows. A file that cannot be opened reads as empty.
    std::ifstream in(p, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void write_file(const fs::path& p, std::string_view content) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    if (!out) throw std::runtime_error("cannot write " + to_utf8(p));
}

std::map<std::string, std::string> files_below(const fs::path& root) {
    std::map<std::string, std::string> files;
    collect(root, "", files);
    return files;
}

bool remove_tree(const fs::path& folder) noexcept {
    bool whole = true;
    try {
        for (const auto& e : corvath::platform::list_folder(folder)) {
            if (e.kind == Kind::folder) {
                // The removal stands before `&& whole`, so an earlier failure does not skip the
                // remaining entries.
                whole = remove_tree(folder / e.name) && whole;
            } else {
                std::error_code ec;
                whole = fs::remove(folder / e.name, ec) && whole;
            }
        }
    } catch (const std::exception&) {
        whole = false;
    }
    std::error_code ec;
    return fs::remove(folder, ec) && whole;
}

std::string bytes(std::size_t n, unsigned seed) {
    std::string s(n, '\0');
    std::uint32_t x = seed * 2654435761u + 1;
    for (auto& c : s) {
        x = x * 1664525u + 1013904223u;
        // The top byte is used because the low bits of such a generator repeat after short cycles.
        // With seed 0, x starts at 1 and becomes 1015568748, whose top byte is 60.
        c = static_cast<char>(x >> 24);
    }
    return s;
}

}  // namespace corvath::testing
