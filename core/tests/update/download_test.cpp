// One patch file: resume, refused resume, retries and pauses, digest check,
// broken and stalled connections, and a partial file that is already whole.
#include <chrono>
#include <filesystem>
#include <thread>

#include "corvath/core/base/utf8_path.h"
#include "corvath/net/http.h"
#include "thread_count.h"
#include "update_fixture.h"

namespace {

namespace fs = std::filesystem;
using corvath::core::ManifestEntry;
using corvath::core::path_utf8;
using corvath::core::SkipMissing;
using corvath::core::WorkerProbe;
using corvath::testing::bytes;
using corvath::testing::read_file;
using corvath::testing::Reply;
using corvath::testing::sha256_hex;
using corvath::testing::thread_count;

constexpr std::size_t MiB = 1 << 20;
constexpr std::uint64_t BASE = 5000;  // bytes the run finished before this file

class Download : public corvath::testing::UpdateFixture {
protected:
    const std::string rel = "element/data/big.pck";
    const std::string data = bytes(2 * MiB + MiB / 2, 7);
    ManifestEntry meta{sha256_hex(data), data.size(), true};

    std::string local() const { return (client.path() / rel).string(); }
    fs::path part() const { return client.path() / (rel + ".part"); }
    void write_part(const std::string& content) { client.write(rel + ".part", content); }

    std::uint64_t download(const ManifestEntry& m) {
        auto w = steps();
        return WorkerProbe::download_one(w, rel, m, local(), BASE);
    }
    std::uint64_t download() { return download(meta); }

