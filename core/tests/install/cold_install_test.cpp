/*
 * Runs the cold install worker against a fake HTTP server and a temporary directory, then compares
 * three things: the progress records it queued, the requests the server received and the files
 * left on disk. The base fixture builds a worker and runs it on the test's own thread, either
 * whole or just its download step through the probe. State between runs lies in the install root:
 * a partial file or an archive written there beforehand plays the part of an earlier run. A
 * derived fixture adds a signing key, so that the archive must match a signed statement. The
 * closing tests check how an archive URL is turned into a request URL and a connection mapping.
 */
#include "corvath/core/install/cold_install.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>

#include "corvath/core/base/sha256_stream.h"
#include "corvath/core/sign/archive_statement.h"
#include "fake_server.h"
#include "temp_dir.h"
#include "zip_fixture.h"

namespace fs = std::filesystem;

namespace corvath::core {

// Reaches the worker's steps without its thread.
struct ColdInstallProbe {
    // Runs the download step alone, so a test can serve bodies that are no archive and compare the
    // bytes left in `part`; nothing is unpacked afterwards.
    static void download_big(ColdInstallWorker& w, const std::string& part) {
        w._download_big(part);
    }
};

}  // namespace corvath::core

namespace {

using corvath::core::CHUNK;
using corvath::core::CLIENT_ZIP_HOST;
using corvath::core::ColdInstallProbe;
using corvath::core::ColdInstallWorker;
using corvath::core::InstallTuning;
using corvath::core::ProgressKind;
using corvath::core::ProgressMessage;
using corvath::core::ProgressQueue;
using corvath::testing::FakeServer;
using corvath::testing::Reply;
using corvath::testing::TempDir;

const std::string ZIP_PATH = "/downloads/corvath-world-client.zip";
// Tail of the error record for a failed install. Tests compare the whole text, so a change of
// wording in the worker, including the leading newline, has to be repeated here.
const std::string CATCH_ALL_END = "\n可稍后重开启动器续传(已下好的不会重下)。";

class ColdInstall : public ::testing::Test {
protected:
    // tmp_ is already built when this body runs, since members come before the constructor body.
    // Tests that list root() need the directory to exist even if the worker wrote nothing.
    ColdInstall() { fs::create_directories(root()); }

    fs::path root() const { return tmp_.path() / "root"; }
    // The archive's first answer breaks after 70000 bytes; later ones are whole.
    static void serve_cut_once(FakeServer& server, const std::string& body) {
        Reply cut = Reply::ok(body);
        // Less than one CHUNK, so the break falls inside the first piece and the resume offset is
        // not a multiple of the piece size.
        cut.cut_after = 70000;
        server.queue(ZIP_PATH, cut);
        server.set(ZIP_PATH, Reply::ok(body));
    }
    fs::path archive() const { return root() / "_corvath_client.zip"; }
    fs::path part() const { return root() / "_corvath_client.zip.part"; }

    // Reads keys_ and zip_mirrors_ at the moment of the call, so a test must set them before it.
    // The sleeper captures this fixture, which therefore has to outlive the worker.
    ColdInstallWorker worker(FakeServer& server) {
        InstallTuning tuning;
        // Notes the seconds asked for instead of sleeping: retries cost no time, and tests can
        // compare the exact waits.
        tuning.sleeper = [this](double s) { pauses_.push_back(s); };
        tuning.wait_timeout = corvath::testing::ORDINARY_WAIT;
        tuning.ca_file = server.ca_file();
        tuning.manifest_keys = keys_;
        tuning.zip_mirrors = zip_mirrors_;
        // Stopped, so that no "rate" record comes however slow the machine.
        tuning.meter_clock = [] { return corvath::core::DownloadMeter::Clock::time_point{}; };
        return ColdInstallWorker(server.url() + ZIP_PATH, root().string(), q_, tuning);
    }

    // The step runs on this thread and has returned before the queue is drained, so no record can
    // arrive late. A failure that ends the download leaves here as an exception, whereas install()
    // shows it as an error record.
    std::vector<ProgressMessage> download(FakeServer& server) {
        auto w = worker(server);
        ColdInstallProbe::download_big(w, part().string());
        return corvath::testing::drain(*q_);
    }

    // Calls run() directly instead of starting a thread, so the install is over when the records
    // are read.
    std::vector<ProgressMessage> install(FakeServer& server) {
        worker(server).run();
        return corvath::testing::drain(*q_);
    }

    // Builds a client of three files below one top folder, which the install strips:
    // "Corvath/second.txt" ends up as "second.txt" in the root. That member is stored
    // uncompressed, so tests can find its text in the raw archive bytes and damage it, while a.pck
    // is deflated to cover the other method.
    std::string client_zip() {
        fs::path z = tmp_.path() / "made.zip";
        corvath::testing::make_zip(
            z, {{"Corvath/element/elementclient.exe", "exe"},
                {"Corvath/element/data/a.pck", corvath::testing::bytes(5000), false, false, true},
                {"Corvath/second.txt", "hello world, stored"}});
        return corvath::testing::read_file(z);
    }

