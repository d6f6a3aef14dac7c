#include "audit_manifest.h"

#include <chrono>

#include "corvath/net/http.h"
#include "patch_get.h"

namespace corvath::tools {

namespace {

// As the update worker allows.
constexpr std::size_t MANIFEST_LIMIT = 256u << 20;
constexpr std::size_t SIGNATURE_LIMIT = 64u << 10;

void check_signature(const std::string& base_url, const std::string& manifest,
                     const core::sign::PublicKeys& keys, AuditProblems& problems) {
    const std::string url = core::manifest_signature_url(base_url);
    std::string signature;
    try {
        signature = net::fetch_string(patch_get(url), SIGNATURE_LIMIT);
    } catch (const net::Error& e) {
        problems.push_back({"", "missing signature " + url + " (" + failure_text(e) + ")"});
        return;
    }
    if (!core::sign::verify(manifest, signature, keys))
        problems.push_back({"", "bad signature " + url + ": made by no listed key"});
}

}  // namespace

std::vector<core::ListedFile> audit_manifest(const std::string& base_url,
                                             const core::sign::PublicKeys& keys,
                                             const std::string& channel, AuditProblems& problems) {
    const std::string url = core::manifest_url(base_url);
    std::string manifest;
    try {
        manifest = net::fetch_string(patch_get(url), MANIFEST_LIMIT);
    } catch (const net::Error& e) {
        problems.push_back({"", "missing manifest " + url + " (" + failure_text(e) + ")"});
        return {};
    }
    if (!keys.empty()) {
        check_signature(base_url, manifest, keys, problems);
        const std::string refusal =
            core::signed_manifest_refusal(manifest, channel, std::chrono::system_clock::now());
        if (!refusal.empty()) problems.push_back({"", "refused manifest " + url + ": " + refusal});
    }
    try {
        std::vector<core::ListedFile> files = core::listed_files(manifest);
        if (files.empty()) problems.push_back({"", "empty manifest " + url + ": lists no file"});
        return files;
    } catch (const core::ManifestError& e) {
        problems.push_back({"", "bad manifest " + url + ": " + e.what()});
        return {};
    }
}

}  // namespace corvath::tools
