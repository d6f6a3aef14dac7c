// The block table of delta data and the search of an old file for the blocks
// it describes (the rsync idea): a polynomial checksum rolls over every
// position of the old file, and where it meets a block's checksum the
// block's strong checksum confirms the match.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "corvath/core/update/delta.h"

namespace corvath::core::detail {

// Delta data that cannot serve: missing, damaged, of another file, or a
// server that does not give the ranges asked for. The file is then fetched
// whole.
class DeltaUnusable : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Σ x[i]·M^(n-i) mod 2^64 over a window of n = `block` bytes, rolled one
// byte at a time. Every byte has a power of M as its factor, the last one
// too, so a change anywhere in the window reaches the top bits: the top 32
// are the weak sum a table keeps, and the top few index the search's filter.
class RollingSum {
public:
    explicit RollingSum(std::uint32_t block);
    std::uint64_t of(const unsigned char* window) const { return of(window, block_); }
    static std::uint64_t of(const unsigned char* window, std::uint32_t block);
    // The window moved on by one byte: `out` left it, `in` joined it.
    std::uint64_t roll(std::uint64_t sum, unsigned char out, unsigned char in) const {
        return sum * MUL - out_[out] + in_[in];
    }
    static std::uint32_t weak(std::uint64_t sum) { return static_cast<std::uint32_t>(sum >> 32); }

    static constexpr std::uint64_t MUL = 0x9E3779B97F4A7C15ULL;

private:
    std::uint32_t block_;
    std::array<std::uint64_t, 256> out_{};  // x·M^(n+1): a byte leaving the window
    std::array<std::uint64_t, 256> in_{};   // x·M: a byte joining it
};

// The top 16 bits of a 64-bit hash of a block (words of 8 bytes in four
// lanes, each mixed by the multiply-and-rotate round of xxHash64, then
// folded and avalanched). It only has to make a false match rare among
// blocks that already share their weak sum, and a block that follows a
// found one must match on its weak sum too: together 80 bits. A false match
// costs the rebuilt file's digest check and a whole download, never a wrong
// file, so no cryptographic hash is needed here.
std::uint16_t strong_sum(const unsigned char* data, std::size_t n);

struct DeltaTable {
    std::uint32_t block = 0;
    std::uint64_t file_size = 0;
    std::vector<std::uint32_t> weak;
    std::vector<std::uint16_t> strong;

    std::size_t blocks() const { return weak.size(); }
};

// Reads a table fetched for `ref`, of a file of `file_size` bytes. Throws
// DeltaUnusable when its length, digest or header do not fit.
DeltaTable parse_delta_table(std::string_view bytes, const DeltaRef& ref, std::uint64_t file_size);

// Where each whole block of the new file lies in the file `old`: its offset
// there, or -1. Blocks below `first` are not needed and may stay -1. Reads
// `old` in order and stops early when every needed block is found. A large
// old copy is first sampled at a few places spread over it; when they show
// (almost) nothing of the new file, the search gives up with DeltaUnusable
// before reading the rest, and the file is fetched whole.
std::vector<std::int64_t> find_blocks(const DeltaTable& table, const std::filesystem::path& old,
                                      std::size_t first = 0);

}  // namespace corvath::core::detail
