// The audit of a listed file's delta data, its block table and its patches:
// each must be served, with the length and the SHA-256 that the manifest
// gives it. A piece is fetched whole (it is small beside its file) and
// hashed as it arrives.
#pragma once

#include <exception>
#include <optional>
#include <string>

#include "audit_problem.h"
#include "corvath/core/base/sha256_stream.h"
#include "corvath/core/update/patch_listing.h"
#include "corvath/net/http.h"

namespace corvath::tools {

// One piece the manifest names beside a file.
struct ServedPiece {
    std::string key;     // the listed file's
    std::string kind;    // "delta" or "patch", the word of its report lines
    std::string path;    // under the base URL
    std::string sha256;  // expected
    std::uint64_t size = 0;
};

// The block table of `file`, which has one, and each of its patches.
ServedPiece delta_piece(const core::ListedFile& file);
ServedPiece patch_piece(const core::ListedFile& file, const core::PatchRef& patch);

class DeltaCheck {
public:
    explicit DeltaCheck(ServedPiece piece) : piece_(std::move(piece)) {}

    net::Request request(const std::string& base_url) const;
    void on_head(const net::Response& response);
    void on_body(const char* data, std::size_t size);
    // Adds what is wrong with the piece to `problems`.
    void finish(std::exception_ptr failure, AuditProblems& problems);

private:
    ServedPiece piece_;
    std::uint64_t received_ = 0;
    bool overlong_ = false;
    std::optional<std::string> missing_;  // why the piece counts as missing
    core::Sha256Stream sha_;
};

}  // namespace corvath::tools
