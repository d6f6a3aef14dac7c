// One patch file rebuilt from its older copy: the block table fetched and
// checked against the manifest, the old copy searched for the blocks, and the
// new file written in order into the partial file from local blocks and the
// missing byte ranges of "files/<key>". The digest check and the rename are
// those of a download. When the delta data cannot serve (none, damaged, a
// server that does not give the ranges, a rebuilt file with the wrong
// digest) the download does the work, and a "method" record keeps the
// reason; a full disk or any other failure ends the rebuild as it would end
// a download.
#include <algorithm>
#include <filesystem>
#include <fstream>

#include "background_sha256.h"
#include "corvath/core/base/utf8_path.h"
#include "corvath/core/update/patch_listing.h"
#include "corvath/net/batch.h"
#include "corvath/net/http.h"
#include "delta_blocks.h"
#include "patch_request.h"
#include "worker_steps.h"

namespace corvath::core {

namespace fs = std::filesystem;

namespace {

// A missing range at least this long is streamed into the partial file on
// its own connection; shorter ones are gathered and fetched side by side.
constexpr std::uint64_t STREAM_RANGE = 1u << 20;
// Bytes of short ranges held in memory at a time, and the connections that
// fetch them.
constexpr std::uint64_t RANGE_WINDOW = 4u << 20;
constexpr std::size_t RANGE_CONNECTIONS = 4;
constexpr std::size_t RANGE_PIECE = 256u << 10;
// The method's name in its records.
constexpr const char* DELTA = "delta";

// A stretch of the new file: bytes [at, at + len) come from the old copy at
// `from`, or from the server when `from` is negative.
struct Run {
    std::uint64_t at;
    std::uint64_t len;
    std::int64_t from;
    bool remote() const { return from < 0; }
};

std::vector<Run> plan(const std::vector<std::int64_t>& where, std::uint64_t block,
                      std::uint64_t size, std::size_t first) {
    std::vector<Run> runs;
    auto add = [&](std::uint64_t at, std::uint64_t len, std::int64_t from) {
        if (!runs.empty()) {
            Run& last = runs.back();
            const bool joins = from < 0
                                   ? last.remote()
                                   : !last.remote() && last.from + std::int64_t(last.len) == from;
            if (joins) {
                last.len += len;
                return;
            }
        }
        runs.push_back({at, len, from});
    };
    for (std::size_t j = first; j < where.size(); ++j) add(j * block, block, where[j]);
    // The last, partial block is not in the table: it always comes from
    // the server.
    const std::uint64_t whole = where.size() * block;
    if (size > whole) add(whole, size - whole, -1);
    return runs;
}

// Bytes [at, at + len) of the file, and nothing else: a 206 whose
// Content-Range names exactly that range of a file of `size` bytes.
void check_range(const net::Response& r, std::uint64_t at, std::uint64_t len, std::uint64_t size) {
    const std::string want = "bytes " + std::to_string(at) + "-" + std::to_string(at + len - 1) +
                             "/" + std::to_string(size);
    if (r.status != 206 || r.header("content-range") != want)
        throw detail::DeltaUnusable("the server did not give the range asked for");
}

// The new file written in order: every piece goes to the partial file and
// to the digest. Counts the bytes that came from the server, and notes when
// bytes of the old copy were taken: found by their checksums alone, they are
// right only when the whole file's digest says so.
class Assembly {
public:
    Assembly(PartialFile& part, detail::BackgroundSha256& sha, bool& took_old)
        : part_(part), sha_(sha), took_old_(took_old) {}
    void fetched(const char* data, std::size_t n) {
        write(data, n);
        fetched_ += n;
    }
    void copy(std::ifstream& old, std::int64_t from, std::uint64_t len) {
        took_old_ = true;
        old.seekg(from);
        while (len > 0) {
            const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(len, CHUNK));
            buf_.resize(n);
            if (!old.read(buf_.data(), static_cast<std::streamsize>(n)))
                throw detail::DeltaUnusable("the old copy changed while it was read");
            write(buf_.data(), n);
            len -= n;
        }
    }
    std::uint64_t fetched_bytes() const { return fetched_; }

private:
    void write(const char* data, std::size_t n) {
        sha_.update(data, n);
        part_.write(data, n);
    }

    PartialFile& part_;
    detail::BackgroundSha256& sha_;
    bool& took_old_;
    std::uint64_t fetched_ = 0;
    std::vector<char> buf_;
};

}  // namespace