    // Keeps the order of the records, so back() of the result is the latest one of that kind.
    static std::vector<ProgressMessage> of_kind(const std::vector<ProgressMessage>& all,
                                                ProgressKind kind) {
        std::vector<ProgressMessage> out;
        std::copy_if(all.begin(), all.end(), std::back_inserter(out),
                     [&](const ProgressMessage& m) { return m.kind == kind; });
        return out;
    }

    // The paths above all start from this directory, and the derived fixture's key is generated
    // under it, so it must be built before them.
    TempDir tmp_;
    // None by default, as in a build without keys.
    corvath::core::sign::PublicKeys keys_;
    std::vector<std::string> zip_mirrors_;  // none by default
    std::shared_ptr<ProgressQueue> q_ = std::make_shared<ProgressQueue>();
    // Seconds passed to the sleeper, in order, over all runs of a test. Empty means that no retry
    // had to wait.
    std::vector<double> pauses_;
};

TEST_F(ColdInstall, InstallsTheClientAndHandsOver) {
    FakeServer server;
    server.set(ZIP_PATH, Reply::ok(client_zip()));
    auto records = install(server);

    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records.front(), ProgressMessage::status("正在下载完整客户端…"));
    EXPECT_EQ(records.back(), ProgressMessage::cold_done());
    // The hand-over line comes just before cold_done, which must stay the last record.
    EXPECT_EQ(records[records.size() - 2], ProgressMessage::status("客户端安装完成,正在检查更新…"));
    auto test_status =
        std::find(records.begin(), records.end(), ProgressMessage::status("正在校验安装包…"));
    ASSERT_NE(test_status, records.end());
    EXPECT_EQ(*(test_status + 1), ProgressMessage::detail("检查 zip 完整性…"));
    // The three members of client_zip().
    EXPECT_EQ(*(test_status + 2), ProgressMessage::total(3));  // files, not bytes

    EXPECT_EQ(corvath::testing::read_file(root() / "element" / "elementclient.exe"), "exe");
    EXPECT_EQ(corvath::testing::read_file(root() / "second.txt"), "hello world, stored");
    EXPECT_FALSE(fs::exists(archive()));
    EXPECT_FALSE(fs::exists(part()));

    auto requests = server.requests_to(ZIP_PATH);
    ASSERT_EQ(requests.size(), 1u);
    // The URL holds the fake server's address, yet the request must name the site, or a server
    // that chooses its site by Host would answer for another one.
    EXPECT_EQ(requests[0].header("Host"), CLIENT_ZIP_HOST);
    EXPECT_EQ(requests[0].header("User-Agent"), "CorvathLauncher/2.0");
    EXPECT_EQ(requests[0].header("Range"), std::nullopt);
    // Ranges, lengths and progress count bytes of the archive itself; a compressed transfer would
    // make them count something else.
    EXPECT_EQ(requests[0].header("Accept-Encoding"), "identity");
}

// Compares the complete list of records, so an extra or missing one fails too. The body makes ten
// pieces: nine full ones and a last one of 100 bytes.
TEST_F(ColdInstall, ProgressPerPieceAndAMegabyteLineEveryEightMebibytes) {
    const std::string body = corvath::testing::bytes(9 * CHUNK + 100);
    FakeServer server;
    server.set(ZIP_PATH, Reply::ok(body));
    auto records = download(server);

    std::vector<ProgressMessage> expected{ProgressMessage::total(body.size())};
    // Progress is a running sum, not the size of a piece. For piece 10 the product 10 * CHUNK is
    // past the end, so min() gives the body size. The text line comes after piece 8, with the
    // total cut to whole megabytes: 9 MiB and 100 bytes read as 9.
    for (std::uint64_t piece = 1; piece <= 10; ++piece) {
        expected.push_back(
            ProgressMessage::progress(std::min<std::uint64_t>(piece * CHUNK, body.size())));
        if (piece == 8) expected.push_back(ProgressMessage::detail("已下载 8 / 9 MB"));
    }
    EXPECT_EQ(records, expected);
    EXPECT_EQ(corvath::testing::read_file(part()), body);
}

TEST_F(ColdInstall, ResumesAPartialFile) {
    const std::string body = corvath::testing::bytes(3 * CHUNK);
    const std::size_t have = 100 * 1024;
    tmp_.write("root/_corvath_client.zip.part", body.substr(0, have));
    FakeServer server;
    server.set(ZIP_PATH, Reply::ok(body));
    auto records = download(server);

    ASSERT_GE(records.size(), 2u);
    EXPECT_EQ(records[0], ProgressMessage::total(body.size()));  // the number after "/"
    // Counting goes on from what the disk already holds: 102400 + 1048576 = 1150976 after the
    // first piece. Starting from zero would make the bar jump back on a resume.
    EXPECT_EQ(records[1], ProgressMessage::progress(have + CHUNK));
    EXPECT_EQ(server.requests_to(ZIP_PATH).at(0).header("Range"), "bytes=102400-");
    EXPECT_EQ(corvath::testing::read_file(part()), body);
}

