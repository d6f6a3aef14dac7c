/*
 * Fetches the manifest, checks it as launchers would and returns the files it lists for the next
 * step. A manifest that cannot be fetched ends the step at once, while a bad signature, serial or
 * expiry is noted and the list is read all the same. Without keys the signature, channel, serial
 * and expiry checks are skipped. Findings carry an empty key, which sorts them ahead of those
 * about files.
 */
#include "audit_manifest.h"

#include <chrono>
#include <nlohmann/json.hpp>

#include "corvath/net/http.h"
#include "corvath/text/utc_time.h"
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
    // The signature covers the manifest's exact bytes, so the text is passed as fetched, before
    // any parsing.
    if (!core::sign::verify(manifest, signature, keys))
        problems.push_back({"", "bad signature " + url + ": made by no listed key"});
}

// What launchers refuse beyond what signed_manifest_refusal tells (given as
// `refusal`): a serial below their minimum, and an expiry already past but
// still within the day they allow for clocks; a players' clock ahead of the
// server's refuses it already, and every launcher soon. An expiry within
// AUDIT_EXPIRY_NOTICE is a warning. A member too malformed to read is left
// to that refusal.
void check_serial_and_expiry(const std::string& url, const std::string& manifest,
                             const std::string& refusal, std::uint64_t min_serial,
                             AuditProblems& problems, AuditProblems& warnings) {
    const auto doc = nlohmann::json::parse(manifest, nullptr, false);
    if (!doc.is_object()) return;
    const auto serial = doc.find("serial");
    // A missing serial counts as 0: it passes when the minimum is 0 and is reported as "serial 0"
    // when the minimum is 5. A negative number or a string is skipped here.
    if (serial == doc.end() || serial->is_number_unsigned()) {
        const std::uint64_t value = serial == doc.end() ? 0 : serial->get<std::uint64_t>();
        if (value < min_serial)
            problems.push_back({"", "refused manifest " + url + ": serial " +
                                        std::to_string(value) + ", launchers take " +
                                        std::to_string(min_serial) + " or higher"});
    }
    const auto expires = doc.find("expires");
    // The prefix must match the wording of signed_manifest_refusal(); if that changes, an expired
    // manifest gets two lines.
    if (expires == doc.end() || !expires->is_string() || refusal.starts_with("expired ")) return;
    const auto when = text::parse_utc(expires->get<std::string>());
    if (!when) return;
    const auto now = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
    // The notice is 72 h and the hours shown are rounded up: an expiry 71.5 h away is warned of as
    // "in 72 h", one exactly 72 h away not at all, and one 20 minutes away as "in 1 h".
    if (now > *when)
        problems.push_back({"", "refused manifest " + url + ": expired " + text::format_utc(*when) +
                                    ", refused by launchers whose clocks run ahead, soon by all"});
    else if (*when - now < AUDIT_EXPIRY_NOTICE)
        warnings.push_back(
            {"", "warning: manifest " + url + " expires " + text::format_utc(*when) + ", in " +
                     std::to_string(std::chrono::ceil<std::chrono::hours>(*when - now).count()) +
                     " h: publish it again before then"});
}

}  // namespace

std::vector<core::ListedFile> audit_manifest(const AuditOptions& options, AuditProblems& problems,
                                             AuditProblems& warnings) {
    const std::string& base_url = options.base_url;
    const std::string url = core::manifest_url(base_url);
    std::string manifest;
    try {
        manifest = net::fetch_string(patch_get(url), MANIFEST_LIMIT);
    } catch (const net::Error& e) {
        problems.push_back({"", "missing manifest " + url + " (" + failure_text(e) + ")"});
        return {};
    }
    if (!options.keys.empty()) {
        check_signature(base_url, manifest, options.keys, problems);
        // The refusal is kept after being reported, since the next check needs it to avoid
        // repeating an expiry.
        const std::string refusal = core::signed_manifest_refusal(manifest, options.channel,
                                                                  std::chrono::system_clock::now());
        if (!refusal.empty()) problems.push_back({"", "refused manifest " + url + ": " + refusal});
        check_serial_and_expiry(url, manifest, refusal, options.min_serial, problems, warnings);
    }
    try {
        std::vector<core::ListedFile> files = core::listed_files(manifest);
        // An empty list would otherwise leave nothing to check, and the audit could end without a
        // problem.
        if (files.empty()) problems.push_back({"", "empty manifest " + url + ": lists no file"});
        return files;
    } catch (const core::ManifestError& e) {
        // The caller gets no files, so the file step has nothing to request, but this line makes
        // the audit fail.
        problems.push_back({"", "bad manifest " + url + ": " + e.what()});
        return {};
    }
}

}  // namespace corvath::tools
