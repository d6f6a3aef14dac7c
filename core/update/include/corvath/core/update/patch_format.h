// Published patches: what the publishing tool writes beside "files/" so that
// a launcher holding an exact earlier version of a large file rebuilds the
// new one from a small download. One patch turns one old version into one
// new version; both are named by their SHA-256.
//
// Where it lies: "patch/<old sha256>-<new sha256>.zpatch" under the base URL.
//
// How the manifest names it: the new file's entry carries the member
//   "patches": [{"from": "<old sha256>", "sha256": "<patch digest>",
//                "size": <patch bytes>}, ...]
// one item per old version, so a signed manifest covers every patch and a
// launcher that does not know the member ignores it. An item that is not
// sound (a digest that is not 64 lower-case hexadecimal digits, a size that
// is not a whole number) is left out, never a reason to refuse the entry.
//
// The patch's bytes, all numbers little-endian:
//   0  "CVPATCH1"           8 bytes; the last character is the version
//   8  old size             u64, bytes of the old version
//   16 new size             u64, bytes of the new version
//   24 segment              u64, bytes of the new version per segment
//   32 margin               u64, see below
//   40 segments             u32, ceil(new size / segment), 0 for an empty file
//   44 reserved             u32, 0
//   48 segments × u64       the length of each segment's frame
//   then the frames, one after the other.
// Segment i is new bytes [i·segment, min((i+1)·segment, new size)), stored as
// one zstd frame (with its content size and checksum) compressed against the
// old bytes [i·segment − margin, (i+1)·segment + margin), clipped to the old
// file, as a reference prefix. A frame's window covers its reference and its
// output, so a launcher needs at most a segment of memory for it however
// large the file is. `segment` is at most PATCH_MAX_SEGMENT and `margin` at
// most PATCH_MAX_MARGIN; a launcher refuses anything else.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace corvath::core {

// The segment and margin the publishing tool uses unless told otherwise,
// and the most a launcher takes.
inline constexpr std::uint64_t PATCH_SEGMENT = 32u << 20;
inline constexpr std::uint64_t PATCH_MARGIN = 32u << 20;
inline constexpr std::uint64_t PATCH_MAX_SEGMENT = 64u << 20;
inline constexpr std::uint64_t PATCH_MAX_MARGIN = 64u << 20;
// The zstd level of the publishing tool's patches.
inline constexpr int PATCH_LEVEL = 19;

// One item of an entry's "patches" member.
struct PatchRef {
    std::string from;    // the old version's SHA-256
    std::string sha256;  // the patch's own
    std::uint64_t size = 0;
};

// "patch/<old>-<new>.zpatch", and its URL under the base URL.
std::string patch_path(const std::string& old_sha256, const std::string& new_sha256);
std::string patch_url(const std::string& base_url, const std::string& old_sha256,
                      const std::string& new_sha256);

// The sound items of an entry's "patches" member; empty when there is none.
std::vector<PatchRef> read_patch_refs(const nlohmann::json& entry);
// The member as the publishing tool writes it.
nlohmann::json patch_refs_json(const std::vector<PatchRef>& refs);

// Patch data that cannot serve: damaged, of other versions, or decoding to
// other bytes than it says.
class PatchUnusable : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A stretch of a file.
struct Span {
    std::uint64_t at = 0;
    std::uint64_t len = 0;
};

// The header's numbers, and where each segment lies.
struct PatchLayout {
    std::uint64_t old_size = 0;
    std::uint64_t new_size = 0;
    std::uint64_t segment = PATCH_SEGMENT;
    std::uint64_t margin = PATCH_MARGIN;
    std::vector<std::uint64_t> frames;  // each segment's frame length

    static constexpr std::size_t FIXED_HEADER = 48;

    std::size_t segments() const;
    std::size_t header_size() const { return FIXED_HEADER + 8 * segments(); }
    Span output(std::size_t i) const;     // in the new file
    Span reference(std::size_t i) const;  // in the old file
    // log2 of the window segment i's frame needs: its reference and output.
    int window_log(std::size_t i) const;
};

std::string encode_patch_header(const PatchLayout& layout);
// The length of the whole header whose fixed part (FIXED_HEADER bytes) is
// `bytes`, for a patch from a file of `old_size` bytes to one of `new_size`.
// Throws PatchUnusable when the fixed part does not fit.
std::size_t patch_header_size(std::string_view bytes, std::uint64_t old_size,
                              std::uint64_t new_size);
// Reads a whole header for a patch from a file of `old_size` bytes to one of
// `new_size`. Throws PatchUnusable when anything does not fit.
PatchLayout parse_patch_header(std::string_view bytes, std::uint64_t old_size,
                               std::uint64_t new_size);

struct PatchOptions {
    int level = PATCH_LEVEL;
    std::uint64_t segment = PATCH_SEGMENT;
    std::uint64_t margin = PATCH_MARGIN;
};

// Writes the patch from `old_file` to `new_file` into `out`, reading both
// through mappings. Returns its size.
std::uint64_t make_patch(const std::filesystem::path& old_file,
                         const std::filesystem::path& new_file, const std::filesystem::path& out,
                         const PatchOptions& options = {});

// Applies a patch as its bytes arrive, in pieces of any size, against the old
// version in memory (a mapping), handing the new version's bytes to `sink`
// in order. Memory: one segment's window at most, and a piece of output.
class PatchDecoder {
public:
    using Sink = std::function<void(const char*, std::size_t)>;
    PatchDecoder(const unsigned char* old_data, std::uint64_t old_size, std::uint64_t new_size,
                 Sink sink);
    ~PatchDecoder();
    PatchDecoder(const PatchDecoder&) = delete;
    PatchDecoder& operator=(const PatchDecoder&) = delete;

    // Throws PatchUnusable when the bytes are not a sound patch.
    void feed(const char* data, std::size_t n);
    // Throws PatchUnusable when the patch ended early.
    void finish();

private:
    struct State;
    std::unique_ptr<State> s_;
};

}  // namespace corvath::core
