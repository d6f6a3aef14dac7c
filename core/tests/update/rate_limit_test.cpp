// The bandwidth cap on a clock of the test's own: its sleeps move the clock,
// so nothing waits in real time.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "corvath/core/base/constants.h"
#include "corvath/net/batch.h"
#include "corvath/net/http.h"
#include "corvath/net/rate_limit.h"
#include "fake_server.h"
#include "temp_dir.h"

namespace net = corvath::net;
using corvath::testing::bytes;
using corvath::testing::FakeServer;
using corvath::testing::Reply;
using Clock = net::RateLimit::Clock;

namespace {

constexpr std::uint64_t CAP = 2 << 20;  // 2 MiB/s

// A clock that only its sleeps move, and a cap that runs on it.
struct FakeTime {
    Clock::time_point now{std::chrono::hours(1)};
    std::shared_ptr<net::RateLimit> limit(std::uint64_t cap) {
        return std::make_shared<net::RateLimit>(
            cap, [this] { return now; }, [this](Clock::duration d) { now += d; });
    }
    double seconds_since(Clock::time_point t) const {
        return std::chrono::duration<double>(now - t).count();
    }
};

// Bytes taken in each whole second from `start`, by when each take returned.
struct Seconds {
    std::map<long, std::uint64_t> bytes;
    void add(double at, std::uint64_t n) { bytes[static_cast<long>(at)] += n; }
    std::uint64_t busiest() const {
        std::uint64_t most = 0;
        for (const auto& [second, n] : bytes) most = std::max(most, n);
        return most;
    }
};

}  // namespace

// Two transfers taking pieces in turn from one cap get the cap between them,
// not each: over 30 s the sum is within 1 % of it, and no second carries more
// than 1.5 times it, not even the first one after a long pause.
TEST(RateLimit, TransfersSideBySideShareOneCapWithoutBursts) {
    FakeTime time;
    const auto limit = time.limit(CAP);
    const std::size_t piece = limit->piece();
    EXPECT_LE(piece, CAP / 4);

    const Clock::time_point start = time.now;
    Seconds seconds;
    std::uint64_t taken = 0;
    for (int round = 0; time.seconds_since(start) < 30; ++round) {
        const std::size_t n = round % 2 ? piece : piece / 3;  // two transfers, pieces unlike
        limit->take(n);
        taken += n;
        seconds.add(time.seconds_since(start), n);
    }
    const double elapsed = time.seconds_since(start);
    EXPECT_NEAR(static_cast<double>(taken) / elapsed, static_cast<double>(CAP), CAP / 100.0);
    EXPECT_LE(seconds.busiest(), CAP * 3 / 2);

    // Ten idle seconds save nothing up beyond a short burst.
    time.now += std::chrono::seconds(10);
    const Clock::time_point resumed = time.now;
    Seconds after;
    while (time.seconds_since(resumed) < 3) {
        limit->take(piece);
        after.add(time.seconds_since(resumed), piece);
    }
    EXPECT_LE(after.busiest(), CAP * 3 / 2);
    EXPECT_GE(after.bytes[0], CAP / 2);  // but the pause costs no speed either
}

// Through the HTTP layer: two answers fetched side by side in one batch under
// one cap take as long, on the cap's clock, as their bytes together need,
// and arrive whole.
TEST(RateLimit, ABatchOfTwoAnswersCountsAgainstTheOneCap) {
    constexpr std::size_t SIZE = 1 << 20;
    constexpr std::uint64_t SLOW = 256 << 10;  // 256 KiB/s: 8 s for both answers
    FakeServer server;
    server.set("/a", Reply::ok(bytes(SIZE, 1)));
    server.set("/b", Reply::ok(bytes(SIZE, 2)));
    FakeTime time;
    const auto limit = time.limit(SLOW);
    const Clock::time_point start = time.now;

    std::map<std::string, std::string> bodies;
    net::Batch batch(2);
    for (const std::string path : {"/a", "/b"}) {
        net::Batch::Item item;
        item.request.url = server.url() + path;
        item.request.headers = corvath::core::UA;
        item.request.wait_timeout = corvath::testing::ORDINARY_WAIT;
        item.request.rate_limit = limit;
        item.on_body = [&bodies, path](const char* d, std::size_t n) { bodies[path].append(d, n); };
        item.on_done = [](const net::Response&, std::exception_ptr failure) {
            if (failure) std::rethrow_exception(failure);
        };
        batch.add(std::move(item));
    }
    batch.run();
    EXPECT_TRUE(bodies["/a"] == bytes(SIZE, 1));
    EXPECT_TRUE(bodies["/b"] == bytes(SIZE, 2));
    // Less the short burst the cap allows at the start.
    EXPECT_GE(time.seconds_since(start), 2.0 * SIZE / SLOW - 0.2);
}