    std::vector<std::string> file_requests_ranges() {
        std::vector<std::string> out;
        for (const auto& r : server.requests_to("/files/" + rel))
            out.push_back(r.header("Range").value_or("-"));
        return out;
    }
    std::vector<std::string> progress() {
        std::vector<std::string> out;
        for (const auto& r : drain())
            if (r.rfind("progress ", 0) == 0) out.push_back(r.substr(9));
        return out;
    }
    static std::string p(std::uint64_t n) { return std::to_string(n); }
    void expect_installed() {
        EXPECT_EQ(read_file(local()), data);
        EXPECT_FALSE(fs::exists(part()));
    }
};

TEST_F(Download, ResumesAPartialFileWith206) {
    server.set("/files/" + rel, Reply::ok(data));
    const std::size_t have = MiB + 100;
    write_part(data.substr(0, have));
    EXPECT_EQ(download(), data.size());
    expect_installed();
    EXPECT_EQ(file_requests_ranges(), (std::vector<std::string>{"bytes=" + p(have) + "-"}));
    EXPECT_EQ(progress(), (std::vector<std::string>{p(BASE + have + MiB), p(BASE + data.size())}));
}

TEST_F(Download, FullAnswerToARangeRequestOverwritesThePartialFile) {
    Reply whole = Reply::ok(data);
    whole.honour_range = false;
    server.set("/files/" + rel, whole);
    write_part(bytes(MiB + 100, 99));  // not even a prefix: must not survive
    EXPECT_EQ(download(), data.size());
    expect_installed();
    EXPECT_EQ(progress(),
              (std::vector<std::string>{p(BASE + MiB), p(BASE + 2 * MiB), p(BASE + data.size())}));
}

TEST_F(Download, PartialLongerThanTheSizeIsDroppedAndTheFileFetchedWhole) {
    server.set("/files/" + rel, Reply::ok(data));
    write_part(data + "trailing junk");
    download();
    expect_installed();
    EXPECT_EQ(file_requests_ranges(), (std::vector<std::string>{"-"}));
}

TEST_F(Download, MissingOnTheServerSkipsAtOnceAndDropsThePartialFile) {
    for (int code : {403, 404, 410}) {
        server.set("/files/" + rel, Reply::with_status(code));
        write_part("abc");
        try {
            download();
            ADD_FAILURE() << code;
        } catch (const SkipMissing& e) {
            EXPECT_EQ(std::string(e.what()), rel + " (HTTP " + p(code) + ")");
        }
        EXPECT_FALSE(fs::exists(part()));
        EXPECT_TRUE(drain().empty());  // no notice
    }
    EXPECT_TRUE(pauses.empty());
}

TEST_F(Download, ServerErrorOnEveryAttemptRetriesFiveTimesAndKeepsThePartialFile) {
    server.set("/files/" + rel, Reply::with_status(500));
    write_part(data.substr(0, 1000));
    try {
        download();
        FAIL();
    } catch (const corvath::net::HttpError& e) {
        EXPECT_EQ(e.status(), 500);
    }
    EXPECT_EQ(drain(), (std::vector<std::string>{"status 网络不稳,正在重试 big.pck (1/5)…",
                                                 "status 网络不稳,正在重试 big.pck (2/5)…",
                                                 "status 网络不稳,正在重试 big.pck (3/5)…",
                                                 "status 网络不稳,正在重试 big.pck (4/5)…"}));
    EXPECT_EQ(pauses, (std::vector<double>{2, 4, 6, 8}));
    EXPECT_EQ(file_requests_ranges(), std::vector<std::string>(5, "bytes=1000-"));
    EXPECT_EQ(read_file(part()), data.substr(0, 1000));
    EXPECT_FALSE(fs::exists(local()));
}

TEST_F(Download, DigestMismatchDropsThePartialFileAndStartsOverWithoutRange) {
    server.queue("/files/" + rel, Reply::ok(bytes(data.size(), 3)));
    server.set("/files/" + rel, Reply::ok(data));
    write_part(bytes(1000, 3));
    download();
    expect_installed();
    EXPECT_EQ(file_requests_ranges(), (std::vector<std::string>{"bytes=1000-", "-"}));
    // A cache between us and the server may hold a stale copy: the attempt
    // after a mismatch asks it to revalidate, the first one does not.
    auto requests = server.requests_to("/files/" + rel);
    EXPECT_EQ(requests[0].header("Cache-Control"), std::nullopt);
    EXPECT_EQ(requests[0].header("Pragma"), std::nullopt);
    EXPECT_EQ(requests[1].header("Cache-Control"), "no-cache");
    EXPECT_EQ(requests[1].header("Pragma"), "no-cache");
    auto records = drain();
    EXPECT_EQ(std::count(records.begin(), records.end(), "status 网络不稳,正在重试 big.pck (1/5)…"),
              1);
    EXPECT_EQ(pauses, (std::vector<double>{2}));
}

TEST_F(Download, BrokenConnectionResumesAfterTheWrittenBytes) {
    Reply cut = Reply::ok(data);
    cut.cut_after = MiB + MiB / 4;
    server.queue("/files/" + rel, cut);
    server.set("/files/" + rel, Reply::ok(data));
    download();
    expect_installed();
    EXPECT_EQ(file_requests_ranges(),
              (std::vector<std::string>{"-", "bytes=" + p(MiB + MiB / 4) + "-"}));
    EXPECT_EQ(pauses, (std::vector<double>{2}));
}

TEST_F(Download, StallLongerThanTheWaitTimeOutFailsTheAttemptAndResumes) {
    wait_timeout = 1;
    Reply stall = Reply::ok(data);
    stall.stall_after = 300000;
    stall.stall_seconds = 30;
    server.queue("/files/" + rel, stall);
    server.set("/files/" + rel, Reply::ok(data));
    download();
    expect_installed();
    EXPECT_EQ(file_requests_ranges(), (std::vector<std::string>{"-", "bytes=300000-"}));
}

TEST_F(Download, PartialThatIsAlreadyWholeIsFinishedWithoutARequestWhenItsDigestMatches) {
    server.set("/files/" + rel, Reply::ok(data));
    write_part(data);
    EXPECT_EQ(download(), data.size());
    expect_installed();
    EXPECT_TRUE(server.requests().empty());
    EXPECT_TRUE(drain().empty());

    write_part(bytes(data.size(), 11));  // whole length, wrong bytes
    download();
    expect_installed();
    EXPECT_EQ(file_requests_ranges(), (std::vector<std::string>{"-"}));
}

TEST_F(Download, WholePartialWithoutSizeAnswered416IsCheckedByItsDigest) {
    server.set("/files/" + rel, Reply::ok(data));  // a range at the end: 416
    write_part(data);
    EXPECT_EQ(download(ManifestEntry{meta.sha256, 0, false}), 0u);
    expect_installed();
    EXPECT_TRUE(pauses.empty());
    EXPECT_EQ(file_requests_ranges(), (std::vector<std::string>{"bytes=" + p(data.size()) + "-"}));

    // As long as the file, but other bytes: dropped and fetched from zero.
    server.clear_requests();
    write_part(bytes(data.size(), 11));
    EXPECT_EQ(download(ManifestEntry{meta.sha256, 0, false}), 0u);
    expect_installed();
    EXPECT_TRUE(pauses.empty());
    EXPECT_EQ(file_requests_ranges(),
              (std::vector<std::string>{"bytes=" + p(data.size()) + "-", "-"}));
}

TEST_F(Download, EntryWithoutSizeNeverDropsThePartialFileForItsLength) {
    server.set("/files/" + rel, Reply::ok(data));
    write_part(data.substr(0, 10));
    EXPECT_EQ(download(ManifestEntry{"", 0, false}), 0u);
    expect_installed();
    EXPECT_EQ(file_requests_ranges(), (std::vector<std::string>{"bytes=10-"}));
}

// A size that the manifest gives caps the body, 0 included; only an entry
// without a size takes what comes. The server here sends 3 MiB for each.
TEST_F(Download, GivenSizeCapsTheBodyEvenWhenItIsZero) {
    struct Case {
        const char* what;
        ManifestEntry meta;
        bool installed;
    };
    const std::string body = bytes(3 * MiB, 5);
    const Case cases[] = {
        {"size 0, no digest", ManifestEntry{"", 0, true}, false},
        {"size 10, no digest", ManifestEntry{"", 10, true}, false},
        {"no size, no digest", ManifestEntry{"", 0, false}, true},
    };
    server.set("/files/" + rel, Reply::ok(body));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(local());
        pauses.clear();
        if (c.installed) {
            EXPECT_EQ(download(c.meta), 0u);
            EXPECT_EQ(read_file(local()), body);
        } else {
            EXPECT_THROW(download(c.meta), std::runtime_error);
            EXPECT_FALSE(fs::exists(local()));
            EXPECT_LE(fs::exists(part()) ? fs::file_size(part()) : 0, c.meta.size);
            EXPECT_EQ(pauses.size(), 4u);
        }
    }
    // An empty file listed with size 0 still arrives.
    server.set("/files/" + rel, Reply::ok(""));
    EXPECT_EQ(download(ManifestEntry{sha256_hex(""), 0, true}), 0u);
    EXPECT_EQ(read_file(local()), "");
}

