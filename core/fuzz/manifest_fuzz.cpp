// The manifest from its bytes up to the fetch list: decoding, the "files"
// member, each key mapped into a client root and each entry read. Only the
// documented refusals may come out; every key accepted lies inside the root.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "corvath/core/base/paths.h"
#include "manifest.h"

namespace core = corvath::core;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string root = "/games/cv";
    nlohmann::json files;
    try {
        files = core::manifest_files(
            core::parse_manifest(std::string_view(reinterpret_cast<const char*>(data), size)));
    } catch (const core::ManifestDecodeError&) {
        return 0;
    } catch (const core::ManifestShapeError&) {
        return 0;
    }
    if (files.is_null()) return 0;
    for (const auto& [key, value] : files.items()) {
        try {
            std::string local = core::safe_join_posix(root, key);
            if (local.size() <= root.size() + 1 || local.rfind(root + "/", 0) != 0) std::abort();
        } catch (const core::PathError&) {
        }
        try {
            (void)core::read_entry(key, value);
        } catch (const core::ManifestShapeError&) {
        }
    }
    return 0;
}
