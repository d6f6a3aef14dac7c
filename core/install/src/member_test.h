// The archive test's reading of every member, with its two readers' piece
// sizes given apart (tests make one of them impossible).
#pragma once

#include <cstddef>
#include <string>

namespace corvath::core::detail {

// Reads every member of `zpath` to its end on two readers, this thread with
// pieces of `piece` bytes and a helper thread with `helper_piece` bytes.
// Throws what test_archive throws.
void test_members(const std::string& zpath, std::size_t piece, std::size_t helper_piece);

}  // namespace corvath::core::detail
