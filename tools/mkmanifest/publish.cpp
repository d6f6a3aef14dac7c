#include "publish.h"

#include <fstream>
#include <future>
#include <nlohmann/json.hpp>
#include <set>
#include <stdexcept>
#include <string_view>
#include <system_error>

#include "corvath/core/base/constants.h"
#include "corvath/core/base/reserved_names.h"
#include "corvath/core/base/sha256_stream.h"
#include "corvath/core/base/utf8_path.h"
#include "corvath/platform/copy_file.h"
#include "corvath/platform/list_folder.h"
#include "corvath/platform/replace_file.h"
#include "corvath/text/utc_time.h"
#include "file_digest.h"
#include "patch_history.h"
#include "serial.h"
#include "write_file.h"

namespace corvath::tools {

namespace fs = std::filesystem;

namespace {

constexpr const char* TEMP_SUFFIX = ".mkmanifest-tmp";

// A copy, never a link: the served file must stay what the manifest
// describes when the client file is later edited in place. It is written
// under a temporary name and renamed, so a server never offers half a file.
void place(const fs::path& source, const fs::path& dest) {
    fs::create_directories(dest.parent_path());
    fs::path tmp = dest;
    tmp += TEMP_SUFFIX;
    try {
        platform::copy_file_bytes(source, tmp);
        platform::replace_file(tmp, dest);
    } catch (...) {
        std::error_code ignored;
        fs::remove(tmp, ignored);
        throw;
    }
}

// The signature is in place before the manifest, so a launcher that can
// fetch the new manifest finds its signature too (in between, the old
// manifest meets the new signature: one failed attempt, which it retries).
// Unsigned, an old signature is removed before the manifest changes, so none
// is ever served beside a manifest it was not made for.
void write_manifest(const fs::path& out, const nlohmann::json& manifest,
                    const core::sign::SigningKey* key) {
    const fs::path path = out / "manifest.json";
    const fs::path signature = out / "manifest.json.sig";
    const std::string text = manifest.dump(1) + '\n';
    write_temporary(path, text);
    try {
        if (key)
            write_by_rename(signature, key->sign(text) + '\n');
        else
            fs::remove(signature);
        platform::replace_file(temporary_name(path), path);
    } catch (...) {
        std::error_code ignored;
        fs::remove(temporary_name(path), ignored);
        throw;
    }
}

std::uint64_t size_of(const std::vector<ClientFile>& files) {
    std::uint64_t bytes = 0;
    for (const ClientFile& f : files) bytes += fs::file_size(f.source);
    return bytes;
}

bool within(const fs::path& inner, const fs::path& outer) {
    const fs::path rel = inner.lexically_relative(outer);
    return !rel.empty() && *rel.begin() != "..";
}

// Publishing replaces what lies under the output folder, so the two folders
// must not overlap in either direction, links resolved: with the client
// inside the output, the files would be written over themselves.
void refuse_overlap(const fs::path& client, const fs::path& out) {
    const fs::path c = fs::canonical(client);
    const fs::path o = fs::weakly_canonical(out);
    if (within(o, c))
        throw std::runtime_error("the output folder must not lie inside the client folder");
    if (within(c, o))
        throw std::runtime_error("the client folder must not lie inside the output folder");
}

// The launcher would skip these keys, and must: they name its own files
// (its serial state, partial downloads). A client folder that holds one was
// most likely played from or updated in place.
void refuse_own_names(const std::vector<ClientFile>& files) {
    for (const ClientFile& f : files)
        if (core::is_own_file_name(f.key))
            throw std::runtime_error("refusing to publish " + f.key +
                                     ": the launcher keeps its own files under such names "
                                     "(partial downloads, its state); remove it from the "
                                     "client folder");
}

// The block table of the file at `path`, from a reading of its own.
std::string make_table(const fs::path& path, std::uint32_t block) {
    core::DeltaTableMaker maker(block);
    read_pieces(path, [&](const char* data, std::size_t n) { maker.update(data, n); });
    return maker.finish();
}

std::string sha256_of(std::string_view bytes) {
    core::Sha256Stream sha;
    sha.update(bytes.data(), bytes.size());
    return sha.hex();
}

// Tables and patches the new manifest no longer names go once the manifest
// is in place; a launcher still holding the old manifest then misses them
// and takes the file's next method.
void remove_stale(const fs::path& dir, std::string_view suffix, const std::set<std::string>& kept) {
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) return;
    for (const auto& e : platform::list_folder(dir)) {
        const std::string name = core::path_utf8(e.name);
        if (name.ends_with(suffix) && !kept.contains(name)) fs::remove(dir / e.name, ec);
    }
}

// The patches to the new version of one file from each earlier one that
// history holds; one made before is taken as it is (named by both digests,
// it can hold nothing else). A patch no smaller than the file is not listed.
std::vector<core::PatchRef> make_patches(const PatchHistory& history, const ClientFile& f,
                                         const FileDigest& now, const fs::path& out,
                                         const core::PatchOptions& options,
                                         std::set<std::string>& kept, PublishSummary& summary) {
    std::vector<core::PatchRef> refs;
    for (const std::string& old : history.earlier(f.key, now.sha256)) {
        const fs::path path = out / core::patch_path(old, now.sha256);
        std::error_code ec;
        if (!fs::is_regular_file(path, ec)) {
            fs::create_directories(path.parent_path());
            fs::path tmp = path;
            tmp += TEMP_SUFFIX;
            try {
                core::make_patch(history.stored(old), f.source, tmp, options);
                platform::replace_file(tmp, path);
            } catch (...) {
                fs::remove(tmp, ec);
                throw;
            }
            ++summary.patches_made;
        }
        const FileDigest patch = digest_file(path);
        if (patch.size >= now.size) continue;
        kept.insert(path.filename().string());
        refs.push_back({old, patch.sha256, patch.size});
        ++summary.patches;
        summary.patch_bytes += patch.size;
    }
    return refs;
}

}  // namespace

