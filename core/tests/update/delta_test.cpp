// Patch files rebuilt from an older copy with delta data: the block search
// over shifted and changed content, the rebuild against a fake server and
// the record of what it fetched, every way the delta data can fail (each
// ends in a whole download of that file, its reason recorded), what a failed
// rebuild leaves for the download, and a rebuild resumed after the program
// was stopped.
#include <cstdio>
#include <filesystem>

#include "corvath/core/update/delta.h"
#include "delta_blocks.h"
#include "update_fixture.h"

namespace {

namespace fs = std::filesystem;
using corvath::core::DELTA_BLOCK;
using corvath::core::DeltaRef;
using corvath::core::DeltaTableMaker;
using corvath::core::ManifestEntry;
using corvath::core::WorkerProbe;
using corvath::testing::bytes;
using corvath::testing::read_file;
using corvath::testing::Reply;
using corvath::testing::sha256_hex;

constexpr std::size_t KiB = 1024;
constexpr std::size_t MiB = 1024 * KiB;
constexpr std::uint64_t BASE = 7000;  // bytes the run finished before this file

std::string table_of(const std::string& data, std::uint32_t block = DELTA_BLOCK) {
    DeltaTableMaker maker(block);
    // Uneven pieces: the maker must not care how the bytes arrive.
    for (std::size_t at = 0; at < data.size(); at += 1000 + at % 7)
        maker.update(data.data() + at, std::min<std::size_t>(1000 + at % 7, data.size() - at));
    return maker.finish();
}

DeltaRef ref_of(const std::string& table) {
    return DeltaRef{sha256_hex(table), table.size(), DELTA_BLOCK};
}

// The new file, and how the player's old copy differs from it.
struct Change {
    const char* name;
    std::string (*old_from)(const std::string& now);
    // Most bytes the rebuild may fetch from files/<key>.
    std::size_t max_fetched;
};

std::string overwrite(std::string s, std::size_t at, std::size_t n, unsigned seed) {
    s.replace(at, n, bytes(n, seed));
    return s;
}

const Change CHANGES[] = {
    {"scattered overwrites",
     [](const std::string& now) {
         std::string old = now;
         for (unsigned i = 0; i < 12; ++i) old = overwrite(old, 37 * KiB + i * 170 * KiB, 300, i);
         return old;
     },
     12 * 2 * DELTA_BLOCK + DELTA_BLOCK},
    {"insertions shift everything after them",
     [](const std::string& now) {
         // The new file has bytes the old one lacks: the old copy is shorter.
         return now.substr(0, 100 * KiB + 3) + now.substr(100 * KiB + 3 + 5000, 900 * KiB) +
                now.substr(1000 * KiB + 5003 + 77);
     },
     2 * (5000 + 2 * DELTA_BLOCK) + 77 + DELTA_BLOCK},
    {"a deletion",
     [](const std::string& now) {
         return now.substr(0, 555 * KiB + 11) + bytes(9000, 44) + now.substr(555 * KiB + 11);
     },
     2 * DELTA_BLOCK + DELTA_BLOCK},
    {"an appended tail",
     [](const std::string& now) { return now.substr(0, now.size() - 300 * KiB - 17); },
     300 * KiB + 17 + DELTA_BLOCK},
    {"single bytes changed at the ends of blocks",
     // The last byte of a window weighs as much in its weak sum as any
     // other: a block that differs only there is not taken for the old one.
     [](const std::string& now) {
         std::string old = now;
         for (std::size_t j : {10u, 200u, 400u}) old[j * DELTA_BLOCK + DELTA_BLOCK - 1] ^= 0x5a;
         return old;
     },
     3 * DELTA_BLOCK + DELTA_BLOCK},
    {"an unrelated file of the same name",
     [](const std::string& now) { return bytes(now.size(), 991); }, 2 * MiB + 100},
};

// The entry's "delta" member: used when whole and sound, otherwise ignored,
// never a reason to refuse the entry.
TEST(ManifestDelta, OnlyASoundMemberNamesATable) {
    const std::string file = std::string(64, 'b');
    const std::string table = std::string(64, 'c');
    const nlohmann::json good = {{"sha256", table}, {"size", 820u}, {"block", 4096u}};
    struct Case {
        const char* name;
        nlohmann::json entry;
        bool used;
    };
    auto with = [&](const char* key, nlohmann::json v) {
        nlohmann::json d = good;
        d[key] = std::move(v);
        return nlohmann::json{{"sha256", file}, {"size", 5u}, {"delta", d}};
    };
    const std::vector<Case> cases{
        {"sound", {{"sha256", file}, {"size", 5u}, {"delta", good}}, true},
        {"absent", {{"sha256", file}, {"size", 5u}}, false},
        {"not an object", {{"sha256", file}, {"size", 5u}, {"delta", "yes"}}, false},
        {"block not a power of two", with("block", 4000u), false},
        {"block too small", with("block", 256u), false},
        {"block as text", with("block", "4096"), false},
        {"size negative", with("size", -1), false},
        {"digest in capitals", with("sha256", std::string(64, 'C')), false},
        {"digest too short", with("sha256", "abc"), false},
        {"file digest that names no table",
         {{"sha256", "../../etc/passwd"}, {"size", 5u}, {"delta", good}},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ManifestEntry e = corvath::core::read_entry("k", c.entry);
        EXPECT_EQ(e.delta.has_value(), c.used);
        if (c.used) {
            EXPECT_EQ(e.delta->sha256, table);
            EXPECT_EQ(e.delta->size, 820u);
            EXPECT_EQ(e.delta->block, 4096u);
        }
    }
}

class Rebuild : public corvath::testing::UpdateFixture {
protected:
    const std::string rel = "element/data/big.pck";
    std::string data = bytes(2 * MiB + 100, 5);
    std::string table = table_of(data);
    ManifestEntry meta{sha256_hex(data), data.size(), true, ref_of(table)};

    // Another new file, published with its table.
    void use(std::string now) {
        data = std::move(now);
        table = table_of(data);
        meta = ManifestEntry{sha256_hex(data), data.size(), true, ref_of(table)};
    }

    std::string local() const { return (client.path() / rel).string(); }
    fs::path part() const { return client.path() / (rel + ".part"); }
    std::string table_path() const { return "/delta/" + meta.sha256 + ".blocks"; }

    void serve(const std::string& key = "element/data/big.pck") {
        server.set("/files/" + key, Reply::ok(data));
        server.set(table_path(), Reply::ok(table));
    }

    std::uint64_t download(const std::string& key = "element/data/big.pck") {
        auto w = steps();
        return WorkerProbe::download_one(w, key, meta, (client.path() / key).string(), BASE);
    }

    struct Fetched {
        std::size_t ranged = 0;  // bytes asked for with bounded ranges
        std::size_t whole = 0;   // requests for the whole file or its rest
    };
    Fetched fetched(const std::string& key = "element/data/big.pck") {
        Fetched f;
        for (const auto& r : server.requests_to("/files/" + key)) {
            const std::string range = r.header("Range").value_or("");
            const auto dash = range.find('-');
            if (range.rfind("bytes=", 0) == 0 && dash + 1 < range.size())
                f.ranged += std::stoull(range.substr(dash + 1)) -
                            std::stoull(range.substr(6, dash - 6)) + 1;
            else
                ++f.whole;
        }
        return f;
    }

    // Progress climbs to the file's end, and the one other record is the
    // "method" record that begins with `method`.
    void expect_progress_to_the_end_and(const std::string& method) {
        std::uint64_t last = 0;
        std::vector<std::string> others;
        for (const auto& r : drain()) {
            if (r.rfind("progress ", 0) == 0)
                last = std::stoull(r.substr(9));
            else
                others.push_back(r);
        }
        EXPECT_EQ(last, BASE + data.size());
        ASSERT_EQ(others.size(), 1u) << ::testing::PrintToString(others);
        EXPECT_EQ(others[0].substr(0, method.size() + 7), "method " + method) << others[0];
    }

    // What the record of a rebuild says it fetched: the table and the ranges.
    std::string rebuilt_by_delta(std::size_t ranged) const {
        const std::size_t fetched = table.size() + ranged;
        char share[32];
        std::snprintf(share, sizeof share, "%.1f", 100.0 * double(fetched) / double(data.size()));
        return rel + ": delta, " + share + " % fetched (" + std::to_string(fetched) + " of " +
               std::to_string(data.size()) + " bytes)";
    }
    std::string given_up(const std::string& reason) const {
        return rel + ": delta given up: " + reason;
    }

    void expect_installed(const std::string& key = "element/data/big.pck") {
        EXPECT_EQ(read_file(client.path() / key), data);
        EXPECT_FALSE(fs::exists(client.path() / (key + ".part")));
    }
};

TEST_F(Rebuild, FindsTheOldCopysBlocksAndFetchesOnlyTheRest) {
    for (const Change& c : CHANGES) {
        SCOPED_TRACE(c.name);
        server.clear_requests();
        serve();
        const std::string old = c.old_from(data);
        client.write(rel, old);
        EXPECT_EQ(download(), data.size());
        expect_installed();
        const Fetched f = fetched();
        EXPECT_EQ(f.whole, 0u);
        EXPECT_LE(f.ranged, c.max_fetched);
        EXPECT_GT(f.ranged, 0u);
        expect_progress_to_the_end_and(rebuilt_by_delta(f.ranged));
        EXPECT_TRUE(pauses.empty());
    }
}

// A whole run: the rebuilt file and a downloaded one beside it are both in
// place, each renamed once, before the run reports "done".
TEST_F(Rebuild, AWholeRunRebuildsOneFileAndDownloadsItsNeighbour) {
    const std::string other = "element/data/small.pck";
    const std::string small = bytes(3000, 9);
    serve();
    server.set("/files/" + other, Reply::ok(small));
    nlohmann::json m;
    m["files"][rel] = {{"sha256", meta.sha256},
                       {"size", data.size()},
                       {"delta",
                        {{"sha256", meta.delta->sha256},
                         {"size", meta.delta->size},
                         {"block", meta.delta->block}}}};
    m["files"][other] = {{"sha256", sha256_hex(small)}, {"size", small.size()}};
    set_manifest(m.dump());
    client.write(rel, CHANGES[0].old_from(data));

    const std::vector<std::string> records = run();
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records.back(), "done");
    expect_installed();
    EXPECT_EQ(read_file(client.path() / other), small);
    EXPECT_EQ(fetched().whole, 0u);
}

TEST_F(Rebuild, BlockSearchPlacesShiftedBlocksAtTheirNewOffsets) {
    const std::string now = bytes(64 * KiB, 3);
    const std::string old = bytes(1234, 8) + now.substr(8 * KiB) + now.substr(0, 8 * KiB);
    const std::string t = table_of(now, 1024);
    const auto parsed = corvath::core::detail::parse_delta_table(
        t, DeltaRef{sha256_hex(t), t.size(), 1024}, now.size());
    const fs::path path = client.write("old.bin", old);
    const auto where = corvath::core::detail::find_blocks(parsed, path);
    ASSERT_EQ(where.size(), 64u);
    for (std::size_t j = 0; j < 64; ++j) {
        const std::int64_t expected = j < 8 ? 1234 + 56 * 1024 + j * 1024 : 1234 + (j - 8) * 1024;
        EXPECT_EQ(where[j], expected) << "block " << j;
    }
}

// A block met in the old copy counts only when the next block of the new
// file follows it there (or it is the last one): a lone block costs one
// block of download, and a short strong sum cannot mislead the search.
TEST_F(Rebuild, ABlockFoundCountsOnlyWithItsSuccessorBehindIt) {
    const std::string now = bytes(16 * KiB, 3);
    const std::string old = bytes(500, 9) + now.substr(5 * KiB, KiB) + bytes(2000, 10) +
                            now.substr(10 * KiB, 2 * KiB) + bytes(300, 11) +
                            now.substr(15 * KiB, KiB);
    const std::string t = table_of(now, 1024);
    const auto parsed = corvath::core::detail::parse_delta_table(
        t, DeltaRef{sha256_hex(t), t.size(), 1024}, now.size());
    const auto where = corvath::core::detail::find_blocks(parsed, client.write("old.bin", old));
    std::vector<std::int64_t> expected(16, -1);
    expected[10] = 3524;
    expected[11] = 3524 + 1024;
    expected[15] = 3524 + 2048 + 300;
    EXPECT_EQ(where, expected);
}

TEST_F(Rebuild, BlocksOfEqualContentAreAllPlacedFromOneFind) {
    // A file of zeros has one kind of block: every block comes from the
    // first place the search meets it.
    const std::string now(256 * KiB, '\0');
    const std::string t = table_of(now, 1024);
    const auto parsed = corvath::core::detail::parse_delta_table(
        t, DeltaRef{sha256_hex(t), t.size(), 1024}, now.size());
    const fs::path path = client.write("old.bin", "x" + std::string(2048, '\0'));
    const auto where = corvath::core::detail::find_blocks(parsed, path);
    EXPECT_EQ(where, std::vector<std::int64_t>(256, 1));
}

#ifndef _WIN32  // "?" cannot stand in a Windows file name
TEST_F(Rebuild, KeyWithUrlUnsafeCharactersAsksForItsEscapedUrl) {
    const std::string key = "element/data/my pack#1?.pck";
    serve(key);
    client.write(key, CHANGES[0].old_from(data));
    EXPECT_EQ(download(key), data.size());
    expect_installed(key);
    EXPECT_EQ(fetched(key).whole, 0u);
    EXPECT_GT(fetched(key).ranged, 0u);
    for (const auto& r : server.requests_to("/files/" + key))
        EXPECT_EQ(r.target, "/files/element/data/my%20pack%231%3F.pck");
}
#endif

class RebuildFallback : public Rebuild {
public:
    void set_table(Reply r) { server.set(table_path(), std::move(r)); }
    void set_file(Reply r) { server.set("/files/" + rel, std::move(r)); }
    void queue_file(Reply r) { server.queue("/files/" + rel, std::move(r)); }
    ManifestEntry& entry() { return meta; }
    const std::string& table_bytes() const { return table; }
    const std::string& file_bytes() const { return data; }
};

// Each way the delta data can fail: the file is downloaded whole in the same
// call, and a "method" record gives the reason (its start, where the rest is
// libcurl's).
struct Failure {
    const char* name;
    void (*spoil)(RebuildFallback& f);
    const char* reason;
};

TEST_F(RebuildFallback, EveryFailureOfTheDeltaDataEndsInAWholeDownload) {
    const Failure failures[] = {
        {"no table on the server", [](RebuildFallback& f) { f.set_table(Reply::with_status(404)); },
         "block table not fetched: HTTP Error 404"},
        {"a damaged table",
         [](RebuildFallback& f) {
             std::string spoilt = f.table_bytes();
             spoilt[spoilt.size() / 2] ^= 1;
             f.set_table(Reply::ok(spoilt));
         },
         "block table with the wrong digest"},
        {"a table cut short",
         [](RebuildFallback& f) { f.set_table(Reply::ok(f.table_bytes().substr(0, 100))); },
         "block table of the wrong length"},
        {"a manifest digest that is not the table's",
         [](RebuildFallback& f) { f.entry().delta->sha256 = std::string(64, 'a'); },
         "block table with the wrong digest"},
        {"a manifest size that does not fit the file",
         [](RebuildFallback& f) { f.entry().delta->size += 6; },
         "the manifest's block table size does not fit the file"},
        {"a table of other content",
         [](RebuildFallback& f) {
             // The old copy's own table passes its digest check, and every
             // block is found where it was: the rebuilt file's digest
             // catches it.
             const std::string other = table_of(CHANGES[0].old_from(f.file_bytes()));
             f.entry().delta = ref_of(other);
             f.set_table(Reply::ok(other));
         },
         "the rebuilt file has the wrong digest"},
        {"a table of the previous version",
         [](RebuildFallback& f) {
             // Whole and named by the manifest, but its sums are not the ones
             // this search makes.
             std::string v1 = f.table_bytes();
             v1[7] = '1';
             f.entry().delta = ref_of(v1);
             f.set_table(Reply::ok(v1));
         },
         "block table of another file or version"},
        {"ranges not honoured",
         [](RebuildFallback& f) {
             Reply whole = Reply::ok(f.file_bytes());
             whole.honour_range = false;
             f.set_file(whole);
         },
         "the server did not give the range asked for"},
        {"a range cut off",
         [](RebuildFallback& f) {
             Reply cut = Reply::ok(f.file_bytes());
             cut.cut_after = 1;  // counted from the start of the range
             f.queue_file(cut);
         },
         "byte range not fetched: "},
    };
    for (const Failure& fail : failures) {
        SCOPED_TRACE(fail.name);
        server.clear_requests();
        meta = ManifestEntry{sha256_hex(data), data.size(), true, ref_of(table)};
        serve();
        fail.spoil(*this);
        client.write(rel, CHANGES[0].old_from(data));
        fs::remove(part());
        EXPECT_EQ(download(), data.size());
        expect_installed();
        EXPECT_EQ(fetched().whole, 1u);
        expect_progress_to_the_end_and(given_up(fail.reason));
        EXPECT_TRUE(pauses.empty());
    }
}

// A rebuild that fails part way leaves the download what it wrote only when
// all of it came from the server. Bytes taken from the old copy are right
// only if the whole file's digest says so: after a false match, a download
// that resumed after them would fail its digest and pause to retry.
TEST_F(RebuildFallback, AFailedRebuildLeavesOnlyTheServersBytesToResume) {
    // Runs of 1 MiB or more from the server are streamed into the partial
    // file in order with the old copy's blocks.
    const std::string junk = bytes(data.size(), 991);
    const std::string older = bytes(768 * KiB, 17);
    struct Case {
        const char* name;
        std::string old;
        // The file the table describes: where it names the old copy's bytes
        // as the new file's, right or not, they are copied.
        std::string described;
        // The whole download's Range: empty when it starts over.
        std::string range;
    };
    const Case cases[] = {
        {"a false match from the old copy, then the server's bytes cut off",
         older + junk.substr(older.size()), older + data.substr(older.size()), ""},
        {"the server's bytes cut off before any of the old copy's",
         junk.substr(0, 1280 * KiB) + data.substr(1280 * KiB), data, "bytes=100000-"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.clear_requests();
        serve();
        const std::string t = table_of(c.described);
        meta.delta = ref_of(t);
        set_table(Reply::ok(t));
        Reply cut = Reply::ok(data);
        cut.cut_after = 100000;  // counted from the start of the range
        queue_file(cut);
        client.write(rel, c.old);
        fs::remove(part());
        EXPECT_EQ(download(), data.size());
        expect_installed();
        const auto requests = server.requests_to("/files/" + rel);
        ASSERT_EQ(requests.size(), 2u);
        EXPECT_EQ(requests[1].header("Range").value_or(""), c.range);
        expect_progress_to_the_end_and(given_up("byte range not fetched: "));
        EXPECT_TRUE(pauses.empty());
    }
}

TEST_F(RebuildFallback, NoOldCopyMeansAPlainDownloadWithoutTheTable) {
    serve();
    EXPECT_EQ(download(), data.size());
    expect_installed();
    EXPECT_TRUE(server.requests_to(table_path()).empty());
}

// A large old copy is sampled before it is searched: when the samples hold
// nothing of the new file the search gives up at once; when some do, all of
// it is searched, wherever the changes lie.
TEST_F(Rebuild, SamplesOfALargeOldCopyDecideWhetherItIsSearched) {
    const std::string now = bytes(8 * MiB, 3);
    const std::size_t n = now.size() / DELTA_BLOCK;
    const std::size_t cut = 1228 * DELTA_BLOCK;  // about 60 %
    struct Case {
        const char* name;
        std::string old;
        bool searched;
        // When searched: blocks [first, last) of the new file lie in the old
        // copy `shift` bytes after their new offset, the others nowhere.
        std::size_t first, last;
        std::size_t shift;
    };
    const Case cases[] = {
        {"rewritten entirely", bytes(now.size(), 4), false, 0, 0, 0},
        {"rewritten entirely, and longer", bytes(now.size() + 3 * MiB, 4), false, 0, 0, 0},
        {"its first 60 % rewritten", bytes(cut, 4) + now.substr(cut), true, cut / DELTA_BLOCK, n,
         0},
        {"its last 60 % rewritten", now.substr(0, now.size() - cut) + bytes(cut, 4), true, 0,
         n - cut / DELTA_BLOCK, 0},
        {"shifted by an insertion at the start", bytes(5000, 4) + now, true, 0, n, 5000},
    };
    const std::string t = table_of(now);
    const auto parsed = corvath::core::detail::parse_delta_table(
        t, DeltaRef{sha256_hex(t), t.size(), DELTA_BLOCK}, now.size());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path path = client.write("old.bin", c.old);
        if (!c.searched) {
            EXPECT_THROW(corvath::core::detail::find_blocks(parsed, path),
                         corvath::core::detail::DeltaUnusable);
            continue;
        }
        std::vector<std::int64_t> expected(n, -1);
        for (std::size_t j = c.first; j < c.last; ++j)
            expected[j] = static_cast<std::int64_t>(j * DELTA_BLOCK + c.shift);
        EXPECT_EQ(corvath::core::detail::find_blocks(parsed, path), expected);
    }
}

TEST_F(Rebuild, AnOldCopyRewrittenEntirelyIsLeftToTheWholeDownload) {
    use(bytes(8 * MiB + 100, 5));
    // Without and with a partial file left by an earlier run: the download
    // resumes after it.
    for (const std::size_t have : {std::size_t(0), 3 * MiB + 7}) {
        SCOPED_TRACE(have);
        server.clear_requests();
        serve();
        client.write(rel, bytes(data.size(), 991));
        fs::remove(part());
        if (have > 0) client.write(rel + ".part", data.substr(0, have));
        EXPECT_EQ(download(), data.size());
        expect_installed();
        EXPECT_EQ(server.requests_to(table_path()).size(), 1u);
        const auto requests = server.requests_to("/files/" + rel);
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].header("Range").value_or(""),
                  have > 0 ? "bytes=" + std::to_string(have) + "-" : "");
        expect_progress_to_the_end_and(given_up("the old copy has too little of the new file"));
        EXPECT_TRUE(pauses.empty());
    }
}

