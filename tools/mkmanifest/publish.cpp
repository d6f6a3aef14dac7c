#include "publish.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <system_error>

#include "corvath/core/base/utf8_path.h"
#include "corvath/platform/copy_file.h"
#include "corvath/platform/replace_file.h"
#include "file_digest.h"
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

}  // namespace

PublishSummary publish(const fs::path& client, const fs::path& out, const PublishOptions& options) {
    refuse_overlap(client, out);
    PublishSummary summary;
    summary.serial = next_serial(out, options.serial);
    summary.signed_manifest = options.key != nullptr;
    fs::create_directories(out);

    const std::vector<ClientFile> listed = list_client_files(client);
    PublishProgress progress{0, listed.size(), 0, size_of(listed)};
    const auto report = [&] {
        if (options.progress) options.progress(progress);
    };
    report();
    nlohmann::json files = nlohmann::json::object();
    for (const ClientFile& f : listed) {
        const FileDigest digest = digest_file(f.source, [&](std::uint64_t n) {
            progress.bytes_done += n;
            report();
        });
        files[f.key] = {{"sha256", digest.sha256}, {"size", digest.size}};
        place(f.source, out / "files" / core::utf8_path(f.key));
        ++summary.copies;
        ++summary.files;
        summary.bytes += digest.size;
        ++progress.files_done;
        report();
    }
    write_manifest(out, {{"files", files}, {"serial", summary.serial}}, options.key);
    return summary;
}

}  // namespace corvath::tools