// A server may ignore Range and send the whole body with status 200. Appending that to the 5000
// old bytes would spoil the file, so the worker has to empty it first.
TEST_F(ColdInstall, FullAnswerToAResumeStartsOver) {
    const std::string body = corvath::testing::bytes(2 * CHUNK);
    tmp_.write("root/_corvath_client.zip.part", std::string(5000, 'x'));
    FakeServer server;
    Reply r = Reply::ok(body);
    r.honour_range = false;
    server.set(ZIP_PATH, r);
    auto records = download(server);

    ASSERT_GE(records.size(), 2u);
    EXPECT_EQ(records[0], ProgressMessage::total(body.size()));
    // CHUNK, not 5000 + CHUNK: the count is reset together with the file.
    EXPECT_EQ(records[1], ProgressMessage::progress(CHUNK));
    EXPECT_EQ(corvath::testing::read_file(part()), body);
}

// With no length given, the end of the connection is the only end of the body, so it cannot be
// taken for a break. The total of 1 is a placeholder, and progress runs past it up to the real
// size; a reader of these records must not treat total as an upper bound.
TEST_F(ColdInstall, AnswerWithoutLengthHasTotalOneAndNoLengthCheck) {
    const std::string body = corvath::testing::bytes(CHUNK + 10);
    FakeServer server;
    Reply r = Reply::ok(body);
    r.no_length = true;
    server.set(ZIP_PATH, r);
    auto records = download(server);

    EXPECT_EQ(of_kind(records, ProgressKind::total),
              std::vector<ProgressMessage>{ProgressMessage::total(1)});
    EXPECT_EQ(of_kind(records, ProgressKind::progress).back(),
              ProgressMessage::progress(body.size()));
    EXPECT_TRUE(pauses_.empty());
    EXPECT_EQ(corvath::testing::read_file(part()), body);
}

TEST_F(ColdInstall, EarlyCloseIsRetriedAndResumed) {
    const std::string body = corvath::testing::bytes(CHUNK + 5000);
    FakeServer server;
    serve_cut_once(server, body);
    auto records = download(server);

    // Both numbers count from the start of the file: 70000 of 1048576 + 5000 = 1053576.
    const std::string short_text = "连接中断,已下 70000/" + std::to_string(body.size());
    EXPECT_EQ(of_kind(records, ProgressKind::status),
              std::vector<ProgressMessage>{
                  ProgressMessage::status("网络中断,正在续传完整客户端 (1/8)…")});
    EXPECT_NE(std::find(records.begin(), records.end(),
                        ProgressMessage::detail("下载中断:" + short_text + ",3 秒后续传")),
              records.end());
    EXPECT_EQ(pauses_, std::vector<double>{3});
    auto requests = server.requests_to(ZIP_PATH);
    ASSERT_EQ(requests.size(), 2u);
    // Byte offsets start at 0, so with 70000 bytes on disk the next one wanted is number 70000.
    EXPECT_EQ(requests[1].header("Range"), "bytes=70000-");
    EXPECT_EQ(corvath::testing::read_file(part()), body);
}

// A server that keeps failing is asked eight times, with a notice and a wait between attempts but
// none after the last, hence seven of each. The last failure then becomes the error record.
TEST_F(ColdInstall, EightFailuresGiveSevenNoticesAndTheLastFailure) {
    tmp_.write("root/_corvath_client.zip.part", "kept");
    FakeServer server;
    server.set(ZIP_PATH, Reply::with_status(500, "down"));
    auto records = install(server);

    // The wait is 3 seconds times the number of the failed attempt, capped at 15: the fourth gives
    // 12, the fifth 15, and the sixth would give 18 but stays at 15.
    EXPECT_EQ(pauses_, (std::vector<double>{3, 6, 9, 12, 15, 15, 15}));
    auto statuses = of_kind(records, ProgressKind::status);
    ASSERT_EQ(statuses.size(), 8u);  // the first line, then seven notices
    EXPECT_EQ(statuses[7], ProgressMessage::status("网络中断,正在续传完整客户端 (7/8)…"));
    EXPECT_EQ(server.requests_to(ZIP_PATH).size(), 8u);
    ASSERT_EQ(records.back().kind, ProgressKind::error);
    EXPECT_NE(records.back().text.find("500"), std::string::npos) << records.back().text;
    EXPECT_TRUE(records.back().text.starts_with("安装客户端出错:"));
    EXPECT_TRUE(records.back().text.ends_with(CATCH_ALL_END));
    // The body of a 500 answer must not reach the partial file, or a later resume would continue
    // after bytes that are not the archive's.
    EXPECT_EQ(corvath::testing::read_file(part()), "kept");
}

// The page arrives whole with status 200, so the download itself succeeds and only opening it as
// an archive fails. Both files must go, or the next run would start from the page.
TEST_F(ColdInstall, PageInsteadOfAnArchiveIsDeleted) {
    FakeServer server;
    Reply page = Reply::ok("<!DOCTYPE html><html><body>请稍后再试</body></html>");
    page.content_type = "text/html";
    server.set(ZIP_PATH, page);
    auto records = install(server);

    EXPECT_EQ(records.back(),
              ProgressMessage::error("安装客户端出错:安装包不完整,请重试" + CATCH_ALL_END));
    EXPECT_FALSE(fs::exists(archive()));
    EXPECT_FALSE(fs::exists(part()));
}