PublishSummary publish(const fs::path& client, const fs::path& out, const PublishOptions& options) {
    refuse_overlap(client, out);
    PublishSummary summary;
    summary.serial = next_serial(out, options.serial, options.force);
    summary.signed_manifest = options.key != nullptr;
    const std::vector<ClientFile> listed = list_client_files(client);
    refuse_own_names(listed);
    fs::create_directories(out);

    PublishProgress progress{0, listed.size(), 0, size_of(listed)};
    const auto report = [&] {
        if (options.progress) options.progress(progress);
    };
    report();
    nlohmann::json files = nlohmann::json::object();
    std::set<std::string> tables;
    std::set<std::string> patches;
    PatchHistory history(out, options.patch_depth);
    for (const ClientFile& f : listed) {
        // The block table is made on a second thread, beside the digest.
        std::future<std::string> table;
        if (options.delta_block != 0 && fs::file_size(f.source) >= core::DELTA_MIN_SIZE)
            table = std::async(std::launch::async, make_table, f.source, options.delta_block);
        const FileDigest digest = digest_file(f.source, [&](std::uint64_t n) {
            progress.bytes_done += n;
            report();
        });
        files[f.key] = {{"sha256", digest.sha256}, {"size", digest.size}};
        if (table.valid()) {
            const std::string bytes = table.get();
            const std::string name = core::delta_table_path(digest.sha256);
            fs::create_directories((out / name).parent_path());
            write_by_rename(out / name, bytes);
            tables.insert(fs::path(name).filename().string());
            files[f.key]["delta"] = {{"sha256", sha256_of(bytes)},
                                     {"size", bytes.size()},
                                     {"block", options.delta_block}};
            ++summary.delta_tables;
            summary.delta_bytes += bytes.size();
        }
        const bool large = digest.size >= core::DELTA_MIN_SIZE;
        if (large) {
            auto refs = make_patches(history, f, digest, out, options.patch, patches, summary);
            if (!refs.empty()) files[f.key]["patches"] = core::patch_refs_json(refs);
        }
        const fs::path placed = out / "files" / core::utf8_path(f.key);
        place(f.source, placed);
        if (large) history.add(f.key, digest.sha256, placed);
        ++summary.copies;
        ++summary.files;
        summary.bytes += digest.size;
        ++progress.files_done;
        report();
    }
    nlohmann::json manifest = {{"files", files}, {"serial", summary.serial}};
    if (!options.channel.empty()) manifest["channel"] = options.channel;
    if (options.expires) manifest["expires"] = text::format_utc(*options.expires);
    if (!options.mirrors.empty()) manifest["mirrors"] = options.mirrors;
    write_manifest(out, manifest, options.key);
    remove_stale(out / "delta", ".blocks", tables);
    remove_stale(out / "patch", ".zpatch", patches);
    history.commit(summary.serial);
    return summary;
}

}  // namespace corvath::tools
