// Speed and time left of a download on a clock of the test's own, and the
// bandwidth cap's setting from the command line, the environment and
// updater.ini.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

#include "corvath/core/base/download_meter.h"
#include "corvath/core/base/max_rate.h"
#include "corvath/core/base/rate_estimate.h"
#include "temp_dir.h"

using corvath::core::DownloadMeter;
using corvath::core::load_max_rate_from;
using corvath::core::parse_rate;
using corvath::core::ProgressKind;
using corvath::core::ProgressMessage;
using corvath::core::ProgressQueue;
using corvath::core::RateEstimate;
using corvath::testing::TempDir;
using Clock = RateEstimate::Clock;
using std::chrono::milliseconds;

namespace {

constexpr std::uint64_t MB = 1000 * 1000;
constexpr std::uint64_t MiB = 1 << 20;
const Clock::time_point T0{std::chrono::hours(1)};

Clock::time_point at(double seconds) {
    return T0 + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

// Feeds `pieces` of `size` bytes, the i-th at when(i), and returns the
// estimate's rate as of `now`.
std::optional<double> rate_after(int pieces, std::uint64_t size, double (*when)(int), double now) {
    RateEstimate e;
    e.add(at(0), 0);
    for (int i = 1; i <= pieces; ++i) e.add(at(when(i)), i * size);
    return e.rate(at(now));
}

}  // namespace

TEST(RateEstimate, FollowsTheLastSecondsAndKnowsWhenItKnowsNothing) {
    struct Case {
        const char* name;
        int pieces;
        std::uint64_t size;
        double (*when)(int);
        double now;
        std::optional<double> expected;  // bytes per second, within 1 %
    };
    const Case cases[] = {
        // 1 MiB every quarter of a second: 4 MiB/s.
        {"steady", 40, MiB, [](int i) { return i * 0.25; }, 10.0, 4.0 * MiB},
        // Four pieces at once every second, as a proxy's buffer lets them
        // through: the same 4 MiB/s, not the speed of a burst.
        {"bursty", 40, MiB, [](int i) { return std::ceil(i / 4.0) + 0.001 * ((i - 1) % 4); },
         10.003, 4.0 * MiB},
        // The line got slower: 8 MiB/s for 5 s, then 2 MiB/s; the last five
        // seconds are what count.
        {"slower", 50, MiB, [](int i) { return i <= 40 ? i * 0.125 : 5.0 + (i - 40) * 0.5; }, 10.0,
         2.0 * MiB},
        // Nothing since 3 s ago: the stall counts as time without bytes.
        {"stalled a while", 28, MiB, [](int i) { return i * 0.25; }, 10.0, 8.0 * MiB / 5.0},
        {"stalled longer than the window", 20, MiB, [](int i) { return i * 0.25; }, 11.0, {}},
        {"no bytes yet", 0, MiB, [](int i) { return double(i); }, 10.0, {}},
        {"too early to tell", 3, MiB, [](int i) { return i * 0.25; }, 0.75, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto rate = rate_after(c.pieces, c.size, c.when, c.now);
        ASSERT_EQ(rate.has_value(), c.expected.has_value());
        if (c.expected) {
            EXPECT_NEAR(*rate, *c.expected, *c.expected / 100);
        }
    }
}

TEST(RateEstimate, TimeLeftIsNeverNegativeInfiniteOrAbsurd) {
    RateEstimate e;
    EXPECT_EQ(e.seconds_left(at(5), 100), std::nullopt);  // no rate yet
    e.add(at(0), 0);
    e.add(at(2), 2 * MB);                     // 1 MB/s
    EXPECT_EQ(e.seconds_left(at(2), 0), 0u);  // finished
    EXPECT_EQ(e.seconds_left(at(2), 1), 1u);  // rounded up, never 0 while bytes are left
    EXPECT_EQ(e.seconds_left(at(2), 65 * MB), 65u);
    EXPECT_EQ(e.seconds_left(at(2), 400 * 3600 * MB), std::nullopt);  // 400 hours: no estimate
    e.add(at(3), 0);  // the count started over: nothing is known again
    EXPECT_EQ(e.rate(at(3)), std::nullopt);
}

namespace {

class Meter : public ::testing::Test {
protected:
    std::vector<ProgressMessage> rates() {
        std::vector<ProgressMessage> out;
        while (auto m = q_->try_pop())
            if (m->kind == ProgressKind::rate) out.push_back(*m);
        return out;
    }
    void at_seconds(double s) { now_ = at(s); }

    std::shared_ptr<ProgressQueue> q_ = std::make_shared<ProgressQueue>();
    Clock::time_point now_ = T0;
    DownloadMeter meter_{q_, [this] { return now_; }};
};

}  // namespace

// A steady 4 MB/s download of 200 MB in 1 MiB pieces: halfway, the time left
// it announces is within 10 % of the time it then takes (25 s).
TEST_F(Meter, HalfwayThroughASteadyDownloadTheTimeLeftIsRight) {
    const std::uint64_t total = 200 * MB;
    meter_.total(total);
    meter_.resume_at(0);
    std::optional<ProgressMessage> halfway;
    for (std::uint64_t count = MiB; count < total + MiB; count += MiB) {
        const std::uint64_t c = std::min(count, total);
        at_seconds(static_cast<double>(c) / (4.0 * MB));
        meter_.progress(c);
        const auto seen = rates();
        if (!halfway && c >= total / 2 && !seen.empty()) halfway = seen.back();
    }
    ASSERT_TRUE(halfway);
    EXPECT_NEAR(static_cast<double>(halfway->bytes), 4.0 * MB, 0.1 * MB);
    EXPECT_NEAR(static_cast<double>(halfway->n), 25.0, 2.5);
}

TEST_F(Meter, QuietForTwoSecondsThenAtMostTwiceASecond) {
    meter_.total(100 * MB);
    meter_.resume_at(0);
    std::vector<double> when;  // seconds at which a rate came
    for (int i = 1; i <= 100; ++i) {
        at_seconds(i * 0.1);
        meter_.progress(i * MB / 10);  // 1 MB/s, ten pieces a second
        if (!rates().empty()) when.push_back(i * 0.1);
    }
    ASSERT_FALSE(when.empty());
    EXPECT_GE(when.front(), 2.0 - 1e-9);
    for (std::size_t i = 1; i < when.size(); ++i) EXPECT_GE(when[i] - when[i - 1], 0.5 - 1e-9);
    EXPECT_GE(when.size(), 14u);  // still twice a second, not less
}

// The bytes a partial file held are not received now: a resumed download
// is as fast as its new bytes, whether it resumes the phase's first file
// or a later one.
TEST_F(Meter, ResumedBytesAreNotPartOfTheRate) {
    meter_.total(500 * MB);
    meter_.resume_at(300 * MB);
    for (int i = 1; i <= 20; ++i) {
        at_seconds(i * 0.25);
        meter_.progress(300 * MB + i * MB / 4);  // 1 MB/s
    }
    meter_.resume_at(450 * MB);  // next file, 100 MB of it on disk
    at_seconds(5.5);
    meter_.progress(450 * MB + MB / 2);
    const auto seen = rates();
    ASSERT_FALSE(seen.empty());
    EXPECT_NEAR(static_cast<double>(seen.back().bytes), 1.0 * MB, 0.05 * MB);
    // what is left is what the whole phase still needs, not this file
    EXPECT_NEAR(static_cast<double>(seen.back().n), 50.0, 3.0);
}

TEST(ParseRate, ReadsBytesWithOptionalKOrMSuffix) {
    struct Case {
        const char* text;
        std::optional<std::uint64_t> expected;
    };
    const Case cases[] = {
        {"2M", 2 * MiB},
        {"2m", 2 * MiB},
        {"512K", 512 * 1024},
        {"512k", 512 * 1024},
        {"300000", 300000},
        {" 2M ", 2 * MiB},
        {"0", 0},
        {"", std::nullopt},
        {"M", std::nullopt},
        {"2MB", std::nullopt},
        {"2G", std::nullopt},
        {"-1", std::nullopt},
        {"1.5M", std::nullopt},
        {"2 M", std::nullopt},
        {"0x10", std::nullopt},
        {"99999999999999999999", std::nullopt},
        {"18446744073709551615M", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(parse_rate(c.text), c.expected) << '"' << c.text << '"';
}

TEST(LoadMaxRate, CommandLineThenEnvironmentThenIniAndABadValueRunsUncapped) {
    struct Case {
        const char* name;
        std::optional<std::string> command_line;
        std::optional<std::string> env;
        const char* ini;  // nullptr: no file
        std::uint64_t expected;
        const char* problem_names;  // in the message; nullptr: no message
    };
    const char* ini_2m = "[updater]\nbase_url = http://x\nMAX_RATE = 2M\n";
    const Case cases[] = {
        {"nothing anywhere", {}, {}, nullptr, 0, nullptr},
        {"ini", {}, {}, ini_2m, 2 * MiB, nullptr},
        {"environment over ini", {}, "100K", ini_2m, 100 * 1024, nullptr},
        {"empty environment is unset", {}, "", ini_2m, 2 * MiB, nullptr},
        {"command line over both", "1M", "100K", ini_2m, MiB, nullptr},
        {"0 on the command line lifts the cap", "0", "100K", ini_2m, 0, nullptr},
        {"bad command line: uncapped, not the environment's", "fast", "100K", ini_2m, 0,
         "--max-rate=fast"},
        {"bad environment", {}, "2 MB", ini_2m, 0, "CORVATH_MAX_RATE=2 MB"},
        {"bad ini value", {}, {}, "[updater]\nmax_rate = 2X\n", 0, "max_rate=2X"},
        {"ini in another section", {}, {}, "[other]\nmax_rate = 2M\n", 0, nullptr},
        {"unreadable ini counts as none", {}, {}, "[updater]\nmax_rate = 50%\n", 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        if (c.ini) dir.write("updater.ini", c.ini);
        const auto got = load_max_rate_from(c.command_line, c.env, dir.str());
        EXPECT_EQ(got.bytes_per_second, c.expected);
        if (c.problem_names) {
            EXPECT_NE(got.problem.find(c.problem_names), std::string::npos) << got.problem;
            EXPECT_NE(got.problem.find("不限速"), std::string::npos) << got.problem;
        } else {
            EXPECT_EQ(got.problem, "");
        }
    }
}
