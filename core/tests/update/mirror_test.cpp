// The base URL and its mirrors: a file whose mirror refuses, stalls, alters
// bytes or answers a range with the whole file comes whole from another one
// without a retry pause; a mirror that altered bytes is asked for nothing
// more; the manifest comes from the first URL that serves one whose
// signature holds; an unsigned manifest cannot add mirrors. With more than
// one server, files come from several at once, never two names of one file
// on a file system blind to case, progress still only grows and the rate
// shown is the whole update's.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "corvath/core/sign/signature.h"
#include "serial_state.h"
#include "update_fixture.h"

namespace {

namespace fs = std::filesystem;
using corvath::core::ProgressKind;
using corvath::testing::FakeServer;
using corvath::testing::read_file;
using corvath::testing::Reply;
using corvath::testing::sha256_hex;
using corvath::testing::TempDir;
using Records = std::vector<std::string>;

// Two files of a few pieces each, so that a break lands mid-file.
const std::string BIG_A(3 * 1048576 + 100, 'a');
const std::string BIG_B(2 * 1048576 + 7, 'b');

// Nothing listens there: connections to it are refused.
std::string refusing_url() {
    const FakeServer gone;
    return gone.url();
}

class Mirrors : public corvath::testing::UpdateFixture {
protected:
    FakeServer mirror;  // serves every file faithfully

    // Serves the files on both servers and lists them in the manifest.
    void publish_both(const nlohmann::json& extra = nlohmann::json::object()) {
        nlohmann::json m = extra;
        for (const auto& [key, data] : {std::pair{"a.pck", BIG_A}, std::pair{"b.pck", BIG_B}}) {
            m["files"][key] = {{"sha256", sha256_hex(data)}, {"size", data.size()}};
            server.set(std::string("/files/") + key, Reply::ok(data));
            mirror.set(std::string("/files/") + key, Reply::ok(data));
        }
        set_manifest(m.dump());
        mirror.set("/manifest.json", Reply::ok(m.dump()));
    }

    Records run_with(const std::string& base, std::vector<std::string> mirrors,
                     corvath::core::sign::PublicKeys keys = {}) {
        auto t = tuning();
        t.mirrors = std::move(mirrors);
        t.manifest_keys = std::move(keys);
        // No transfer moves to a faster mirror on its own: which server a
        // file comes from is then up to the failures each case sets, not to
        // how busy the machine is (mirror_set_test covers the moves).
        t.mirror_window = 1e9;
        corvath::core::Worker(base, client.str(), q, t).run();
        return drain();
    }

    void expect_both_files() {
        EXPECT_EQ(read_file(client.path() / "a.pck"), BIG_A);
        EXPECT_EQ(read_file(client.path() / "b.pck"), BIG_B);
    }

