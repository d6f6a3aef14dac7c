// The update worker's whole run: manifest fetch, check pass, both download
// passes and the terminal record, asserted as exact record sequences.
#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

#include "update_fixture.h"

namespace {

using corvath::testing::bytes;
using corvath::testing::read_file;
using corvath::testing::Reply;
using corvath::testing::sha256_hex;
using Records = std::vector<std::string>;

class WorkerRun : public corvath::testing::UpdateFixture {
protected:
    // The two records each run here starts with, before the manifest's content plays any part.
    Records opening() const {
        return {"status 正在检查更新…", "detail 拉取清单 " + manifest_url()};
    }
    // Takes `a` by value and appends to that copy, so the caller's list stays as it was.
    static Records concat(Records a, const Records& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    }
};

// A body that arrives with status 200 but cannot be decoded counts as a failed attempt just like a
// 500, and is asked for again.
TEST_F(WorkerRun, ManifestThatNeverArrivesFailsAfterThreeAttempts) {
    struct Case {
        const char* name;
        Reply reply;
    };
    const Case cases[] = {
        {"server error", Reply::with_status(500, "down")},
        {"not UTF-8", Reply::ok("{\"files\": {\"a\xff\": {}}}")},
        {"byte-order mark", Reply::ok("\xEF\xBB\xBF{\"files\": {\"a\": {}}}")},
        {"not JSON", Reply::ok("{\"files\": ")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.set("/manifest.json", c.reply);
        // The fixture's list of pauses grows over all runs of a test, so each case has to start it
        // afresh.
        pauses.clear();
        Records got = run();
        // Two opening records, one for each of the three failed attempts, and the final error.
        ASSERT_EQ(got.size(), 6u);
        EXPECT_EQ(Records(got.begin(), got.begin() + 2), opening());
        // rfind(text, 0) == 0 means "starts with"; the reason after the colon differs from case to
        // case. Attempt 1 is got[2], right after the opening.
        for (int i = 1; i <= 3; ++i)
            EXPECT_EQ(got[1 + i].rfind("detail 拉取清单第 " + std::to_string(i) + " 次失败:", 0),
                      0u)
                << got[1 + i];
        EXPECT_EQ(got[5].rfind("error 无法连接更新服务器:", 0), 0u) << got[5];
        EXPECT_TRUE(got[5].ends_with("\n你仍可直接进入游戏。"));
        // Three pauses for three attempts: the last failure is followed by one too, unlike file
        // downloads, where the fifth and last attempt has none.
        EXPECT_EQ(pauses, (std::vector<double>{2, 4, 6}));
    }
    EXPECT_FALSE(server.requests()[0].header("Range"));
}

TEST_F(WorkerRun, ManifestRecoversOnALaterAttempt) {
    // A queued reply is used up once, before the one that publish sets: the first request gets 503
    // and the second the manifest.
    server.queue("/manifest.json", Reply::with_status(503));
    publish({{"a", "x"}});
    // The file is already up to date, so the single pause can only come from the manifest.
    client.write("a", "x");
    Records got = run();
    EXPECT_EQ(got.back(), "done");
    EXPECT_EQ(pauses, (std::vector<double>{2}));
}

// A missing "files" and every empty or false value of it count as an empty list, whatever its
// type. Only a value with something in it, like [1] in the next test, is a wrong shape.
TEST_F(WorkerRun, EmptyOrMissingFilesEndsWithTheEmptyManifestError) {
    for (const char* body : {"{}", R"({"files": {}})", R"({"files": null})", R"({"files": []})",
                             R"({"files": 0})", R"({"files": ""})", R"({"files": false})"}) {
        SCOPED_TRACE(body);
        set_manifest(body);
        EXPECT_EQ(run(), concat(opening(), {"error 清单为空或格式异常,你仍可直接进入游戏。"}));
        // The manifest did arrive, so it is not fetched again.
        EXPECT_TRUE(pauses.empty());
    }
}

// These bodies are valid JSON, so the fetch succeeds and the fault shows only when the entries are
// read. That is reported at once, without another attempt.
TEST_F(WorkerRun, ManifestOfTheWrongShapeReachesTheCatchAll) {
    for (const char* body :
         {"[]", R"({"files": [1]})", R"({"files": {"a": 5}})",
          R"({"files": {"a": {"size": "big"}}})", R"({"files": {"a": {"size": -1}}})"}) {
        SCOPED_TRACE(body);
        set_manifest(body);
        Records got = run();
        ASSERT_FALSE(got.empty());
        EXPECT_EQ(got.back().rfind("error 更新出错:", 0), 0u) << got.back();
        // The failure must be told once, not by the step that failed and again by the catch-all.
        EXPECT_EQ(
            std::count_if(got.begin(), got.end(), [](auto& r) { return r.rfind("error", 0) == 0; }),
            1);
        EXPECT_TRUE(pauses.empty());
    }
}

TEST_F(WorkerRun, ThirtyMatchingEntriesReportOnlyAt25And30AndFetchNothing) {
    std::map<std::string, std::string> files;
    // Lengths run from 0 to 29 * 37 = 1073 bytes, so an empty file is among those checked.
    // Counting from 100 keeps the names equally long.
    for (int i = 0; i < 30; ++i) files["element/f" + std::to_string(100 + i)] = bytes(i * 37, i);
    publish(files);
    for (const auto& [k, v] : files) client.write(k, v);
    // The records must be the same whether one thread hashes or two; the count shown may not
    // depend on which file is finished first.
    for (unsigned threads : {1u, 2u}) {
        hash_threads = threads;
        server.clear_requests();
        // The check reports at every 25th entry and at the last one, hence 25 and 30.
        EXPECT_EQ(run(), concat(opening(), {"status 正在校验本地文件…", "detail 校验 25/30 …",
                                            "detail 校验 30/30 …", "status 已是最新版本",
                                            "detail 无需更新,共 30 个文件已校验。", "done"}));
        // The manifest is the one request; matching files are not asked for.
        EXPECT_EQ(server.requests().size(), 1u);
    }
}

// The files are listed out of order, yet a/missing comes first. The total covers only what is to
// be fetched, 1500 + 700 = 2200, without the 10 bytes of c/same, and progress runs on from one
// file to the next: 1500, then 2200.
TEST_F(WorkerRun, UpdatesDifferingFilesInKeyOrderAndCountsProgressAcrossFiles) {
    const std::string a = bytes(1500, 1), b = bytes(700, 2), c = bytes(10, 3);
    publish({{"b/changed", b}, {"a/missing", a}, {"c/same", c}});
    client.write("b/changed", "old");
    client.write("c/same", c);
    EXPECT_EQ(run(), concat(opening(),
                            {"status 正在校验本地文件…", "detail 校验 3/3 …", "total 2200",
                             "status 正在更新 (2 个文件待下载)…", "detail 正在下载 a/missing (1/2)",
                             "progress 1500", "detail 正在下载 b/changed (2/2)", "progress 2200",
                             "status 更新完成", "detail 成功更新 2 个文件。", "done"}));
    EXPECT_EQ(read_file(client.path() / "a/missing"), a);
    EXPECT_EQ(read_file(client.path() / "b/changed"), b);
    EXPECT_FALSE(std::filesystem::exists(client.path() / "a/missing.part"));
    auto req = server.requests_to("/files/a/missing");
    ASSERT_EQ(req.size(), 1u);
    EXPECT_EQ(req[0].header("User-Agent"), "CorvathLauncher/2.0");
    // Without a partial file the request is for the whole file. The old content of b/changed is no
    // such start either: it is replaced.
    EXPECT_FALSE(req[0].header("Range"));
}

// The worker object may go at once: its thread runs on its own copy, puts
// every record on its own share of the queue and lets go of both at the end.
TEST_F(WorkerRun, StartedThreadOutlivesTheWorkerAndReleasesItsShareAtTheEnd) {
    const std::string a = bytes(3000, 4);
    publish({{"a", a}});
    // The worker is a temporary, gone at the end of this statement. The weak pointer expires once
    // the thread drops its own copy, and it keeps nothing alive itself.
    std::weak_ptr<const void> thread = worker().start();
    // A use count of 1 means only the fixture still holds the queue.
    const auto finished = [&] { return thread.expired() && q.use_count() == 1; };
    // Polls for at most 3000 * 10 ms = 30 seconds, so a thread that hangs fails the test and does
    // not block it.
    for (int i = 0; i < 3000 && !finished(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(finished()) << "the thread still holds the worker or the queue";
    // Drained only after the thread has let go of the queue, so no record can still be on its way.
    const Records records = drain();
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records.back(), "done");
    EXPECT_EQ(read_file(client.path() / "a"), a);
}

TEST_F(WorkerRun, KeyThatClimbsOutIsSkippedButCounted) {
    // This puts "ok" on the server; the next statement replaces the manifest with one that lists
    // the climbing key as well.
    publish({{"ok", "fine"}});
    set_manifest(R"({"files": {"../evil": {"sha256": "", "size": 1}, "ok": {"sha256": ")" +
                 sha256_hex("fine") + R"(", "size": 4}}})");
    client.write("ok", "fine");
    // The refused key still counts in "2/2" and in the final 2 files, and it does not turn "done"
    // into "done_skips".
    EXPECT_EQ(run(), concat(opening(), {"status 正在校验本地文件…", "detail 跳过非法路径 ../evil",
                                        "detail 校验 2/2 …", "status 已是最新版本",
                                        "detail 无需更新,共 2 个文件已校验。", "done"}));
    EXPECT_EQ(server.requests().size(), 1u);
}

