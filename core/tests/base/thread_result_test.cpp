#include "corvath/core/base/thread_result.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <latch>
#include <stdexcept>
#include <string>
#include <thread>

namespace {

using corvath::core::ThreadResult;

// A thread-local whose destructor blocks until the test lets it go: the
// result must be there while the thread is still ending.
std::atomic<std::latch*> g_release{nullptr};
struct SlowTeardown {
    ~SlowTeardown() {
        if (std::latch* release = g_release.load()) release->wait();
    }
};

TEST(ThreadResult, IsReadyBeforeItsThreadHasEnded) {
    std::latch release(1);
    g_release = &release;
    ThreadResult<std::string> result([] {
        thread_local SlowTeardown teardown;
        (void)teardown;
        return std::string("composed");
    });
    ASSERT_TRUE(result.valid());
    // Should get() wait for the teardown, the watchdog ends the wait (a
    // guard against a hang, not a timing) and the test fails.
    std::promise<void> taken;
    bool late = false;
    std::jthread watchdog([&, done = taken.get_future()] {
        if (done.wait_for(std::chrono::seconds(30)) == std::future_status::timeout) {
            late = true;
            release.count_down();
        }
    });
    EXPECT_EQ(result.get(), "composed");
    taken.set_value();
    watchdog.join();
    EXPECT_FALSE(late) << "the result waited for its thread to end";
    EXPECT_FALSE(result.valid());
    if (!late) release.count_down();
    g_release = nullptr;
}

TEST(ThreadResult, HandsOnWhatTheWorkThrowsAndStartsEmpty) {
    ThreadResult<int> failing([]() -> int { throw std::runtime_error("no pictures"); });
    EXPECT_THROW(failing.get(), std::runtime_error);
    ThreadResult<int> none;
    EXPECT_FALSE(none.valid());
}

}  // namespace