    std::size_t file_requests(const FakeServer& s) const {
        return s.requests_to("/files/a.pck").size() + s.requests_to("/files/b.pck").size();
    }
};

TEST_F(Mirrors, HostileBaseUrlCostsNoRetryAndTheFilesComeWhole) {
    struct Case {
        const char* name;
        Reply reply;  // what the base URL answers for a.pck
        double wait;
    };
    Reply stall = Reply::ok(BIG_A);
    stall.stall_after = 1048576;
    stall.stall_seconds = 30;
    Reply cut = Reply::ok(BIG_A);
    cut.cut_after = 1048576 + 5;
    std::string altered = BIG_A;
    altered[2 * 1048576] = 'x';
    const Case cases[] = {
        {"stalls mid-body", stall, 1},
        {"breaks off mid-body", cut, corvath::testing::ORDINARY_WAIT},
        {"alters a byte", Reply::ok(altered), corvath::testing::ORDINARY_WAIT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(client.path());
        fs::create_directories(client.path());
        publish_both();
        server.set("/files/a.pck", c.reply);
        server.clear_requests();
        mirror.clear_requests();
        pauses.clear();
        wait_timeout = c.wait;
        const Records records = run_with(server.url(), {mirror.url()});
        EXPECT_EQ(records.back(), "done");
        expect_both_files();
        EXPECT_TRUE(pauses.empty());  // no attempt failed as a whole
        EXPECT_FALSE(fs::exists(client.path() / "a.pck.part"));
    }
}

TEST_F(Mirrors, NextBytesResumeFromThePartialFileEvenWhenTheMirrorIgnoresTheRange) {
    publish_both();
    // b.pck is up to date: a.pck alone is fetched, and from the base URL
    // first (with two files in flight, either could take either server).
    corvath::testing::write_file(client.path() / "b.pck", BIG_B);
    Reply cut = Reply::ok(BIG_A);
    cut.cut_after = 1048576 + 5;
    server.set("/files/a.pck", cut);
    // The mirror answers a range request with the whole file and 200.
    Reply whole = Reply::ok(BIG_A);
    whole.honour_range = false;
    mirror.set("/files/a.pck", whole);
    EXPECT_EQ(run_with(server.url(), {mirror.url()}).back(), "done");
    expect_both_files();
    EXPECT_TRUE(pauses.empty());
    const auto asked = mirror.requests_to("/files/a.pck");
    ASSERT_EQ(asked.size(), 1u);
    // Every byte that arrived before the break stays in the partial file.
    EXPECT_EQ(asked[0].header("Range"), "bytes=" + std::to_string(1048576 + 5) + "-");
}

TEST_F(Mirrors, MirrorThatAlteredBytesCostsThatFileOnceAndIsAskedNothingMore) {
    publish_both();
    corvath::testing::write_file(client.path() / "b.pck", BIG_B);  // a.pck alone
    std::string altered = BIG_A;
    altered[10] ^= 1;
    server.set("/files/a.pck", Reply::ok(altered));
    EXPECT_EQ(run_with(server.url(), {mirror.url()}).back(), "done");
    expect_both_files();
    EXPECT_EQ(file_requests(server), 1u);  // a.pck once, b.pck never
    EXPECT_EQ(mirror.requests_to("/files/a.pck").size(), 1u);
    EXPECT_EQ(mirror.requests_to("/files/a.pck")[0].header("Range"), std::nullopt);
}

TEST_F(Mirrors, RefusingBaseUrlGivesTheManifestAndFilesFromTheMirror) {
    publish_both();
    const std::string gone = refusing_url();
    const Records records = run_with(gone, {mirror.url()});
    EXPECT_EQ(records.back(), "done");
    expect_both_files();
    EXPECT_TRUE(pauses.empty());
    bool told = false;
    for (const auto& r : records) told |= r.starts_with("detail 从 " + gone + "/manifest.json");
    EXPECT_TRUE(told);
}

TEST_F(Mirrors, AttemptFailsOnlyWhenEveryMirrorFailedTheFile) {
    publish_both();
    server.set("/files/a.pck", Reply::with_status(500));
    mirror.set("/files/a.pck", Reply::with_status(503));
    const Records records = run_with(server.url(), {mirror.url()});
    EXPECT_TRUE(records.back().starts_with("error "));
    // Five attempts in each pass, each asking both servers once.
    EXPECT_EQ(pauses, (std::vector<double>{2, 4, 6, 8, 2, 4, 6, 8}));
    EXPECT_EQ(server.requests_to("/files/a.pck").size(), 10u);
    EXPECT_EQ(mirror.requests_to("/files/a.pck").size(), 10u);
    EXPECT_EQ(read_file(client.path() / "b.pck"), BIG_B);
}

TEST_F(Mirrors, FileMissingOnEveryMirrorIsSkippedWithoutKeys) {
    publish_both();
    server.set("/files/a.pck", Reply::with_status(404));
    mirror.set("/files/a.pck", Reply::with_status(404));
    const Records records = run_with(server.url(), {mirror.url()});
    EXPECT_EQ(records.back(), "done_skips 1");
    EXPECT_TRUE(pauses.empty());
}

// The "progress" counts in order, and the "total".
std::vector<std::uint64_t> counts(const Records& records, const std::string& kind) {
    std::vector<std::uint64_t> out;
    for (const auto& r : records)
        if (r.starts_with(kind + " ")) out.push_back(std::stoull(r.substr(kind.size() + 1)));
    return out;
}

TEST_F(Mirrors, FilesFromSeveralMirrorsAtOnceComeWholeAndProgressOnlyGrows) {
    std::map<std::string, std::string> files;
    for (int i = 0; i < 8; ++i)
        files["f" + std::to_string(i) + ".pck"] = std::string(1048576 + 1000 * i, char('k' + i));
    for (const bool cut : {false, true}) {
        SCOPED_TRACE(cut ? "the base URL breaks off every file mid-way" : "both serve");
        fs::remove_all(client.path());
        fs::create_directories(client.path());
        server.clear_requests();
        mirror.clear_requests();
        nlohmann::json m;
        for (const auto& [key, data] : files) {
            m["files"][key] = {{"sha256", sha256_hex(data)}, {"size", data.size()}};
            Reply reply = Reply::ok(data);
            if (cut) reply.cut_after = data.size() / 2;
            server.set("/files/" + key, reply);
            mirror.set("/files/" + key, Reply::ok(data));
        }
        set_manifest(m.dump());
        const Records records = run_with(server.url(), {mirror.url()});
        EXPECT_EQ(records.back(), "done");
        EXPECT_TRUE(pauses.empty());  // every break went on at the other server
        for (const auto& [key, data] : files) EXPECT_EQ(read_file(client.path() / key), data);
        const auto progress = counts(records, "progress");
        ASSERT_FALSE(progress.empty());
        EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
        EXPECT_EQ(progress.back(), counts(records, "total").at(0));
        std::size_t from_base = 0, from_mirror = 0;
        for (const auto& [key, data] : files) {
            from_base += server.requests_to("/files/" + key).size();
            from_mirror += mirror.requests_to("/files/" + key).size();
        }
        EXPECT_GT(from_base, 0u);
        EXPECT_GT(from_mirror, 0u);
    }
}

// The worker's clock moves a second at each look of the worker's thread and
// stands still on the helpers': a rate can only come from the worker's one
// meter, and since a look passes on at most one piece of a file, a meter
// that counts only what came over the lines never shows more than a piece a
// second. Files mostly there from an earlier run were not received now.
TEST_F(Mirrors, FilesFromSeveralMirrorsAtOnceShowTheWholeUpdatesRate) {
    using Clock = corvath::core::DownloadMeter::Clock;
    const std::uint64_t piece = corvath::core::CHUNK;
    std::map<std::string, std::string> files;
    for (int i = 0; i < 6; ++i)
        files["f" + std::to_string(i) + ".pck"] = std::string(3 * piece, char('k' + i));
    nlohmann::json m;
    for (const auto& [key, data] : files) {
        m["files"][key] = {{"sha256", sha256_hex(data)}, {"size", data.size()}};
        server.set("/files/" + key, Reply::ok(data));
        mirror.set("/files/" + key, Reply::ok(data));
    }
    set_manifest(m.dump());
    for (const bool held : {false, true}) {
        SCOPED_TRACE(held ? "two pieces of each file in its partial file" : "from nothing");
        fs::remove_all(client.path());
        fs::create_directories(client.path());
        if (held)
            for (const auto& [key, data] : files)
                corvath::testing::write_file(client.path() / (key + ".part"),
                                             data.substr(0, 2 * piece));
        const auto worker_thread = std::this_thread::get_id();
        const auto looks = std::make_shared<std::atomic<std::int64_t>>(0);
        auto t = tuning();
        t.mirrors = {mirror.url()};
        t.meter_clock = [=] {
            const std::int64_t n =
                std::this_thread::get_id() == worker_thread ? ++*looks : looks->load();
            return Clock::time_point{} + std::chrono::seconds(n);
        };
        corvath::core::Worker(server.url(), client.str(), q, t).run();
        std::vector<corvath::core::ProgressMessage> records;
        while (auto r = q->try_pop()) records.push_back(std::move(*r));
        ASSERT_EQ(records.back().kind, ProgressKind::done);
        for (const auto& [key, data] : files) EXPECT_EQ(read_file(client.path() / key), data);
        std::vector<std::uint64_t> progress, totals;
        std::vector<corvath::core::ProgressMessage> rates;
        for (const auto& r : records) {
            if (r.kind == ProgressKind::progress) progress.push_back(r.bytes);
            if (r.kind == ProgressKind::total) totals.push_back(r.bytes);
            if (r.kind == ProgressKind::rate) rates.push_back(r);
        }
        ASSERT_EQ(totals, std::vector<std::uint64_t>{files.size() * 3 * piece});
        ASSERT_FALSE(progress.empty());
        EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
        EXPECT_EQ(progress.back(), totals.at(0));
        ASSERT_FALSE(rates.empty());
        for (const auto& r : rates) EXPECT_LE(r.bytes, piece);
        // The time left is the whole update's, not one file's.
        EXPECT_GT(rates.front().n, 0u);
    }
}

TEST_F(Mirrors, TwoNamesThatDifferOnlyInCaseAreNeverFetchedAtOnce) {
    nlohmann::json m;
    const std::string upper(1048576 + 3, 'U'), lower(1048576 + 5, 'l');
    for (const auto& [key, data] : {std::pair{"A.pck", upper}, std::pair{"a.pck", lower}}) {
        m["files"][key] = {{"sha256", sha256_hex(data)}, {"size", data.size()}};
        server.set(std::string("/files/") + key, Reply::ok(data));
        mirror.set(std::string("/files/") + key, Reply::ok(data));
    }
    set_manifest(m.dump());
    const Records records = run_with(server.url(), {mirror.url()});
    EXPECT_EQ(records.back(), "done");
    // The second name is begun only once the first is whole: every count
    // of the first comes before it.
    const auto begun = [&](const std::string& name) {
        return std::find_if(records.begin(), records.end(), [&](const std::string& r) {
            return r.starts_with("detail ") && r.find(name) != std::string::npos;
        });
    };
    const auto first = begun("A.pck"), second = begun("a.pck");
    ASSERT_NE(second, records.end());
    ASSERT_LT(first, second);
    const auto before = counts(Records(first, second), "progress");
    ASSERT_FALSE(before.empty());
    EXPECT_EQ(before.back(), upper.size());
    // Where the two names are one file (Windows), the later key's bytes win.
    const bool one_file = fs::equivalent(client.path() / "A.pck", client.path() / "a.pck");
    EXPECT_EQ(read_file(client.path() / "A.pck"), one_file ? lower : upper);
    EXPECT_EQ(read_file(client.path() / "a.pck"), lower);
}

class SignedMirrors : public Mirrors {
protected:
    TempDir key_dir;
    corvath::core::sign::SigningKey key =
        corvath::core::sign::SigningKey::generate(key_dir.path() / "release.pem");

    void sign_on(FakeServer& s, const std::string& body) {
        s.set("/manifest.json", Reply::ok(body));
        s.set("/manifest.json.sig", Reply::ok(key.sign(body) + "\n"));
    }
    std::string manifest(std::uint64_t serial, const nlohmann::json& extra = {}) {
        nlohmann::json m = extra.is_null() ? nlohmann::json::object() : extra;
        m["serial"] = serial;
        for (const auto& [k, data] : {std::pair{"a.pck", BIG_A}, std::pair{"b.pck", BIG_B}})
            m["files"][k] = {{"sha256", sha256_hex(data)}, {"size", data.size()}};
        return m.dump();
    }
};

TEST_F(SignedMirrors, ManifestWhoseSignatureFailsIsTakenFromTheNextUrl) {
    publish_both();
    const std::string good = manifest(7);
    sign_on(mirror, good);
    // The base URL serves a manifest that differs from what was signed.
    server.set("/manifest.json", Reply::ok(manifest(8)));
    server.set("/manifest.json.sig", Reply::ok(key.sign(good) + "\n"));
    EXPECT_EQ(run_with(server.url(), {mirror.url()}, {key.public_key()}).back(), "done");
    expect_both_files();
    // The serial counts for the base URL, whichever mirror served it.
    const corvath::core::detail::SerialState state(
        client.path() / corvath::core::detail::SERIAL_STATE_NAME, "");
    EXPECT_EQ(state.highest(server.url()), 7u);
}

TEST_F(SignedMirrors, MirrorCannotBringBackAnOlderManifest) {
    publish_both();
    sign_on(server, manifest(9));
    EXPECT_EQ(run_with(server.url(), {mirror.url()}, {key.public_key()}).back(), "done");
    sign_on(mirror, manifest(3));
    server.set("/manifest.json", Reply::with_status(503));
    const Records records = run_with(server.url(), {mirror.url()}, {key.public_key()});
    EXPECT_TRUE(records.back().starts_with("error 无法连接更新服务器"));
}

TEST_F(SignedMirrors, OnlyASignedManifestAddsItsMirrors) {
    publish_both();
    server.set("/files/a.pck", Reply::with_status(500));
    const nlohmann::json listed = {{"mirrors", {mirror.url() + "/", "file:///etc", 7}}};
    sign_on(server, manifest(1, listed));
    EXPECT_EQ(run_with(server.url(), {}, {key.public_key()}).back(), "done");
    expect_both_files();
    EXPECT_TRUE(pauses.empty());

    fs::remove(client.path() / "a.pck");
    mirror.clear_requests();
    set_manifest(manifest(1, listed));
    const Records unsigned_run = run_with(server.url(), {});
    EXPECT_TRUE(unsigned_run.back().starts_with("error "));
    EXPECT_TRUE(mirror.requests().empty());
}

}  // namespace
