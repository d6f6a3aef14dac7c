// What the archive server's answer to a resumed request says about the
// partial file: its Content-Range and the meaning of a refused range (416).
#pragma once

#include <cstdint>

#include "corvath/net/http.h"

namespace corvath::core::detail {

// The full length of a resumed answer: the number after the last "/" of
// Content-Range, or what is already here plus what is coming. Throws on a
// Content-Range it cannot read.
std::uint64_t resumed_length(const net::Response& r, std::uint64_t have);

// What a refused range (416) says about a partial file of `have` bytes.
enum class Refusal {
    other,       // not a 416, or one that says nothing we can use
    whole,       // the partial file may be the whole archive: test it
    start_over,  // the partial file is longer than the archive
};

// "bytes */N" with N the partial length: the partial file is the whole
// archive. N below it: the archive was replaced by a smaller one, and the
// partial file cannot be a prefix of it. A bare 416 without Content-Range
// (apache2, lighttpd) tells nothing of the length: the partial file is taken
// for the archive and its test decides.
Refusal refusal(const net::Response& r, std::uint64_t have);

}  // namespace corvath::core::detail
