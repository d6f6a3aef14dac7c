// The archive server's Content-Range, as a resumed answer (206) and as a
// refused range (416) carry it: any text is either read or refused with the
// engine's own error, and a refusal never mistakes a longer archive for a
// smaller one.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>

#include "content_range.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using corvath::core::detail::Refusal;
    if (size < 8) return 0;
    std::uint64_t have;
    std::memcpy(&have, data, sizeof have);
    corvath::net::Response r;
    r.headers["content-range"] = std::string(reinterpret_cast<const char*>(data) + 8, size - 8);
    r.status = 206;
    try {
        (void)corvath::core::detail::resumed_length(r, have);
    } catch (const std::runtime_error&) {
    }
    r.status = 416;
    const Refusal refused = corvath::core::detail::refusal(r, have);
    if (have == 0 && refused != Refusal::other) __builtin_trap();
    return 0;
}
