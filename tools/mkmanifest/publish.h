// Turns a client folder into a patch that any static web server can serve:
// OUT_DIR/manifest.json and OUT_DIR/files/<key> for every file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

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
};

// Writes the patch: a copy of every file (never a link, so later edits in the
// client folder do not change what is served), each under a temporary name
// renamed into place, and the manifest last, also renamed into place, so a
// server never offers a manifest whose files are not there yet. Refuses
// (std::runtime_error) folders that overlap in either direction, links
// resolved.
PublishSummary publish(const std::filesystem::path& client, const std::filesystem::path& out);

}  // namespace corvath::tools
