// Making a patch on the publisher and applying one as it arrives: zstd
// frames, one per segment of the new version, each against its stretch of
// the old version as a reference prefix, with long-distance matching so
// that moved bytes are found wherever they went within the window.
#include <zstd.h>

#include <fstream>

#include "corvath/core/update/patch_format.h"
#include "corvath/platform/mapped_file.h"

namespace corvath::core {

namespace {

// zstd returns errors inside the size value. Setup failures leave here as a plain runtime_error,
// while damaged patch data is reported as PatchUnusable by the decoder.
void check(std::size_t r, const char* what) {
    if (ZSTD_isError(r)) throw std::runtime_error(std::string(what) + ": " + ZSTD_getErrorName(r));
}

struct CCtxFree {
    void operator()(ZSTD_CCtx* c) const { ZSTD_freeCCtx(c); }
};

}  // namespace

// Every segment becomes a frame of its own, and its length goes into the layout. The final header
// must fill exactly the room reserved at the start: a longer one would overwrite the first frame.
std::uint64_t make_patch(const std::filesystem::path& old_file,
                         const std::filesystem::path& new_file, const std::filesystem::path& out,
                         const PatchOptions& options) {
    const platform::MappedFile old(old_file);
    const platform::MappedFile now(new_file);
    PatchLayout layout;
    layout.old_size = old.size();
    layout.new_size = now.size();
    layout.segment = options.segment;
    layout.margin = options.margin;

    std::ofstream file(out, std::ios::binary | std::ios::trunc);
    const std::size_t segments = layout.segments();
    // The header's frame lengths are known at the end: room is kept for them.
    const std::string room(layout.header_size(), '\0');
    file.write(room.data(), static_cast<std::streamsize>(room.size()));

    std::unique_ptr<ZSTD_CCtx, CCtxFree> cctx(ZSTD_createCCtx());
    if (!cctx) throw std::bad_alloc();
    std::vector<char> frame;
    for (std::size_t i = 0; i < segments; ++i) {
        const Span o = layout.output(i);
        const Span r = layout.reference(i);
        ZSTD_CCtx* c = cctx.get();
        // The window differs between segments and a prefix serves one frame only, so all settings
        // are made anew for each.
        check(ZSTD_CCtx_reset(c, ZSTD_reset_session_and_parameters), "zstd reset");
        check(ZSTD_CCtx_setParameter(c, ZSTD_c_compressionLevel, options.level), "zstd level");
        // The window spans reference and output together, so the end of a segment can still match
        // the start of its reference.
        check(ZSTD_CCtx_setParameter(c, ZSTD_c_windowLog, layout.window_log(i)), "zstd window");
        check(ZSTD_CCtx_setParameter(c, ZSTD_c_enableLongDistanceMatching, 1), "zstd long");
        check(ZSTD_CCtx_setParameter(c, ZSTD_c_checksumFlag, 1), "zstd checksum");
        // zstd does not copy the prefix: the mapping of the old file must outlive the compression.
        // A segment past the old file's reach has an empty reference and is compressed alone, and
        // begin() makes the same test.
        if (r.len > 0) check(ZSTD_CCtx_refPrefix(c, old.data() + r.at, r.len), "zstd prefix");
        // The bound is the worst case for this input, so the frame always fits;
        // parse_patch_header() holds frame lengths to the same bound.
        frame.resize(ZSTD_compressBound(o.len));
        const std::size_t n =
            ZSTD_compress2(c, frame.data(), frame.size(), now.data() + o.at, o.len);
        check(n, "zstd compress");
        file.write(frame.data(), static_cast<std::streamsize>(n));
        layout.frames.push_back(n);
    }
    file.seekp(0);
    const std::string header = encode_patch_header(layout);
    file.write(header.data(), static_cast<std::streamsize>(header.size()));
    file.seekp(0, std::ios::end);
    const auto size = static_cast<std::uint64_t>(file.tellp());
    file.close();
    // A failed write stays set in the stream, so this one test after close covers them all.
    if (!file) throw std::runtime_error("cannot write " + out.string());
    return size;
}

// Collects the header, then for each segment runs begin(), decode() for its frame's bytes and
// end_segment(). The sink receives output before the frame's checksum has been reached, so what it
// wrote counts only after finish() and the caller's digest check.
struct PatchDecoder::State {
    const unsigned char* old;
    std::uint64_t old_size;
    std::uint64_t new_size;
    Sink sink;
    ZSTD_DCtx* dctx = nullptr;
    std::string head;  // the header, until it is whole
    bool have_layout = false;
    PatchLayout layout;
    std::size_t seg = 0;           // the segment being decoded
    std::uint64_t frame_left = 0;  // its frame's bytes still to come
    std::uint64_t written = 0;     // its output so far
    std::size_t last = 1;          // zstd's last hint: 0 once the frame ended
    std::vector<char> out = std::vector<char>(256u << 10);

