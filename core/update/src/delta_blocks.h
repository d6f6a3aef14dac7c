// The block table of delta data and the search of an old file for the blocks
// it describes (the rsync idea): a polynomial checksum rolls over every
// position of the old file, and where it meets a block's checksum the
// block's strong checksum confirms the match.
#pragma once

#include <openssl/evp.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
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

// Σ x[i]·M^(n-1-i) mod 2^64 over a window of `block` bytes, rolled one byte
// at a time; weak() mixes it down to the 32 bits a table keeps.
class RollingSum {
public:
    explicit RollingSum(std::uint32_t block);
    std::uint64_t of(const unsigned char* window) const { return of(window, block_); }
    static std::uint64_t of(const unsigned char* window, std::uint32_t block);
    std::uint64_t roll(std::uint64_t sum, unsigned char out, unsigned char in) const {
        return (sum - out_[out]) * MUL + in;
    }
    static std::uint32_t weak(std::uint64_t sum) {
        sum ^= sum >> 33;
        sum *= 0xff51afd7ed558ccdULL;
        sum ^= sum >> 33;
        sum *= 0xc4ceb9fe1a85ec53ULL;
        sum ^= sum >> 33;
        return static_cast<std::uint32_t>(sum >> 32);
    }

    static constexpr std::uint64_t MUL = 0x9E3779B97F4A7C15ULL;

private:
    std::uint32_t block_;
    std::array<std::uint64_t, 256> out_{};
};

// The first two bytes of a block's SHA-256, as a number. Short, because a
// block found by the search must also be followed by its successor's weak
// sum: together they carry 80 bits.
class StrongSum {
public:
    StrongSum();
    std::uint16_t of(const unsigned char* data, std::size_t n);

private:
    struct Free {
        void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
        void operator()(EVP_MD* m) const { EVP_MD_free(m); }
    };
    // Fetched once: an implicit fetch on every block costs more than
    // hashing it.
    std::unique_ptr<EVP_MD, Free> md_;
    std::unique_ptr<EVP_MD_CTX, Free> ctx_;
};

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
// `old` once, in order, and stops early when every needed block is found.
std::vector<std::int64_t> find_blocks(const DeltaTable& table, const std::filesystem::path& old,
                                      std::size_t first = 0);

}  // namespace corvath::core::detail
