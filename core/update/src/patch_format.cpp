// The layout of published patches: their names, the manifest member that
// lists them, and the header in front of their frames (patch_format.h).
#include "corvath/core/update/patch_format.h"

#include <zstd.h>

#include <algorithm>
#include <bit>
#include <nlohmann/json.hpp>

namespace corvath::core {

namespace {

constexpr std::string_view MAGIC = "CVPATCH1";
// zstd's least window, and its most on 64-bit systems.
constexpr int WINDOW_LOG_MIN = 10;
constexpr int WINDOW_LOG_MAX = 31;

// Only lower case passes, because patch_from() compares digests as plain text.
bool is_digest(const nlohmann::json& v) {
    if (!v.is_string()) return false;
    const auto& s = v.get_ref<const std::string&>();
    return s.size() == 64 && s.find_first_not_of("0123456789abcdef") == std::string::npos;
}

// Low byte first on any host: 0x0102 is stored as 02 01 and six zero bytes.
void put_u64(std::string& out, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

// The caller must make sure that eight bytes follow `at`; nothing is checked here.
std::uint64_t get_u64(std::string_view bytes, std::size_t at) {
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(bytes[at + i]);
    return v;
}

std::uint32_t get_u32(std::string_view bytes, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(bytes[at + i]);
    return v;
}

// The fixed part of a header, checked against the versions it must join.
PatchLayout read_fixed(std::string_view bytes, std::uint64_t old_size, std::uint64_t new_size) {
    // The length test comes first, since the reads below rely on it.
    if (bytes.size() < PatchLayout::FIXED_HEADER || bytes.substr(0, MAGIC.size()) != MAGIC)
        throw PatchUnusable("not a patch of this version");
    PatchLayout l;
    l.old_size = get_u64(bytes, 8);
    l.new_size = get_u64(bytes, 16);
    l.segment = get_u64(bytes, 24);
    l.margin = get_u64(bytes, 32);
    if (l.old_size != old_size || l.new_size != new_size)
        throw PatchUnusable("a patch between other versions");
    // A segment of 0 must be refused before segments() divides by it.
    if (l.segment == 0 || l.segment > PATCH_MAX_SEGMENT || l.margin > PATCH_MAX_MARGIN ||
        get_u32(bytes, 44) != 0)
        throw PatchUnusable("a patch header out of bounds");
    if (get_u32(bytes, 40) != l.segments())
        throw PatchUnusable("a patch header with the wrong segment count");
    return l;
}

}  // namespace

std::string patch_path(const std::string& old_sha256, const std::string& new_sha256) {
    return "patch/" + old_sha256 + "-" + new_sha256 + ".zpatch";
}

std::string patch_url(const std::string& base_url, const std::string& old_sha256,
                      const std::string& new_sha256) {
    return base_url + "/" + patch_path(old_sha256, new_sha256);
}

// A missing or malformed list gives no patches, and a malformed item is skipped without losing the
// others. A negative or fractional size counts as malformed.
std::vector<PatchRef> read_patch_refs(const nlohmann::json& entry) {
    std::vector<PatchRef> refs;
    const auto list = entry.find("patches");
    if (list == entry.end() || !list->is_array()) return refs;
    for (const auto& item : *list) {
        if (!item.is_object()) continue;
        const auto from = item.find("from");
        const auto sha = item.find("sha256");
        const auto size = item.find("size");
        if (from == item.end() || !is_digest(*from) || sha == item.end() || !is_digest(*sha) ||
            size == item.end() || !size->is_number_unsigned())
            continue;
        refs.push_back(
            {from->get<std::string>(), sha->get<std::string>(), size->get<std::uint64_t>()});
    }
    return refs;
}

nlohmann::json patch_refs_json(const std::vector<PatchRef>& refs) {
    nlohmann::json list = nlohmann::json::array();
    for (const PatchRef& r : refs)
        list.push_back({{"from", r.from}, {"sha256", r.sha256}, {"size", r.size}});
    return list;
}

// Rounded up: 10 bytes in segments of 4 give 13 / 4 = 3, and an empty version gives 0.
std::size_t PatchLayout::segments() const {
    return static_cast<std::size_t>((new_size + segment - 1) / segment);
}

// The last segment may be short: of 10 bytes in segments of 4, segment 2 is {8, 2}. An index past
// the last would make the subtraction wrap.
Span PatchLayout::output(std::size_t i) const {
    const std::uint64_t at = i * segment;
    return {at, std::min(segment, new_size - at)};
}

// The segment's own place in the old version, widened by the margin on both sides and cut to the
// old size. With segment 4, margin 2 and an old size of 9, segment 0 gets {0, 6} and segment 2
// gets {6, 3}; with an old size of 5, segment 2 gets an empty span. Comparing before subtracting
// keeps the unsigned start from wrapping.
Span PatchLayout::reference(std::size_t i) const {
    const std::uint64_t at = i * segment;
    const std::uint64_t from = std::min(old_size, at > margin ? at - margin : 0);
    const std::uint64_t to = std::min(old_size, at + segment + margin);
    return {from, to - from};
}

// The least power of two that holds reference and output: 1024 bytes give 10, 1025 give 11. Maker
// and decoder both derive it from the layout, so it is not stored.
int PatchLayout::window_log(std::size_t i) const {
    const std::uint64_t need = reference(i).len + output(i).len;
    const int log = need <= 1 ? 0 : std::bit_width(need - 1);
    return std::clamp(log, WINDOW_LOG_MIN, WINDOW_LOG_MAX);
}

// Magic 8 bytes, four numbers of 8, the count and four zero bytes make 48, then 8 for each frame.
// The frames must be complete by now, one for each segment.
std::string encode_patch_header(const PatchLayout& l) {
    std::string out(MAGIC);
    put_u64(out, l.old_size);
    put_u64(out, l.new_size);
    put_u64(out, l.segment);
    put_u64(out, l.margin);
    const std::uint64_t count = l.segments();
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((count >> (8 * i)) & 0xff));
    out.append(4, '\0');
    for (std::uint64_t f : l.frames) put_u64(out, f);
    return out;
}

// Needs only the fixed part, so the decoder can ask before the frame lengths have arrived.
std::size_t patch_header_size(std::string_view bytes, std::uint64_t old_size,
                              std::uint64_t new_size) {
    return read_fixed(bytes, old_size, new_size).header_size();
}

PatchLayout parse_patch_header(std::string_view bytes, std::uint64_t old_size,
                               std::uint64_t new_size) {
    PatchLayout l = read_fixed(bytes, old_size, new_size);
    if (bytes.size() != l.header_size()) throw PatchUnusable("a patch header of the wrong length");
    for (std::size_t i = 0; i < l.segments(); ++i) {
        const std::uint64_t frame = get_u64(bytes, PatchLayout::FIXED_HEADER + 8 * i);
        // Refuses lengths that no frame for this segment can have, before any of it is decoded.
        if (frame == 0 || frame > ZSTD_compressBound(l.output(i).len))
            throw PatchUnusable("a patch frame of impossible length");
        l.frames.push_back(frame);
    }
    return l;
}

}  // namespace corvath::core
