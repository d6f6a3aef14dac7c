#include "delta_blocks.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <fstream>
#include <tuple>
#include <utility>

#include "corvath/core/base/sha256_stream.h"

namespace corvath::core {

namespace {

// The last character is the version of the table's sums: a table of another
// version is refused, and its file fetched whole.
constexpr char MAGIC[8] = {'C', 'V', 'D', 'E', 'L', 'T', 'A', '2'};
constexpr std::size_t HEADER = sizeof MAGIC + 4 + 8;
constexpr std::size_t ENTRY = 6;  // the weak sum, 4 bytes, and the strong, 2
// Bytes of the old file read at a time during the search.
constexpr std::size_t SCAN_PIECE = 1u << 20;
// The filter that rules out most positions before the blocks are looked up:
// a bit for each value of the top bits of the rolling sum, about 64 bits per
// block (a false alarm at 1.5 % of the positions), within these bounds. At
// 512 KiB for a 256 MiB file it stays in a core's cache, which measured
// about 15 % faster than 2 MiB with four times fewer false alarms; 4 MiB at
// most for a 4 GiB file.
constexpr unsigned FILTER_BITS_PER_BLOCK_LOG = 6;
constexpr unsigned FILTER_MIN_BITS_LOG = 16;
constexpr unsigned FILTER_MAX_BITS_LOG = 25;
// Sampling a large old copy before searching all of it: PROBES windows
// spread evenly over it, each 1/PROBE_SHARE of the copy, or at least
// PROBE_MIN_BLOCKS blocks, as long as together they cover at most a quarter
// of it. When the blocks found in them cover less than 1/GIVE_UP_SHARE of
// what they hold, the delta is not worth its search and the file is fetched
// whole: a byte searched without a find costs about 3 ns, a byte fetched at
// a player's 4 MB/s 250 ns, so below about 1 % found the search of the rest
// costs more than the download it saves.
constexpr std::uint64_t PROBES = 16;
constexpr std::uint64_t PROBE_SHARE = 512;
constexpr std::uint64_t PROBE_MIN_BLOCKS = 16;
constexpr std::uint64_t GIVE_UP_SHARE = 64;

void put_le(std::string& out, std::uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

std::uint64_t get_le(std::string_view in, std::size_t at, int bytes) {
    std::uint64_t v = 0;
    for (int i = 0; i < bytes; ++i)
        v |= std::uint64_t(static_cast<unsigned char>(in[at + i])) << (8 * i);
    return v;
}

}  // namespace

std::string delta_table_path(const std::string& file_sha256) {
    return "delta/" + file_sha256 + ".blocks";
}

std::string delta_table_url(const std::string& base_url, const std::string& file_sha256) {
    return base_url + "/" + delta_table_path(file_sha256);
}

bool valid_delta_block(std::uint64_t block) {
    return block >= DELTA_MIN_BLOCK && block <= DELTA_MAX_BLOCK && (block & (block - 1)) == 0;
}

std::uint64_t delta_table_size(std::uint64_t file_size, std::uint32_t block) {
    return HEADER + ENTRY * (file_size / block);
}

DeltaTableMaker::DeltaTableMaker(std::uint32_t block) : block_(block) {
    if (!valid_delta_block(block)) throw std::invalid_argument("block size not usable for delta");
    pending_.reserve(block);
}

void DeltaTableMaker::update(const char* data, std::size_t n) {
    const auto* p = reinterpret_cast<const unsigned char*>(data);
    fed_ += n;
    if (!pending_.empty()) {
        const std::size_t take = std::min<std::size_t>(n, block_ - pending_.size());
        pending_.insert(pending_.end(), p, p + take);
        p += take;
        n -= take;
        if (pending_.size() < block_) return;
        add_block(pending_.data());
        pending_.clear();
    }
    for (; n >= block_; p += block_, n -= block_) add_block(p);
    pending_.insert(pending_.end(), p, p + n);
}

void DeltaTableMaker::add_block(const unsigned char* block) {
    put_le(entries_, detail::RollingSum::weak(detail::RollingSum::of(block, block_)), 4);
    put_le(entries_, detail::strong_sum(block, block_), 2);
}

std::string DeltaTableMaker::finish() {
    std::string out(MAGIC, sizeof MAGIC);
    put_le(out, block_, 4);
    put_le(out, fed_, 8);
    out += entries_;
    entries_.clear();
    return out;
}

namespace detail {

RollingSum::RollingSum(std::uint32_t block) : block_(block) {
    std::uint64_t top = MUL;  // MUL^(block+1)
    for (std::uint32_t i = 0; i < block; ++i) top *= MUL;
    for (unsigned x = 0; x < 256; ++x) {
        out_[x] = x * top;
        in_[x] = x * MUL;
    }
}

namespace {

// BYTE_TIMES[k][x] = x·M^(8-k): what byte k of a group of eight, of value x,
// adds to the group's sum; looked up rather than multiplied.
constexpr auto BYTE_TIMES = [] {
    std::array<std::array<std::uint64_t, 256>, 8> t{};
    std::uint64_t p = RollingSum::MUL;
    for (int k = 7; k >= 0; --k) {
        for (unsigned x = 0; x < 256; ++x) t[k][x] = x * p;
        p *= RollingSum::MUL;
    }
    return t;
}();

}  // namespace

std::uint64_t RollingSum::of(const unsigned char* w, std::uint32_t block) {
    // Eight bytes per step and one multiplication, the bytes' own parts
    // looked up: the same sum as one byte at a time. Blocks are multiples of
    // 8 bytes.
    constexpr std::uint64_t M8 = [] {
        std::uint64_t m = 1;
        for (int i = 0; i < 8; ++i) m *= MUL;
        return m;
    }();
    const auto& t = BYTE_TIMES;
    std::uint64_t sum = 0;
    for (std::uint32_t i = 0; i < block; i += 8)
        sum = sum * M8 + ((t[0][w[i]] + t[1][w[i + 1]]) + (t[2][w[i + 2]] + t[3][w[i + 3]]) +
                          ((t[4][w[i + 4]] + t[5][w[i + 5]]) + (t[6][w[i + 6]] + t[7][w[i + 7]])));
    return sum;
}

namespace {

std::uint64_t load_le64(const unsigned char* p) {
    std::uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v |= std::uint64_t(p[i]) << (8 * i);
    return v;
}

}  // namespace

std::uint16_t strong_sum(const unsigned char* p, std::size_t n) {
    constexpr std::uint64_t P1 = 0x9E3779B185EBCA87ULL, P2 = 0xC2B2AE3D27D4EB4FULL,
                            P3 = 0x165667B19E3779F9ULL;
    std::uint64_t lane[4] = {P1 + P2, P2, 0, 0 - P1};
    std::size_t i = 0;
    for (; i + 32 <= n; i += 32)
        for (int l = 0; l < 4; ++l)
            lane[l] = std::rotl(lane[l] + load_le64(p + i + 8 * l) * P2, 31) * P1;
    std::uint64_t h = std::rotl(lane[0], 1) + std::rotl(lane[1], 7) + std::rotl(lane[2], 12) +
                      std::rotl(lane[3], 18) + n;
    for (; i < n; ++i) h = std::rotl(h ^ (p[i] * P3), 11) * P1;
    h ^= h >> 33;
    h *= P2;
    h ^= h >> 29;
    h *= P3;
    h ^= h >> 32;
    return static_cast<std::uint16_t>(h >> 48);
}

DeltaTable parse_delta_table(std::string_view bytes, const DeltaRef& ref, std::uint64_t file_size) {
    if (bytes.size() != ref.size) throw DeltaUnusable("block table of the wrong length");
    Sha256Stream sha;
    sha.update(bytes.data(), bytes.size());
    if (sha.hex() != ref.sha256) throw DeltaUnusable("block table with the wrong digest");
    if (!valid_delta_block(ref.block) || bytes.size() != delta_table_size(file_size, ref.block) ||
        bytes.substr(0, sizeof MAGIC) != std::string_view(MAGIC, sizeof MAGIC) ||
        get_le(bytes, sizeof MAGIC, 4) != ref.block ||
        get_le(bytes, sizeof MAGIC + 4, 8) != file_size)
        throw DeltaUnusable("block table of another file or version");
    DeltaTable table;
    table.block = ref.block;
    table.file_size = file_size;
    const std::size_t n = file_size / ref.block;
    table.weak.resize(n);
    table.strong.resize(n);
    for (std::size_t j = 0; j < n; ++j) {
        table.weak[j] = static_cast<std::uint32_t>(get_le(bytes, HEADER + ENTRY * j, 4));
        table.strong[j] = static_cast<std::uint16_t>(get_le(bytes, HEADER + ENTRY * j + 4, 2));
    }
    return table;
}

namespace {

std::size_t log2_ceil(std::size_t n) {
    std::size_t k = 0;
    while ((std::size_t(1) << k) < n) ++k;
    return k;
}

// The blocks sorted by their sums, found by the top bits of the weak sum,
// with a filter in front and a note of which groups of equal blocks have
// been found.
class BlockIndex {
public:
    explicit BlockIndex(const DeltaTable& t) : t_(t) {
        const std::size_t n = t.blocks();
        order_.resize(n);
        for (std::uint32_t j = 0; j < n; ++j) order_[j] = j;
        std::sort(order_.begin(), order_.end(), [&](std::uint32_t a, std::uint32_t b) {
            return std::tie(t.weak[a], t.strong[a], a) < std::tie(t.weak[b], t.strong[b], b);
        });
        // Buckets: about one block for each value of the top bucket_bits_.
        bucket_bits_ = static_cast<unsigned>(std::min<std::size_t>(log2_ceil(n), 32));
        starts_.assign((std::size_t(1) << bucket_bits_) + 1, 0);
        for (std::uint32_t w : t.weak) ++starts_[bucket(w) + 1];
        for (std::size_t b = 1; b < starts_.size(); ++b) starts_[b] += starts_[b - 1];

        const unsigned bits = static_cast<unsigned>(std::clamp<std::size_t>(
            log2_ceil(n) + FILTER_BITS_PER_BLOCK_LOG, FILTER_MIN_BITS_LOG, FILTER_MAX_BITS_LOG));
        filter_shift_ = 64 - bits;
        filter_.assign((std::size_t(1) << bits) / 64, 0);
        for (std::uint32_t w : t.weak) {
            const std::uint64_t bit = (std::uint64_t(w) << 32) >> filter_shift_;
            filter_[bit / 64] |= std::uint64_t(1) << (bit % 64);
        }
        found_.resize(n);
    }