TEST_F(ColdInstall, MemberWithBadCrcKeepsTheArchive) {
    std::string zip = client_zip();
    // Replaces 11 bytes by 11, so sizes and offsets in the zip stay right and only the member's
    // CRC no longer fits.
    zip.replace(zip.find("hello world"), 11, "hellO world");
    FakeServer server;
    server.set(ZIP_PATH, Reply::ok(zip));
    auto records = install(server);

    EXPECT_EQ(records.back(), ProgressMessage::error(
                                  "安装客户端出错:安装包损坏(Corvath/second.txt)" + CATCH_ALL_END));
    // A readable archive with a bad member stays on disk, unlike a file that is no archive at all.
    // The next run tests it again before it decides to download.
    EXPECT_TRUE(fs::exists(archive()));
    // The damaged member is the last of the three, yet the ones before it were not unpacked: all
    // members are tested before the first is written.
    EXPECT_FALSE(fs::exists(root() / "element"));
}

TEST_F(ColdInstall, WholePartialFileAnsweredWith416Completes) {
    const std::string zip = client_zip();
    tmp_.write("root/_corvath_client.zip.part", zip);
    FakeServer server;
    server.set(ZIP_PATH, Reply::ok(zip));  // a range at the end: 416 "bytes */N"
    auto records = install(server);

    EXPECT_EQ(records.back(), ProgressMessage::cold_done());
    EXPECT_TRUE(pauses_.empty());
    // The offset is one past the last byte, so no byte is left to send and the server refuses the
    // range. Its length equals the partial file's, which shows that the download was already
    // complete.
    EXPECT_EQ(server.requests_to(ZIP_PATH).at(0).header("Range"),
              "bytes=" + std::to_string(zip.size()) + "-");
    EXPECT_TRUE(fs::exists(root() / "element" / "elementclient.exe"));
}

TEST_F(ColdInstall, PartialLongerThanTheArchiveStartsFromZero) {
    const std::string zip = client_zip();
    // Left by a bigger build of the archive: it cannot be a prefix of this one.
    tmp_.write("root/_corvath_client.zip.part", corvath::testing::bytes(zip.size() + 2000));
    FakeServer server;
    server.set(ZIP_PATH, Reply::ok(zip));  // 416 "bytes */N", N below the partial length
    auto records = install(server);

    EXPECT_EQ(records.back(), ProgressMessage::cold_done());
    EXPECT_TRUE(pauses_.empty());
    auto requests = server.requests_to(ZIP_PATH);
    // The refused range, then a request for the whole archive. The restart follows at once and is
    // not treated as a network failure, so there is no wait.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].header("Range"), "bytes=" + std::to_string(zip.size() + 2000) + "-");
    EXPECT_EQ(requests[1].header("Range"), std::nullopt);
    EXPECT_TRUE(fs::exists(root() / "element" / "elementclient.exe"));
}

// A 416 without a length does not say whether the partial file is complete or too long. The worker
// settles it by testing the file as an archive, without a second request.
TEST_F(ColdInstall, BareRefusedRangeTestsThePartialFileAsTheArchive) {
    const std::string zip = client_zip();
    struct Case {
        const char* what;
        std::string partial;
        std::string last;  // the last record
        bool archive_stays;
    };
    // The archive is gone in both cases, for different reasons: the whole one is removed after a
    // successful install, the half one because it cannot be opened. A zip keeps its directory at
    // the end, so the first half has none.
    const Case cases[] = {
        {"the whole archive", zip, "cold_done", false},
        {"not an archive", zip.substr(0, zip.size() / 2),
         "error 安装客户端出错:安装包不完整,请重试" + CATCH_ALL_END, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        tmp_.write("root/_corvath_client.zip.part", c.partial);
        FakeServer server;
        server.set(ZIP_PATH, Reply::with_status(416));  // no Content-Range at all
        auto records = install(server);

        const ProgressMessage& last = records.back();
        const std::string kind(corvath::core::kind_name(last.kind));
        // Joins kind and text so that one expected string covers both outcomes: cold_done has no
        // text, while an error reads "error " and its message.
        EXPECT_EQ(last.text.empty() ? kind : kind + " " + last.text, c.last);
        EXPECT_TRUE(pauses_.empty());
        EXPECT_EQ(server.requests_to(ZIP_PATH).size(), 1u);
        EXPECT_FALSE(fs::exists(part()));
        EXPECT_EQ(fs::exists(archive()), c.archive_stays);
    }
}

// If-Range makes the server send the rest only if the archive is still the same one, and the whole
// archive otherwise. HTTP allows only a strong ETag there, so a weak one gives way to
// Last-Modified; with neither, the resume goes out without the header.
TEST_F(ColdInstall, ResumeAsksForTheSameArchiveWithIfRange) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> headers;
        std::optional<std::string> if_range;
    };
    const Case cases[] = {
        {"strong ETag",
         {{"ETag", "\"v1\""}, {"Last-Modified", "Tue, 01 Dec 2026 10:00:00 GMT"}},
         "\"v1\""},
        {"weak ETag: Last-Modified instead",
         {{"ETag", "W/\"v1\""}, {"Last-Modified", "Tue, 01 Dec 2026 10:00:00 GMT"}},
         "Tue, 01 Dec 2026 10:00:00 GMT"},
        {"no validator", {}, std::nullopt},
    };
    const std::string body = corvath::testing::bytes(CHUNK + 5000);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The previous case left a complete partial file, which would turn this case's first
        // request into a resume.
        fs::remove(part());
        FakeServer server;
        Reply cut = Reply::ok(body);
        cut.cut_after = 70000;
        cut.headers = c.headers;
        Reply rest = Reply::ok(body);
        rest.headers = c.headers;
        server.queue(ZIP_PATH, cut);
        server.set(ZIP_PATH, rest);
        download(server);

        auto requests = server.requests_to(ZIP_PATH);
        ASSERT_EQ(requests.size(), 2u);
        EXPECT_EQ(requests[0].header("If-Range"), std::nullopt);
        EXPECT_EQ(requests[1].header("Range"), "bytes=70000-");
        EXPECT_EQ(requests[1].header("If-Range"), c.if_range);
        EXPECT_EQ(corvath::testing::read_file(part()), body);
    }
}

