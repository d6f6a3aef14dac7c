// Turns a client folder into a patch that any static web server can serve:
// OUT_DIR/manifest.json, OUT_DIR/files/<key> for every file,
// OUT_DIR/delta/<sha256>.blocks for every file of at least 1 MiB (the block
// table a launcher rebuilds the file with from an older copy),
// OUT_DIR/patch/<old>-<new>.zpatch from each earlier version of such a file
// that the last releases held (patch_history.h keeps their bytes under
// OUT_DIR/history/) and, when signed, OUT_DIR/manifest.json.sig.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "corvath/core/sign/signature.h"
#include "corvath/core/update/delta.h"
#include "corvath/core/update/patch_format.h"

namespace corvath::tools {

struct ClientFile {
    std::string key;               // path under the client, "/" between parts
    std::filesystem::path source;  // the file itself (a link's target resolved)
};

// Every regular file under `client`, following links that stay inside it.
// Throws std::runtime_error for a link that leads out of the client folder
// or back into one of its own parents.
std::vector<ClientFile> list_client_files(const std::filesystem::path& client);

struct PublishSummary {
    std::size_t files = 0;
    std::uint64_t bytes = 0;
    std::size_t copies = 0;
    std::size_t delta_tables = 0;
    std::uint64_t delta_bytes = 0;
    std::size_t patches = 0;       // listed in the manifest
    std::size_t patches_made = 0;  // of those, made by this publication
    std::uint64_t patch_bytes = 0;
    std::uint64_t serial = 0;
    bool signed_manifest = false;
};

// How far publishing has come: the files placed and the bytes read so far,
// of the totals listed at the start.
struct PublishProgress {
    std::size_t files_done = 0;
    std::size_t files = 0;
    std::uint64_t bytes_done = 0;
    std::uint64_t bytes = 0;
};

struct PublishOptions {
    // Signs the manifest when set: OUT_DIR/manifest.json.sig. Without a key
    // a signature left by an earlier publication is removed, since it no
    // longer matches.
    const core::sign::SigningKey* key = nullptr;
    // The manifest's serial; by default one above the one it replaces. A
    // given one not above it is refused unless `force` is set.
    std::optional<std::uint64_t> serial;
    bool force = false;
    // The manifest's "channel": launchers built for another channel (or
    // none) refuse it. Empty: the manifest names no channel.
    std::string channel;
    // The manifest's "expires": launchers with keys refuse it after then.
    std::optional<std::chrono::sys_seconds> expires;
    // The manifest's "mirrors": further base URLs serving the same tree,
    // which launchers with keys fetch from too. Empty: the member is left out.
    std::vector<std::string> mirrors;
    // Block size of the delta tables; 0 writes none.
    std::uint32_t delta_block = core::DELTA_BLOCK;
    // Releases whose versions of a large file get a patch to the new one; 0
    // makes none and keeps no history.
    unsigned patch_depth = 3;
    core::PatchOptions patch;
    // Told after every piece read and every file placed.
    std::function<void(const PublishProgress&)> progress;
};

// Writes the patch: a copy of every file (never a link, so later edits in the
// client folder do not change what is served), each under a temporary name
// renamed into place, then the signature, and the manifest last, each also
// renamed into place, so a server never offers a manifest whose files or
// signature are not there yet. Delta tables no manifest names any more are
// removed after the manifest is in place. Refuses (std::runtime_error)
// folders that overlap in either direction, links resolved, a file whose name
// the launcher keeps for its own files (core::is_own_file_name), and an old
// manifest in
// OUT_DIR that gives no serial to go on from (see next_serial), before
// anything is written.
PublishSummary publish(const std::filesystem::path& client, const std::filesystem::path& out,
                       const PublishOptions& options = {});

}  // namespace corvath::tools