    bool maybe(std::uint64_t sum) const {
        const std::uint64_t bit = sum >> filter_shift_;
        return (filter_[bit / 64] >> (bit % 64)) & 1;
    }

    // From the window at p on, rolls `sum` one byte at a time while the
    // filter rules the window out, up to the window at `last`. Returns the
    // window it stopped at. The one loop that runs over every byte of what
    // has changed: no division and one branch per byte.
    const unsigned char* skip(const RollingSum& rolling, std::uint32_t block,
                              const unsigned char* p, const unsigned char* last,
                              std::uint64_t& sum) const {
        std::uint64_t s = sum;
        for (; p < last && !maybe(s); ++p) s = rolling.roll(s, p[0], p[block]);
        sum = s;
        return p;
    }

    // The blocks with this weak sum: positions [first, last) of the order.
    std::pair<std::size_t, std::size_t> equal(std::uint32_t weak) const {
        const std::size_t b = bucket(weak);
        const auto from = order_.begin() + starts_[b];
        const auto to = order_.begin() + starts_[b + 1];
        auto lo = std::lower_bound(
            from, to, weak, [&](std::uint32_t j, std::uint32_t w) { return t_.weak[j] < w; });
        auto hi = std::upper_bound(
            lo, to, weak, [&](std::uint32_t w, std::uint32_t j) { return w < t_.weak[j]; });
        return {std::size_t(lo - order_.begin()), std::size_t(hi - order_.begin())};
    }

