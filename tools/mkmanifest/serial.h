// The "serial" member of a published manifest: it only ever goes up, so a
// launcher that remembers the highest one it accepted refuses an older
// manifest served back to it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

namespace corvath::tools {

// The serial the manifest in `out` carries: 0 when there is no manifest or
// it has no serial. Throws std::runtime_error when the manifest is there
// but cannot be read, is no JSON object or has a serial that is not a
// non-negative whole number: the numbering cannot go on from it.
std::uint64_t published_serial(const std::filesystem::path& out);

// The serial of the next manifest in `out`: `given` when set, else one above
// published_serial(out). Throws std::runtime_error naming --serial when it
// cannot be told, and when `given` is not above the published serial unless
// `force` says to go back anyway (no launcher took the higher one). A
// manifest without a serial, or one too damaged to read, has none to go
// back from.
std::uint64_t next_serial(const std::filesystem::path& out, std::optional<std::uint64_t> given,
                          bool force = false);

}  // namespace corvath::tools