bool detail::WorkerSteps::_rebuild(const std::string& rel, const ManifestEntry& meta,
                                   const std::string& local, std::uint64_t completed_base) {
    if (!meta.delta || meta.sha256.size() != 64 || meta.size < DELTA_MIN_SIZE) return false;
    const DeltaRef& ref = *meta.delta;
    std::error_code ec;
    if (!fs::is_regular_file(utf8_path(local), ec)) return false;
    if (ref.size != delta_table_size(meta.size, ref.block)) {
        _method_given_up(rel, DELTA, "the manifest's block table size does not fit the file");
        return false;
    }
    PartialFile part = partial_of(local);
    // Only a plain partial file is cut back to whole blocks: anything else
    // (a link that leads elsewhere) is left to the download's own rules, and
    // so is a whole one.
    const auto kind = fs::symlink_status(part.path(), ec).type();
    if (kind != fs::file_type::regular && kind != fs::file_type::not_found) return false;
    std::uint64_t have = part.length();
    if (have >= meta.size) return false;

    bool suspect = false;  // the partial file may hold wrong bytes
    // The delta data cannot serve: the reason is recorded and the file left
    // to the download, which resumes after what the rebuild wrote when all
    // of it came from the server.
    auto give_up = [&](const std::string& reason) {
        if (suspect)
            drop_partial(part);
        else
            part.close();
        _method_given_up(rel, DELTA, reason);
        return false;
    };
    std::uint64_t fetched = 0;
    try {
        // The partial file holds a prefix of the new file; whole blocks of it
        // are kept and the rest is rebuilt.
        have -= have % ref.block;
        const std::size_t first = have / ref.block;
        const std::vector<Run> runs = [&] {
            net::Request req = patch_request(delta_table_url(_method_base(), meta.sha256), tuning_);
            std::string bytes;
            try {
                bytes = net::fetch_string(req, ref.size);
            } catch (const net::Error& e) {
                throw DeltaUnusable(std::string("block table not fetched: ") + e.what());
            }
            const DeltaTable table = parse_delta_table(bytes, ref, meta.size);
            return plan(find_blocks(table, utf8_path(local), first), ref.block, meta.size, first);
        }();
        if (part.length() != have) fs::resize_file(part.path(), have);

        BackgroundSha256 sha;
        if (have > 0) sha.update_from_file(part.path(), CHUNK);
        part.open(true, completed_base + have, meter_);
        Assembly out(part, sha, suspect);
        std::ifstream old(utf8_path(local), std::ios::binary);
        if (!old) throw DeltaUnusable("cannot read the old copy");
        const std::string url = patch_file_url(_method_base(), rel);

        auto range_request = [&](const Run& r, std::size_t chunk) {
            net::Request get = patch_request(url, tuning_);
            get.chunk = chunk;
            get.headers["Range"] =
                "bytes=" + std::to_string(r.at) + "-" + std::to_string(r.at + r.len - 1);
            return get;
        };
        auto stream = [&](const Run& r) {
            std::uint64_t got = 0;
            net::fetch(
                range_request(r, CHUNK),
                [&](const char* data, std::size_t n) {
                    if ((got += n) > r.len) throw DeltaUnusable("range longer than asked for");
                    out.fetched(data, n);
                },
                [&](const net::Response& head) { check_range(head, r.at, r.len, meta.size); });
            if (got != r.len) throw DeltaUnusable("range shorter than asked for");
        };
        auto gather = [&](std::size_t from, std::size_t to) {
            std::vector<std::string> bodies(to - from);
            std::exception_ptr failed;
            net::Batch batch(RANGE_CONNECTIONS);
            for (std::size_t i = from; i < to; ++i) {
                if (!runs[i].remote()) continue;
                const Run& r = runs[i];
                std::string& body = bodies[i - from];
                body.reserve(r.len);
                net::Batch::Item item;
                item.request = range_request(r, RANGE_PIECE);
                item.on_head = [&r, &meta](const net::Response& head) {
                    check_range(head, r.at, r.len, meta.size);
                };
                item.on_body = [&r, &body](const char* data, std::size_t n) {
                    if (body.size() + n > r.len) throw DeltaUnusable("range longer than asked for");
                    body.append(data, n);
                };
                item.on_done = [&r, &body, &failed](const net::Response&, std::exception_ptr e) {
                    if (!e && body.size() != r.len)
                        e = std::make_exception_ptr(DeltaUnusable("range shorter than asked for"));
                    if (e && !failed) failed = e;
                };
                batch.add(std::move(item));
            }
            batch.run();
            if (failed) std::rethrow_exception(failed);
            for (std::size_t i = from; i < to; ++i) {
                if (runs[i].remote())
                    out.fetched(bodies[i - from].data(), bodies[i - from].size());
                else
                    out.copy(old, runs[i].from, runs[i].len);
            }
        };

        for (std::size_t i = 0; i < runs.size();) {
            if (runs[i].remote() && runs[i].len >= STREAM_RANGE) {
                stream(runs[i++]);
                continue;
            }
            std::size_t j = i;
            std::uint64_t held = 0;
            while (j < runs.size() && held < RANGE_WINDOW &&
                   !(runs[j].remote() && runs[j].len >= STREAM_RANGE)) {
                if (runs[j].remote()) held += runs[j].len;
                ++j;
            }
            gather(i, j);
            i = j;
        }
        part.close();
        old.close();
        if (sha.hex() != meta.sha256) {
            suspect = true;
            throw DeltaUnusable("the rebuilt file has the wrong digest");
        }
        fetched = ref.size + out.fetched_bytes();
    } catch (const DeltaUnusable& e) {
        return give_up(e.what());
    } catch (const net::Error& e) {
        return give_up(std::string("byte range not fetched: ") + e.what());
    } catch (...) {
        // A full disk, a write that failed, memory, a fault of the program's
        // own: none of them is the delta data's, and the download would meet
        // them too. They take the way a download's failure takes.
        if (suspect) drop_partial(part);
        throw;
    }
    _method_done(rel, DELTA, fetched, meta.size);
    // Outside the fallback: a target that another program holds open is the
    // rename's own failure, never a reason to download the file again.
    _put_in_place(part.path(), local);
    return true;
}

}  // namespace corvath::core
