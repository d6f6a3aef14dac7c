/*
 * Turns Content-Range text into numbers that decide how a resumed download goes on. Both public
 * functions parse through whole_number, but an unreadable total throws in one and yields
 * Refusal::other in the other.
 */
#include "content_range.h"

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "corvath/text/text.h"

namespace corvath::core::detail {

namespace {

std::optional<std::uint64_t> whole_number(std::string_view digits) {
    const std::string t(text::trim(digits));
    // Nineteen digits fit in 64 unsigned bits, so stoull cannot overflow here.
    if (t.empty() || t.size() > 19 ||
        !std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    return std::stoull(t);
}

}  // namespace

std::uint64_t resumed_length(const net::Response& r, std::uint64_t have) {
    auto range = r.header("Content-Range");
    if (range && range->find('/') != std::string::npos) {
        std::string total = range->substr(range->rfind('/') + 1);
        auto n = whole_number(total);
        if (!n) throw std::runtime_error("无法识别的 Content-Range: " + *range);
        return *n;
    }
    // Content-Length of a partial answer counts only the rest: 500 bytes here and 300 coming make
    // 800.
    return have + r.content_length().value_or(0);
}

Refusal refusal(const net::Response& r, std::uint64_t have) {
    if (r.status != 416 || have == 0) return Refusal::other;
    auto range = r.header("Content-Range");
    if (!range) return Refusal::whole;
    const std::string_view v = text::trim(*range);
    const std::string lead = "bytes */";
    if (!v.starts_with(lead)) return Refusal::other;
    auto n = whole_number(v.substr(lead.size()));
    if (!n) return Refusal::other;
    if (*n == have) return Refusal::whole;
    return *n < have ? Refusal::start_over : Refusal::other;
}

}  // namespace corvath::core::detail
