#include "publish.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "corvath/core/base/hash.h"

namespace corvath::tools {

namespace fs = std::filesystem;

namespace {

// A hard link costs no space and no copy time; a copy is the fallback when
// the output lies on another file system.
bool place(const fs::path& source, const fs::path& dest) {
    fs::create_directories(dest.parent_path());
    fs::remove(dest);
    std::error_code ec;
    fs::create_hard_link(source, dest, ec);
    if (!ec) return true;
    fs::copy_file(source, dest);
    return false;
}

void write_manifest(const fs::path& out, const nlohmann::json& manifest) {
    const fs::path tmp = out / "manifest.json.tmp";
    {
        std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
        f << manifest.dump(1) << '\n';
        f.close();
        if (!f) throw std::runtime_error("cannot write " + tmp.string());
    }
    fs::rename(tmp, out / "manifest.json");
}

}  // namespace

PublishSummary publish(const fs::path& client, const fs::path& out) {
    fs::create_directories(out);
    if (fs::equivalent(client, out) ||
        !fs::canonical(out).lexically_relative(fs::canonical(client)).string().starts_with(".."))
        throw std::runtime_error("the output folder must not lie inside the client folder");

    PublishSummary summary;
    nlohmann::json files = nlohmann::json::object();
    for (const ClientFile& f : list_client_files(client)) {
        const auto size = fs::file_size(f.source);
        files[f.key] = {{"sha256", core::sha256_file(f.source.string())}, {"size", size}};
        if (place(f.source, out / "files" / f.key))
            ++summary.hard_links;
        else
            ++summary.copies;
        ++summary.files;
        summary.bytes += size;
    }
    write_manifest(out, {{"files", files}});
    return summary;
}

}  // namespace corvath::tools
