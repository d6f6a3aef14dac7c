// Delta updates end to end: corvath-mkmanifest publishes two versions of a
// client, signed or not, nginx serves them, and corvath-update brings the
// old client up to date fetching only the changed parts of the large file,
// and prints what it fetched or why it fetched the whole file. The audit
// checks the block tables too.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "nginx_server.h"
#include "run.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;
using corvath::testing::bytes;
using corvath::testing::NginxServer;
using corvath::testing::read_file;
using corvath::testing::TempDir;

constexpr std::size_t MiB = 1 << 20;
const std::string BIG = "element/data/world.pck";

// The next version of the large file: scattered overwrites, an insertion
// and a deletion.
std::string next_version(std::string s) {
    for (std::size_t i = 0; i < 20; ++i) s.replace(100000 + i * 390000, 700, bytes(700, 50 + i));
    s.insert(3 * MiB + 5, bytes(3000, 7));
    s.erase(5 * MiB + 77, 2500);
    return s;
}

// Bytes nginx sent in answer bodies for requests whose line has `path`.
std::uint64_t body_bytes_sent(const fs::path& access_log, const std::string& path,
                              std::size_t* requests = nullptr) {
    std::ifstream in(access_log);
    std::string line;
    std::uint64_t sum = 0;
    std::size_t n = 0;
    while (std::getline(in, line)) {
        const auto at = line.find(" " + path + " HTTP/1.1\" ");
        if (at == std::string::npos) continue;
        std::istringstream rest(line.substr(line.find("\" ", at) + 2));
        int status = 0;
        std::uint64_t sent = 0;
        rest >> status >> sent;
        sum += sent;
        ++n;
    }
    if (requests) *requests = n;
    return sum;
}

struct UpdateRun {
    std::vector<nlohmann::json> records;
    int exit_code = -1;
};

UpdateRun run_update(const fs::path& client, const std::string& base_url, const std::string& keys) {
    std::vector<std::string> args = {CORVATH_UPDATE_PATH, "--client", client.string(), "--base-url",
                                     base_url};
    if (!keys.empty()) args.insert(args.end(), {"--manifest-keys", keys});
    const auto ran = corvath::testing::run({.args = args});
    UpdateRun run;
    for (const std::string& line : ran.lines()) run.records.push_back(nlohmann::json::parse(line));
    run.exit_code = ran.finished ? ran.exit_code : -1;
    return run;
}

// The texts of the run's "method" records, which the window ignores.
std::vector<std::string> method_texts(const UpdateRun& run) {
    std::vector<std::string> texts;
    for (const auto& r : run.records)
        if (r["type"] == "method") texts.push_back(r.value("text", ""));
    return texts;
}

class DeltaEndToEnd : public ::testing::TestWithParam<bool> {
protected:
    TempDir src, patch, work, keys;
    std::string public_key;

    bool signed_patch() const { return GetParam(); }

    // Without patches from the earlier release, which would bring the file
    // before the block table is asked for.
    void publish() {
        std::vector<std::string> args = {CORVATH_MKMANIFEST_PATH, "--patch-depth", "0"};
        if (signed_patch()) args.insert(args.end(), {"--sign", (keys.path() / "key.pem").string()});
        args.push_back(src.str());
        args.push_back(patch.str());
        const auto r = corvath::testing::run({.args = args});
        ASSERT_EQ(r.exit_code, 0) << r.err;
    }

    void SetUp() override {
        if (signed_patch()) {
            const auto r = corvath::testing::run({.args = {CORVATH_MKMANIFEST_PATH, "--keygen",
                                                           (keys.path() / "key.pem").string()}});
            ASSERT_EQ(r.exit_code, 0) << r.err;
            public_key = r.out.substr(0, r.out.find('\n'));
        }
        src.write("element/elementclient.exe", "game");
        src.write("element/small.dat", bytes(5000, 3));
        src.write(BIG, bytes(8 * MiB + 321, 9));
    }
};