// The first answer leaves 1000 bytes of the old archive. If the rest of the new one were appended
// to them, the file would be a mix of two archives, so the changed ETag must lead to a whole
// download.
TEST_F(ColdInstall, PartialOfAnOlderArchiveIsNotExtendedWithANewerOne) {
    const std::string old_zip = corvath::testing::bytes(4000, 5);
    const std::string zip = client_zip();
    FakeServer server;
    Reply cut = Reply::ok(old_zip);
    cut.cut_after = 1000;
    cut.headers = {{"ETag", "\"old\""}};
    server.queue(ZIP_PATH, cut);
    Reply fresh = Reply::ok(zip);
    fresh.headers = {{"ETag", "\"new\""}};
    server.set(ZIP_PATH, fresh);  // honours If-Range: the whole new archive
    auto records = install(server);

    EXPECT_EQ(records.back(), ProgressMessage::cold_done());
    EXPECT_TRUE(fs::exists(root() / "element" / "elementclient.exe"));
    auto requests = server.requests_to(ZIP_PATH);
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].header("If-Range"), "\"old\"");
    // Matches by prefix, which covers the archive, the partial file and whatever else is kept
    // beside them under the same name.
    for (const auto& e : fs::directory_iterator(root()))
        EXPECT_FALSE(e.path().filename().string().starts_with("_corvath_client")) << e.path();
}

TEST_F(ColdInstall, ArchiveLeftByAFailedInstallIsTestedBeforeAnyDownload) {
    tmp_.write("root/_corvath_client.zip", client_zip());
    FakeServer server;  // offers nothing: a request would fail
    auto records = install(server);

    EXPECT_EQ(records.back(), ProgressMessage::cold_done());
    // The archive is already whole, so the install works without the network; with no keys set, no
    // statement is asked for either.
    EXPECT_TRUE(server.requests().empty());
    EXPECT_TRUE(fs::exists(root() / "element" / "elementclient.exe"));
    EXPECT_FALSE(fs::exists(archive()));
}

// An old archive that fails its test is no error, since a fresh download can still replace it. Two
// kinds of damage are tried: a member with a wrong CRC and a file that is not a zip.
TEST_F(ColdInstall, ArchiveLeftInPlaceThatFailsItsTestIsDownloadedAgain) {
    std::string damaged = client_zip();
    damaged.replace(damaged.find("hello world"), 11, "hellO world");
    for (const std::string& left : {damaged, std::string("<html>not a zip</html>")}) {
        tmp_.write("root/_corvath_client.zip", left);
        FakeServer server;
        server.set(ZIP_PATH, Reply::ok(client_zip()));
        auto records = install(server);

        EXPECT_EQ(records.back(), ProgressMessage::cold_done());
        auto requests = server.requests_to(ZIP_PATH);
        ASSERT_EQ(requests.size(), 1u);
        // The bad archive must not serve as the start of the new download, so no Range is sent.
        EXPECT_EQ(requests[0].header("Range"), std::nullopt);
        EXPECT_EQ(corvath::testing::read_file(root() / "second.txt"), "hello world, stored");
    }
}

// Calling an empty std::function throws, so the worker must cope with a missing sleeper when it
// retries. The tuning is built here because worker() sets one.
TEST_F(ColdInstall, RetriesWithoutASleeper) {
    const std::string body = corvath::testing::bytes(CHUNK + 5000);
    FakeServer server;
    serve_cut_once(server, body);
    InstallTuning tuning;
    tuning.sleeper = nullptr;
    tuning.wait_timeout = corvath::testing::ORDINARY_WAIT;
    ColdInstallWorker w(server.url() + ZIP_PATH, root().string(), q_, tuning);
    EXPECT_NO_THROW(ColdInstallProbe::download_big(w, part().string()));
    EXPECT_EQ(corvath::testing::read_file(part()), body);
}

TEST_F(ColdInstall, HttpArchiveThroughAProxyIsAnOrdinaryProxiedRequest) {
    // The fake server plays the proxy: it answers the absolute-form request
    // itself and refuses CONNECT, as stock proxy configurations do on port 80.
    FakeServer proxy;
    // The address belongs to a block reserved for documentation, so the install can finish only if
    // the request really goes to the proxy.
    const std::string zip_url = "http://192.0.2.10" + ZIP_PATH;
    proxy.set(zip_url, Reply::ok(client_zip()));
    InstallTuning tuning;
    tuning.sleeper = [this](double s) { pauses_.push_back(s); };
    tuning.wait_timeout = corvath::testing::ORDINARY_WAIT;
    tuning.proxy = proxy.url();
    ColdInstallWorker(zip_url, root().string(), q_, tuning).run();
    auto records = corvath::testing::drain(*q_);

    EXPECT_EQ(records.back(), ProgressMessage::cold_done());
    auto requests = proxy.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    // The proxy gets the URL with its address unchanged, and the site's name travels only in the
    // Host header.
    EXPECT_EQ(requests[0].target, zip_url);
    EXPECT_EQ(requests[0].header("Host"), CLIENT_ZIP_HOST);
}

