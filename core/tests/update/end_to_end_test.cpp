// corvath-update against a real nginx on loopback serving what
// corvath-mkmanifest published from a generated client.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "corvath/core/sign/signature.h"
#include "corvath/core/update/worker.h"
#include "nginx_server.h"
#include "publish.h"
#include "run.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;
using corvath::testing::bytes;
using corvath::testing::NginxServer;
using corvath::testing::read_file;
using corvath::testing::TempDir;

constexpr std::size_t MiB = 1 << 20;
const std::string BIG = "element/big/world.pck";
// Keys with characters that mean something in a URL: they are escaped on
// the way and must still name exactly their own files.
const std::vector<std::string> ODD_KEYS{"data/a b.txt", "data/a#b.txt", "data/what?.txt",
                                        "data/%41.txt", "数据/说明.txt"};

// A few hundred files in nested folders, from empty ones to one of 64 MiB.
void make_client(const TempDir& dir) {
    dir.write("element/elementclient.exe", "game");
    for (int i = 0; i < 300; ++i) {
        std::size_t size = i % 10 == 0 ? 0 : (i * 7919u) % (64 * 1024);
        if (i % 50 == 7) size = (1 + i % 4) * MiB + 123;
        std::string key = (i % 3 ? "element/d" : "data/d") + std::to_string(i % 5) + "/s" +
                          std::to_string(i % 4) + "/f" + std::to_string(i) + ".dat";
        dir.write(key, bytes(size, i));
    }
    dir.write(BIG, bytes(64 * MiB, 999));
    for (std::size_t i = 0; i < ODD_KEYS.size(); ++i)
        dir.write(ODD_KEYS[i], bytes(3000 + i, 70 + i));
    dir.write("data/A.txt", "the file that %41 must not fetch");
}

struct RunResult {
    std::vector<nlohmann::json> records;
    int exit_code = -1;
    bool has(const std::string& type, const std::string& text = {}) const {
        for (const auto& r : records)
            if (r["type"] == type && (text.empty() || r.value("text", "") == text)) return true;
        return false;
    }
};

RunResult run_update(const fs::path& client, const std::string& base_url,
                     const std::vector<std::string>& extra_args = {}) {
    std::vector<std::string> args = {CORVATH_UPDATE_PATH, "--client", client.string(), "--base-url",
                                     base_url};
    args.insert(args.end(), extra_args.begin(), extra_args.end());
    const auto ran = corvath::testing::run({.args = args});
    RunResult result;
    for (const auto& line : ran.lines()) result.records.push_back(nlohmann::json::parse(line));
    result.exit_code = ran.exit_code;
    return result;
}

// Missing, changed and truncated files, and stale partial files.
void make_outdated(const fs::path& src, const fs::path& dst) {
    fs::copy(src, dst, fs::copy_options::recursive);
    fs::remove_all(dst / "data/d1");
    for (int i : {2, 4, 8, 16})
        fs::remove(dst / ("element/d" + std::to_string(i % 5) + "/s" + std::to_string(i % 4) +
                          "/f" + std::to_string(i) + ".dat"));
    std::ofstream(dst / "element/d3/s3/f23.dat", std::ios::binary | std::ios::trunc) << "changed";
    std::ofstream(dst / "element/d2/s1/f17.dat", std::ios::binary | std::ios::in | std::ios::out)
        << "X";
    fs::resize_file(dst / "element/d4/s3/f19.dat", 100);
    // the big file half downloaded by an earlier run, its target an old copy
    fs::resize_file(dst / BIG, 10 * MiB);
    std::string big = read_file(src / BIG);
    std::ofstream(dst / (BIG + ".part"), std::ios::binary) << big.substr(0, 40 * MiB);
    // a partial file longer than its file: left by a different version
    std::ofstream(dst / "element/d4/s1/f29.dat.part", std::ios::binary) << bytes(200 * 1024, 5);
    fs::remove(dst / "element/d4/s1/f29.dat");
    for (const auto& key : ODD_KEYS) fs::remove(dst / key);
}

void expect_same_tree(const fs::path& src, const fs::path& dst) {
    std::size_t n = 0;
    for (const auto& e : fs::recursive_directory_iterator(src)) {
        if (!e.is_regular_file()) continue;
        fs::path rel = fs::relative(e.path(), src);
        ASSERT_TRUE(fs::exists(dst / rel)) << rel;
        EXPECT_EQ(fs::file_size(dst / rel), e.file_size()) << rel;
        EXPECT_TRUE(read_file(dst / rel) == read_file(e.path())) << rel;
        EXPECT_FALSE(fs::exists(dst / (rel.string() + ".part"))) << rel;
        ++n;
    }
    EXPECT_GT(n, 300u);
}