TEST_P(DeltaEndToEnd, OldClientFetchesOnlyTheChangedPartsOfALargeFile) {
    publish();
    const nlohmann::json first = nlohmann::json::parse(read_file(patch.path() / "manifest.json"));
    const std::string old_table =
        "delta/" + first["files"][BIG]["sha256"].get<std::string>() + ".blocks";
    ASSERT_TRUE(fs::exists(patch.path() / old_table));
    EXPECT_FALSE(first["files"]["element/small.dat"].contains("delta"));

    const fs::path client = work.path() / "client";
    fs::copy(src.path(), client, fs::copy_options::recursive);
    const std::string now = next_version(read_file(src.path() / BIG));
    src.write(BIG, now);
    publish();
    const nlohmann::json second = nlohmann::json::parse(read_file(patch.path() / "manifest.json"));
    EXPECT_FALSE(fs::exists(patch.path() / old_table)) << "a table no manifest names";

    NginxServer nginx(patch.path());
    const UpdateRun run = run_update(client, nginx.url(), public_key);
    ASSERT_FALSE(run.records.empty());
    EXPECT_EQ(run.records.back(), nlohmann::json({{"type", "done"}}));
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_TRUE(read_file(client / BIG) == now);
    EXPECT_FALSE(fs::exists(client / (BIG + ".part")));

    const fs::path log = nginx.work_dir() / "access.log";
    std::size_t range_requests = 0;
    const std::uint64_t ranges = body_bytes_sent(log, "/files/" + BIG, &range_requests);
    const std::uint64_t table = body_bytes_sent(
        log, "/delta/" + second["files"][BIG]["sha256"].get<std::string>() + ".blocks");
    EXPECT_EQ(table, second["files"][BIG]["delta"]["size"].get<std::uint64_t>());
    EXPECT_GT(range_requests, 0u);
    // 20 overwrites, an insertion and a deletion: a few blocks each.
    EXPECT_LT(ranges, 300u * 1024) << read_file(log).substr(0, 3000);
    EXPECT_EQ(read_file(log).find("/files/" + BIG + " HTTP/1.1\" 200"), std::string::npos);
    // corvath-update prints what the rebuild fetched, as nginx counts it.
    const auto methods = method_texts(run);
    ASSERT_EQ(methods.size(), 1u);
    EXPECT_TRUE(methods[0].starts_with(BIG + ": delta, ")) << methods[0];
    EXPECT_TRUE(methods[0].ends_with(" % fetched (" + std::to_string(table + ranges) + " of " +
                                     std::to_string(now.size()) + " bytes)"))
        << methods[0];

    // The audit finds the published patch whole, then the damaged table.
    std::vector<std::string> audit{CORVATH_UPDATE_PATH, "--audit", "--no-archive", "--base-url",
                                   nginx.url()};
    if (signed_patch()) audit.insert(audit.end(), {"--manifest-keys", public_key});
    auto a = corvath::testing::run({.args = audit});
    EXPECT_EQ(a.exit_code, 0) << a.out;
    const fs::path table_file =
        patch.path() / ("delta/" + second["files"][BIG]["sha256"].get<std::string>() + ".blocks");
    std::string damaged = read_file(table_file);
    damaged[30] ^= 1;
    std::ofstream(table_file, std::ios::binary | std::ios::trunc) << damaged;
    a = corvath::testing::run({.args = audit});
    EXPECT_EQ(a.exit_code, 1);
    EXPECT_NE(a.out.find("wrong delta digest " + BIG), std::string::npos) << a.out;
    fs::remove(table_file);
    a = corvath::testing::run({.args = audit});
    EXPECT_NE(a.out.find("missing delta " + BIG), std::string::npos) << a.out;
}

// A damaged table costs the file's whole download, never an error; the
// reason is printed for the operator.
TEST_P(DeltaEndToEnd, ADamagedTableOnTheServerCostsAWholeDownloadAndNoError) {
    publish();
    const fs::path client = work.path() / "client";
    fs::copy(src.path(), client, fs::copy_options::recursive);
    const std::string now = next_version(read_file(src.path() / BIG));
    src.write(BIG, now);
    publish();
    for (const auto& e : fs::directory_iterator(patch.path() / "delta"))
        std::ofstream(e.path(), std::ios::binary | std::ios::app) << "x";

    NginxServer nginx(patch.path());
    const UpdateRun run = run_update(client, nginx.url(), public_key);
    ASSERT_FALSE(run.records.empty());
    EXPECT_EQ(run.records.back(), nlohmann::json({{"type", "done"}}));
    for (const auto& r : run.records) EXPECT_NE(r["type"], "error") << r.dump();
    const auto methods = method_texts(run);
    ASSERT_EQ(methods.size(), 1u);
    EXPECT_TRUE(methods[0].starts_with(BIG + ": delta given up: block table not fetched: "))
        << methods[0];
    EXPECT_TRUE(read_file(client / BIG) == now);
    EXPECT_NE(read_file(nginx.work_dir() / "access.log").find("/files/" + BIG + " HTTP/1.1\" 200"),
              std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(SignedAndUnsigned, DeltaEndToEnd, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Signed" : "Unsigned"; });

}  // namespace