// The connection goes to an address, but the certificate names only the host, so the handshake
// succeeds only if the name is what gets checked. A failed one would show up as waits in pauses_.
TEST_F(ColdInstall, HttpsCertificateIsCheckedForTheHostName) {
    FakeServer::Options tls;
    tls.tls = true;
    tls.cert_names = "DNS:" + CLIENT_ZIP_HOST;  // not valid for the address
    FakeServer server(tls);
    const std::string body = corvath::testing::bytes(4000);
    server.set(ZIP_PATH, Reply::ok(body));
    auto records = download(server);

    EXPECT_TRUE(pauses_.empty()) << (records.empty() ? "" : records.back().text);
    EXPECT_EQ(corvath::testing::read_file(part()), body);
    EXPECT_EQ(server.requests_to(ZIP_PATH).at(0).header("Host"), CLIENT_ZIP_HOST);
}

// The install with keys: the archive must match the statement signed by one
// of them ("<archive URL>.sig"), or it is deleted before anything is unpacked.
class SignedInstall : public ColdInstall {
protected:
    using SigningKey = corvath::core::sign::SigningKey;

    // Base members are built before key_, and key_ before this body, so the public half is ready
    // here. worker() reads keys_ later, when a test runs it.
    SignedInstall() { keys_ = {key_.public_key()}; }

    static std::string sha256_of(const std::string& data) {
        corvath::core::Sha256Stream sha;
        sha.update(data.data(), data.size());
        return sha.hex();
    }
    // Takes size and digest separately, so a test can sign a false claim with a valid key.
    static std::string statement(std::uint64_t size, const std::string& sha256,
                                 const SigningKey& key) {
        return corvath::core::sign::signed_statement({size, sha256}, key);
    }
    std::string statement_of(const std::string& archive) const {
        return statement(archive.size(), sha256_of(archive), key_);
    }
    // The archive beside its statement.
    void serve_signed(FakeServer& server, const std::string& archive) const {
        server.set(ZIP_PATH, Reply::ok(archive));
        server.set(ZIP_PATH + ".sig", Reply::ok(statement_of(archive)));
    }
    // Nothing of the archive is left and nothing was unpacked.
    void expect_nothing_left() const {
        // Reports each entry by name, so a failure shows which file stayed behind.
        for (const auto& e : fs::directory_iterator(root())) ADD_FAILURE() << e.path();
    }

    // Lies beside root(), not inside it, so expect_nothing_left() does not count it.
    SigningKey key_ = SigningKey::generate(tmp_.path() / "archive.pem");
};

TEST_F(SignedInstall, ArchiveMatchingItsStatementInstalls) {
    const std::string zip = client_zip();
    FakeServer server;
    serve_signed(server, zip);
    auto records = install(server);

    EXPECT_EQ(records.back(), ProgressMessage::cold_done());
    EXPECT_EQ(corvath::testing::read_file(root() / "second.txt"), "hello world, stored");
    auto requests = server.requests();
    // With a key set, the statement costs one request more; the proxy test, which has no keys,
    // sees a single one.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].path, ZIP_PATH + ".sig");  // before any byte of the archive
    EXPECT_EQ(requests[0].header("Host"), CLIENT_ZIP_HOST);
    EXPECT_EQ(requests[0].header("User-Agent"), "CorvathLauncher/2.0");
    EXPECT_EQ(requests[1].path, ZIP_PATH);
}

// The archive's further URLs: the statement and the archive come from the
// next one at once when the server fails, breaks off or sends bytes the
// statement refuses; a mirror is asked with its own host name, and resumes
// without the validator another server gave.
TEST_F(SignedInstall, ArchiveComesFromTheNextUrlWhenTheServerFailsOrAltersIt) {
    const std::string zip = client_zip();
    std::string altered = zip;
    // Flips one bit and keeps the size, so only the digest can show the change.
    altered[zip.size() / 2] ^= 1;
    Reply cut = Reply::ok(zip);
    cut.cut_after = zip.size() / 2;
    cut.headers = {{"ETag", "\"server-etag\""}};
    struct Case {
        const char* name;
        std::optional<Reply> statement;  // none: the server fails it too
        Reply archive;
        // How often the first server is asked for the archive. While another URL remains, it is
        // not tried a second time.
        std::size_t server_archive_asks;
        // The Range the mirror must receive, or none. Only a broken-off transfer leaves a usable
        // start; the altered archive is thrown away, and the mirror sends it whole.
        std::optional<std::string> mirror_range;
    };
    // In the first case the statement comes from the mirror, yet the archive is still asked of the
    // first server once: a failed statement does not rule that server out.
    const Case cases[] = {
        {"fails everything", std::nullopt, Reply::with_status(500), 1, std::nullopt},
        {"breaks off", Reply::ok(statement_of(zip)), cut, 1,
         "bytes=" + std::to_string(zip.size() / 2) + "-"},
        {"alters a byte", Reply::ok(statement_of(zip)), Reply::ok(altered), 1, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(root());
        fs::create_directories(root());
        pauses_.clear();
        FakeServer server, mirror;
        serve_signed(mirror, zip);
        server.set(ZIP_PATH, c.archive);
        server.set(ZIP_PATH + ".sig", c.statement ? *c.statement : Reply::with_status(503));
        zip_mirrors_ = {mirror.url() + ZIP_PATH};
        auto records = install(server);
        EXPECT_EQ(records.back(), ProgressMessage::cold_done());
        EXPECT_EQ(corvath::testing::read_file(root() / "second.txt"), "hello world, stored");
        // Going to another URL needs no wait, unlike asking the same server again.
        EXPECT_TRUE(pauses_.empty());
        EXPECT_EQ(server.requests_to(ZIP_PATH).size(), c.server_archive_asks);
        const auto asked = mirror.requests_to(ZIP_PATH);
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0].header("Host"), "127.0.0.1:" + std::to_string(mirror.port()));
        EXPECT_EQ(asked[0].header("Range"), c.mirror_range);
        // An ETag means something only to the server that gave it; the mirror could not match it
        // and would send everything again. The joined halves are checked by the signed digest
        // instead.
        EXPECT_EQ(asked[0].header("If-Range"), std::nullopt);
    }
}

