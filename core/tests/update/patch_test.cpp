// Published patches: the layout against a fixed vector, patches made and
// applied in one segment and in many, and the update worker bringing a file
// by its patch, or, when the patch cannot serve (absent, of the wrong digest,
// damaged, decoding to other bytes, a partial file left by a stopped run),
// by the next method in the same run, without a message or a pause.
#include <filesystem>

#include "corvath/core/update/patch_format.h"
#include "update_fixture.h"

namespace {

namespace fs = std::filesystem;
using corvath::core::PatchDecoder;
using corvath::core::PatchLayout;
using corvath::core::PatchOptions;
using corvath::core::PatchRef;
using corvath::core::PatchUnusable;
using corvath::testing::bytes;
using corvath::testing::read_file;
using corvath::testing::Reply;
using corvath::testing::sha256_hex;
using corvath::testing::TempDir;

constexpr std::size_t KiB = 1024;
constexpr std::size_t MiB = 1024 * KiB;

std::string unhex(std::string_view hex) {
    std::string out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
    return out;
}

std::string hex(std::string_view bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 15]);
    }
    return out;
}

// Applies `patch` fed in uneven pieces; throws PatchUnusable.
std::string apply(const std::string& old, std::uint64_t new_size, const std::string& patch) {
    std::string out;
    PatchDecoder decoder(reinterpret_cast<const unsigned char*>(old.data()), old.size(), new_size,
                         [&](const char* d, std::size_t n) { out.append(d, n); });
    for (std::size_t at = 0; at < patch.size();) {
        const std::size_t n = std::min<std::size_t>(1 + at % 977, patch.size() - at);
        decoder.feed(patch.data() + at, n);
        at += n;
    }
    decoder.finish();
    return out;
}

std::string make(const std::string& old, const std::string& now, const PatchOptions& options) {
    TempDir dir;
    const fs::path o = dir.write("old", old);
    const fs::path n = dir.write("new", now);
    corvath::core::make_patch(o, n, dir.path() / "patch", options);
    return read_file(dir.path() / "patch");
}

// The golden versions: 200 bytes, and the same with ten bytes changed and a
// tail added.
std::string golden_old() {
    std::string s;
    for (int i = 0; i < 200; ++i) s.push_back(static_cast<char>('a' + (i * 7) % 26));
    return s;
}
std::string golden_new() {
    std::string s = golden_old();
    s.replace(50, 10, "0123456789");
    return s + "tail-of-new-version!";
}
const PatchOptions GOLDEN_OPTIONS{19, 64, 16};

// A patch made once with GOLDEN_OPTIONS and kept: its header, then the four
// segments' frame lengths, then the frames. Every launcher must apply it,
// whatever zstd version made it or reads it.
const char* const GOLDEN_PATCH =
    "4356504154434831c800000000000000"  // "CVPATCH1", old size 200
    "dc000000000000004000000000000000"  // new size 220, segment 64
    "10000000000000000400000000000000"  // margin 16, 4 segments
    "2500000000000000170000000000000019000000000000002900000000000000"
    "28b52ffd2440c50000786130313233343536373839656c737a02003d41f8655e"
    "01b9cca45428b52ffd2440550000086702007b3ef0cbbc02b0c0a7bc28b52ffd"
    "2440650000086d03003d1d88cac319f30a83c49e1e28b52ffd241ce10000737a"
    "676e756269707461696c2d6f662d6e65772d76657273696f6e21221ccaf3";

TEST(PatchFormat, NamesListAndHeaderKeepTheirLayout) {
    const std::string a(64, 'a'), b(64, 'b');
    EXPECT_EQ(corvath::core::patch_path(a, b), "patch/" + a + "-" + b + ".zpatch");
    EXPECT_EQ(corvath::core::patch_url("http://h/p", a, b),
              "http://h/p/patch/" + a + "-" + b + ".zpatch");

    PatchLayout l;
    l.old_size = 0x0102030405;
    l.new_size = 300;
    l.segment = 128;
    l.margin = 16;
    l.frames = {7, 0x0a0b, 9};
    EXPECT_EQ(hex(corvath::core::encode_patch_header(l)),
              "4356504154434831"  // "CVPATCH1"
              "0504030201000000"  // old size
              "2c01000000000000"  // new size
              "8000000000000000"  // segment
              "1000000000000000"  // margin
              "03000000"
              "00000000"  // segments, reserved
              "0700000000000000"
              "0b0a000000000000"
              "0900000000000000");
    // Segment 1: new bytes [128, 256) against old [112, 272).
    EXPECT_EQ(l.output(2).at, 256u);
    EXPECT_EQ(l.output(2).len, 44u);
    EXPECT_EQ(l.reference(1).at, 112u);
    EXPECT_EQ(l.reference(1).len, 160u);
    EXPECT_EQ(l.window_log(1), 10);  // zstd's least

    // The manifest member: sound items are taken, the rest left out.
    const nlohmann::json entry = {{"patches",
                                   {{{"from", a}, {"sha256", b}, {"size", 5u}},
                                    {{"from", "../x"}, {"sha256", b}, {"size", 5u}},
                                    {{"from", a}, {"sha256", std::string(64, 'B')}, {"size", 5u}},
                                    {{"from", a}, {"sha256", b}, {"size", -1}},
                                    "not an item"}}};
    const auto refs = corvath::core::read_patch_refs(entry);
    ASSERT_EQ(refs.size(), 1u);
    EXPECT_EQ(corvath::core::patch_refs_json(refs),
              entry["patches"][0].is_object() ? nlohmann::json::array({entry["patches"][0]})
                                              : nlohmann::json());
    EXPECT_TRUE(corvath::core::read_patch_refs(nlohmann::json::object()).empty());
}