TEST(UpdateEndToEnd, OutdatedClientIsBroughtUpToDateFromNginx) {
    TempDir src, patch, work;
    make_client(src);
    corvath::tools::publish(src.path(), patch.path());
    NginxServer nginx(patch.path());
    const fs::path client = work.path() / "client";
    make_outdated(src.path(), client);

    RunResult first = run_update(client, nginx.url());
    ASSERT_FALSE(first.records.empty());
    EXPECT_EQ(first.records.back(), nlohmann::json({{"type", "done"}}));
    EXPECT_EQ(first.exit_code, 0);
    EXPECT_TRUE(first.has("total"));
    expect_same_tree(src.path(), client);
    // the half-downloaded big file was resumed, not fetched again whole
    std::string log = read_file(nginx.work_dir() / "access.log");
    EXPECT_NE(log.find("/files/" + BIG + " HTTP/1.1\" 206"), std::string::npos)
        << log.substr(0, 2000);

    for (const auto& r : first.records)
        EXPECT_NE(r.value("text", "").find("跳过"), 0u) << r.dump();  // nothing skipped
    for (const auto& key : ODD_KEYS)
        EXPECT_TRUE(read_file(client / key) == read_file(src.path() / key)) << key;

    RunResult second = run_update(client, nginx.url());
    EXPECT_TRUE(second.has("status", "已是最新版本"));
    EXPECT_FALSE(second.has("total"));
    EXPECT_EQ(second.records.back(), nlohmann::json({{"type", "done"}}));
    EXPECT_EQ(second.exit_code, 0);
}

TEST(UpdateEndToEnd, EmptyManifestEndsWithExitStatusOne) {
    TempDir patch, client;
    patch.write("manifest.json", R"({"files": {}})");
    NginxServer nginx(patch.path());
    RunResult r = run_update(client.path(), nginx.url());
    ASSERT_FALSE(r.records.empty());
    EXPECT_EQ(r.records.back()["type"], "error");
    EXPECT_EQ(r.exit_code, 1);
}

// Every file under `dir` with its bytes.
std::map<std::string, std::string> snapshot(const fs::path& dir) {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        out[fs::relative(e.path(), dir).string()] = e.is_regular_file() ? read_file(e.path()) : "/";
    return out;
}

// Signs the manifest as published, the way the operator does before serving.
void sign_manifest(const fs::path& patch, const corvath::core::sign::SigningKey& key) {
    std::ofstream(patch / "manifest.json.sig", std::ios::binary)
        << key.sign(read_file(patch / "manifest.json")) << "\n";
}

// Someone with write access to the server, but not the key, changes a file
// and publishes again: the manifest no longer matches its signature, and no
// client with the key may take it.
TEST(UpdateEndToEnd, SignedPatchUpdatesAndATamperedOneLeavesTheClientUntouched) {
    TempDir src, patch, work, keys;
    src.write("element/elementclient.exe", "game");
    src.write("data/a.pck", bytes(70000, 1));
    src.write("data/b.pck", bytes(3000, 2));
    const auto key = corvath::core::sign::SigningKey::generate(keys.path() / "release.pem");
    corvath::tools::publish(src.path(), patch.path());
    sign_manifest(patch.path(), key);
    NginxServer nginx(patch.path());
    const fs::path client = work.path() / "client";
    fs::create_directories(client);

    RunResult signed_run = run_update(client, nginx.url(), {"--manifest-keys", key.public_key()});
    ASSERT_FALSE(signed_run.records.empty());
    EXPECT_EQ(signed_run.records.back(), nlohmann::json({{"type", "done"}}));
    EXPECT_EQ(signed_run.exit_code, 0);
    EXPECT_EQ(read_file(client / "data/a.pck"), bytes(70000, 1));
    EXPECT_NE(read_file(nginx.work_dir() / "access.log").find("/manifest.json.sig HTTP/1.1\" 200"),
              std::string::npos);

    // The attacker's copy of the served files, one of them changed.
    const fs::path forged = work.path() / "forged";
    fs::copy(patch.path() / "files", forged, fs::copy_options::recursive);
    std::ofstream(forged / "element/elementclient.exe", std::ios::binary | std::ios::trunc)
        << "evil";
    corvath::tools::publish(forged, patch.path());
    ASSERT_EQ(read_file(patch.path() / "files/element/elementclient.exe"), "evil");
    const auto before = snapshot(client);
    const std::size_t log_before = fs::file_size(nginx.work_dir() / "access.log");

    // In-process so the three attempts' pauses are only written down; the
    // tool itself would wait 2 + 4 + 6 seconds before the same error.
    auto q = std::make_shared<corvath::core::ProgressQueue>();
    std::vector<double> pauses;
    corvath::core::WorkerTuning tuning;
    tuning.sleeper = [&pauses](double s) { pauses.push_back(s); };
    tuning.manifest_keys = {key.public_key()};
    corvath::core::Worker(nginx.url(), client.string(), q, tuning).run();
    std::vector<corvath::core::ProgressMessage> records;
    while (auto m = q->try_pop()) records.push_back(*m);
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records.back().kind, corvath::core::ProgressKind::error);
    EXPECT_EQ(records.back().text.rfind("无法连接更新服务器:清单签名无效", 0), 0u)
        << records.back().text;
    EXPECT_EQ(pauses, (std::vector<double>{2, 4, 6}));
    EXPECT_EQ(snapshot(client), before);
    const std::string log = read_file(nginx.work_dir() / "access.log").substr(log_before);
    EXPECT_EQ(log.find("/files/"), std::string::npos) << log;
    EXPECT_NE(log.find("/manifest.json.sig"), std::string::npos) << log;
}

}  // namespace