// Keys that name the client folder itself or one of the engine's own files
// are skipped like a key that climbs out: nothing is fetched for them, and
// nothing appears beside the client folder (a key "." once left
// "<client folder>.part" in its parent).
TEST_F(WorkerRun, KeysNamingTheRootOrTheEnginesOwnFilesAreSkippedLikeAClimb) {
    // The first four come down to the client folder itself, one of them only if a backslash is
    // taken as a separator. The last has the form of a Windows short (8.3) name, by which a file
    // with a long name can be reached without its full name.
    const std::vector<std::string> refused = {"",
                                              ".",
                                              "a/..",
                                              "element/..\\",
                                              "_corvath_manifest_serials.json",
                                              "_corvath_client.zip",
                                              "element/a.pck.part",
                                              "element/a.pck.unzipping",
                                              "_CORVA~1.JSO"};
    nlohmann::json m;
    for (const auto& key : refused) {
        // Digest and size fit what the server offers, so a key that slipped through would be
        // fetched and put in place, and the checks below would see it.
        m["files"][key] = {{"sha256", sha256_hex("evil")}, {"size", 4}};
        server.set("/files/" + key, Reply::ok("evil"));
    }
    m["files"]["ok"] = {{"sha256", sha256_hex("fine")}, {"size", 4}};
    server.set("/files/ok", Reply::ok("fine"));
    set_manifest(m.dump());
    const std::filesystem::path root = client.path() / "root";
    std::filesystem::create_directories(root);
    corvath::core::Worker(server.url(), root.string(), q, tuning()).run();
    Records got = drain();
    // The record repeats the key just as the manifest gave it, backslash included; for the empty
    // key it ends after the space.
    for (const auto& key : refused)
        EXPECT_NE(std::find(got.begin(), got.end(), "detail 跳过非法路径 " + key), got.end())
            << key;
    EXPECT_EQ(got.back(), "done");
    EXPECT_EQ(read_file(root / "ok"), "fine");
    EXPECT_EQ(server.requests().size(), 2u);  // the manifest and "ok"
    for (const auto& e : std::filesystem::directory_iterator(client.path()))
        EXPECT_EQ(e.path().filename(), "root") << "written beside the client folder";
    // Folders are visited too, so not even an "element" or "a" made for a refused key may be left.
    for (const auto& e : std::filesystem::recursive_directory_iterator(root))
        EXPECT_EQ(e.path().filename(), "ok") << e.path();
}

