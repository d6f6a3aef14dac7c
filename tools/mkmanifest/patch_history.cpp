/*
 * Keeps the versions of large files that recent releases held, so that publishing can make patches
 * from them. The constructor reads the earlier releases; during a publication, earlier() answers
 * from those alone while add() gathers the new release apart in now_. commit() then joins the two,
 * trims to the depth, rewrites the list and deletes stored bytes that no kept release names. It
 * must come last and once, as it moves now_ away.
 */
#include "patch_history.h"

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <system_error>

#include "corvath/core/base/utf8_path.h"
#include "corvath/platform/copy_file.h"
#include "corvath/platform/list_folder.h"
#include "write_file.h"

namespace corvath::tools {

namespace fs = std::filesystem;

namespace {

// A digest read from the list becomes a file name in stored(), so only 64 lowercase hex digits
// pass; a slash or ".." cannot.
bool is_digest(const std::string& s) {
    return s.size() == 64 && s.find_first_not_of("0123456789abcdef") == std::string::npos;
}

}  // namespace

PatchHistory::PatchHistory(const fs::path& out, unsigned depth)
    : dir_(out / "history"), depth_(depth) {
    std::ifstream in(dir_ / "releases.json", std::ios::binary);
    if (!in) return;
    try {
        const nlohmann::json list = nlohmann::json::parse(in);
        for (const auto& r : list.at("releases")) {
            Release files;
            for (const auto& [key, sha] : r.at("files").items())
                if (sha.is_string() && is_digest(sha.get<std::string>()))
                    files[key] = sha.get<std::string>();
            releases_.emplace_back(r.at("serial").get<std::uint64_t>(), std::move(files));
        }
    } catch (const nlohmann::json::exception&) {
        // Also discards releases read before the error.
        releases_.clear();  // no patches this time; the next list is sound
    }
}

std::vector<std::string> PatchHistory::earlier(const std::string& key,
                                               const std::string& now) const {
    std::vector<std::string> found;
    if (depth_ == 0) return found;
    // With 5 releases and depth 3, skip is 2 and the loop visits indexes 4, 3 and 2.
    const std::size_t skip = releases_.size() > depth_ ? releases_.size() - depth_ : 0;
    for (std::size_t i = releases_.size(); i-- > skip;) {
        const auto it = releases_[i].second.find(key);
        if (it == releases_[i].second.end() || it->second == now) continue;
        std::error_code ec;
        // A file that went from A to B and back to A would otherwise yield A twice.
        if (std::find(found.begin(), found.end(), it->second) == found.end() &&
            fs::is_regular_file(stored(it->second), ec))
            found.push_back(it->second);
    }
    return found;
}

fs::path PatchHistory::stored(const std::string& sha256) const { return dir_ / "files" / sha256; }

void PatchHistory::add(const std::string& key, const std::string& sha256, const fs::path& placed) {
    if (depth_ == 0) return;
    now_[key] = sha256;
    const fs::path keep = stored(sha256);
    std::error_code ec;
    // Names are digests, so a version already stored needs no second copy.
    if (fs::is_regular_file(keep, ec)) return;
    fs::create_directories(keep.parent_path());
    fs::path tmp = keep;
    tmp += ".tmp";
    // An interrupted run may have left this name behind, and create_hard_link fails if it exists.
    fs::remove(tmp, ec);
    // Publishing replaces a served file by renaming a new one over it, never
    // by writing into it, so a link keeps these bytes as they are.
    fs::create_hard_link(placed, tmp, ec);
    if (ec) platform::copy_file_bytes(placed, tmp);
    fs::rename(tmp, keep);
}

void PatchHistory::commit(std::uint64_t serial) {
    if (depth_ > 0) releases_.emplace_back(serial, std::move(now_));
    // With depth 3 and a fourth release just added, the oldest one goes. Depth 0 drops them all.
    const std::size_t drop = releases_.size() > depth_ ? releases_.size() - depth_ : 0;
    releases_.erase(releases_.begin(), releases_.begin() + static_cast<std::ptrdiff_t>(drop));
    // A client without large files leaves no history behind.
    std::error_code ec;
    const bool any = std::any_of(releases_.begin(), releases_.end(),
                                 [](const auto& r) { return !r.second.empty(); });
    if (!any && !fs::exists(dir_, ec)) return;

    nlohmann::json list = {{"releases", nlohmann::json::array()}};
    std::set<std::string> named;
    for (const auto& [s, files] : releases_) {
        list["releases"].push_back({{"serial", s}, {"files", files}});
        for (const auto& [key, sha] : files) named.insert(sha);
    }
    fs::create_directories(dir_);
    // The list is replaced before any bytes are deleted, so an interruption leaves surplus files,
    // not a list naming deleted ones.
    write_by_rename(dir_ / "releases.json", list.dump(1) + '\n');
    if (!fs::is_directory(dir_ / "files", ec)) return;
    for (const auto& e : platform::list_folder(dir_ / "files"))
        if (!named.contains(core::path_utf8(e.name))) fs::remove(dir_ / "files" / e.name, ec);
}

}  // namespace corvath::tools
