// The patch manifest: one JSON object whose member "files" maps each file's
// key (its path under the client root) to its expected digest and size.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "corvath/core/update/delta.h"
#include "corvath/core/update/patch_format.h"

namespace corvath::core {

// One file of the manifest.
struct ManifestEntry {
    // Expected SHA-256 as written in the manifest; empty means "no check".
    std::string sha256;
    // Length in bytes; 0 when the manifest gives none.
    std::uint64_t size = 0;
    // The entry has a "size" member (0, null and "" included): the body of
    // the file's download may not run past `size` bytes.
    bool size_given = false;
    // The block table that lets an older copy be patched; none when the
    // entry has no usable "delta" member.
    std::optional<DeltaRef> delta = {};
    // Published patches from earlier versions to this one.
    std::vector<PatchRef> patches = {};
};

// The manifest body is not UTF-8 or not JSON (a byte-order mark included).
class ManifestDecodeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A manifest or an entry of the wrong shape.
class ManifestShapeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A manifest that arrived whole but is not to be trusted: its signature is
// missing, malformed or made by no listed key, it is meant for another
// channel, it has expired, or its serial is malformed or below one accepted
// before. Counts as a failed manifest attempt.
class ManifestRefused : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Strict UTF-8 decoding and JSON parsing of the manifest body.
nlohmann::json parse_manifest(std::string_view body);

// The "files" member, or null when it is absent or empty in any way (null,
// false, 0, "", [] or {}). Throws ManifestShapeError when the document is not
// an object or a non-empty "files" is not an object.
nlohmann::json manifest_files(const nlohmann::json& manifest);

// The member "serial" of a signed manifest: 0 when absent. Throws
// ManifestRefused when it is anything but a non-negative integer.
std::uint64_t manifest_serial(const nlohmann::json& manifest);

// The member "channel" of a signed manifest: empty when absent. Throws
// ManifestRefused when it is anything but text.
std::string manifest_channel(const nlohmann::json& manifest);

// The member "mirrors" of a manifest: the listed base URLs that pass
// is_mirror_url, without trailing "/". A member of another shape lists none;
// it never costs the manifest.
std::vector<std::string> manifest_mirrors(const nlohmann::json& manifest);

// How far a player's clock may run ahead of the publisher's before a manifest
// counts as expired: a day covers a clock set to local time as if it were
// UTC anywhere on Earth, and a wrong date is rarer than that.
inline constexpr std::chrono::hours EXPIRY_ALLOWANCE{24};

// The member "expires" of a signed manifest: nullopt when absent. Throws
// ManifestRefused when it is not a UTC time as corvath-mkmanifest writes it.
std::optional<std::chrono::sys_seconds> manifest_expires(const nlohmann::json& manifest);

// The entry's "delta" member, or none when it is absent or not usable: a
// damaged member costs a whole download, never the entry.
std::optional<DeltaRef> read_delta_ref(const nlohmann::json& value);

// Reads one entry. Throws ManifestShapeError when it is not an object or its
// "size" is not a whole number.
ManifestEntry read_entry(const std::string& key, const nlohmann::json& value);

}  // namespace corvath::core
