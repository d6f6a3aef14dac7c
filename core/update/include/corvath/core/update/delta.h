// Delta data: what the publishing tool writes beside "files/" so that a
// launcher holding an older copy of a large file can rebuild the new one from
// its own bytes plus the few ranges of "files/<key>" that changed.
//
// For a file of at least DELTA_MIN_SIZE bytes the patch server offers a block
// table at "delta/<sha256 of the file>.blocks": a 20-byte header ("CVDELTA2",
// the block size and the file size, little-endian) and for every whole block
// of the file its 32-bit rolling checksum and a 16-bit strong checksum, 6
// bytes. The last character of the header is the version of these sums: a
// launcher refuses a table of another version and fetches the file whole.
// The file's manifest entry names the table by the member
//   "delta": {"sha256": "<table digest>", "size": <table bytes>, "block": <block size>}
// so a signed manifest covers the table too; launchers that do not know the
// member ignore it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvath::core {

// Files smaller than this get no block table: they are fetched whole.
inline constexpr std::uint64_t DELTA_MIN_SIZE = 1u << 20;
// The block size the publishing tool uses unless told otherwise.
inline constexpr std::uint32_t DELTA_BLOCK = 4096;
// Block sizes a table may have: powers of two in this span.
inline constexpr std::uint32_t DELTA_MIN_BLOCK = 512;
inline constexpr std::uint32_t DELTA_MAX_BLOCK = 1u << 20;

// The manifest entry's "delta" member.
struct DeltaRef {
    std::string sha256;  // of the table
    std::uint64_t size = 0;
    std::uint32_t block = 0;
};

// Where the table of the file with digest `file_sha256` lies under the base
// URL: "delta/<digest>.blocks". Named by content, so it is URL-safe whatever
// the file's key, and a table never describes other bytes than its name says.
std::string delta_table_path(const std::string& file_sha256);
std::string delta_table_url(const std::string& base_url, const std::string& file_sha256);

// True for a block size a table may have.
bool valid_delta_block(std::uint64_t block);
// The exact length of the table of a file of `file_size` bytes.
std::uint64_t delta_table_size(std::uint64_t file_size, std::uint32_t block);

// Builds the table of a file from its bytes, fed in order in pieces of any
// size. Memory: the table itself (6 bytes per block) and one block.
class DeltaTableMaker {
public:
    explicit DeltaTableMaker(std::uint32_t block = DELTA_BLOCK);
    void update(const char* data, std::size_t n);
    // The table of everything fed; the maker is spent afterwards.
    std::string finish();

private:
    void add_block(const unsigned char* block);

    std::uint32_t block_;
    std::uint64_t fed_ = 0;
    std::vector<unsigned char> pending_;
    std::string entries_;
};

}  // namespace corvath::core