#ifndef _WIN32  // symbolic links need a privilege on Windows, and Wine has none
// A partial file planted as a link to a file elsewhere: the download starts
// over with a file of its own and never writes through the link.
TEST_F(Download, PartialPlantedAsALinkIsReplacedNotWrittenThrough) {
    corvath::testing::TempDir outside;
    const fs::path victim = outside.write("victim", data.substr(0, MiB));
    server.set("/files/" + rel, Reply::ok(data));
    for (bool symbolic : {true, false}) {
        SCOPED_TRACE(symbolic ? "symbolic link" : "hard link");
        fs::remove(local());
        fs::create_directories(part().parent_path());
        if (symbolic)
            fs::create_symlink(victim, part());
        else
            fs::create_hard_link(victim, part());
        server.clear_requests();
        EXPECT_EQ(download(), data.size());
        expect_installed();
        EXPECT_EQ(read_file(victim), data.substr(0, MiB));
        EXPECT_EQ(file_requests_ranges(), (std::vector<std::string>{"-"}));
    }
}
#endif

struct KeyCase {
    std::string key;     // as the manifest names it
    std::string target;  // the request target the server sees
};

// Characters that mean something in a URL are escaped in each segment; a
// URL-safe key goes out exactly as it stands.
TEST_F(Download, KeysAreSentEscapedWhereAUrlWouldMisreadThem) {
    const std::vector<KeyCase> cases{
        {"element/a b.txt", "/files/element/a%20b.txt"},
        {"a#b.txt", "/files/a%23b.txt"},
        {"%41.txt", "/files/%2541.txt"},
        {"数据/x.txt", "/files/%E6%95%B0%E6%8D%AE/x.txt"},
#ifndef _WIN32  // Windows file names cannot hold "?", "*" or ":".
        {"what?.txt", "/files/what%3F.txt"},
        {"element/A-z_0.9~!$&'()*+,;=:@.pck", "/files/element/A-z_0.9~!$&'()*+,;=:@.pck"},
#endif
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        server.clear_requests();
        const std::string body = "content of " + c.key;
        server.set("/files/" + c.key, Reply::ok(body));
        const fs::path target = client.path() / corvath::core::utf8_path(c.key);
        auto w = steps();
        WorkerProbe::download_one(w, c.key, ManifestEntry{sha256_hex(body), body.size(), true},
                                  path_utf8(target), 0);
        EXPECT_EQ(read_file(target), body);
        auto requests = server.requests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].target, c.target);
        EXPECT_TRUE(pauses.empty());
    }
}

// The downloads hash on a helper thread. It belongs to the run: it is gone
// when the run is over, whether the run went on the caller's thread or on
// the worker's own, and is never left for the end of the thread to join.
// A first run with nothing to fetch lets the system start the threads it
// keeps for networking (Windows does) before the count is taken.
TEST_F(Download, TheHashingThreadEndsWithTheRun) {
    const std::string a = bytes(300'000, 1);
    publish({{"a.pck", a}, {"b.pck", bytes(200'000, 2)}});
    client.write("b.pck", bytes(200'000, 2));
    client.write("a.pck", a);
    ASSERT_EQ(run().back(), "done");
    const std::size_t before = thread_count();

    std::filesystem::remove(client.path() / "a.pck");
    std::vector<std::string> got = run();
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.back(), "done");
    EXPECT_EQ(thread_count(), before);

    std::filesystem::remove(client.path() / "a.pck");
    std::weak_ptr<const void> running = worker().start();
    using namespace std::chrono_literals;
    const auto give_up = std::chrono::steady_clock::now() + 60s;
    while ((!running.expired() || thread_count() != before) &&
           std::chrono::steady_clock::now() < give_up)
        std::this_thread::sleep_for(10ms);
    EXPECT_TRUE(running.expired());
    EXPECT_EQ(thread_count(), before);
    got = drain();
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.back(), "done");
}

}  // namespace
