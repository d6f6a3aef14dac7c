#include "delta_blocks.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <tuple>
#include <utility>

#include "corvath/core/base/sha256_stream.h"

namespace corvath::core {

namespace {

constexpr char MAGIC[8] = {'C', 'V', 'D', 'E', 'L', 'T', 'A', '1'};
constexpr std::size_t HEADER = sizeof MAGIC + 4 + 8;
constexpr std::size_t ENTRY = 6;  // the weak sum, 4 bytes, and the strong, 2
// Bytes of the old file read at a time during the search.
constexpr std::size_t SCAN_PIECE = 1u << 20;
// Bits of the filter that rules out most positions before the search of the
// sorted blocks: 2^FILTER_BITS bits, indexed by the top bits of the weak sum.
constexpr unsigned FILTER_BITS = 24;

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
    thread_local detail::StrongSum strong;
    put_le(entries_, detail::RollingSum::weak(detail::RollingSum::of(block, block_)), 4);
    put_le(entries_, strong.of(block, block_), 2);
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
    std::uint64_t top = 1;  // MUL^(block-1)
    for (std::uint32_t i = 1; i < block; ++i) top *= MUL;
    for (unsigned x = 0; x < 256; ++x) out_[x] = x * top;
}

std::uint64_t RollingSum::of(const unsigned char* w, std::uint32_t block) {
    // Four bytes per step, so that the multiplications do not wait on each
    // other: the same sum as one byte at a time.
    constexpr std::uint64_t M2 = MUL * MUL, M3 = M2 * MUL, M4 = M3 * MUL;
    std::uint64_t sum = 0;
    for (std::uint32_t i = 0; i < block; i += 4)
        sum = sum * M4 + (w[i] * M3 + w[i + 1] * M2 + w[i + 2] * MUL + w[i + 3]);
    return sum;
}

StrongSum::StrongSum() : md_(EVP_MD_fetch(nullptr, "SHA256", nullptr)), ctx_(EVP_MD_CTX_new()) {
    if (!md_ || !ctx_) throw std::runtime_error("SHA-256 is not available");
}

std::uint16_t StrongSum::of(const unsigned char* data, std::size_t n) {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned len = 0;
    if (EVP_DigestInit_ex(ctx_.get(), md_.get(), nullptr) != 1 ||
        EVP_DigestUpdate(ctx_.get(), data, n) != 1 || EVP_DigestFinal_ex(ctx_.get(), md, &len) != 1)
        throw std::runtime_error("SHA-256 failed");
    return static_cast<std::uint16_t>(md[0] << 8 | md[1]);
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
        throw DeltaUnusable("block table of another file");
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

// The blocks sorted by their sums, with a filter in front and a note of
// which groups of equal blocks have been found.
class BlockIndex {
public:
    explicit BlockIndex(const DeltaTable& t)
        : t_(t), filter_((std::size_t(1) << FILTER_BITS) / 64) {
        order_.resize(t.blocks());
        for (std::uint32_t j = 0; j < order_.size(); ++j) order_[j] = j;
        std::sort(order_.begin(), order_.end(), [&](std::uint32_t a, std::uint32_t b) {
            return std::tie(t.weak[a], t.strong[a], a) < std::tie(t.weak[b], t.strong[b], b);
        });
        for (std::uint32_t w : t.weak) {
            const std::uint32_t bit = w >> (32 - FILTER_BITS);
            filter_[bit / 64] |= std::uint64_t(1) << (bit % 64);
        }
        found_.resize(order_.size());
    }

    bool maybe(std::uint32_t weak) const {
        const std::uint32_t bit = weak >> (32 - FILTER_BITS);
        return (filter_[bit / 64] >> (bit % 64)) & 1;
    }

    // The blocks with these sums: positions [first, last) of the order.
    std::pair<std::size_t, std::size_t> equal(std::uint32_t weak) const {
        auto lo =
            std::lower_bound(order_.begin(), order_.end(), weak,
                             [&](std::uint32_t j, std::uint32_t w) { return t_.weak[j] < w; });
        auto hi = std::upper_bound(lo, order_.end(), weak, [&](std::uint32_t w, std::uint32_t j) {
            return w < t_.weak[j];
        });
        return {std::size_t(lo - order_.begin()), std::size_t(hi - order_.begin())};
    }

    const std::vector<std::uint32_t>& order() const { return order_; }
    std::vector<bool>& found() { return found_; }

private:
    const DeltaTable& t_;
    std::vector<std::uint64_t> filter_;
    std::vector<std::uint32_t> order_;
    std::vector<bool> found_;  // by position in the order: the group's first
};

}  // namespace

std::vector<std::int64_t> find_blocks(const DeltaTable& table, const std::filesystem::path& old,
                                      std::size_t first) {
    std::vector<std::int64_t> where(table.blocks(), -1);
    std::size_t needed = table.blocks() > first ? table.blocks() - first : 0;
    if (needed == 0) return where;
    std::ifstream in(old, std::ios::binary);
    if (!in) throw DeltaUnusable("cannot read the old copy");

    BlockIndex index(table);
    const RollingSum rolling(table.block);
    StrongSum strong;
    const std::size_t B = table.block;
    std::vector<unsigned char> buf(SCAN_PIECE + 2 * B);
    std::uint64_t base = 0;  // offset in the file of buf[0]
    std::size_t lo = 0;      // the window starts at buf[lo]
    std::size_t hi = 0;      // bytes held
    bool at_end = false;

    auto place = [&](std::size_t j) {
        if (where[j] >= 0) return;
        where[j] = static_cast<std::int64_t>(base + lo);
        if (j >= first) --needed;
    };
    // The window at buf[lo] is one of the blocks, and the window after it
    // holds the block that follows that one (when there is one): note every
    // block with its content that is not placed yet. Returns the first of
    // them, or NONE. A lone unchanged block between two changes is not
    // found this way; it costs one block of download.
    constexpr std::size_t NONE = ~std::size_t(0);
    auto match = [&](std::uint32_t weak) {
        auto [a, b] = index.equal(weak);
        if (a == b) return NONE;
        const std::uint16_t s = strong.of(buf.data() + lo, B);
        const auto& order = index.order();
        while (a < b && table.strong[order[a]] != s) ++a;
        if (a == b) return NONE;
        const std::size_t j = order[a];
        if (j + 1 < table.blocks()) {
            if (hi - lo < 2 * B) return NONE;
            const std::uint64_t after = RollingSum::of(buf.data() + lo + B, table.block);
            if (RollingSum::weak(after) != table.weak[j + 1]) return NONE;
        }
        if (!index.found()[a]) {
            index.found()[a] = true;
            for (std::size_t k = a; k < b && table.strong[order[k]] == s; ++k) place(order[k]);
        }
        return j;
    };

    bool fresh = true;
    std::uint64_t sum = 0;
    // The block expected next: the one after the block just found. Runs of
    // unchanged blocks are the common case, and there a block whose weak sum
    // follows on is taken without its strong sum: a mistake costs the
    // rebuilt file's digest check, never a wrong file.
    std::size_t next = NONE;
    while (needed > 0) {
        if (hi - lo <= 2 * B && !at_end) {
            std::memmove(buf.data(), buf.data() + lo, hi - lo);
            base += lo;
            hi -= lo;
            lo = 0;
            in.read(reinterpret_cast<char*>(buf.data() + hi),
                    static_cast<std::streamsize>(buf.size() - hi));
            hi += static_cast<std::size_t>(in.gcount());
            if (in.bad()) throw DeltaUnusable("cannot read the old copy");
            if (!in) at_end = true;
        }
        if (hi - lo < B) break;
        if (fresh) {
            sum = rolling.of(buf.data() + lo);
            fresh = false;
            if (next < table.blocks() && RollingSum::weak(sum) == table.weak[next]) {
                place(next++);
                lo += B;
                fresh = true;
                continue;
            }
        }
        // Roll while no block can be here and a next byte is held.
        std::uint32_t weak = RollingSum::weak(sum);
        // The last window to look at here: one whose successor is held too,
        // or at the end of the file the very last one.
        const std::size_t last = at_end ? hi - B : hi - 2 * B;
        while (!index.maybe(weak) && lo < last) {
            sum = rolling.roll(sum, buf[lo], buf[lo + B]);
            ++lo;
            weak = RollingSum::weak(sum);
        }
        if (index.maybe(weak)) {
            const std::size_t j = match(weak);
            if (j != NONE) {
                next = j + 1;
                lo += B;
                fresh = true;
                continue;
            }
        }
        next = NONE;
        if (lo < last) {
            sum = rolling.roll(sum, buf[lo], buf[lo + B]);
            ++lo;
        } else if (at_end) {
            break;
        }
    }
    return where;
}

}  // namespace detail
}  // namespace corvath::core
