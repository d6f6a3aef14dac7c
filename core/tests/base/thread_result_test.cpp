#include "corvath/core/base/thread_result.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <latch>
#include <mutex>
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
    std::once_flag released;
    const auto let_go = [&] { std::call_once(released, [&] { release.count_down(); }); };
    g_release = &release;
    // Should get() wait for the teardown, the watchdog lets the thread end
    // (a guard against a hang, not a timing) and the test fails. It starts
    // first, and the thread is let go before the watchdog is joined: on
    // Windows a thread's teardown holds the loader lock, and no other thread
    // starts or ends until it is done.
    std::promise<void> taken;
    std::atomic<bool> late = false;
    std::jthread watchdog([&, done = taken.get_future()] {
        if (done.wait_for(std::chrono::seconds(30)) == std::future_status::timeout) {
            late = true;
            let_go();
        }
    });
    ThreadResult<std::string> result([] {
        thread_local SlowTeardown teardown;
        (void)teardown;
        return std::string("composed");
    });
    EXPECT_TRUE(result.valid());
    EXPECT_EQ(result.get(), "composed");
    taken.set_value();
    let_go();
    watchdog.join();
    EXPECT_FALSE(late) << "the result waited for its thread to end";
    EXPECT_FALSE(result.valid());
    g_release = nullptr;
}

TEST(ThreadResult, HandsOnWhatTheWorkThrowsAndStartsEmpty) {
    ThreadResult<int> failing([]() -> int { throw std::runtime_error("no pictures"); });
    EXPECT_THROW(failing.get(), std::runtime_error);
    ThreadResult<int> none;
    EXPECT_FALSE(none.valid());
}

}  // namespace