    const std::vector<std::uint32_t>& order() const { return order_; }
    std::vector<bool>& found() { return found_; }

private:
    std::size_t bucket(std::uint32_t weak) const {
        return static_cast<std::size_t>(std::uint64_t(weak) >> (32 - bucket_bits_));
    }

    const DeltaTable& t_;
    std::vector<std::uint32_t> order_;
    unsigned bucket_bits_ = 0;
    std::vector<std::uint32_t> starts_;  // by bucket: where its blocks start in the order
    unsigned filter_shift_ = 0;
    std::vector<std::uint64_t> filter_;
    std::vector<bool> found_;  // by position in the order: the group's first
};

// The search of one old copy, a stretch of it at a time; what it finds
// accumulates in `where`.
class Search {
public:
    Search(const DeltaTable& table, const std::filesystem::path& old, std::size_t first,
           std::vector<std::int64_t>& where)
        : table_(table),
          in_(old, std::ios::binary),
          index_(table),
          rolling_(table.block),
          first_(first),
          where_(where),
          buf_(SCAN_PIECE + 2 * table.block) {
        if (!in_) throw DeltaUnusable("cannot read the old copy");
        needed_ = table.blocks() > first ? table.blocks() - first : 0;
    }

    bool done() const { return needed_ == 0; }

