/*
 * Checks one served block table or patch against the size and digest in the manifest. The two
 * makers turn a listing entry into a ServedPiece; the transfer then calls on_head(), on_body() per
 * chunk and finish(), which reports at most one problem: missing, else wrong size, else wrong
 * digest.
 */
#include "delta_check.h"

#include "patch_get.h"

namespace corvath::tools {

// file.delta must be set, as it is dereferenced unchecked.
ServedPiece delta_piece(const core::ListedFile& file) {
    return {file.key, "delta", core::delta_table_path(file.sha256), file.delta->sha256,
            file.delta->size};
}

ServedPiece patch_piece(const core::ListedFile& file, const core::PatchRef& patch) {
    return {file.key, "patch", core::patch_path(patch.from, file.sha256), patch.sha256, patch.size};
}

net::Request DeltaCheck::request(const std::string& base_url) const {
    return patch_get(base_url + "/" + piece_.path);
}

void DeltaCheck::on_head(const net::Response& r) {
    if (r.status == 200) return;
    missing_ = "HTTP " + std::to_string(r.status);
    throw StopBody{};
}

void DeltaCheck::on_body(const char* data, std::size_t size) {
    // Tested before hashing, so an endless body is cut off early: with 100 bytes listed and 90
    // received, a chunk of 20 stops the transfer.
    if (received_ + size > piece_.size) {
        overlong_ = true;
        throw StopBody{};
    }
    sha_.update(data, size);
    received_ += size;
}

void DeltaCheck::finish(std::exception_ptr failure, AuditProblems& problems) {
    // A status noted by on_head() is kept, as it says more than the stop it caused.
    if (!missing_) missing_ = failure_reason(failure);
    const std::string& key = piece_.key;
    const std::string& kind = piece_.kind;
    if (missing_) {
        problems.push_back(
            {key, "missing " + kind + " " + key + " (" + piece_.path + ": " + *missing_ + ")"});
    } else if (overlong_ || received_ != piece_.size) {
        // An overlong body was cut short, so its real length is unknown.
        const std::string served =
            overlong_ ? "more than " + std::to_string(piece_.size) : std::to_string(received_);
        problems.push_back({key, "wrong " + kind + " size " + key + ": served " + served +
                                     ", manifest " + std::to_string(piece_.size)});
    } else if (sha_.hex() != piece_.sha256) {
        problems.push_back({key, "wrong " + kind + " digest " + key +
                                     (kind == "patch" ? " (" + piece_.path + ")" : "")});
    }
}

}  // namespace corvath::tools