// Each case must end in its own message, with an empty root. A refused archive is deleted, since
// keeping it would make the next run resume from, or test, the same wrong bytes.
TEST_F(SignedInstall, ArchiveOrStatementThatDoesNotMatchEndsInTheErrorWithNothingLeft) {
    const std::string zip = client_zip();
    const std::string size = std::to_string(zip.size());
    // The messages show the first 12 hex digits of a digest.
    const std::string digest = sha256_of(zip).substr(0, 12);
    std::string corrupted = zip.substr(0, zip.size() / 2);
    // One bit is wrong in the half left by an earlier run. The resumed file gets the right size
    // but another digest, which shows that the old bytes are hashed along with the new ones.
    corrupted[100] ^= 0x20;
    Reply longer = Reply::ok(zip + "trailing bytes");
    // With a length the excess would be announced. Without one it shows only when the count passes
    // the signed size, so that message gives no actual size.
    longer.no_length = true;
    // Its signatures are valid, but its public half is not in keys_, so the worker must refuse
    // them.
    const SigningKey other = SigningKey::generate(tmp_.path() / "other.pem");

    struct Case {
        const char* what;
        std::optional<std::string> sig;  // none: no .sig on the server
        Reply archive;
        std::string partial;  // left by an earlier run
        std::string description;
        // Zero where the statement itself is refused: the archive is then not requested at all.
        std::size_t archive_requests;
    };
    const Case cases[] = {
        {"another size", statement(zip.size() + 1, sha256_of(zip), key_), Reply::ok(zip), "",
         "安装包大小与签名不符(应为 " + std::to_string(zip.size() + 1) + " 字节,实为 " + size +
             " 字节)",
         1},
        {"another digest", statement(zip.size(), sha256_of(zip + "x"), key_), Reply::ok(zip), "",
         "安装包与签名不符(期望 SHA-256 " + sha256_of(zip + "x").substr(0, 12) + " 实得 " + digest +
             ")",
         1},
        {"a body past the statement's size", statement_of(zip), longer, "",
         "安装包大小与签名不符(应为 " + size + " 字节,服务器发来的更多)", 1},
        {"a corrupted earlier part", statement_of(zip), Reply::ok(zip), corrupted,
         "安装包与签名不符(期望 SHA-256 " + digest + " 实得 " +
             sha256_of(corrupted + zip.substr(corrupted.size())).substr(0, 12) + ")",
         1},
        {"another key", statement(zip.size(), sha256_of(zip), other), Reply::ok(zip), "",
         "安装包签名无效", 0},
        {"a garbage statement", "size 1, trust me", Reply::ok(zip), "", "安装包签名无效", 0},
        {"no statement", std::nullopt, Reply::ok(zip), "",
         "安装包签名无效(取不到签名文件:HTTP Error 404: Not Found)", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.partial.empty()) tmp_.write("root/_corvath_client.zip.part", c.partial);
        FakeServer server;
        Reply archive = c.archive;
        archive.headers = {{"ETag", "\"v1\""}};  // a validator file to delete too
        server.set(ZIP_PATH, archive);
        if (c.sig) server.set(ZIP_PATH + ".sig", Reply::ok(*c.sig));
        auto records = install(server);

        EXPECT_EQ(records.back(),
                  ProgressMessage::error("安装客户端出错:" + c.description + CATCH_ALL_END));
        EXPECT_EQ(server.requests_to(ZIP_PATH).size(), c.archive_requests);
        expect_nothing_left();
    }
}