TEST(PatchFormat, TheGoldenPatchAppliesAndANewOneRoundTrips) {
    const std::string old = golden_old();
    const std::string now = golden_new();
    const std::string golden = unhex(GOLDEN_PATCH);
    EXPECT_EQ(apply(old, now.size(), golden), now);
    // A patch made today has the same header; its frames may differ with
    // the zstd version, their meaning may not.
    const std::string made = make(old, now, GOLDEN_OPTIONS);
    EXPECT_EQ(hex(made.substr(0, PatchLayout::FIXED_HEADER)),
              hex(golden.substr(0, PatchLayout::FIXED_HEADER)))
        << "a changed layout needs a new version";
    EXPECT_EQ(apply(old, now.size(), made), now);
}

// Moved, changed and new bytes, in one segment and in many: each segment
// finds what it needs within its margin.
TEST(PatchFormat, SegmentedPatchesRebuildTheFile) {
    const std::string old = bytes(600 * KiB, 3);
    std::string now = old.substr(0, 100 * KiB) + bytes(5000, 9) + old.substr(100 * KiB, 300 * KiB) +
                      old.substr(450 * KiB) + bytes(20 * KiB, 4);
    now[333 * KiB] ^= 0x40;
    struct Case {
        const char* name;
        PatchOptions options;
        std::size_t segments;
    };
    for (const Case& c : {Case{"one segment", {3, 1 * MiB, 1 * MiB}, 1},
                          Case{"segments of 64 KiB", {3, 64 * KiB, 64 * KiB}, 9}}) {
        SCOPED_TRACE(c.name);
        const std::string patch = make(old, now, c.options);
        EXPECT_EQ(
            corvath::core::parse_patch_header(
                patch.substr(0, PatchLayout::FIXED_HEADER + 8 * c.segments), old.size(), now.size())
                .segments(),
            c.segments);
        EXPECT_LT(patch.size(), 40 * KiB);
        EXPECT_EQ(apply(old, now.size(), patch), now);
        // Another old version, or another new size, is refused before any
        // byte is written.
        EXPECT_THROW(apply(old + "x", now.size(), patch), PatchUnusable);
        EXPECT_THROW(apply(old, now.size() + 1, patch), PatchUnusable);
        // Cut short, or with bytes after its end.
        EXPECT_THROW(apply(old, now.size(), patch.substr(0, patch.size() - 1)), PatchUnusable);
        EXPECT_THROW(apply(old, now.size(), patch + "z"), PatchUnusable);
    }
}

class PatchUpdate : public corvath::testing::UpdateFixture {
protected:
    const std::string rel = "element/data/big.pck";
    std::string old = bytes(2 * MiB + 100, 5);
    std::string now = [this] {
        std::string s = old.substr(0, 700 * KiB) + bytes(3000, 8) + old.substr(700 * KiB);
        s[1500 * KiB] ^= 1;
        return s;
    }();
    PatchOptions options{3, corvath::core::PATCH_SEGMENT, corvath::core::PATCH_MARGIN};

    std::string patch_path() const {
        return "/" + corvath::core::patch_path(sha256_hex(old), sha256_hex(now));
    }

    // Serves the new file whole, the manifest listing `listed` as its patch,
    // and `served` at the patch's place (nothing when empty).
    void serve(const std::string& served, const PatchRef& listed) {
        server.set("/files/" + rel, Reply::ok(now));
        server.set(patch_path(), served.empty() ? Reply::with_status(404) : Reply::ok(served));
        nlohmann::json m;
        m["files"][rel] = {{"sha256", sha256_hex(now)},
                           {"size", now.size()},
                           {"patches", corvath::core::patch_refs_json({listed})}};
        set_manifest(m.dump());
    }
    PatchRef listing(const std::string& patch) const {
        return {sha256_hex(old), sha256_hex(patch), patch.size()};
    }

    std::vector<std::string> methods(const std::vector<std::string>& records) const {
        std::vector<std::string> out;
        for (const auto& r : records)
            if (r.rfind("method ", 0) == 0) out.push_back(r.substr(7));
        return out;
    }

