// corvath-update against a real nginx on loopback serving what
// corvath-mkmanifest published from a generated client.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "nginx_server.h"
#include "publish.h"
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

RunResult run_update(const fs::path& client, const std::string& base_url) {
    std::string cmd = std::string(CORVATH_UPDATE_PATH) + " --client '" + client.string() +
                      "' --base-url '" + base_url + "'";
    RunResult result;
    FILE* pipe = ::popen(cmd.c_str(), "r");
    if (!pipe) return result;
    char line[65536];
    while (std::fgets(line, sizeof line, pipe))
        result.records.push_back(nlohmann::json::parse(line));
    int status = ::pclose(pipe);
    result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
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

}  // namespace
