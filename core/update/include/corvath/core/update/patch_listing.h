// What a published patch lists and where the patch server keeps it, read and
// built exactly as the update worker reads and builds them, for tools that
// look at a patch from outside the worker.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "corvath/core/update/delta.h"
#include "corvath/core/update/patch_format.h"

namespace corvath::core {

// One file the manifest lists.
struct ListedFile {
    std::string key;     // its path under the client root
    std::string sha256;  // expected digest; empty: none given
    std::uint64_t size;  // bytes; 0 when the manifest gives none
    // Its block table, when the manifest names a usable one.
    std::optional<DeltaRef> delta = {};
    // The patches it lists from earlier versions.
    std::vector<PatchRef> patches = {};
};

// A manifest body the update worker would refuse: not UTF-8, not JSON, or of
// the wrong shape.
class ManifestError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The files of a manifest body, in the order of their keys; empty when it
// lists none. Throws ManifestError.
std::vector<ListedFile> listed_files(std::string_view manifest_body);

// Why a launcher with keys, built for `channel` (empty: none), would refuse
// this manifest body at `now` for its channel, its "expires" or its
// "serial" being malformed, as one line of a report; empty when it would
// not. The signature and the serial's order are not looked at, nor is a body
// that is no manifest at all (listed_files tells about that).
std::string signed_manifest_refusal(std::string_view manifest_body, const std::string& channel,
                                    std::chrono::system_clock::time_point now);

// "BASE/manifest.json", and its signature beside it.
std::string manifest_url(const std::string& base_url);
std::string manifest_signature_url(const std::string& base_url);

// The URL of a listed file: its key escaped as a URL path under "BASE/files/".
std::string patch_file_url(const std::string& base_url, const std::string& key);

}  // namespace corvath::core
