// The highest manifest serial accepted so far from each patch server, kept in
// a small JSON file in the client root. A signed manifest with a lower serial
// is an old one served again and is refused. The file is a memory, never a
// gate: when it is missing or damaged every server counts as having served
// serial 0.
//
// Manifests without a channel keep their serials where builds always kept
// them, {"serials": {"<base URL>": 12}}; each channel has its own object
// beside it, {"channels": {"<channel>": {"<base URL>": 3}}}, since channels
// number their manifests independently. Each build reads and writes only its
// own part and keeps the rest as it found it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "corvath/core/base/reserved_names.h"

namespace corvath::core::detail {

// The state file's name in the client root; written beside it as ".part"
// and renamed into place.
using core::SERIAL_STATE_NAME;

class SerialState {
public:
    // `channel`: the manifests' channel, empty for manifests without one.
    explicit SerialState(std::filesystem::path file, std::string channel = {})
        : file_(std::move(file)), channel_(std::move(channel)) {}

    // The serial recorded for `server`; 0 when the file, or a usable entry
    // for the server, is missing. Never throws for what the file holds.
    std::uint64_t highest(const std::string& server) const;
    // Records `serial` for `server`, keeping every other entry.
    // Throws std::system_error or std::filesystem::filesystem_error when the
    // file cannot be written; the old file then stays as it was.
    void record(const std::string& server, std::uint64_t serial) const;

private:
    std::filesystem::path file_;
    std::string channel_;
};

}  // namespace corvath::core::detail
