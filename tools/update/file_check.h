// The audit of one listed file, judged from the answer to one request:
// "Range: bytes=0-0" (its first byte: the answer tells the size and whether
// ranges work), or with `deep` "Range: bytes=0-" (the whole file, hashed as
// it arrives and never kept).
#pragma once

#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <string_view>

#include "audit_problem.h"
#include "corvath/core/base/sha256_stream.h"
#include "corvath/core/update/patch_listing.h"
#include "corvath/net/http.h"

namespace corvath::tools {

// The complete length that a Content-Range value gives: "bytes 0-0/1234" or
// "bytes */1234"; none for "bytes 0-0/*" or anything malformed.
std::optional<std::uint64_t> content_range_total(std::string_view value);

class FileCheck {
public:
    // `file` must outlive the check; `listed_in` names where its size and
    // digest come from, in the report's lines.
    FileCheck(const core::ListedFile& file, bool deep, const char* listed_in = "manifest");

    net::Request request(const std::string& base_url) const;
    // The handlers of that request. They throw to stop a body that is not
    // needed; finish knows such a stop from a failure.
    void on_head(const net::Response& response);
    // Returns how many of the bytes belong to the file itself.
    std::size_t on_body(const char* data, std::size_t size);
    // Judges the request that ended with `failure` (or none) and adds what
    // is wrong with the file to `problems`.
    void finish(std::exception_ptr failure, AuditProblems& problems);

private:
    // The answer carries the whole file (deep audits only).
    bool whole_body() const { return deep_ && whole_; }
    std::optional<std::uint64_t> served_size() const;
    void add(AuditProblems& problems, const std::string& what) const;

    const core::ListedFile& file_;
    const bool deep_;
    const char* listed_in_;
    // The size the manifest gives; a listed size of 0 counts only when the
    // digest is that of no bytes, as 0 otherwise means "not given".
    std::optional<std::uint64_t> expected_;

    std::optional<std::string> missing_;   // why the file counts as missing
    bool no_range_ = false;                // a plain 200 for a range
    bool whole_ = false;                   // the body is the file from byte 0
    std::optional<std::uint64_t> served_;  // the size the server announced
    std::uint64_t received_ = 0;           // body bytes of a whole file
    bool overlong_ = false;                // more bytes came than listed
    std::optional<core::Sha256Stream> sha_;
};

}  // namespace corvath::tools
