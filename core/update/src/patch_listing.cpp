/*
 * Turns a manifest body into a list of files, words the reason a launcher would refuse a signed
 * manifest, and builds the URLs below a patch server's base. Reading the manifest is left to the
 * same helpers the update worker calls, so both judge a field alike. The listing and the refusal
 * check each parse the body on their own and share no state.
 */
#include "corvath/core/update/patch_listing.h"

#include "corvath/text/text.h"
#include "corvath/text/utc_time.h"
#include "manifest.h"

namespace corvath::core {

std::vector<ListedFile> listed_files(std::string_view manifest_body) {
    std::vector<ListedFile> files;
    try {
        const nlohmann::json listed = manifest_files(parse_manifest(manifest_body));
        // A manifest without a usable file table gives an empty list, not an exception.
        if (listed.is_null()) return files;
        for (const auto& [key, value] : listed.items()) {
            ManifestEntry entry = read_entry(key, value);
            files.push_back({key, std::move(entry.sha256), entry.size, std::move(entry.delta),
                             std::move(entry.patches)});
        }
    } catch (const ManifestDecodeError& e) {
        // Both internal error types leave as the one ManifestError, with their text kept.
        throw ManifestError(e.what());
    } catch (const ManifestShapeError& e) {
        throw ManifestError(e.what());
    }
    return files;
}

// Checks channel, expiry and serial in the worker's order; the first that fails supplies the text,
// and an empty result means none did. The signature and the serials recorded on a player's disk
// play no part here.
std::string signed_manifest_refusal(std::string_view manifest_body, const std::string& channel,
                                    std::chrono::system_clock::time_point now) {
    nlohmann::json manifest;
    try {
        manifest = parse_manifest(manifest_body);
    } catch (const ManifestDecodeError&) {
        // An unparsable body also gives an empty result; listed_files() is what throws for it.
        return {};
    }
    // A missing channel shows as a bare none, which keeps it apart from a channel really named
    // "none".
    const auto quoted = [](const std::string& c) { return c.empty() ? "none" : '"' + c + '"'; };
    const auto malformed = [&](const char* name) {
        return std::string("malformed \"") + name + "\": " + manifest[name].dump();
    };
    std::string own;
    try {
        own = manifest_channel(manifest);
    } catch (const ManifestRefused&) {
        return malformed("channel");
    }
    if (own != channel) return "channel " + quoted(own) + ", launchers take " + quoted(channel);
    std::optional<std::chrono::sys_seconds> expires;
    try {
        expires = manifest_expires(manifest);
    } catch (const ManifestRefused&) {
        return malformed("expires");
    }
    // Strictly later: a manifest is still taken at the very moment the allowance ends.
    if (expires && now > *expires + EXPIRY_ALLOWANCE)
        return "expired " + text::format_utc(*expires) + ", refused since " +
               text::format_utc(*expires + EXPIRY_ALLOWANCE);
    try {
        // Called only for its throw; the number itself is not needed.
        manifest_serial(manifest);
    } catch (const ManifestRefused&) {
        return malformed("serial");
    }
    return {};
}

std::string manifest_url(const std::string& base_url) { return base_url + "/manifest.json"; }

std::string manifest_signature_url(const std::string& base_url) {
    return manifest_url(base_url) + ".sig";
}

std::string patch_file_url(const std::string& base_url, const std::string& key) {
    // The key stays as it is everywhere else; only its place in the URL is
    // escaped, so that a space, "#", "?" or "%" asks for this very file.
    return base_url + "/files/" + text::escape_url_path(key);
}

}  // namespace corvath::core