    void begin(std::size_t i) {
        seg = i;
        // Past the last segment only seg moves, which feed() and finish() read as the end. An
        // empty new version has no segments and is there at once.
        if (seg >= layout.segments()) return;
        check(ZSTD_DCtx_reset(dctx, ZSTD_reset_session_only), "zstd reset");
        check(ZSTD_DCtx_setParameter(dctx, ZSTD_d_windowLogMax, layout.window_log(i)),
              "zstd window");
        const Span r = layout.reference(i);
        if (r.len > 0) check(ZSTD_DCtx_refPrefix(dctx, old + r.at, r.len), "zstd prefix");
        frame_left = layout.frames[i];
        written = 0;
        last = 1;
    }

    // Works in two stages, as the full length follows from the fixed part. Both arguments are
    // advanced, so bytes after the header stay for the first frame.
    void take_header(const char*& data, std::size_t& n) {
        std::size_t need = head.size() < PatchLayout::FIXED_HEADER
                               ? PatchLayout::FIXED_HEADER
                               : patch_header_size(head, old_size, new_size);
        const std::size_t take = std::min(n, need - head.size());
        head.append(data, take);
        data += take;
        n -= take;
        // With 3 segments the need grows here from 48 to 72 bytes; with none it stays at 48 and
        // the header is already whole.
        if (head.size() == PatchLayout::FIXED_HEADER)
            need = patch_header_size(head, old_size, new_size);
        if (head.size() < need) return;
        layout = parse_patch_header(head, old_size, new_size);
        have_layout = true;
        begin(0);
    }

    void decode(const char* data, std::size_t n) {
        ZSTD_inBuffer in{data, n, 0};
        ZSTD_outBuffer o{};
        do {
            // Without this test zstd would take the surplus bytes as the start of another frame.
            if (last == 0) throw PatchUnusable("damaged patch: a frame longer than its end");
            o = {out.data(), out.size(), 0};
            last = ZSTD_decompressStream(dctx, &o, &in);
            if (ZSTD_isError(last))
                throw PatchUnusable(std::string("damaged patch: ") + ZSTD_getErrorName(last));
            // Checked before the sink is called, so no segment writes into the place of the next.
            if ((written += o.pos) > layout.output(seg).len)
                throw PatchUnusable("damaged patch: a segment longer than its place");
            // A full output buffer may leave data inside zstd after the input is used up: with 300
            // KiB pending, one pass delivers 256 KiB and the next the other 44.
            if (o.pos > 0) sink(out.data(), o.pos);
        } while (in.pos < in.size || (o.pos == o.size && last != 0));
    }

    void end_segment() {
        if (last != 0 || written != layout.output(seg).len)
            throw PatchUnusable("damaged patch: a segment shorter than its place");
        begin(seg + 1);
    }
};

PatchDecoder::PatchDecoder(const unsigned char* old_data, std::uint64_t old_size,
                           std::uint64_t new_size, Sink sink)
    : s_(std::make_unique<State>()) {
    s_->old = old_data;
    s_->old_size = old_size;
    s_->new_size = new_size;
    s_->sink = std::move(sink);
    s_->dctx = ZSTD_createDCtx();
    if (!s_->dctx) throw std::bad_alloc();
}

PatchDecoder::~PatchDecoder() { ZSTD_freeDCtx(s_->dctx); }

// Pieces may be cut anywhere. With 100 bytes given and 60 left in the frame, 60 are decoded, the
// segment is closed and 40 go to the next. Frame lengths of 0 are refused with the header, so each
// pass makes progress.
void PatchDecoder::feed(const char* data, std::size_t n) {
    State& s = *s_;
    while (n > 0) {
        if (!s.have_layout) {
            s.take_header(data, n);
            continue;
        }
        if (s.seg >= s.layout.segments()) throw PatchUnusable("bytes after the patch's end");
        const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(n, s.frame_left));
        s.decode(data, take);
        data += take;
        n -= take;
        if ((s.frame_left -= take) == 0) s.end_segment();
    }
}

void PatchDecoder::finish() {
    if (!s_->have_layout || s_->seg < s_->layout.segments())
        throw PatchUnusable("the patch ended early");
}

}  // namespace corvath::core