// The digest covers the whole file, so a resume has to hash the bytes already on disk before the
// new ones. The cases differ in where those bytes come from: an earlier run, a break in this run,
// or a partial file with nothing left to fetch.
TEST_F(SignedInstall, ResumedDownloadIsHashedWithItsEarlierPart) {
    const std::string zip = client_zip();
    struct Case {
        const char* what;
        std::string partial;  // left by an earlier run
        std::optional<std::size_t> cut_after;
        // Empty stands for a request without Range, to match value_or("") below.
        std::string first_range;
    };
    const Case cases[] = {
        {"a partial file of an earlier run", zip.substr(0, 2000), std::nullopt, "bytes=2000-"},
        {"a break in this run", "", zip.size() / 2, ""},
        {"the whole archive as a partial file", zip, std::nullopt,
         "bytes=" + std::to_string(zip.size()) + "-"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(root());
        fs::create_directories(root());
        if (!c.partial.empty()) tmp_.write("root/_corvath_client.zip.part", c.partial);
        FakeServer server;
        serve_signed(server, zip);
        if (c.cut_after) {
            Reply cut = Reply::ok(zip);
            cut.cut_after = c.cut_after;
            // The queued answer is used once, ahead of the whole archive set by serve_signed().
            server.queue(ZIP_PATH, cut);
        }
        auto records = install(server);

        EXPECT_EQ(records.back(), ProgressMessage::cold_done());
        EXPECT_EQ(corvath::testing::read_file(root() / "second.txt"), "hello world, stored");
        auto requests = server.requests_to(ZIP_PATH);
        ASSERT_EQ(requests.size(), c.cut_after ? 2u : 1u);
        EXPECT_EQ(requests[0].header("Range").value_or(""), c.first_range);
        if (c.cut_after) {
            EXPECT_EQ(requests[1].header("Range"), "bytes=" + std::to_string(*c.cut_after) + "-");
        }
    }
}

TEST_F(SignedInstall, ArchiveLeftByAnEarlierRunIsTrustedOnlyWhenItMatches) {
    const std::string zip = client_zip();
    fs::path other_path = tmp_.path() / "other.zip";
    // A zip that opens and passes its CRC tests, so nothing but the signed statement can tell that
    // it is the wrong one.
    corvath::testing::make_zip(other_path, {{"Corvath/second.txt", "an older build"}});
    struct Case {
        const char* what;
        std::string left;
        std::size_t archive_requests;
    };
    const Case cases[] = {
        {"the signed archive", zip, 0},
        {"a sound archive of another build", corvath::testing::read_file(other_path), 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(root());
        tmp_.write("root/_corvath_client.zip", c.left);
        FakeServer server;
        serve_signed(server, zip);
        auto records = install(server);

        EXPECT_EQ(records.back(), ProgressMessage::cold_done());
        EXPECT_EQ(server.requests_to(ZIP_PATH).size(), c.archive_requests);
        // The other archive holds "an older build" under this name, so the text also proves which
        // of the two was unpacked.
        EXPECT_EQ(corvath::testing::read_file(root() / "second.txt"), "hello world, stored");
        EXPECT_FALSE(fs::exists(archive()));
    }
}

// An archive URL, the URL to request and the mapping in libcurl's form "host:port:address:port".
// An empty mapping means connecting to the host in the URL.
struct TargetCase {
    std::string zip_url, url, connect_to;
};

// The port comes from the URL or else from the scheme, 80 or 443, and stands on both sides of the
// mapping. Path, query, the spelling of the scheme and the brackets of an IPv6 address are kept. A
// URL that already names the host, or cannot be parsed, comes back unchanged without a mapping.
TEST(ArchiveTarget, ConnectsToTheAddressAndAsksForTheHost) {
    const std::vector<TargetCase> cases{
        {"http://192.0.2.10/downloads/c.zip", "http://site.test/downloads/c.zip",
         "site.test:80:192.0.2.10:80"},
        {"https://192.0.2.10:8443/c.zip?x=1", "https://site.test:8443/c.zip?x=1",
         "site.test:8443:192.0.2.10:8443"},
        {"HTTPS://[2001:db8::1]/c.zip", "HTTPS://site.test/c.zip",
         "site.test:443:[2001:db8::1]:443"},
        {"http://site.test/c.zip", "http://site.test/c.zip", ""},
        {"not a url", "not a url", ""},
    };
    for (const auto& c : cases) {
        auto t = corvath::core::archive_target(c.zip_url, "site.test", false);
        EXPECT_EQ(t.url, c.url) << c.zip_url;
        EXPECT_EQ(t.connect_to, c.connect_to) << c.zip_url;
    }
}

// Through a proxy, plain HTTP goes to the proxy as it is (the Host header
// names the site); a mapped address would make libcurl open a tunnel, which
// proxies refuse for port 80. HTTPS keeps its tunnel and the mapping.
TEST(ArchiveTarget, ThroughAProxyOnlyHttpsIsMapped) {
    const std::vector<TargetCase> cases{
        {"http://192.0.2.10/downloads/c.zip", "http://192.0.2.10/downloads/c.zip", ""},
        {"https://192.0.2.10/c.zip", "https://site.test/c.zip", "site.test:443:192.0.2.10:443"},
    };
    for (const auto& c : cases) {
        // The last argument says that a proxy is in use; with false, the test above expects the
        // same plain HTTP address to be replaced by the host and mapped.
        auto t = corvath::core::archive_target(c.zip_url, "site.test", true);
        EXPECT_EQ(t.url, c.url) << c.zip_url;
        EXPECT_EQ(t.connect_to, c.connect_to) << c.zip_url;
    }
}

}  // namespace