// With no digest there is nothing a local file could match, so the second round fetches it again
// although the first put it in place.
TEST_F(WorkerRun, EntryWithoutDigestOrSizeIsFetchedOnEveryRun) {
    server.set("/files/readme", Reply::ok("anything"));
    set_manifest(R"({"files": {"readme": {}}})");
    for (int round = 0; round < 2; ++round) {
        Records got = run();
        // Index 4 follows the two opening records and the check's status and count.
        EXPECT_EQ(got[4], "total 1");  // a size of 0 still makes a total of 1
        EXPECT_EQ(got.back(), "done");
        EXPECT_EQ(read_file(client.path() / "readme"), "anything");
    }
    EXPECT_EQ(server.requests_to("/files/readme").size(), 2u);
}

// Digests are compared as text, in lower case. The local file already has the right bytes, but it
// fails the check, and so does every download of it.
TEST_F(WorkerRun, CapitalisedDigestNeverMatchesAndEndsInTheUnfinishedError) {
    std::string upper = sha256_hex("data");
    for (auto& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    server.set("/files/x/data.bin", Reply::ok("data"));
    set_manifest(R"({"files": {"x/data.bin": {"sha256": ")" + upper + R"(", "size": 4}}})");
    client.write("x/data.bin", "data");
    Records got = without_progress(run());
    // Two passes of five attempts each. Only the gaps between attempts have a pause, so each pass
    // adds 2, 4, 6, 8.
    EXPECT_EQ(server.requests_to("/files/x/data.bin").size(), 10u);
    EXPECT_EQ(pauses, (std::vector<double>{2, 4, 6, 8, 2, 4, 6, 8}));
    const std::string mismatch = "校验不一致 (期望 " + upper.substr(0, 12) + " 实得 " +
                                 sha256_hex("data").substr(0, 12) + ")";
    // The first pass puts the file off for later, the second gives it up. Both show the first 12
    // digits of the expected and the actual digest, which here differ in case alone.
    EXPECT_NE(
        std::find(got.begin(), got.end(), "detail 暂时失败:x/data.bin (" + mismatch + "),稍后重试"),
        got.end());
    EXPECT_NE(std::find(got.begin(), got.end(), "detail 仍失败:x/data.bin (" + mismatch + ")"),
              got.end());
    EXPECT_EQ(
        got.back(),
        "error 有 1 个文件因网络原因没下完(data.bin 等)。\n这些多为非必需资源,通常不影响游戏 —— "
        "可直接点【开始游戏】,或换个网络稍后重开启动器(已下好的不会重下)。");
}

TEST_F(WorkerRun, SevenFilesFailingTwiceNameTheFirstSix) {
    nlohmann::json m;
    for (int i = 1; i <= 7; ++i) {
        // With a backslash in the key, the error must still show only "f1" and so on: the name is
        // cut at either kind of separator.
        std::string key = "dir\\f" + std::to_string(i);
        m["files"][key] = {{"sha256", sha256_hex("v")}, {"size", 1}};
        server.set("/files/" + key, Reply::with_status(500));
    }
    set_manifest(m.dump());
    Records got = run();
    EXPECT_EQ(
        got.back(),
        "error 有 7 个文件因网络原因没下完(f1、f2、f3、f4、f5、f6 等)。\n这些多为非必需资源,"
        "通常不影响游戏 —— 可直接点【开始游戏】,或换个网络稍后重开启动器(已下好的不会重下)。");
    EXPECT_NE(std::find(got.begin(), got.end(), "status 正在重试 7 个未完成文件…"), got.end());
    // 7 files, 2 passes and 4 pauses in each make 56; the requests are 7 * 10 and the manifest,
    // 71.
    EXPECT_EQ(pauses.size(), 7u * 2 * 4);
    EXPECT_EQ(server.requests().size(), 1u + 7 * 10);
}

TEST_F(WorkerRun, MissingFilesAreSkippedInBothPasses) {
    publish({{"gone/first", "1"}, {"later/second", "2"}});
    // Replaces the good reply that publish has just set. A 404 is final: the file is skipped at
    // once, with no retry or second pass.
    server.set("/files/gone/first", Reply::with_status(404));
    // Five failures use up all attempts of the first pass, so the 410 is first met in the second
    // one.
    for (int i = 0; i < 5; ++i) server.queue("/files/later/second", Reply::with_status(500));
    server.set("/files/later/second", Reply::with_status(410));
    Records got = without_progress(run());
    // Leaves out the two opening records, the check's two and the total.
    Records tail(got.begin() + 5, got.end());
    // Five attempts show only four retry records, since nothing follows the fifth. The closing
    // count of 2 joins the file skipped in the first pass with the one skipped in the second.
    EXPECT_EQ(
        tail,
        (Records{"status 正在更新 (2 个文件待下载)…", "detail 正在下载 gone/first (1/2)",
                 "detail 跳过(服务器暂无、非必需):gone/first", "detail 正在下载 later/second (2/2)",
                 "status 网络不稳,正在重试 second (1/5)…", "status 网络不稳,正在重试 second (2/5)…",
                 "status 网络不稳,正在重试 second (3/5)…", "status 网络不稳,正在重试 second (4/5)…",
                 "detail 暂时失败:later/second (HTTP Error 500: Internal Server Error),稍后重试",
                 "status 正在重试 1 个未完成文件…", "detail 重试 later/second",
                 "status 主要更新已完成",
                 "detail 完成。2 个非必需资源服务器暂缺,已跳过(不影响游戏)。", "done_skips 2"}));
}

}  // namespace
