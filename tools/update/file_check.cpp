/*
 * Audits one listed file from the answer to a single ranged GET. on_head sorts the status into
 * whole, empty, rangeless or missing and notes the announced size; on_body hashes a deep audit's
 * bytes, or discards a body nobody needs. Both may throw StopBody, which finish does not count as
 * a failure. finish must come last, since it turns the state they left into report lines.
 */
#include "file_check.h"

#include "corvath/text/text.h"
#include "patch_get.h"

namespace corvath::tools {

namespace {

const std::string EMPTY_SHA256 = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
// A body we do not need (an error page) is read this far and no further, so
// its connection can be reused.
constexpr std::uint64_t IGNORED_BODY_LIMIT = 64 * 1024;

}  // namespace

std::optional<std::uint64_t> content_range_total(std::string_view value) {
    if (!value.starts_with("bytes ")) return std::nullopt;
    const auto slash = value.find('/');
    if (slash == std::string_view::npos) return std::nullopt;
    return text::whole_number(value.substr(slash + 1));
}

FileCheck::FileCheck(const core::ListedFile& file, bool deep, const char* listed_in)
    : file_(file), deep_(deep), listed_in_(listed_in) {
    // With size 0 and another digest expected_ stays empty, so neither the overlong stop nor the
    // size comparison applies.
    if (file.size > 0 || file.sha256 == EMPTY_SHA256) expected_ = file.size;
    if (deep) sha_.emplace();
}

net::Request FileCheck::request(const std::string& base_url) const {
    net::Request req = patch_get(core::patch_file_url(base_url, file_.key));
    req.headers["Range"] = deep_ ? "bytes=0-" : "bytes=0-0";
    return req;
}

void FileCheck::on_head(const net::Response& r) {
    const auto range = r.header("content-range");
    if (r.status == 206) {
        whole_ = true;
        // The total comes from the range, as the body may be one byte: "bytes 0-0/1234" gives
        // 1234.
        if (range) served_ = content_range_total(*range);
    } else if (r.status == 416 && range && content_range_total(*range) == 0u) {
        // No byte at all, so none to ask for: an empty file.
        whole_ = true;
        served_ = 0;
    } else if (r.status == 200) {
        whole_ = true;
        served_ = r.content_length();
        // An empty file may be answered whole: it has no range to give.
        no_range_ = served_ != 0u;
        // A deep audit reads on, because a plain 200 still carries the file from byte 0.
        if (!deep_ && no_range_) throw StopBody{};
    } else {
        missing_ = "HTTP " + std::to_string(r.status);
    }
}

std::size_t FileCheck::on_body(const char* data, std::size_t size) {
    if (!whole_body()) {
        received_ += size;
        if (received_ > IGNORED_BODY_LIMIT) throw StopBody{};
        return 0;
    }
    // Tested before hashing: with 100 listed and 90 received, a chunk of 20 ends the transfer and
    // is not counted.
    if (expected_ && received_ + size > *expected_) {
        overlong_ = true;
        throw StopBody{};
    }
    sha_->update(data, size);
    received_ += size;
    return size;
}

std::optional<std::uint64_t> FileCheck::served_size() const {
    // Bytes that really arrived outrank the announced size, so a short body shows up as a wrong
    // size.
    if (whole_body() && !overlong_) return received_;
    return served_;
}

void FileCheck::add(AuditProblems& problems, const std::string& what) const {
    problems.push_back({file_.key, what});
}

void FileCheck::finish(std::exception_ptr failure, AuditProblems& problems) {
    // A reason set by on_head is kept over the transfer's own failure.
    if (!missing_) missing_ = failure_reason(failure);
    if (missing_) {
        add(problems, "missing " + file_.key + " (" + *missing_ + ")");
        return;
    }
    if (no_range_) add(problems, "no range support " + file_.key);
    if (expected_) {
        const auto served = served_size();
        if (overlong_ || served != expected_) {
            const std::string shown = overlong_ ? "more than " + std::to_string(*expected_)
                                      : served  ? std::to_string(*served)
                                                : std::string("no size");
            add(problems, "wrong size " + file_.key + ": served " + shown + ", " + listed_in_ +
                              " " + std::to_string(*expected_));
            return;
        }
    }
    // whole_body() implies deep_, so sha_ is set here.
    if (whole_body() && !file_.sha256.empty() && sha_->hex() != file_.sha256)
        add(problems, "wrong digest " + file_.key);
}

}  // namespace corvath::tools
