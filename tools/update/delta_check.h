// The audit of a listed file's delta data: its block table must be served,
// with the length and the SHA-256 that the manifest gives it. The table is
// fetched whole (it is small) and hashed as it arrives.
#pragma once

#include <exception>
#include <optional>
#include <string>

#include "audit_problem.h"
#include "corvath/core/base/sha256_stream.h"
#include "corvath/core/update/patch_listing.h"
#include "corvath/net/http.h"

namespace corvath::tools {

class DeltaCheck {
public:
    // `file` has a table and must outlive the check.
    explicit DeltaCheck(const core::ListedFile& file) : file_(file) {}

    net::Request request(const std::string& base_url) const;
    void on_head(const net::Response& response);
    void on_body(const char* data, std::size_t size);
    // Adds what is wrong with the table to `problems`.
    void finish(std::exception_ptr failure, AuditProblems& problems);

private:
    const core::ListedFile& file_;
    std::uint64_t received_ = 0;
    bool overlong_ = false;
    std::optional<std::string> missing_;  // why the table counts as missing
    core::Sha256Stream sha_;
};

}  // namespace corvath::tools