    void expect_done_right(const std::vector<std::string>& records) {
        EXPECT_EQ(read_file(client.path() / rel), now);
        EXPECT_FALSE(fs::exists(client.path() / (rel + ".part")));
        EXPECT_FALSE(fs::exists(client.path() / (rel + ".zpatch.part")));
        EXPECT_EQ(records.back(), "done");
        EXPECT_TRUE(pauses.empty());
        for (const auto& r : records) EXPECT_EQ(r.find("重试"), std::string::npos) << r;
    }
};

TEST_F(PatchUpdate, TheHeldVersionsPatchBringsTheFileAlone) {
    for (std::uint64_t segment : {corvath::core::PATCH_SEGMENT, std::uint64_t{256 * KiB}}) {
        SCOPED_TRACE(segment);
        options.segment = segment;
        options.margin = segment / 4;
        client.write(rel, old);
        server.clear_requests();
        const std::string patch = make(old, now, options);
        serve(patch, listing(patch));
        const auto records = run();
        expect_done_right(records);
        char share[32];
        std::snprintf(share, sizeof share, "%.1f",
                      100.0 * double(patch.size()) / double(now.size()));
        EXPECT_EQ(methods(records),
                  std::vector<std::string>{rel + ": patch, " + share + " % fetched (" +
                                           std::to_string(patch.size()) + " of " +
                                           std::to_string(now.size()) + " bytes)"});
        EXPECT_TRUE(server.requests_to("/files/" + rel).empty());
        EXPECT_EQ(server.requests_to(patch_path()).size(), 1u);
    }
}

// The patch lies beside the partial file until the file is in place: the
// room check counts both, so a drive with room for the file alone is refused
// before anything is fetched.
TEST_F(PatchUpdate, TheRoomCheckCountsThePatchBesideTheFile) {
    const std::string patch = make(old, now, options);
    client.write(rel, old);
    serve(patch, listing(patch));
    const std::uint64_t room = now.size() + patch.size() / 2;
    free_space = [room](const std::string&) { return std::optional<std::uint64_t>(room); };
    const auto records = run();
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records.back().rfind("error 磁盘空间不足", 0), 0u) << records.back();
    EXPECT_TRUE(server.requests_to(patch_path()).empty());
    EXPECT_EQ(read_file(client.path() / rel), old);
}

// Every way the patch can fail moves the file to the whole download, in the
// same run, with the reason in its record and no patch left behind.
TEST_F(PatchUpdate, APatchThatCannotServeFallsToTheNextMethod) {
    const std::string patch = make(old, now, options);
    std::string damaged = patch;
    damaged[damaged.size() / 2 + 20] ^= 0x55;
    std::string other = now;
    other[1000] ^= 1;
    const std::string wrong_bytes = make(old, other, options);
    struct Case {
        const char* name;
        std::string served;
        PatchRef listed;
        std::string reason;
    };
    const std::vector<Case> cases{
        {"wrong digest",
         patch,
         {sha256_hex(old), sha256_hex(damaged), patch.size()},
         "wrong digest"},
        {"damaged body", damaged, listing(damaged), "damaged patch"},
        // The digest is checked before the decoder reads a byte: damaged
        // bytes the manifest does not vouch for are never decoded.
        {"damaged in transit", damaged, listing(patch), "wrong digest"},
        {"absent", "", listing(patch), "not fetched"},
        {"decodes to other bytes", wrong_bytes, listing(wrong_bytes),
         "the patched file has the wrong digest"},
        {"longer than listed",
         patch,
         {sha256_hex(old), sha256_hex(patch), patch.size() - 1},
         "longer than listed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.clear_requests();
        client.write(rel, old);
        serve(c.served, c.listed);
        const auto records = run();
        expect_done_right(records);
        const auto m = methods(records);
        ASSERT_EQ(m.size(), 1u) << ::testing::PrintToString(records);
        EXPECT_EQ(m[0].rfind(rel + ": patch given up: " + c.reason, 0), 0u) << m[0];
        EXPECT_EQ(server.requests_to("/files/" + rel).size(), 1u);
    }
}

TEST_F(PatchUpdate, APartialFileOfAStoppedRunIsLeftToTheNextMethod) {
    const std::string patch = make(old, now, options);
    client.write(rel, old);
    client.write(rel + ".part", now.substr(0, 300 * KiB));
    serve(patch, listing(patch));
    const auto records = run();
    expect_done_right(records);
    EXPECT_EQ(methods(records),
              std::vector<std::string>{rel + ": patch given up: a partial file to resume"});
    // The download resumed after the partial file's bytes.
    const auto got = server.requests_to("/files/" + rel);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].header("Range").value_or(""), "bytes=" + std::to_string(300 * KiB) + "-");
}

TEST_F(PatchUpdate, AVersionWithoutAPatchTakesTheNextMethod) {
    const std::string patch = make(old, now, options);
    client.write(rel, bytes(old.size(), 77));
    serve(patch, listing(patch));
    const auto records = run();
    expect_done_right(records);
    EXPECT_EQ(methods(records),
              std::vector<std::string>{rel + ": patch given up: none from the version held here"});
    EXPECT_TRUE(server.requests_to(patch_path()).empty());
}

}  // namespace
