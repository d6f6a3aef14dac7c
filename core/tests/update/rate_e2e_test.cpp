// corvath-update under a bandwidth cap against nginx: the records show the
// speed and the time left, held under the cap, and a cap it cannot read is
// reported while the update goes on uncapped.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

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

constexpr std::uint64_t MiB = 1 << 20;
const std::string KEY = "element/world.pck";

// One file published and served by nginx, and the client to update.
struct Published {
    TempDir src, patch, work;
    std::unique_ptr<NginxServer> nginx;
    fs::path client;

    Published() {
        src.write(KEY, bytes(6 * MiB, 7));
        corvath::tools::publish(src.path(), patch.path());
        nginx = std::make_unique<NginxServer>(patch.path());
        client = work.path() / "client";
    }
    corvath::testing::Ran update(const std::string& max_rate) const {
        return corvath::testing::run(
            {.args = {CORVATH_UPDATE_PATH, "--client", client.string(), "--base-url", nginx->url(),
                      "--max-rate", max_rate}});
    }
    bool arrived() const { return read_file(client / KEY) == read_file(src.path() / KEY); }
};

std::vector<nlohmann::json> records_of(const corvath::testing::Ran& ran, const std::string& type) {
    std::vector<nlohmann::json> out;
    for (const auto& line : ran.lines()) {
        auto r = nlohmann::json::parse(line);
        if (r["type"] == type) out.push_back(r);
    }
    return out;
}

}  // namespace

// 6 MiB at 1 MiB/s: six seconds, long enough for the rate to be told.
TEST(RateEndToEnd, CappedUpdateTellsItsSpeedAndTimeLeftUnderTheCap) {
    const Published p;
    const auto ran = p.update("1M");
    ASSERT_TRUE(ran.ok()) << ran.err;
    EXPECT_TRUE(p.arrived());

    const auto rates = records_of(ran, "rate");
    ASSERT_FALSE(rates.empty()) << ran.out;
    bool told_time = false;
    for (const auto& r : rates) {
        const auto speed = r["bytes_per_second"].get<std::uint64_t>();
        EXPECT_GT(speed, 0u) << r.dump();
        EXPECT_LE(speed, MiB * 3 / 2) << r.dump();  // never past the cap by much
        if (r.contains("seconds_left")) {
            told_time = true;
            EXPECT_LE(r["seconds_left"].get<std::uint64_t>(), 60u) << r.dump();
        }
    }
    EXPECT_TRUE(told_time) << ran.out;
    // Every rate follows the download's total and comes before its end.
    const auto lines = ran.lines();
    const auto type_at = [&](std::size_t i) { return nlohmann::json::parse(lines[i])["type"]; };
    std::size_t total_at = lines.size(), first_rate = lines.size(), last_rate = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (type_at(i) == "total" && total_at == lines.size()) total_at = i;
        if (type_at(i) == "rate") {
            first_rate = std::min(first_rate, i);
            last_rate = i;
        }
    }
    EXPECT_LT(total_at, first_rate);
    EXPECT_EQ(type_at(lines.size() - 1), "done");
    EXPECT_LT(last_rate, lines.size() - 1);
}

TEST(RateEndToEnd, ACapThatCannotBeReadIsToldAndTheUpdateRunsUncapped) {
    const Published p;
    const auto ran = p.update("fast");
    ASSERT_TRUE(ran.ok()) << ran.err;
    EXPECT_NE(ran.err.find("--max-rate=fast"), std::string::npos) << ran.err;
    EXPECT_TRUE(p.arrived());
}