    // Searches bytes [from, to) of the old copy: every window that lies
    // within them. Returns the bytes of it found to be blocks of the new file.
    std::uint64_t scan(std::uint64_t from, std::uint64_t to);

private:
    static constexpr std::size_t NONE = ~std::size_t(0);

    void place(std::size_t j) {
        if (where_[j] >= 0) return;
        where_[j] = static_cast<std::int64_t>(base_ + lo_);
        if (j >= first_) --needed_;
    }
    std::size_t match(std::uint32_t weak);

    const DeltaTable& table_;
    std::ifstream in_;
    BlockIndex index_;
    const RollingSum rolling_;
    const std::size_t first_;
    std::vector<std::int64_t>& where_;
    std::size_t needed_ = 0;
    std::vector<unsigned char> buf_;
    std::uint64_t base_ = 0;  // offset in the file of buf_[0]
    std::size_t lo_ = 0;      // the window starts at buf_[lo_]
    std::size_t hi_ = 0;      // bytes held
};

// The window at buf_[lo_] is one of the blocks, and the window after it
// holds the block that follows that one (when there is one): note every
// block with its content that is not placed yet. Returns the first of them,
// or NONE. A lone unchanged block between two changes is not found this
// way; it costs one block of download.
std::size_t Search::match(std::uint32_t weak) {
    auto [a, b] = index_.equal(weak);
    if (a == b) return NONE;
    const std::size_t B = table_.block;
    const std::uint16_t s = strong_sum(buf_.data() + lo_, B);
    const auto& order = index_.order();
    while (a < b && table_.strong[order[a]] != s) ++a;
    if (a == b) return NONE;
    const std::size_t j = order[a];
    if (j + 1 < table_.blocks()) {
        if (hi_ - lo_ < 2 * B) return NONE;
        const std::uint64_t after = RollingSum::of(buf_.data() + lo_ + B, table_.block);
        if (RollingSum::weak(after) != table_.weak[j + 1]) return NONE;
    }
    if (!index_.found()[a]) {
        index_.found()[a] = true;
        for (std::size_t k = a; k < b && table_.strong[order[k]] == s; ++k) place(order[k]);
    }
    return j;
}

std::uint64_t Search::scan(std::uint64_t from, std::uint64_t to) {
    const std::size_t B = table_.block;
    in_.clear();
    in_.seekg(static_cast<std::streamoff>(from));
    std::uint64_t left = to - from;  // bytes still to read
    base_ = from;
    lo_ = hi_ = 0;
    bool at_end = false;
    bool fresh = true;
    std::uint64_t sum = 0;
    std::uint64_t found = 0;
    // The block expected next: the one after the block just found. Runs of
    // unchanged blocks are the common case, and there a block whose weak sum
    // follows on is taken without its strong sum: a mistake costs the
    // rebuilt file's digest check, never a wrong file.
    std::size_t next = NONE;
    while (needed_ > 0) {
        if (hi_ - lo_ <= 2 * B && !at_end) {
            std::memmove(buf_.data(), buf_.data() + lo_, hi_ - lo_);
            base_ += lo_;
            hi_ -= lo_;
            lo_ = 0;
            const auto want =
                static_cast<std::size_t>(std::min<std::uint64_t>(buf_.size() - hi_, left));
            in_.read(reinterpret_cast<char*>(buf_.data() + hi_),
                     static_cast<std::streamsize>(want));
            const auto got = static_cast<std::size_t>(in_.gcount());
            if (in_.bad()) throw DeltaUnusable("cannot read the old copy");
            hi_ += got;
            left -= got;
            if (got < want || left == 0) at_end = true;
        }
        if (hi_ - lo_ < B) break;
        if (fresh) {
            sum = rolling_.of(buf_.data() + lo_);
            fresh = false;
            if (next < table_.blocks() && RollingSum::weak(sum) == table_.weak[next]) {
                place(next++);
                lo_ += B;
                found += B;
                fresh = true;
                continue;
            }
        }
        // The last window to look at here: one whose successor is held too,
        // or at the end of the stretch the very last one.
        const std::size_t last = at_end ? hi_ - B : hi_ - 2 * B;
        lo_ = static_cast<std::size_t>(
            index_.skip(rolling_, table_.block, buf_.data() + lo_, buf_.data() + last, sum) -
            buf_.data());
        if (index_.maybe(sum)) {
            const std::size_t j = match(RollingSum::weak(sum));
            if (j != NONE) {
                next = j + 1;
                lo_ += B;
                found += B;
                fresh = true;
                continue;
            }
        }
        next = NONE;
        if (lo_ < last) {
            sum = rolling_.roll(sum, buf_[lo_], buf_[lo_ + B]);
            ++lo_;
        } else if (at_end) {
            break;
        }
    }
    return found;
}

}  // namespace

std::vector<std::int64_t> find_blocks(const DeltaTable& table, const std::filesystem::path& old,
                                      std::size_t first) {
    std::vector<std::int64_t> where(table.blocks(), -1);
    if (table.blocks() <= first) return where;
    std::error_code ec;
    const std::uint64_t size = std::filesystem::file_size(old, ec);
    if (ec) throw DeltaUnusable("cannot read the old copy");
    Search search(table, old, first, where);

    const std::uint64_t window = std::max(size / PROBE_SHARE, PROBE_MIN_BLOCKS * table.block);
    if (PROBES * window <= size / 4) {
        std::uint64_t found = 0;
        for (std::uint64_t k = 0; k < PROBES && !search.done(); ++k) {
            const std::uint64_t from = k * (size / PROBES);
            found += search.scan(from, from + window);
        }
        if (!search.done() && found * GIVE_UP_SHARE < PROBES * window)
            throw DeltaUnusable("the old copy has too little of the new file");
    }
    search.scan(0, size);
    return where;
}

}  // namespace detail
}  // namespace corvath::core