TEST_F(Rebuild, ResumesAfterThePrefixAStoppedRebuildLeft) {
    serve();
    client.write(rel, CHANGES[0].old_from(data));
    // A rebuild stopped part way through block 300: whole blocks are kept.
    const std::size_t have = 300 * DELTA_BLOCK + 123;
    client.write(rel + ".part", data.substr(0, have));
    EXPECT_EQ(download(), data.size());
    expect_installed();
    for (const auto& r : server.requests_to("/files/" + rel)) {
        const std::string range = r.header("Range").value_or("");
        ASSERT_EQ(range.rfind("bytes=", 0), 0u);
        EXPECT_GE(std::stoull(range.substr(6)), 300 * DELTA_BLOCK) << range;
    }
    // Progress counts on from the kept prefix, with the first new piece; the
    // record of the rebuild follows it.
    auto records = drain();
    ASSERT_GE(records.size(), 2u);
    EXPECT_EQ(records.back().rfind("method " + rel + ": delta, ", 0), 0u) << records.back();
    records.pop_back();
    EXPECT_GT(std::stoull(records.front().substr(9)), BASE + 300 * DELTA_BLOCK);
    EXPECT_EQ(records.back(), "progress " + std::to_string(BASE + data.size()));
}

TEST_F(Rebuild, APartialFileOfOtherBytesIsDroppedAndTheFileStillEndsExact) {
    serve();
    client.write(rel, CHANGES[0].old_from(data));
    client.write(rel + ".part", bytes(MiB, 77));
    EXPECT_EQ(download(), data.size());
    expect_installed();
}

}  // namespace
